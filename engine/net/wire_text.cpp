#include "net/wire_text.hpp"

namespace orvane::net {

std::string cut_utf8(const std::string& s, std::uint32_t n) {
    if (n >= s.size()) return s;
    std::size_t cut = n;
    while (cut > 0 && (std::uint8_t(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut);
}

namespace {

// Length of the well-formed UTF-8 sequence at s[i] (2..4), or 0. The second byte's range
// excludes overlong forms, UTF-16 surrogates and code points above U+10FFFF, so what is
// kept is valid UTF-8 for every later conversion or glyph look-up.
std::size_t utf8_sequence(const std::string& s, std::size_t i) {
    const std::uint8_t lead = std::uint8_t(s[i]);
    std::size_t length = 0;
    std::uint8_t low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (s.size() - i < length) return 0;
    const std::uint8_t second = std::uint8_t(s[i + 1]);
    if (second < low || second > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((std::uint8_t(s[i + k]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

}  // namespace

std::string sanitize_text(const std::string& s, std::uint32_t max) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t c = std::uint8_t(s[i]);
        if (c >= 0x20 && c <= 0x7E) {
            out.push_back(char(c));
            ++i;
        } else if (c < 0x20 || c == 0x7F) {
            ++i;
        } else if (const std::size_t n = utf8_sequence(s, i); n > 0) {
            out.append(s, i, n);
            i += n;
        } else {
            out.push_back('?');
            ++i;
        }
    }
    const std::size_t first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const std::size_t last = out.find_last_not_of(' ');
    return cut_utf8(out.substr(first, last - first + 1), max);
}

}  // namespace orvane::net
