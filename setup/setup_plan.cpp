/*
 * Works out the setup's decisions as plain values: parsed switches, paths, shortcuts, registry
 * values, texts and the deletion command. setup_locations turns the shell's folders into a
 * SetupLocations, whose methods derive each file path on demand, and the shortcut and uninstall
 * builders read their paths from there. Nothing here writes to the system, so the results can be
 * checked without installing anything.
 */
#include "setup/setup_plan.hpp"

namespace orvane::setup {

namespace {

// Folds only A to Z; other letters, such as umlauts, must match exactly.
wchar_t fold(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool same_text(const std::wstring& a, const wchar_t* b) {
    std::size_t i = 0;
    for (; i < a.size() && b[i] != L'\0'; ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    // The loop stops at the end of the shorter text, so equality needs both to have ended: "/S"
    // against "/Silent" stops at i = 2 with b[2] still 'i'.
    return i == a.size() && b[i] == L'\0';
}

std::wstring in_folder(const std::wstring& folder, const wchar_t* name) {
    // An empty folder gives an empty path, so a folder the shell could not supply stays
    // recognisable in every path built from it.
    if (folder.empty()) return {};
    return join_path_wide(folder, name);
}

const wchar_t* const link_description = L"Orvane Prime with the re-orvaneprime engine";

}  // namespace

SetupOptions parse_setup_switches(const std::vector<std::wstring>& args) {
    SetupOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::wstring& arg = args[i];
        if (same_text(arg, L"/S")) {
            options.silent = true;
        } else if (same_text(arg, L"/uninstall")) {
            options.uninstall = true;
        } else if (same_text(arg, L"/desktop")) {
            options.desktop = true;
        } else if (same_text(arg, L"/force")) {
            // /force matters only for status 2 in silent_check_code.
            options.force = true;
        } else if (same_text(arg, L"/game") && i + 1 < args.size()) {
            options.gameFolder = trim_blanks_and_quotes(args[++i]);
        }
    }
    return options;
}

// Blanks and quotes inside the text stay. Text made only of them is emptied by the first loop, and
// substr(0) then returns an empty string.
std::wstring trim_blanks_and_quotes(std::wstring text) {
    auto trimmed = [](wchar_t c) { return c == L' ' || c == L'"'; };
    while (!text.empty() && trimmed(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && trimmed(text[start])) ++start;
    return text.substr(start);
}

// same_text reads b only up to its first null character, so the sizes are compared too: "x" and
// "x", null, "y" agree as text but differ as 1 and 3.
bool same_path(const std::wstring& a, const std::wstring& b) { return same_text(a, b.c_str()) && a.size() == b.size(); }

std::wstring SetupLocations::engine() const { return in_folder(installFolder, L"re-orvaneprime.exe"); }
std::wstring SetupLocations::launcher() const { return in_folder(installFolder, L"re-orvaneprime-launcher.exe"); }
std::wstring SetupLocations::setupCopy() const { return in_folder(installFolder, L"re-orvaneprime-setup.exe"); }
std::wstring SetupLocations::engineLog() const { return in_folder(installFolder, L"orvane.log"); }
std::wstring SetupLocations::launcherShortcut() const { return in_folder(startMenuFolder, L"re-orvaneprime.lnk"); }
std::wstring SetupLocations::directShortcut() const {
    return in_folder(startMenuFolder, L"re-orvaneprime (direct).lnk");
}
std::wstring SetupLocations::desktopShortcut() const { return in_folder(desktopFolder, L"re-orvaneprime.lnk"); }

SetupLocations setup_locations(const std::wstring& localAppData, const std::wstring& programs,
                               const std::wstring& desktop, const std::wstring& setupPath) {
    SetupLocations at;
    at.installFolder = in_folder(localAppData, L"Programs\\re-orvaneprime");
    at.startMenuFolder = in_folder(programs, L"re-orvaneprime");
    at.desktopFolder = desktop;
    at.setupPath = setupPath;
    return at;
}

std::wstring direct_shortcut_arguments(const std::wstring& gameFolder) {
    std::wstring folder = gameFolder;
    if (!folder.empty() && folder.back() == L'\\') folder += L'.';
    return L"-data \"" + folder + L"\"";
}

Shortcut launcher_shortcut(const SetupLocations& at) {
    // The fields follow the order of Shortcut: link, target, arguments, working folder, icon,
    // description.
    return {at.launcherShortcut(), at.launcher(), L"", at.installFolder, at.launcher(), link_description};
}

Shortcut direct_shortcut(const SetupLocations& at, const std::wstring& gameFolder) {
    return {at.directShortcut(), at.engine(), direct_shortcut_arguments(gameFolder),
            at.installFolder,    at.engine(), link_description};
}

Shortcut desktop_shortcut(const SetupLocations& at) {
    return {at.desktopShortcut(), at.launcher(), L"", at.installFolder, at.launcher(), link_description};
}

// The two uninstall strings carry the switches that parse_setup_switches reads, and the quotes
// keep a path with blanks in one piece. OrvaneDir is read back by uninstall_game_folder to prefill
// the dialog, so its name must stay the same in both places.
std::vector<RegistryValue> uninstall_values(const SetupLocations& at, const std::wstring& gameFolder) {
    auto text = [](const wchar_t* name, std::wstring value) { return RegistryValue{name, false, std::move(value), 0}; };
    auto number = [](const wchar_t* name, std::uint32_t value) { return RegistryValue{name, true, L"", value}; };
    return {
        text(L"DisplayName", L"re-orvaneprime"),
        text(L"DisplayVersion", setup_version),
        text(L"Publisher", L"re-orvaneprime"),
        text(L"DisplayIcon", at.engine()),
        text(L"InstallLocation", at.installFolder),
        text(L"UninstallString", L"\"" + at.setupCopy() + L"\" /uninstall"),
        text(L"QuietUninstallString", L"\"" + at.setupCopy() + L"\" /S /uninstall"),
        text(L"OrvaneDir", gameFolder),
        number(L"NoModify", 1),
        number(L"NoRepair", 1),
    };
}

std::wstring check_status_text(const GameFolderCheck& check, const std::wstring& folder) {
    // Tested before the status, so an empty field gets a request instead of a report about a
    // missing file.
    if (folder.empty()) return L"Choose the folder where Orvane Prime is installed.";
    if (check.status == 1) return L"Found Orvane Prime (" + check.label + L"). Ready to install.";
    if (check.status == 2) {
        // The digest is widened character by character, which is enough for ASCII text.
        std::wstring exe = check.exeDigest.empty() ? L"missing or not readable"
                                                   : std::wstring(check.exeDigest.begin(), check.exeDigest.end());
        return L"Orvane Prime found, but this version is unknown. re-orvaneprime is only tested with the Zinnow "
               L"release 2.28 and may not work with it. If you try it, please report these values:\r\nOrvane.exe " +
               exe + L"\r\nglobal.res " + std::wstring(check.resDigest.begin(), check.resDigest.end());
    }
    return L"No Orvane Prime installation in this folder (" + check.missingFile +
           L" is missing). Choose the folder that contains Orvane.exe and the PAK and World subfolders.";
}

int silent_check_code(const GameFolderCheck& check, bool force) {
    // Force cannot override a missing game; it only lets status 2 through.
    if (check.status == 0) return exit_no_game;
    if (check.status == 2 && !force) return exit_unknown_release;
    return exit_ok;
}

std::wstring self_delete_command(const std::wstring& setupPath, const std::wstring& installFolder) {
    for (const std::wstring* path : {&setupPath, &installFolder}) {
        // Quotes do not stop a command shell from expanding %NAME%, so such a path could end up
        // naming another file.
        if (path->find_first_of(L"%\"") != std::wstring::npos) return {};
    }
    // Three pings are about a second apart, which gives the setup roughly two seconds to end, as
    // Windows does not delete a running program's file. Each & goes on whatever the step before
    // returned, and rd without /s removes the folder only when it is empty, so kept save games
    // stay.
    return L"cmd.exe /c ping -n 3 127.0.0.1 >nul & del /f /q \"" + setupPath + L"\" & rd \"" + installFolder + L"\"";
}

}  // namespace orvane::setup
