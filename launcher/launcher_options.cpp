/*
 * Turns the argument words into launcher options in one pass from left to right. A repeated option
 * overwrites the earlier value, and unknown words are skipped. Background mode travels through the
 * environment instead of the struct, so query it after parsing.
 */
#include "launcher/launcher_options.hpp"

#include <cstdlib>
#include <optional>

#include "data/platform_system.hpp"

namespace orvane {

LauncherOptions parse_launcher_options(const std::vector<std::string>& words) {
    LauncherOptions o;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        const bool has_value = i + 1 < words.size();
        if (w == "-quit") {
            o.quit = true;
        } else if (w == "-play") {
            o.play = true;
        } else if (w == "-background") {
            platform::set_env("ORVANE_BACKGROUND", "1");
        } else if (!has_value) {
            // Every option below consumes the following word, so this test must stay ahead of them
            // to keep words[++i] in range.
            continue;
        } else if (w == "-data") {
            // For example, C:\Game" becomes C:\Game.
            o.data = words[++i];
            // A quoted folder ending in a backslash arrives with a stray quote.
            while (!o.data.empty() && (o.data.back() == '"' || o.data.back() == ' ')) o.data.pop_back();
        } else if (w == "-mods") {
            o.mods = words[++i];
        } else if (w == "-install") {
            o.install = words[++i];
        } else if (w == "-shot") {
            o.shot = words[++i];
        } else if (w == "-dump") {
            o.dump = words[++i];
        } else if (w == "-select") {
            o.select = std::atoi(words[++i].c_str());
        } else if (w == "-tab") {
            // Text that is not a number gives 0, not the default of -1.
            o.tab = std::atoi(words[++i].c_str());
        }
    }
    return o;
}

bool launcher_background_mode() {
    const std::optional<std::string> v = platform::get_env("ORVANE_BACKGROUND");
    return v && !v->empty() && *v != "0";
}

}  // namespace orvane
