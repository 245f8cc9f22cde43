#pragma once

// Float-to-integer conversion for the game rules. Balance values can come from a mod, so a
// rule may see 0, an infinity or NaN; a plain cast of such a value is undefined behaviour.

#include <cmath>
#include <limits>
#include <type_traits>

namespace orvane::game {

// Truncates toward zero like a cast, but maps NaN to 0 and clamps to the range of T.
template <typename T>
T saturate_cast(double value) {
    static_assert(std::is_integral_v<T>);
    if (std::isnan(value)) return 0;
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
    if (value <= low) return std::numeric_limits<T>::min();
    // high may round up to 2^n; everything below it fits.
    if (value >= high) return std::numeric_limits<T>::max();
    return static_cast<T>(value);
}

}  // namespace orvane::game
