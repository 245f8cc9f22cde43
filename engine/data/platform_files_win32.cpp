/*
 * Gives the platform file functions their Windows form on top of the ANSI Win32 calls. Paths go to
 * the system as they are, since Windows itself accepts both slashes and ignores case. File handles
 * travel as FileHandle values cast from HANDLE, with INVALID_HANDLE_VALUE translated to no_file on
 * opening. Errors are reported through return values, and the handles used inside a single
 * function are closed before it returns.
 */
#include "data/platform_files.hpp"

#include <windows.h>

#include <io.h>

namespace orvane::platform {

FileHandle open_file_read(const std::string& path) {
    // Sharing only for reading keeps others from opening the file for writing or deleting it while
    // this handle is open. A folder fails here without a check of its own, because opening one
    // needs FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_RANDOM_ACCESS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return no_file;
    return reinterpret_cast<FileHandle>(h);
}

bool file_size(FileHandle file, std::uint64_t& size) {
    LARGE_INTEGER li;
    if (!GetFileSizeEx(reinterpret_cast<HANDLE>(file), &li) || li.QuadPart < 0) return false;
    size = static_cast<std::uint64_t>(li.QuadPart);
    return true;
}

bool read_file_at(FileHandle file, std::uint64_t offset, void* dest, std::uint32_t count,
                  std::uint32_t& bytes_read) {
    OVERLAPPED ov{};
    // The OVERLAPPED structure carries the position in two halves: offset 0x100000010 becomes
    // Offset 0x10 and OffsetHigh 1.
    ov.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    BOOL ok = ReadFile(reinterpret_cast<HANDLE>(file), dest, count, &got, &ov);
    bytes_read = got;
    return ok != FALSE;
}

void close_file(FileHandle file) {
    if (file != no_file) CloseHandle(reinterpret_cast<HANDLE>(file));
}

std::FILE* open_stream(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

PathKind path_kind(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // This test has to come first: the error value has all bits set and would otherwise pass for a
    // directory.
    if (a == INVALID_FILE_ATTRIBUTES) return PathKind::missing;
    return (a & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::directory : PathKind::file;
}

std::vector<DirEntry> list_directory(const std::string& path) {
    std::vector<DirEntry> out;
    std::string pattern = path;
    // "maps" becomes "maps\*", while an empty path becomes "*" and lists the current folder.
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += '*';
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA(pattern.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return out;
    // FindFirstFileA has already filled in the first entry, so the body runs before the first
    // FindNextFileA. The entries keep the order in which the system delivers them.
    do {
        std::string name = fd.cFileName;
        if (name == "." || name == "..") continue;
        DirEntry e;
        e.name = name;
        e.directory = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        // Junctions are reparse points too, so they are also reported as links.
        e.link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        out.push_back(std::move(e));
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return out;
}

bool folder_identity(const std::string& path, FolderIdentity& out) {
    // Backup semantics open a folder; without FILE_FLAG_OPEN_REPARSE_POINT a junction or
    // link is followed to the folder it names.
    HANDLE h = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    BOOL ok = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!ok || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return false;
    out.volume = info.dwVolumeSerialNumber;
    // The two 32-bit halves form one index: high 1 and low 2 give 0x100000002.
    out.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool create_directory(const std::string& path) {
    if (CreateDirectoryA(path.c_str(), nullptr)) return true;
    // The error code is read before path_kind, whose own system call may change it. A file of the
    // same name raises the same code, hence the second test.
    return GetLastError() == ERROR_ALREADY_EXISTS && path_kind(path) == PathKind::directory;
}

bool remove_file(const std::string& path) { return DeleteFileA(path.c_str()) != FALSE; }

bool flush_stream_to_disk(std::FILE* stream) {
    if (std::fflush(stream) != 0) return false;
    // The stream's buffer must be written out before this, as FlushFileBuffers knows only what has
    // reached the system handle.
    HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    return h != INVALID_HANDLE_VALUE && FlushFileBuffers(h) != FALSE;
}

bool replace_file(const std::string& source, const std::string& target) {
    return MoveFileExA(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
}

std::string module_path() {
    // Grow the buffer until the whole path fits: a cut path would put the log and the
    // settings into a wrong folder.
    std::string buf(260, '\0');
    for (;;) {
        DWORD n = GetModuleFileNameA(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A cut path returns the buffer size itself, so only a smaller count proves that the path
        // is whole.
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        // The sizes double from 260 up to 66560; if even that is too small, the result is empty.
        if (buf.size() >= 65536) return {};
        buf.resize(buf.size() * 2);
    }
}

}  // namespace orvane::platform
