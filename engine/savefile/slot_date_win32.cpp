/*
 * Formats a day in the user's own short form through the Windows locale functions.
 */
#include <windows.h>

#include "savefile/slot_date.hpp"

namespace orvane {

std::string short_date_text(std::int32_t year, std::int32_t month, std::int32_t day) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    char buffer[64] = {};
    // 0 means failure, as for a 31 February.
    if (GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, buffer, sizeof buffer) == 0) return {};
    return buffer;
}

}  // namespace orvane
