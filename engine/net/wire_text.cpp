/*
 * Cleans received text in one pass over its bytes and then shortens it to a byte limit without
 * splitting a character.
 */
#include "net/wire_text.hpp"

#include "data/typed_text.hpp"

namespace orvane::net {

std::string cut_utf8(const std::string& s, std::uint32_t n) {
    if (n >= s.size()) return s;
    // Steps back over continuation bytes: for the bytes 61 C3 A9 and n = 2, s[2] is A9, so cut
    // becomes 1 and only 61 remains.
    std::size_t cut = n;
    while (cut > 0 && (std::uint8_t(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut);
}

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
        } else if (const std::size_t n = utf8_sequence_length(s, i); n > 0) {
            out.append(s, i, n);
            i += n;
        } else {
            // Only one byte is skipped, so a valid character right after a broken one is still
            // recognised.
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
