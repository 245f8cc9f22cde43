/*
 * Runs the install and the uninstall step by step, with every change made through SetupSystem.
 * run_install notes the files and folders it newly creates in a MadeByThisRun, and a failing step
 * has them deleted again before it returns false. remove_installed_files takes an install away,
 * programs first; run_uninstall calls it with the paths of the given locations. run_silent picks
 * one of the two from the options and turns the outcome into an exit code, with the error text
 * going to the log.
 */
#include "setup/installer.hpp"

#include "data/shown_name.hpp"
#include "launcher/launcher_platform.hpp"

namespace orvane::setup {

namespace {

// What one install run made that did not exist before it, taken back after a failure.
class MadeByThisRun {
public:
    explicit MadeByThisRun(SetupSystem& system) : system_(system) {}

    void note_folder(const std::wstring& path, bool existed) {
        // A path that was there before is not noted, so a failed install over an existing one does
        // not delete it.
        if (!existed) folders_.push_back(path);
    }
    void note_file(const std::wstring& path, bool existed) {
        if (!existed) files_.push_back(path);
    }
    void take_back() {
        // Files go before folders because remove_folder only takes an empty one; a folder that
        // holds anything else stays.
        for (auto it = files_.rbegin(); it != files_.rend(); ++it) system_.delete_file(*it);
        for (auto it = folders_.rbegin(); it != folders_.rend(); ++it) system_.remove_folder(*it);
    }

private:
    SetupSystem& system_;
    std::vector<std::wstring> folders_;
    std::vector<std::wstring> files_;
};

}  // namespace

std::wstring shown_in_log(const std::wstring& name) {
    return launcher::utf8_to_wide(shown_name(launcher::wide_to_utf8(name)));
}

bool run_install(SetupSystem& system, const SetupLocations& at, const std::wstring& gameFolder, bool desktopShortcut,
                 std::wstring& error) {
    system.log(L"Installieren nach " + shown_in_log(at.installFolder) + L", Spiel " + shown_in_log(gameFolder));
    MadeByThisRun made(system);
    auto fail = [&](std::wstring text) {
        error = std::move(text);
        made.take_back();
        return false;
    };

    // Asked before create_folders, after which the answer would be yes in either case.
    bool folder_existed = system.folder_exists(at.installFolder);
    if (at.installFolder.empty() || !system.create_folders(at.installFolder)) {
        return fail(L"Could not create " + at.installFolder + L".");
    }
    made.note_folder(at.installFolder, folder_existed);

    auto write_file = [&](const std::wstring& path, auto&& write) {
        bool existed = system.file_exists(path);
        if (!write()) {
            // A failed write may have left a truncated file that was not there before.
            if (!existed) system.delete_file(path);
            return false;
        }
        made.note_file(path, existed);
        return true;
    };

    if (!write_file(at.engine(), [&] { return system.write_resource_file(engine_resource, at.engine()); })) {
        return fail(L"Could not write " + at.engine() + L". Is re-orvaneprime still running? Close it and try again.");
    }
    if (!write_file(at.launcher(), [&] { return system.write_resource_file(launcher_resource, at.launcher()); })) {
        return fail(L"Could not write " + at.launcher() + L". Is the launcher still running? Close it and try again.");
    }
    // When the setup runs from its installed copy, source and target are the same file and there
    // is nothing to copy.
    if (!same_path(at.setupPath, at.setupCopy())) {
        if (!write_file(at.setupCopy(), [&] { return system.copy_file(at.setupPath, at.setupCopy()); })) {
            return fail(L"Could not write " + at.setupCopy() + L".");
        }
    }

    bool menu_existed = system.folder_exists(at.startMenuFolder);
    // A failure here does not end the install by itself; the shortcuts come next, and one that
    // cannot be written does.
    if (!at.startMenuFolder.empty() && system.create_folders(at.startMenuFolder)) {
        made.note_folder(at.startMenuFolder, menu_existed);
    }
    const Shortcut menu_links[] = {launcher_shortcut(at), direct_shortcut(at, gameFolder)};
    for (const Shortcut& link : menu_links) {
        if (link.link.empty() || !write_file(link.link, [&] { return system.write_shortcut(link); })) {
            return fail(L"Could not create the Start menu shortcuts.");
        }
    }
    if (desktopShortcut) {
        Shortcut link = desktop_shortcut(at);
        if (link.link.empty() || !write_file(link.link, [&] { return system.write_shortcut(link); })) {
            return fail(L"Could not create the desktop shortcut.");
        }
    }

    // Comes last: no step after it can fail, so take_back needs no way to remove the entry.
    system.write_uninstall_entry(uninstall_key_path, uninstall_values(at, gameFolder));
    system.log(L"installiert, Verknüpfung: \"" + shown_in_log(at.launcher()) + L"\", direkt: \"" +
               shown_in_log(at.engine()) + L"\" " + shown_in_log(direct_shortcut_arguments(gameFolder)));
    return true;
}

bool remove_installed_files(SetupSystem& system, const UninstallPaths& paths, SelfDelete* selfDelete,
                            std::wstring* error) {
    SetupLocations at;
    at.installFolder = paths.installFolder;
    at.startMenuFolder = paths.startMenuFolder;
    // The programs go first, since Windows does not delete one that is running. Stopping here
    // leaves the shortcuts and the uninstall entry in place, so the uninstall can be started
    // again; a program already gone is skipped then.
    for (const std::wstring& program : {at.engine(), at.launcher()}) {
        if (program.empty()) continue;
        if (system.file_exists(program) && !system.delete_file(program)) {
            if (error) {
                *error = L"Could not remove " + program +
                         L". Is re-orvaneprime or its launcher still running? Close it and try again.";
            }
            return false;
        }
    }
    // From here on results are not checked: a missing shortcut, or a folder that still holds other
    // files, does not stop the uninstall.
    if (!at.engineLog().empty()) system.delete_file(at.engineLog());
    if (!at.startMenuFolder.empty()) {
        system.delete_file(at.launcherShortcut());
        system.delete_file(at.directShortcut());
        system.remove_folder(at.startMenuFolder);
    }
    if (!paths.desktopShortcut.empty()) system.delete_file(paths.desktopShortcut);
    if (!paths.uninstallKey.empty()) system.delete_uninstall_entry(paths.uninstallKey);

    if (at.installFolder.empty()) return true;
    // A setup started from the install folder cannot delete its own running file on Windows. That
    // case only fills selfDelete, and the caller has to start the deletion; with a null selfDelete
    // the copy and the folder stay.
    if (!same_path(paths.setupPath, at.setupCopy())) {
        system.delete_file(at.setupCopy());
        system.remove_folder(at.installFolder);
    } else if (selfDelete) {
        selfDelete->setupPath = at.setupCopy();
        selfDelete->installFolder = at.installFolder;
    }
    return true;
}

bool run_uninstall(SetupSystem& system, const SetupLocations& at, SelfDelete* selfDelete, std::wstring& error) {
    // Filled by position, so the order must match the fields of UninstallPaths.
    UninstallPaths paths{at.installFolder, at.startMenuFolder, at.desktopShortcut(), uninstall_key_path, at.setupPath};
    system.log(L"Deinstallieren aus " + shown_in_log(at.installFolder));
    if (!remove_installed_files(system, paths, selfDelete, &error)) return false;
    system.log(L"deinstalliert");
    return true;
}

int run_silent(SetupSystem& system, const SetupLocations& at, const SetupOptions& options, SelfDelete* selfDelete) {
    std::wstring error;
    if (options.uninstall) {
        if (run_uninstall(system, at, selfDelete, error)) return exit_ok;
        system.log(L"Fehler: " + error);
        return exit_failed;
    }
    GameFolderCheck check = check_game_folder(options.gameFolder);
    system.log(L"Prüfung " + shown_in_log(options.gameFolder) + L": " + check_status_text(check, options.gameFolder));
    int code = silent_check_code(check, options.force);
    // Leaves before run_install, so nothing is written for a game folder that was refused.
    if (code != exit_ok) return code;
    if (run_install(system, at, options.gameFolder, options.desktop, error)) return exit_ok;
    system.log(L"Fehler: " + error);
    return exit_failed;
}

}  // namespace orvane::setup
