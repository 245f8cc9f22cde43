#include <cstdio>

#include "savefile/slot_date.hpp"

namespace orvane {

// The stand-in's short date: day.month.year.
std::string short_date_text(std::int32_t year, std::int32_t month, std::int32_t day) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d.%02d.%04d", day, month, year);
    return buffer;
}

}  // namespace orvane
