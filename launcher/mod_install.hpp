#pragma once

// Installing a mod from a ZIP archive into its own folder inside the mods folder. Every path
// in the archive is made safe or the whole archive is refused; every entry is checked before
// anything is written; the files are assembled in a hidden folder and only then moved into
// place, so that a failed install leaves the mods folder as it was.

#include <cstdint>
#include <string>

namespace orvane {

struct ModInstallResult {
    bool ok = false;            // the mod's files were written
    bool folderExists = false;  // the folder exists and replacing was not allowed; nothing written
    std::string folder;         // the mod folder's name in the ANSI code page
    std::string message;        // UTF-8 reason when ok is false
};

// The most an archive may unpack to, whatever the disk holds.
inline constexpr std::uint64_t install_size_limit = 0x100000000ull;

// Both paths in the ANSI code page. Never throws.
ModInstallResult install_mod_from_zip(const std::string& zipPath, const std::string& modsFolder, bool replace);
// Removes the hidden folders an install that was killed left in the mods folder.
void remove_staging_folders(const std::string& modsFolder);
// The cleaned form of an archive path (parts joined with '/'), or false when it must be refused.
bool safe_relative_path(const std::string& path, std::string& out);
bool is_reserved_device_name(const std::string& part);
// ansi receives the name in the ANSI code page; false when a character has no equivalent there.
bool survives_ansi_code_page(const std::string& utf8, std::string& ansi);
// Creates every missing folder of a UTF-8 path; true when the path then exists.
bool make_directories(const std::string& utf8Path);

}  // namespace orvane
