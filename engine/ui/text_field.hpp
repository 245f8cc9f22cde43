#pragma once

#include <cstddef>
#include <string>

namespace orvane {

// The bytes of the UTF-8 character that begins with lead: 1 below 0x80, 2 for 0xC0..0xDF,
// 3 for 0xE0..0xEF, 4 for 0xF0..0xF7, and 1 for any other byte (a stray continuation byte too).
std::size_t utf8_step(unsigned char lead);
// Characters of a text: the bytes that are not continuation bytes (10xxxxxx).
std::size_t utf8_length(const std::string& text);
// Backspace: the last UTF-8 character goes as a whole.
void erase_last_character(std::string& text);
// Appends the typed text character by character while the field holds fewer than max_characters
// characters; characters whose lead byte is below 32 are dropped, and a character never reaches
// past the end of the typed text.
void append_typed_text(std::string& field, const std::string& typed, std::size_t max_characters);

}  // namespace orvane
