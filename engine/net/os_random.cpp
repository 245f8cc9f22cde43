/*
 * Supplies replayable draws and draws that are non-zero; a copy of a seeded source carries its own
 * state, so both go on with the same numbers.
 */
#include "net/os_random.hpp"

namespace orvane::net {

RandomSource seeded_random(std::uint32_t seed) {
    return [x = seed ? seed : 0x9E3779B9u]() mutable {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
}

std::uint32_t nonzero_draw(const RandomSource& random) {
    std::uint32_t v = 0;
    for (int i = 0; i < 64 && v == 0; ++i) v = random();
    return v != 0 ? v : 0x9E3779B9u;
}

}  // namespace orvane::net
