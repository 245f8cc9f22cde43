#pragma once

#include <cstdint>

namespace orvane::game {

// One step of the game's linear congruential generator on the caller's seed: the rules that
// roll dice take the seed by reference so that saving it saves the sequence.
inline std::int32_t lcg_draw(std::uint32_t& seed) {
    seed = seed * 214013u + 2531011u;
    return static_cast<std::int32_t>((seed >> 16) & 0x7FFF);
}

// The same step, giving the whole new seed for rules that use its other bits.
inline std::uint32_t lcg_step(std::uint32_t& seed) {
    seed = seed * 214013u + 2531011u;
    return seed;
}

}  // namespace orvane::game
