#include "data/typed_text.hpp"

#include <algorithm>

namespace orvane {

std::size_t utf8_step(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC0 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF7) return 4;
    return 1;
}

std::size_t utf8_character_size(std::string_view text, std::size_t pos) {
    return std::min(utf8_step(static_cast<unsigned char>(text[pos])), text.size() - pos);
}

std::size_t utf8_length(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += utf8_character_size(text, pos)) ++n;
    return n;
}

std::size_t utf8_sequence_length(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;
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
    if (text.size() - pos < length) return 0;
    const auto second = static_cast<unsigned char>(text[pos + 1]);
    if (second < low || second > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((static_cast<unsigned char>(text[pos + k]) & 0xC0) != 0x80) return 0;
    }
    return length;
}

void erase_last_character(std::string& text) {
    // Walked from the front, so that stray continuation bytes go one at a time, as they count.
    std::size_t last = 0;
    for (std::size_t pos = 0; pos < text.size(); pos += utf8_character_size(text, pos)) last = pos;
    text.resize(last);
}

namespace {

// Characters of text from pos on as the step walks it; last receives the start of the last one.
std::size_t count_from(std::string_view text, std::size_t pos, std::size_t& last) {
    std::size_t n = 0;
    for (; pos < text.size(); pos += utf8_character_size(text, pos)) {
        last = pos;
        ++n;
    }
    return n;
}

}  // namespace

void append_typed_text(std::string& field, std::string_view typed, const TypedTextRule& rule) {
    const bool counted = rule.max_characters != std::numeric_limits<std::size_t>::max();
    // A field that ends in a lead byte cut off takes the bytes typed after it into that character,
    // and the continuation bytes that no longer fit then count one each. So the count after an
    // append comes from walking the field again; only its last character can change, the walk
    // before it stays.
    std::size_t last = 0;
    std::size_t before_last = 0;
    if (counted) {
        const std::size_t characters = count_from(field, 0, last);
        before_last = characters == 0 ? 0 : characters - 1;
    }
    std::size_t pos = 0;
    while (pos < typed.size()) {
        std::size_t n = utf8_character_size(typed, pos);
        const std::string_view character = typed.substr(pos, n);
        bool pass =
            std::none_of(character.begin(), character.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
        const auto lead = static_cast<unsigned char>(character[0]);
        if (pass && rule.well_formed_only) {
            if (lead == 0x7F) {
                pass = false;
            } else if (n > 1 || lead >= 0x80) {
                if (utf8_sequence_length(typed, pos) != n) {
                    pass = false;
                    n = 1;
                }
            }
        }
        if (pass && rule.allowed != nullptr) {
            pass = n == 1 && std::string_view(rule.allowed).find(static_cast<char>(lead)) != std::string_view::npos;
        }
        if (pass && field.size() + n <= rule.max_bytes) {
            const std::size_t old_size = field.size();
            field.append(typed, pos, n);
            if (counted) {
                std::size_t new_last = last;
                const std::size_t characters = before_last + count_from(field, last, new_last);
                if (characters <= rule.max_characters) {
                    last = new_last;
                    before_last = characters - 1;
                } else {
                    field.resize(old_size);
                }
            }
        }
        pos += n;
    }
}

}  // namespace orvane
