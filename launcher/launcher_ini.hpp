#pragma once

// launcher.ini: the launcher's own settings beside its program file. The engine never reads it.

#include <map>
#include <string>

namespace orvane {

struct LauncherIni {
    std::string gameDir;  // ANSI; empty: the launcher finds the game folder itself
    bool closeOnPlay = true;
    std::string args;     // the free "More switches" text
    std::string modsDir;  // empty: "mods" beside the launcher
    // Developer switch values by switch with its leading '-' (for example "-class").
    std::map<std::string, std::string> switches;
};

// false (ini unchanged) when the file is missing, unreadable or cannot be parsed.
bool load_launcher_ini(const std::string& path, LauncherIni& ini);
LauncherIni parse_launcher_ini(const std::string& text);
std::string format_launcher_ini(const LauncherIni& ini);
bool save_launcher_ini(const std::string& path, const LauncherIni& ini);

// The text's bytes written as the whole file; false instead of an exception.
bool write_text_file(const std::string& path, const std::string& text);
// A value that itself starts and ends with '"' gets one more pair, which the reader removes again.
std::string quote_ini_value(const std::string& value);

}  // namespace orvane
