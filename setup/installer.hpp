#pragma once

// The install and the uninstall as a sequence of steps over the system's services, so that the
// same sequence runs on Windows and against a recording stand-in in the tests.

#include <string>
#include <vector>

#include "setup/setup_plan.hpp"

namespace orvane::setup {

// The system services the install and uninstall use.
class SetupSystem {
public:
    virtual ~SetupSystem() = default;
    virtual bool file_exists(const std::wstring& path) = 0;  // exists and is not a folder
    virtual bool folder_exists(const std::wstring& path) = 0;
    // Creates the folder with its parents; true when it exists afterwards.
    virtual bool create_folders(const std::wstring& path) = 0;
    virtual bool write_resource_file(int id, const std::wstring& path) = 0;
    virtual bool copy_file(const std::wstring& from, const std::wstring& to) = 0;
    virtual bool write_shortcut(const Shortcut& link) = 0;
    virtual bool delete_file(const std::wstring& path) = 0;
    // Removes the folder only when it is empty.
    virtual bool remove_folder(const std::wstring& path) = 0;
    virtual void write_uninstall_entry(const std::wstring& key, const std::vector<RegistryValue>& values) = 0;
    virtual void delete_uninstall_entry(const std::wstring& key) = 0;
    virtual void log(const std::wstring& text) = 0;
};

// The request to delete the setup's own file, and then its folder when empty, after the setup
// has ended. Both empty: no request.
struct SelfDelete {
    std::wstring setupPath;
    std::wstring installFolder;
    // Starts the delayed deletion (Windows only).
    void run() const;
};

struct UninstallPaths {
    std::wstring installFolder;
    std::wstring startMenuFolder;
    std::wstring desktopShortcut;
    std::wstring uninstallKey;
    std::wstring setupPath;
};

// Writes the programs, the setup copy, the shortcuts and the uninstall entry. A failure sets
// error and takes back what this run newly made, so no half-made install is left.
bool run_install(SetupSystem& system, const SetupLocations& at, const std::wstring& gameFolder, bool desktopShortcut,
                 std::wstring& error);

bool remove_installed_files(SetupSystem& system, const UninstallPaths& paths, SelfDelete* selfDelete,
                            std::wstring* error);

bool run_uninstall(SetupSystem& system, const SetupLocations& at, SelfDelete* selfDelete, std::wstring& error);

// A folder or path as the setup's log shows it: in the form every name from outside takes there.
std::wstring shown_in_log(const std::wstring& name);

// Silent mode: the install after the game-folder check, or the uninstall; gives the exit code.
int run_silent(SetupSystem& system, const SetupLocations& at, const SetupOptions& options, SelfDelete* selfDelete);

}  // namespace orvane::setup
