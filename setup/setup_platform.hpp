#pragma once

// The setup's services of the operating system: the user's folders, its own file, its log,
// the uninstall entry's game folder and the system behind the install steps.

#include <memory>
#include <string>

#include "setup/installer.hpp"

namespace orvane::setup {

// The shell folder of a CSIDL value, created when missing; empty on failure.
std::wstring shell_folder_path(int csidl);
std::wstring module_path();
std::wstring install_folder();
// The install's locations for the signed-in user and the running setup.
SetupLocations current_locations();
// Appends one line with the local time to the setup's log in the temporary folder; a failure
// loses the line.
void setup_log(const std::wstring& text);
// The OrvaneDir value of the uninstall entry, or empty.
std::wstring uninstall_game_folder();
std::unique_ptr<SetupSystem> make_setup_system();

}  // namespace orvane::setup
