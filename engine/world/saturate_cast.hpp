#pragma once

// Float-to-integer conversion for the game rules. Balance values can come from a mod, so a
// rule may see 0, an infinity or NaN; a plain cast of such a value is undefined behaviour.

#include "data/saturate_cast.hpp"

namespace orvane::game {

using orvane::saturate_cast;
using orvane::saturate_round;

}  // namespace orvane::game
