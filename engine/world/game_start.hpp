#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// The start request of a game, handed from the menus, save slots, the command line or a
// network join to the loading state and on to the game session.
struct GameStart {
    std::uint32_t hero_class = 1;  // 1..9
    std::int32_t difficulty = 0;
    std::string hero_name;
    bool addon_world = false;       // the game runs in the add-on campaign
    std::string hero_file;          // empty: a new hero from the class template
    std::uint32_t world_class = 0;  // the host's class when joining; 0 = own

    bool operator==(const GameStart&) const = default;
};

}  // namespace orvane
