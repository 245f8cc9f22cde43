#pragma once

// The operating-system services of the launcher beyond the engine's file layer: code-page
// conversions, and file operations on UTF-8 paths for the mod install (Windows writes
// through the wide interface so that any name inside a mod folder can be created).

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::launcher {

// ANSI code page text to UTF-8; bytes that cannot be converted give an empty result.
std::string ansi_to_utf8(const std::string& ansi);
// UTF-8 to the ANSI code page; false when a character has no exact equivalent there
// (or the UTF-8 is invalid). An empty text gives true.
bool utf8_to_ansi(const std::string& utf8, std::string& ansi);

std::wstring utf8_to_wide(const std::string& utf8);
std::string wide_to_utf8(const std::wstring& wide);

// A name as the Windows file system compares names: its UTF-16 form with every unit upper-cased
// on its own, as the system maps it (the units of a character beyond U+FFFF are left alone). Two
// names with the same key are one file there, whatever their letters.
std::wstring file_name_key(const std::string& utf8);

// What a path names, without following a final symbolic link, junction or reparse point.
enum class NodeKind { missing, file, directory, link };
NodeKind node_kind(const std::string& utf8_path);
// The path exists and is not a folder (links followed, the engine's lookup rules).
bool is_file_wide(const std::wstring& path);

struct NodeEntry {
    std::string name;  // UTF-8
    NodeKind kind = NodeKind::missing;
};
// The entries of a folder without "." and ".."; empty when it cannot be listed.
std::vector<NodeEntry> list_nodes(const std::string& utf8_path);

// Creates one folder; true when it was created (false when it already existed).
bool create_folder(const std::string& utf8_path);
// Creates or truncates the file and writes all bytes; false on any failure.
bool write_whole_file(const std::string& utf8_path, const std::vector<std::uint8_t>& bytes);
// Renames a file or folder; a file target is replaced only when replace is true.
bool move_node(const std::string& from, const std::string& to, bool replace);
bool remove_node_file(const std::string& utf8_path);
bool remove_empty_folder(const std::string& utf8_path);

// Bytes free for this user on the drive that holds the path (the nearest existing folder on
// its way); false when the system cannot tell.
bool free_disk_space(const std::string& utf8_path, std::uint64_t& bytes);

// The game's install folder as recorded by the digital store, or empty.
std::wstring store_install_path();

}  // namespace orvane::launcher
