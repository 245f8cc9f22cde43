/*
 * Folds case byte by byte without the locale, so text in other alphabets or UTF-8 passes
 * unchanged. The two comparisons share one folding helper with to_lower_ascii, which alone also
 * charges the script meter, by the length of its result.
 */
#include "script/ascii_text.hpp"

#include "script/script_meter.hpp"

namespace orvane::script {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool equals_no_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equals_no_case(text.substr(0, prefix.size()), prefix);
}

std::string to_lower_ascii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    charge_keyed(out.size());
    return out;
}

}  // namespace orvane::script
