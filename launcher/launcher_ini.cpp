/*
 * Reads and writes the launcher's settings as key and value text. Loading runs file to text to key
 * map to struct, and saving runs the struct back through the formatter into a whole-file write.
 * Both directions must agree on the key names, the "switch." prefix and the quoting, or a saved
 * setting is lost on the next load.
 */
#include "launcher/launcher_ini.hpp"

#include <exception>
#include <vector>

#include "data/file_io.hpp"
#include "data/mod_set.hpp"
#include "data/platform_files.hpp"

namespace orvane {

bool load_launcher_ini(const std::string& path, LauncherIni& ini) {
    if (!is_file(path)) return false;
    try {
        // Parsing finishes before the assignment, so an exception leaves the caller's settings
        // untouched.
        ini = parse_launcher_ini(read_text_file(path));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

LauncherIni parse_launcher_ini(const std::string& text) {
    LauncherIni ini;
    const std::map<std::string, std::string> values = parse_ini_text(text);
    if (auto it = values.find("game_dir"); it != values.end()) ini.gameDir = it->second;
    // Only exactly "0" turns this off; a missing key keeps the default of true.
    if (auto it = values.find("close_on_play"); it != values.end()) ini.closeOnPlay = it->second != "0";
    if (auto it = values.find("args"); it != values.end()) ini.args = it->second;
    if (auto it = values.find("mods_dir"); it != values.end()) ini.modsDir = it->second;
    for (const auto& [key, value] : values) {
        if (key.compare(0, 7, "switch.") == 0 && key.size() >= 7 && !value.empty()) {
            // The prefix is swapped for a dash: "switch.class" is stored as "-class".
            ini.switches["-" + key.substr(7)] = value;
        }
    }
    return ini;
}

std::string format_launcher_ini(const LauncherIni& ini) {
    std::string out = "# re-orvaneprime launcher settings\n";
    out += "game_dir = " + quote_ini_value(ini.gameDir) + "\n";
    out += std::string("close_on_play = ") + (ini.closeOnPlay ? "1" : "0") + "\n";
    out += "mods_dir = " + quote_ini_value(ini.modsDir) + "\n";
    out += "args = " + quote_ini_value(ini.args) + "\n";
    for (const auto& [key, value] : ini.switches) {
        // Drops the dash again, so "-class" becomes "switch.class". Empty values are left out
        // because the parser ignores them too.
        if (key.size() > 1 && !value.empty()) out += "switch." + key.substr(1) + " = " + quote_ini_value(value) + "\n";
    }
    return out;
}

bool save_launcher_ini(const std::string& path, const LauncherIni& ini) {
    return write_text_file(path, format_launcher_ini(ini));
}

bool write_text_file(const std::string& path, const std::string& text) {
    // Written beside the target and swapped in whole, so that a failed write (a full disk)
    // leaves the old file as it was instead of a truncated one.
    const std::string temp = path + ".tmp";
    try {
        write_file(temp, std::vector<std::uint8_t>(text.begin(), text.end()));
    } catch (const std::exception&) {
        platform::remove_file(temp);
        return false;
    }
    if (platform::replace_file(temp, path)) return true;
    platform::remove_file(temp);
    return false;
}

std::string quote_ini_value(const std::string& value) {
    // A value of "a b" with its quotes is written as ""a b"". A lone quote character fails the
    // size test and stays as it is.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return "\"" + value + "\"";
    return value;
}

}  // namespace orvane
