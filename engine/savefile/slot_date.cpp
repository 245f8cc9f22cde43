/*
 * Turns a save's time stamp into local calendar fields and joins such fields with two labels into
 * one line of text; the platform's short_date_text supplies the day.
 */
#include "savefile/slot_date.hpp"

#include <cstdio>
#include <ctime>

namespace orvane {

std::string format_slot_date(const SlotDate& date, const std::string& date_label, const std::string& time_label) {
    char time_text[16];
    std::snprintf(time_text, sizeof time_text, "%02d:%02d", date.hour, date.minute);
    return date_label + " " + short_date_text(date.year, date.month, date.day) + " - " + time_label + " " + time_text;
}

SlotDate local_slot_date(std::uint64_t seconds) {
    SlotDate d;
    auto t = static_cast<std::time_t>(seconds);
    const std::tm* local = std::localtime(&t);
    // A time that cannot be converted gives the default date, year 0.
    if (local == nullptr) return d;
    d.year = local->tm_year + 1900;
    d.month = local->tm_mon + 1;
    d.day = local->tm_mday;
    d.hour = local->tm_hour;
    d.minute = local->tm_min;
    return d;
}

}  // namespace orvane
