/*
 * Turns arbitrary bytes into text for messages and tests text for valid UTF-8. Both functions walk
 * the input one character at a time with character_length, whose result of 0 marks a malformed
 * byte: shown_name escapes it and goes on, while is_well_formed_utf8 stops.
 */
#include "data/shown_name.hpp"

#include "data/typed_text.hpp"

namespace orvane {

namespace {

void append_escaped(std::string& out, unsigned char byte) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "\\x";
    // The byte is split into two hex digits: 0x0A becomes \x0A.
    out += hex[byte >> 4];
    out += hex[byte & 15];
}

// Bytes of the character at text[pos] when it is well-formed UTF-8, else 0.
std::size_t character_length(std::string_view text, std::size_t pos) {
    return static_cast<unsigned char>(text[pos]) < 0x80 ? 1 : utf8_sequence_length(text, pos);
}

}  // namespace

std::string shown_name(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t pos = 0; pos < name.size();) {
        const auto lead = static_cast<unsigned char>(name[pos]);
        const std::size_t length = character_length(name, pos);
        // U+0080 to U+009F, the second row of control characters, is C2 80 to C2 9F.
        const bool control = lead < 0x20 || lead == 0x7F ||
                             (length == 2 && lead == 0xC2 && static_cast<unsigned char>(name[pos + 1]) < 0xA0);
        if (length == 0) {
            append_escaped(out, lead);
            // Only one byte is passed over, so a valid character right after a broken lead byte is
            // still recognised.
            ++pos;
        } else if (control) {
            // U+0085, stored as C2 85, comes out as \xC2\x85.
            for (std::size_t k = 0; k < length; ++k) append_escaped(out, static_cast<unsigned char>(name[pos + k]));
            pos += length;
        } else {
            out.append(name, pos, length);
            pos += length;
        }
    }
    return out;
}

bool is_well_formed_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = character_length(text, pos);
        if (length == 0) return false;
        pos += length;
    }
    return true;
}

}  // namespace orvane
