#pragma once

#include <cstdint>

namespace orvane::launcher {

// The unit's upper-case form as the Windows calls give it for the unit on its own, or the unit
// itself when they leave it alone: the table by which the Windows file system takes two names
// for one.
std::uint16_t simple_upper_case(std::uint16_t unit);

}  // namespace orvane::launcher
