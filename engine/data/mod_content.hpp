#pragma once

// Helpers of the mod content scan: listing a mod folder and cutting its relative paths.

#include <string>
#include <utility>
#include <vector>

namespace orvane {

struct ModFileName {
    std::string relative;  // '/' separators, letter case as found
    std::string full;      // the folder joined component by component
};

// Appends every file below folder. Directory links and junctions are not followed, and the
// walk stops 64 folders deep, so a looped link cannot run it away.
void list_mod_files(const std::string& folder, const std::string& prefix, std::vector<ModFileName>& out);

// to_lower of the text behind the last '.', empty when there is none.
std::string extension_of(const std::string& text);
// The text before its last '.', the whole text when there is none.
std::string strip_extension(const std::string& text);
// Cut at the first '/': {before, after}; without one, {"", path}.
std::pair<std::string, std::string> split_first(const std::string& path);

}  // namespace orvane
