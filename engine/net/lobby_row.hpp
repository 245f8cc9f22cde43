#pragma once

#include <cstdint>
#include <string>

namespace orvane::net {

// One session of the game search as the menu shows it. Plain data, so the menu can hold rows
// without linking the network code.
struct LobbyRow {
    std::string name;
    std::string address;  // a.b.c.d:port
    std::uint32_t players = 0;
    std::uint32_t max_players = 0;
    bool addon = false;
    std::uint32_t difficulty = 0;  // 0..4
    std::int32_t ping_ms = -1;     // negative = not measured
    bool compatible = false;       // same engine and same mod set
    std::uint32_t session_number = 0;
};

}  // namespace orvane::net
