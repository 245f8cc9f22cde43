#pragma once

// Whether a folder holds an installation of the game the engine can run, and whether it is
// the one release the system was tested with.

#include <cstdint>
#include <string>

namespace orvane {

struct GameFolderCheck {
    // 0: not usable (empty folder text or a required file missing); 1: the known release;
    // 2: every required file is there but the release is another one.
    std::int32_t status = 0;
    std::wstring label;        // the release label with status 1
    std::wstring missingFile;  // status 0 with a folder: the first required file missing
    std::string exeDigest;     // SHA-256 of the program file (status 1 and 2; empty when unreadable)
    std::string resDigest;     // SHA-256 of the text table file (status 1 and 2)
};

// The release a folder is compared with: its label and the two reference digests.
struct KnownRelease {
    std::wstring label;
    std::string exeDigest;
    std::string resDigest;
};

// The release the system was tested with. Its digests are unknown here: while they are
// empty no folder is reported as that release.
const KnownRelease& tested_release();

GameFolderCheck check_game_folder(const std::wstring& folder);
GameFolderCheck check_game_folder(const std::wstring& folder, const KnownRelease& release);

std::wstring join_path_wide(std::wstring folder, const wchar_t* name);

// The game's install folder as recorded by the store; empty when not recorded (and always
// on systems without a registry).
std::wstring store_install_path();

}  // namespace orvane
