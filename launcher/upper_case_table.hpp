#pragma once

#include <cstdint>

namespace orvane::launcher {

// The unit's simple upper-case form (one UTF-16 unit to one), or the unit itself when it has
// none: the table by which the Windows file system takes two names for one.
std::uint16_t simple_upper_case(std::uint16_t unit);

}  // namespace orvane::launcher
