// Linux stand-in: the narrow code page is UTF-8, paths may use '\' as a separator, and no
// registry exists.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "data/platform_files.hpp"
#include "launcher/launcher_platform.hpp"
#include "launcher/upper_case_table.hpp"

namespace orvane::launcher {

namespace {

// Callers join paths with a backslash, which Linux would take as part of a name, so it is turned
// into '/' before a system call sees the path.
std::string native(std::string p) {
    for (char& c : p)
        if (c == '\\') c = '/';
    return p;
}

// Decodes one UTF-8 sequence at i; -1 when it is not valid (overlong, surrogate, past U+10FFFF).
long decode_utf8(const std::string& s, std::size_t& i) {
    // Where char is signed, a byte such as 0xE2 would be negative and miss the range tests below.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b = byte(i);
    if (b < 0x80) {
        ++i;
        return b;
    }
    // The number of continuation bytes the lead byte announces. 0x80 to 0xBF cannot start a
    // sequence and 0xC0 and 0xC1 could start only overlong ones, so they give -1; 0xF5 and up get
    // 2 here and are refused by the next line.
    int more = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    // The sequence needs more + 1 bytes from i on: with 2 bytes left, a lead with more = 2 fails
    // because 2 <= 2. This keeps the loop below inside the string.
    if (more < 0 || b > 0xF4 || s.size() - i <= static_cast<std::size_t>(more)) return -1;
    // The mask leaves 5, 4 or 3 bits of the lead byte for more = 1, 2 or 3. E2 82 AC gives 0x2,
    // then 0x82, then 0x20AC.
    long cp = b & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
        unsigned char c = byte(i + static_cast<std::size_t>(k));
        if ((c & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (c & 0x3F);
    }
    // Indexed by more: the smallest code point that needs so many continuation bytes. E0 80 AF
    // decodes to 0x2F, below 0x800, and is refused as overlong.
    static const long min_for[] = {0, 0x80, 0x800, 0x10000};
    if (cp < min_for[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
    // i moves only on success, so a caller that carries on after -1 must step it itself or loop
    // forever.
    i += static_cast<std::size_t>(more) + 1;
    return cp;
}

}  // namespace

std::string ansi_to_utf8(const std::string& ansi) {
    std::string out;
    return utf8_to_ansi(ansi, out) ? out : std::string();
}

// Both encodings are the same here, so this only validates and copies. The two arguments must be
// different strings, because ansi is cleared before utf8 is read; on failure it stays empty.
bool utf8_to_ansi(const std::string& utf8, std::string& ansi) {
    ansi.clear();
    for (std::size_t i = 0; i < utf8.size();) {
        if (decode_utf8(utf8, i) < 0) return false;
    }
    ansi = utf8;
    return true;
}

std::wstring utf8_to_wide(const std::string& utf8) {
    std::wstring out;
    for (std::size_t i = 0; i < utf8.size();) {
        long cp = decode_utf8(utf8, i);
        if (cp < 0) {
            // One replacement character for each refused byte: a cut-off E2 82 at the end of the
            // text gives two of them.
            out.push_back(L'\xFFFD');
            ++i;
        } else {
            out.push_back(static_cast<wchar_t>(cp));
        }
    }
    return out;
}

std::wstring file_name_key(const std::string& utf8) {
    std::wstring key = utf8_to_wide(utf8);
    for (wchar_t& w : key) {
        // On Windows a character beyond U+FFFF is two surrogate units, and those have no case.
        if (static_cast<unsigned long>(w) <= 0xFFFF)
            w = static_cast<wchar_t>(simple_upper_case(static_cast<std::uint16_t>(w)));
    }
    return key;
}

std::string wide_to_utf8(const std::wstring& wide) {
    std::string out;
    for (wchar_t w : wide) {
        auto cp = static_cast<unsigned long>(w);
        // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them keeps the output
        // acceptable to decode_utf8.
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

NodeKind node_kind(const std::string& utf8_path) {
    struct stat st;
    // lstat looks at the link itself, so a link to a folder is reported as link, and a dangling
    // one is not missing.
    if (::lstat(native(utf8_path).c_str(), &st) != 0) return NodeKind::missing;
    if (S_ISLNK(st.st_mode)) return NodeKind::link;
    return S_ISDIR(st.st_mode) ? NodeKind::directory : NodeKind::file;
}

bool is_file_wide(const std::wstring& path) {
    return platform::path_kind(wide_to_utf8(path)) == platform::PathKind::file;
}

std::vector<NodeEntry> list_nodes(const std::string& utf8_path) {
    std::vector<NodeEntry> out;
    std::string folder = native(utf8_path);
    DIR* d = ::opendir(folder.c_str());
    // A folder that cannot be opened looks the same to the caller as an empty one.
    if (!d) return out;
    while (dirent* e = ::readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        out.push_back({name, node_kind(folder + "/" + name)});
    }
    ::closedir(d);
    return out;
}

bool create_folder(const std::string& utf8_path) { return ::mkdir(native(utf8_path).c_str(), 0777) == 0; }

bool write_whole_file(const std::string& utf8_path, const std::vector<std::uint8_t>& bytes) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a link, so no file
    // elsewhere gets overwritten through it.
    int fd = ::open(native(utf8_path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        // A signal that arrives before anything was written is no failure, so the same range is
        // tried again; a short write continues from done.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // close comes first in the condition so that it runs after a failed write too. A false result
    // can leave a partial file behind.
    bool ok = ::close(fd) == 0 && done == bytes.size();
    return ok;
}

bool move_node(const std::string& from, const std::string& to, bool replace) {
    std::string a = native(from), b = native(to);
    // rename would silently replace an existing file, so the target is checked first unless
    // replacing is wanted.
    if (!replace && node_kind(b) != NodeKind::missing) return false;
    return ::rename(a.c_str(), b.c_str()) == 0;
}

bool remove_node_file(const std::string& utf8_path) { return ::unlink(native(utf8_path).c_str()) == 0; }

bool remove_empty_folder(const std::string& utf8_path) { return ::rmdir(native(utf8_path).c_str()) == 0; }

bool free_disk_space(const std::string& utf8_path, std::uint64_t& bytes) {
    std::string p = native(utf8_path);
    for (;;) {
        struct statvfs info {};
        if (statvfs(p.empty() ? "." : p.c_str(), &info) == 0) {
            // f_bavail counts the blocks open to ordinary users, in units of f_frsize.
            bytes = static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
            return true;
        }
        const std::size_t cut = p.find_last_of('/');
        if (p.empty() || cut == std::string::npos) return false;
        p = cut == 0 ? "/" : p.substr(0, cut);
        // The root has no parent: cutting "/" gives "/" again, so a failure here must end the
        // loop.
        if (p == "/" && statvfs("/", &info) != 0) return false;
    }
}

std::wstring store_install_path() { return {}; }

}  // namespace orvane::launcher
