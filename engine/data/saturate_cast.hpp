#pragma once

// Float-to-integer conversion for values from outside: tables, switches, scripts and movies can
// carry 0, an infinity, NaN or 1e300, and a plain cast of such a value is undefined behaviour.

#include <cmath>
#include <limits>
#include <type_traits>

namespace orvane {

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

// Rounds half away from zero like std::lround, saturating like saturate_cast.
template <typename T>
T saturate_round(double value) {
    return saturate_cast<T>(std::round(value));
}

}  // namespace orvane
