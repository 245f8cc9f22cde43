#pragma once

// What the setup does, worked out without touching the system: its switches, the places it
// installs to, the shortcuts and uninstall values it writes, and the texts it shows.

#include <cstdint>
#include <string>
#include <vector>

#include "launcher/game_folder_check.hpp"

namespace orvane::setup {

inline constexpr const wchar_t* setup_version = L"0.16.0";
inline constexpr const wchar_t* uninstall_key_path =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\re-orvaneprime";
inline constexpr int engine_resource = 2000;
inline constexpr int launcher_resource = 2001;

// Exit codes of the setup.
enum ExitCode : int {
    exit_ok = 0,
    exit_failed = 1,
    exit_unknown_release = 2,
    exit_no_game = 3,
};

struct SetupOptions {
    bool silent = false;
    bool uninstall = false;
    bool desktop = false;
    bool force = false;
    std::wstring gameFolder;
};

// The switches after the program's path, compared ignoring case; unknown ones are ignored.
SetupOptions parse_setup_switches(const std::vector<std::wstring>& args);

// Blanks and double quotes removed from both ends: first from the end, then from the start.
std::wstring trim_blanks_and_quotes(std::wstring text);

// Equal paths as Windows compares file names (ASCII case ignored).
bool same_path(const std::wstring& a, const std::wstring& b);

// The user's folders the install is built from.
struct SetupLocations {
    std::wstring installFolder;
    std::wstring startMenuFolder;
    std::wstring desktopFolder;
    std::wstring setupPath;  // the running setup's own file

    std::wstring engine() const;
    std::wstring launcher() const;
    std::wstring setupCopy() const;
    std::wstring engineLog() const;
    std::wstring launcherShortcut() const;
    std::wstring directShortcut() const;
    std::wstring desktopShortcut() const;
};

// The local application data folder, the user's programs folder and desktop folder as the
// shell gives them; any of them empty leaves its paths empty.
SetupLocations setup_locations(const std::wstring& localAppData, const std::wstring& programs,
                               const std::wstring& desktop, const std::wstring& setupPath);

struct Shortcut {
    std::wstring link;
    std::wstring target;
    std::wstring arguments;
    std::wstring workingFolder;
    std::wstring icon;
    std::wstring description;
};

// "-data \"<game>\"", a trailing backslash followed by '.' so that it does not escape the quote.
std::wstring direct_shortcut_arguments(const std::wstring& gameFolder);
Shortcut launcher_shortcut(const SetupLocations& at);
Shortcut direct_shortcut(const SetupLocations& at, const std::wstring& gameFolder);
Shortcut desktop_shortcut(const SetupLocations& at);

struct RegistryValue {
    std::wstring name;
    bool isDword = false;
    std::wstring text;
    std::uint32_t number = 0;
};

// The values of the uninstall entry, in the order they are written.
std::vector<RegistryValue> uninstall_values(const SetupLocations& at, const std::wstring& gameFolder);

// The status line of a game-folder check, for the dialog and the silent log.
std::wstring check_status_text(const GameFolderCheck& check, const std::wstring& folder);

// Silent install: exit_no_game or exit_unknown_release when the check forbids it, else exit_ok.
int silent_check_code(const GameFolderCheck& check, bool force);

// The command line that deletes the setup's file and then its (empty) folder after a short
// wait; empty when a path holds '%' or '"', which a command shell would expand or end the
// quotes on.
std::wstring self_delete_command(const std::wstring& setupPath, const std::wstring& installFolder);

}  // namespace orvane::setup
