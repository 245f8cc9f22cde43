#pragma once

// scripts/<language>/global.res: a u32 count, 16-byte directory entries {id, offset, extra,
// length} with offsets counted from byte 4, then the texts as UTF-16LE.

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// The id the game gives a text key: h = (h * 113 + c) rem 999999991 over the bytes as signed
// chars, lower-case ASCII raised, in 32-bit signed arithmetic; the result keeps 31 bits.
std::uint32_t sample_text_key(const std::string& key);

// UTF-8 (valid input only) as UTF-16LE bytes.
std::vector<unsigned char> utf16le_bytes(const std::string& utf8);

struct TextSpec {
    std::uint32_t id = 0;
    std::string text;  // UTF-8
    std::uint32_t extra = 0;
};
// A valid file: the entries sorted by id (ids must differ), texts in that order.
std::vector<unsigned char> text_table_file(std::vector<TextSpec> texts);

// Any directory, valid or not, followed by the given text area.
struct RawTextEntry {
    std::uint32_t id = 0;
    std::uint32_t offset = 0;
    std::uint32_t extra = 0;
    std::uint32_t length = 0;
};
std::vector<unsigned char> text_table_raw(const std::vector<RawTextEntry>& entries,
                                          const std::vector<unsigned char>& area);

}  // namespace orvane::sample
