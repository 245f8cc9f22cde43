#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/mod_set.hpp"

namespace orvane {

// Which file on disk a game path means: the active mods' folders in load order, then the
// game folder. The first root that holds the file wins.
class GameFiles {
public:
    GameFiles(const std::string& game_folder, const std::string& mods_folder);

    // The full path in the first root that holds the file, or an empty string.
    std::string find(const std::string& relative_path) const;
    // As find, but a missing file is an error.
    std::string require(const std::string& relative_path) const;

    std::string game_folder;
    std::vector<std::string> roots;
    std::shared_ptr<const ModSet> mods;
};

// True when the folder looks like a game installation.
bool is_game_folder(const std::string& folder);

}  // namespace orvane
