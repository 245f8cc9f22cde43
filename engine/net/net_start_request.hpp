#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// The network part of a game start; mode 0 is a single-player game.
struct NetStartRequest {
    std::uint8_t mode = 0;  // 0 none, 1 host, 2 join
    std::string address;    // direct join: host name or address, optionally ":port"
    std::int32_t session_id = 0;
    std::string session_name;
    std::int32_t max_players = 4;
    std::string player_name;
};

}  // namespace orvane
