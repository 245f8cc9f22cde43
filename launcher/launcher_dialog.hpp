#pragma once

// The launcher's window: its main dialog with the six pages, the engine start, the dump run
// and the window capture. Built for Windows only; the logic it shows lives in the portable files.

#include <string>
#include <vector>

#include "launcher/launcher_options.hpp"

namespace orvane {

// The whole program as WinMain runs it; words is the argument vector, program name first.
int launcher_main(const std::vector<std::string>& words);

// The main dialog opened and initialised as at the program's start, but not shown; the
// program's folder is launcherFolder. For tests that drive the dialog's controls.
void* open_launcher_dialog(const LauncherOptions& options, const std::string& launcherFolder);
void close_launcher_dialog();
// A control of the main dialog or one of its pages by id; null when there is none.
void* launcher_control(int id);
// What Save does; false when a check or a write failed.
bool launcher_save();
// The engine's arguments from the launcher's current state.
std::string launcher_engine_arguments();
// The client area of a window as a PNG file.
bool capture_window_png(void* window, const std::string& path);
// Delivers the dialog's pending messages (timers, notifications) for up to ms milliseconds.
void pump_launcher_messages(unsigned ms);

}  // namespace orvane
