/*
 * Edits UTF-8 text held in a std::string. Appending cuts the typed text at lead bytes, while
 * counting and erasing look only at continuation bytes, so a broken sequence still ends the loops.
 */
#include "ui/text_field.hpp"

#include <algorithm>

namespace orvane {

std::size_t utf8_step(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 1;
}

std::size_t utf8_length(const std::string& text) {
    std::size_t n = 0;
    for (const char c : text) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    }
    return n;
}

void erase_last_character(std::string& text) {
    if (text.empty()) return;
    std::size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    text.resize(i);
}

void append_typed_text(std::string& field, const std::string& typed, std::size_t max_characters) {
    std::size_t pos = 0;
    while (pos < typed.size()) {
        const auto lead = static_cast<unsigned char>(typed[pos]);
        const std::size_t n = std::min(utf8_step(lead), typed.size() - pos);
        // The field is recounted for each character: holding 2 with a limit of 3, it takes only
        // the a of a typed abc.
        if (lead >= 32 && utf8_length(field) < max_characters) field.append(typed, pos, n);
        pos += n;
    }
}

}  // namespace orvane
