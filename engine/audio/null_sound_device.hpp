#pragma once

// The null sound device of the non-Windows build discards what it is given; a test may look at it.

#include <cstdint>
#include <functional>

namespace orvane {

// Receives every block of interleaved stereo frames the null device consumes (empty function: none).
// Called on the mixing thread.
void set_null_sound_capture(std::function<void(const std::int16_t* samples, std::uint32_t frames)> capture);

}  // namespace orvane
