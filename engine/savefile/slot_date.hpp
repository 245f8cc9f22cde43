#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// A save's date as shown in the slot list.
struct SlotDate {
    std::int32_t year = 0;
    std::int32_t month = 1;  // 1..12
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
};

// The user's short date form of the day.
std::string short_date_text(std::int32_t year, std::int32_t month, std::int32_t day);

// date label, " ", date, " - ", time label, " ", "%02d:%02d".
std::string format_slot_date(const SlotDate& date, const std::string& date_label, const std::string& time_label);

// Seconds since 1970 as the local date.
SlotDate local_slot_date(std::uint64_t seconds);

}  // namespace orvane
