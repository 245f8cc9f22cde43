/*
 * Cuts raw text into trimmed strings, pieces or words and turns a whole text into a number; the
 * functions share no state, and parse_number alone can report failure.
 */
#include "drive/script_text.hpp"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace orvane::flow {

namespace {

// The cast matters: isspace is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

}  // namespace

std::string trim_space(const std::string& s) {
    std::size_t begin = 0;
    std::size_t end = s.size();
    while (begin < end && is_space(s[begin])) ++begin;
    while (end > begin && is_space(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// The result has one piece more than there are separators: "a,,b" gives "a", "" and "b", and an
// empty text gives one empty piece.
std::vector<std::string> split_at(const std::string& s, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = s.find(separator, start);
        if (at == std::string::npos) {
            pieces.push_back(s.substr(start));
            return pieces;
        }
        pieces.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

std::vector<std::string> split_words(const std::string& s) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && is_space(s[i])) ++i;
        const std::size_t start = i;
        while (i < s.size() && !is_space(s[i])) ++i;
        if (i > start) words.push_back(s.substr(start, i - start));
    }
    return words;
}

// On failure value keeps what it held. Leading whitespace passes, as strtod skips it, but "5 "
// fails for the space left over.
bool parse_number(const std::string& s, double& value) {
    if (s.empty()) return false;
    const char* begin = s.c_str();
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(begin, &end);
    // An embedded zero byte ends strtod early and so fails the end test as well.
    if (end == begin || end != begin + s.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

}  // namespace orvane::flow
