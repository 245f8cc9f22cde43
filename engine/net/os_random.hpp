#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "data/os_random.hpp"

namespace orvane::net {

// Where tokens, nonces and keys come from. The engine passes os_random; tests pass a fixed
// sequence so that a session replays.
using RandomSource = std::function<std::uint32_t()>;

// A fixed xorshift32 sequence from `seed` (0 counts as 0x9E3779B9): replayable sessions in tests.
RandomSource seeded_random(std::uint32_t seed);

// A non-zero draw: zero is repeated away (and after 64 zeros a fixed non-zero value is used,
// so a broken source cannot hang the caller).
std::uint32_t nonzero_draw(const RandomSource& random);

}  // namespace orvane::net
