/*
 * Decides whether a folder can serve as the game's installation and whether it matches a reference
 * release. The required files are looked for in list order, and the first gap ends the check
 * before a file is hashed. After that the program and the text table are hashed, and both digests
 * must equal the reference.
 */
#include "launcher/game_folder_check.hpp"

#include "launcher/launcher_platform.hpp"
#include "launcher/sha256.hpp"

namespace orvane {

namespace {

const wchar_t* const required_files[] = {L"PAK\\texture.pak", L"World\\sectors.wldx", L"scripts\\us\\global.res"};

}  // namespace

const KnownRelease& tested_release() {
    // The digests of the release's Orvane.exe and scripts\us\global.res go here once known;
    // no copy of that release is available to this build.
    static const KnownRelease release{L"Zinnow 2.28", "", ""};
    return release;
}

GameFolderCheck check_game_folder(const std::wstring& folder) { return check_game_folder(folder, tested_release()); }

GameFolderCheck check_game_folder(const std::wstring& folder, const KnownRelease& release) {
    GameFolderCheck result;
    if (folder.empty()) return result;
    for (const wchar_t* name : required_files) {
        if (!launcher::is_file_wide(join_path_wide(folder, name))) {
            result.missingFile = name;
            return result;
        }
    }
    result.exeDigest = sha256_file_hex(join_path_wide(folder, L"Orvane.exe"));
    result.resDigest = sha256_file_hex(join_path_wide(folder, L"scripts\\us\\global.res"));
    result.status = 2;
    // An unreadable file can give an empty digest too, so an empty reference must not count as a
    // match.
    if (!release.exeDigest.empty() && !release.resDigest.empty() && result.exeDigest == release.exeDigest &&
        result.resDigest == release.resDigest) {
        result.status = 1;
        result.label = release.label;
    }
    return result;
}

std::wstring join_path_wide(std::wstring folder, const wchar_t* name) {
    // "C:\Game" gains a backslash, "C:\Game/" stays as it is, and an empty folder gives the bare
    // name.
    if (!folder.empty() && folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
    return folder + name;
}

std::wstring store_install_path() { return launcher::store_install_path(); }

}  // namespace orvane
