#pragma once

#include <cstddef>
#include <cstdint>

namespace orvane {

// Fills `out` with n bytes from the operating system's cryptographic random source. A system
// that cannot give them gives nothing that may stand in for them (keys, tokens, nonces): the call
// throws std::runtime_error rather than hand out predictable bytes.
void os_random_fill(std::uint8_t* out, std::size_t n);

// One 32-bit draw from os_random_fill.
std::uint32_t os_random();

}  // namespace orvane
