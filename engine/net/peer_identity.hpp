#pragma once

#include <cstdint>
#include <string>

#include "net/datagrams.hpp"

namespace orvane::net {

// What a host or a client announces about its player.
struct PeerIdentity {
    std::uint32_t hero_class = 1;
    std::string name;
    std::uint32_t mod_hash = 0;
    std::uint32_t stamp = engine_build_stamp;
};

// Hero classes and difficulties arrive as raw bytes from other machines and later pick
// templates and tables; anything outside the game's ranges is replaced before it is kept.
inline constexpr std::uint32_t first_hero_class = 1;
inline constexpr std::uint32_t last_hero_class = 9;
inline constexpr std::uint32_t default_hero_class = 1;
inline constexpr int max_difficulty = 4;

constexpr std::uint8_t checked_hero_class(std::uint32_t c) {
    return std::uint8_t(c >= first_hero_class && c <= last_hero_class ? c : default_hero_class);
}
constexpr int checked_difficulty(int d) { return d < 0 ? 0 : (d > max_difficulty ? max_difficulty : d); }

}  // namespace orvane::net
