#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace orvane::net {

// Where tokens, nonces and keys come from. The engine passes os_random; tests pass a fixed
// sequence so that a session replays.
using RandomSource = std::function<std::uint32_t()>;

// Fills `out` with n bytes from the operating system's cryptographic random source. A system
// that cannot give them is beyond repair for a network session: the call throws
// std::runtime_error rather than hand out predictable bytes.
void os_random_fill(std::uint8_t* out, std::size_t n);

// One 32-bit draw from os_random_fill.
std::uint32_t os_random();

// A fixed xorshift32 sequence from `seed` (0 counts as 0x9E3779B9): replayable sessions in tests.
RandomSource seeded_random(std::uint32_t seed);

// A non-zero draw: zero is repeated away (and after 64 zeros a fixed non-zero value is used,
// so a broken source cannot hang the caller).
std::uint32_t nonzero_draw(const RandomSource& random);

}  // namespace orvane::net
