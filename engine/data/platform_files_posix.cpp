/*
 * Gives the platform file functions their POSIX form, so that paths written for Windows work on a
 * case-sensitive file system. Functions that take a path pass it through resolve, which fixes
 * slashes and letter case by looking at the disk, and then make the system call on the result.
 * Handles are plain file descriptors, with no_file for a failed open. Failure comes back as a
 * return value such as false, an empty list or a null stream.
 */
#include "data/platform_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

namespace orvane::platform {
namespace {

// lstat does not follow links, so a link whose target is gone still counts as existing and its
// name is kept as written.
bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// Folds only the ASCII letters, for example 'A' (65) + 32 = 'a' (97). Bytes of 128 and above must
// match exactly, so an accented letter in the other case is a different name.
bool iequal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// The name in folder that equals want ignoring case; the smallest such name, so the
// choice does not depend on the order of the directory.
std::string find_ignoring_case(const std::string& folder, const std::string& want) {
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return {};
    std::string best;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        // An empty best can stand for "nothing found yet" because a directory entry has a name.
        if (iequal(name, want) && (best.empty() || name < best)) best = name;
    }
    ::closedir(d);
    return best;
}

// Turns a Windows-style path into the path on this file system: '\' becomes '/', and
// each component that does not exist as written is matched ignoring case.
std::string resolve(const std::string& in) {
    std::string p = in;
    std::replace(p.begin(), p.end(), '\\', '/');
    // The path as written wins, so the walk below and its directory scans run only for a path that
    // is not found.
    if (p.empty() || exists(p)) return p;

    std::string out;
    std::size_t i = 0;
    if (p[0] == '/') {
        out = "/";
        i = 1;
    }
    bool lost = false;  // once a component is missing, the rest is kept as written
    while (i <= p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string::npos) j = p.size();
        std::string comp = p.substr(i, j - i);
        if (!comp.empty()) {
            std::string base = out;
            std::string cand = out.empty() || out.back() == '/' ? out + comp : out + "/" + comp;
            // "." and ".." are taken as they are, since they are steps in the path and not names
            // to match.
            if (!lost && !exists(cand) && comp != "." && comp != "..") {
                std::string match = find_ignoring_case(base.empty() ? "." : base, comp);
                if (!match.empty()) {
                    cand = out.empty() || out.back() == '/' ? out + match : out + "/" + match;
                } else {
                    lost = true;
                }
            }
            out = cand;
        }
        if (j == p.size()) break;
        i = j + 1;
    }
    // The walk skips empty components, which drops a trailing slash, so it is put back here.
    if (!p.empty() && p.back() == '/' && (out.empty() || out.back() != '/')) out += '/';
    return out;
}

}  // namespace

FileHandle open_file_read(const std::string& path) {
    int fd = ::open(resolve(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return no_file;
    struct stat st;
    // open with O_RDONLY succeeds on a directory, so that case is turned into a failed open here.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return no_file;
    }
    return fd;
}

bool file_size(FileHandle file, std::uint64_t& size) {
    struct stat st;
    if (::fstat(static_cast<int>(file), &st) != 0 || st.st_size < 0) return false;
    size = static_cast<std::uint64_t>(st.st_size);
    return true;
}

// Reads at an absolute offset without moving the descriptor's position. Reaching the end of the
// file is a success with bytes_read below count; after an error bytes_read tells how much had
// arrived before it.
bool read_file_at(FileHandle file, std::uint64_t offset, void* dest, std::uint32_t count,
                  std::uint32_t& bytes_read) {
    bytes_read = 0;
    auto* out = static_cast<unsigned char*>(dest);
    while (bytes_read < count) {
        // pread may deliver less than asked, so each round continues behind the bytes already
        // stored.
        ssize_t n = ::pread(static_cast<int>(file), out + bytes_read, count - bytes_read,
                            static_cast<off_t>(offset + bytes_read));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) break;
        bytes_read += static_cast<std::uint32_t>(n);
    }
    return true;
}

void close_file(FileHandle file) {
    if (file != no_file) ::close(static_cast<int>(file));
}

std::FILE* open_stream(const std::string& path, const char* mode) {
    std::string p = resolve(path);
    struct stat st;
    // A failing stat is let through, because a file that is about to be created does not exist
    // yet.
    if (::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return nullptr;
    return std::fopen(p.c_str(), mode);
}

PathKind path_kind(const std::string& path) {
    struct stat st;
    if (::stat(resolve(path).c_str(), &st) != 0) return PathKind::missing;
    return S_ISDIR(st.st_mode) ? PathKind::directory : PathKind::file;
}

std::vector<DirEntry> list_directory(const std::string& path) {
    std::vector<DirEntry> out;
    std::string folder = resolve(path);
    DIR* d = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::string full = folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
        struct stat lst;
        if (::lstat(full.c_str(), &lst) != 0) continue;
        DirEntry entry;
        entry.name = name;
        // link describes the entry itself, while directory describes what it leads to: a link to a
        // folder sets both, and a dangling link sets only link.
        entry.link = S_ISLNK(lst.st_mode);
        struct stat st;
        entry.directory = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        out.push_back(std::move(entry));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

// Device and inode together name a folder, so two different paths to the same folder give equal
// results. out is left alone on failure.
bool folder_identity(const std::string& path, FolderIdentity& out) {
    struct stat st;
    if (::stat(resolve(path).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    out.volume = static_cast<std::uint64_t>(st.st_dev);
    out.index = static_cast<std::uint64_t>(st.st_ino);
    return true;
}

bool create_directory(const std::string& path) {
    std::string p = resolve(path);
    if (::mkdir(p.c_str(), 0777) == 0) return true;
    struct stat st;
    // errno is tested first because the stat after it may overwrite it. An existing folder counts
    // as success, an existing file does not.
    return errno == EEXIST && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool remove_file(const std::string& path) { return ::unlink(resolve(path).c_str()) == 0; }

bool flush_stream_to_disk(std::FILE* stream) {
    // fflush hands the stream's buffer to the system first; fsync alone would miss those bytes.
    return std::fflush(stream) == 0 && ::fsync(::fileno(stream)) == 0;
}

bool replace_file(const std::string& source, const std::string& target) {
    // Resolving the target too means an existing file in another letter case is replaced, instead
    // of a second one appearing beside it.
    return ::rename(resolve(source).c_str(), resolve(target).c_str()) == 0;
}

std::string module_path() {
    std::string buf(256, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        // readlink cuts a long path without an error and adds no terminator. A result that fills
        // the buffer may therefore be cut, and the loop retries with twice the size, 256 and then
        // 512.
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

}  // namespace orvane::platform
