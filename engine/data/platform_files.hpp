#pragma once

// The operating system's file services. Windows paths are used throughout the engine;
// the POSIX implementation accepts '\' as a separator and matches a path component
// that does not exist as written without regard to letter case.

#include <compare>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvane::platform {

// An open read-only file; value -1 means none.
using FileHandle = std::intptr_t;
inline constexpr FileHandle no_file = -1;

// Opens for random-access reading; no_file when it cannot be opened.
FileHandle open_file_read(const std::string& path);
bool file_size(FileHandle file, std::uint64_t& size);
// Reads at an absolute offset without a shared file position; false on an error.
bool read_file_at(FileHandle file, std::uint64_t offset, void* dest, std::uint32_t count,
                  std::uint32_t& bytes_read);
void close_file(FileHandle file);

// A C stream on the path (modes as fopen); null on failure.
std::FILE* open_stream(const std::string& path, const char* mode);

enum class PathKind { missing, file, directory };
PathKind path_kind(const std::string& path);

struct DirEntry {
    std::string name;
    bool directory = false;
    bool link = false;  // a symbolic link, junction or other reparse point
};
// The entries of a folder without "." and ".."; empty when it cannot be listed.
std::vector<DirEntry> list_directory(const std::string& path);

// What names a folder on this machine whatever path leads to it (links followed): device
// and inode, or volume serial number and file index.
struct FolderIdentity {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    auto operator<=>(const FolderIdentity&) const = default;
};
// false when the folder cannot be opened.
bool folder_identity(const std::string& path, FolderIdentity& out);

bool create_directory(const std::string& path);
bool remove_file(const std::string& path);
// Flushes a written stream through to the disk.
bool flush_stream_to_disk(std::FILE* stream);
// Replaces target with source in one step (source is gone afterwards).
bool replace_file(const std::string& source, const std::string& target);

// The full path of the running program.
std::string module_path();

}  // namespace orvane::platform
