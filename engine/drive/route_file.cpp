/*
 * Reads route files into lists of checked command lines. load_routes picks the files of a folder,
 * sorts them and gives each one's text to parse_route, which cuts comments, splits words and tests
 * every line against the table from route_commands. Commands are not carried out here; values stay
 * text until RouteLine::number converts one. The first bad line throws, and load_routes lets that
 * through, so one bad file means no routes at all.
 */
#include "drive/route_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string_view>

#include "data/file_io.hpp"
#include "data/platform_files.hpp"
#include "data/shown_name.hpp"
#include "drive/input_keys.hpp"
#include "drive/script_text.hpp"

namespace orvane {

std::string RouteLine::text() const {
    std::string out = command;
    for (const std::string& value : values) out += " " + value;
    return out;
}

// strtoll rather than atoi: a huge number in a route file is clamped, not undefined.
std::int32_t RouteLine::number(std::size_t i) const {
    if (i >= values.size()) return 0;
    const long long v = std::strtoll(values[i].c_str(), nullptr, 10);
    return static_cast<std::int32_t>(
        std::clamp<long long>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// The bounds count the values after the command word. A new command needs an entry here, or
// parse_route rejects it.
const std::vector<RouteCommand>& route_commands() {
    static const std::vector<RouteCommand> commands = {
        {"step", 1, -1},    {"limit", 1, 1},   {"await", 1, 2},  {"click", 1, 1}, {"hero", 1, 1}, {"key", 1, 1},
        {"type", 1, -1},    {"answer", 1, 1},  {"close", 0, 0},  {"talk", 1, 1},  {"open", 2, 2}, {"walk", 2, 3},
        {"hunt", 3, 3},     {"loot", 1, 1},    {"equip", 0, 0},  {"wait", 1, 1},  {"shot", 1, 1}, {"protect", 1, 1},
        {"remember", 0, 0}, {"compare", 0, 0}, {"expect", 2, 4}, {"gap", 1, -1},
    };
    return commands;
}

Route parse_route(const std::string& name, const std::string& text) {
    Route route;
    route.name = name;
    std::int64_t number = 0;
    for (const std::string& raw : flow::split_at(text, '\n')) {
        ++number;
        // Without a '#', find returns npos and substr keeps the whole line. A '#' inside a value
        // starts a comment too.
        std::vector<std::string> words = flow::split_words(raw.substr(0, raw.find('#')));
        if (words.empty()) continue;
        // Counted in 64 bits; a file cannot hold that many lines, but the record keeps 32.
        const auto line =
            static_cast<std::int32_t>(std::min<std::int64_t>(number, std::numeric_limits<std::int32_t>::max()));
        const std::string where = shown_name(name) + " Zeile " + std::to_string(line) + ": ";
        const auto& table = route_commands();
        const auto command =
            std::find_if(table.begin(), table.end(), [&](const RouteCommand& c) { return words[0] == c.name; });
        if (command == table.end())
            throw std::runtime_error(where + "kein Befehl eines Spielers: \"" + shown_name(words[0]) + "\"");
        const auto count = static_cast<std::int64_t>(words.size()) - 1;
        // "walk 3 4" has two values and passes its bounds of 2 to 3; "close x" has one where none
        // is allowed and throws.
        if (count < command->min || (command->max != -1 && count > command->max))
            throw std::runtime_error(where + "falsche Zahl der Werte bei \"" + shown_name(words[0]) + "\"");
        // A key the input has no flag for would pass without pressing anything.
        if (words[0] == "key" && !is_key_name(words[1]))
            throw std::runtime_error(where + "unbekannte Taste \"" + shown_name(words[1]) + "\"");
        RouteLine out;
        out.line = line;
        // Moving the words out has to wait until the checks are done, since their messages still
        // quote them.
        out.command = std::move(words[0]);
        out.values.assign(std::make_move_iterator(words.begin() + 1), std::make_move_iterator(words.end()));
        route.lines.push_back(std::move(out));
    }
    return route;
}

std::vector<Route> load_routes(const std::string& folder) {
    constexpr std::string_view extension = ".route";
    std::vector<std::string> names;
    for (const platform::DirEntry& entry : platform::list_directory(folder)) {
        // The extension matches without regard to case, as the system's own pattern does; folders are
        // not route files even when their name ends so.
        if (entry.directory || entry.name.size() < extension.size()) continue;
        // The length test above keeps this subtraction from wrapping below zero.
        if (to_lower(entry.name.substr(entry.name.size() - extension.size())) != extension) continue;
        names.push_back(entry.name);
    }
    if (names.empty()) throw std::runtime_error("keine Routen in " + shown_name(folder));
    // Byte order puts "10.route" before "2.route", so numbered files need leading zeros to come in
    // numeric order.
    std::sort(names.begin(), names.end());

    std::vector<Route> routes;
    for (const std::string& file : names) {
        const std::vector<std::uint8_t> bytes = read_file(join_path(folder, file));
        const std::string name = file.size() < extension.size() ? file : file.substr(0, file.size() - extension.size());
        routes.push_back(parse_route(name, std::string(bytes.begin(), bytes.end())));
    }
    return routes;
}

}  // namespace orvane
