#pragma once

// The launcher's own command line.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

struct LauncherOptions {
    std::string data;     // the game folder
    std::string mods;     // the mods folder
    std::string install;  // a ZIP archive to install at start
    std::string shot;     // the PNG file of the window capture
    std::string dump;     // the file of the dump run
    std::int32_t select = 0;
    std::int32_t tab = -1;  // -1: the launcher chooses
    bool quit = false;
    bool play = false;
};

// words: the whole argument vector, program name first (ANSI). -background sets
// ORVANE_BACKGROUND=1 for this process and the engine it starts.
LauncherOptions parse_launcher_options(const std::vector<std::string>& words);

// ORVANE_BACKGROUND is set, not empty and not "0" (the engine reads it alike; the two names differ
// because a program may link both libraries).
bool launcher_background_mode();

}  // namespace orvane
