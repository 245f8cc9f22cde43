#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// One command line of a route file.
struct RouteLine {
    std::int32_t line = 0;  // from 1, counting empty and comment lines
    std::string command;
    std::vector<std::string> values;  // as written; commands read their numbers later

    // The line as reports show it: the command and its values, single blanks, no comment.
    std::string text() const;
    // atoi of value i; 0 when there is none.
    std::int32_t number(std::size_t i) const;
};

// A parsed route file: one section of an autopilot playthrough.
struct Route {
    std::string name;  // the file name without ".route"
    std::vector<RouteLine> lines;
};

// A command a route line may start with; max -1 means no upper bound.
struct RouteCommand {
    const char* name;
    std::int32_t min;
    std::int32_t max;
};

const std::vector<RouteCommand>& route_commands();

// Throws std::runtime_error naming the route and line on the first bad line.
Route parse_route(const std::string& name, const std::string& text);

// Every *.route file of the folder, in byte order of their names.
std::vector<Route> load_routes(const std::string& folder);

}  // namespace orvane
