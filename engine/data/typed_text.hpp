#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace orvane {

// The text every typing field and the chat line share: one character step, one count, one
// Backspace and one way of taking typed text, so that no field keeps what another drops.

// The bytes of the UTF-8 character that begins with lead: 1 below 0x80, 2 for 0xC0..0xDF,
// 3 for 0xE0..0xEF, 4 for 0xF0..0xF7, and 1 for any other byte (a stray continuation byte too).
std::size_t utf8_step(unsigned char lead);
// The character at text[pos]: its step, never past the end of the text.
std::size_t utf8_character_size(std::string_view text, std::size_t pos);
// Characters of a text as the step walks it: a byte that begins no character counts as one.
std::size_t utf8_length(std::string_view text);
// Length of the well-formed UTF-8 character of two to four bytes at text[pos] (no overlong form,
// no UTF-16 surrogate, nothing above U+10FFFF), or 0.
std::size_t utf8_sequence_length(std::string_view text, std::size_t pos);
// Backspace: the last character as the step walks the text goes as a whole.
void erase_last_character(std::string& text);

// What a field takes of typed text.
struct TypedTextRule {
    std::size_t max_characters = std::numeric_limits<std::size_t>::max();
    std::size_t max_bytes = std::numeric_limits<std::size_t>::max();
    // Only these one-byte characters pass (an empty list passes nothing); null: no filter.
    const char* allowed = nullptr;
    // Well-formed UTF-8 only and no DEL: a character that is not well-formed loses its lead byte
    // and the walk goes on after it.
    bool well_formed_only = false;
};

// Appends the typed text character by character. A character that holds a byte below 32
// anywhere is dropped whole; one that would take the field past a limit is dropped, and a
// shorter one after it may still fit.
void append_typed_text(std::string& field, std::string_view typed, const TypedTextRule& rule);

}  // namespace orvane
