/*
 * Produces text tables and the keys that index them. text_table_file sorts the texts, converts
 * them with utf16le_bytes and works out the directory, while text_table_raw only serialises what
 * it is given, so it can also write inconsistent directories.
 */
#include "sample_game/text_table_writer.hpp"

#include <algorithm>

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

std::uint32_t sample_text_key(const std::string& key) {
    std::int64_t h = 0;
    for (unsigned char byte : key) {
        // Sign-extends the byte whatever the platform's char is: 0xE4 becomes -28.
        std::int64_t c = byte >= 0x80 ? std::int64_t{byte} - 256 : std::int64_t{byte};
        if (c >= 'a' && c <= 'z') c -= 'a' - 'A';
        // Wrap the product and sum into a signed 32-bit value, then the truncating remainder.
        std::int64_t wrapped = (h * 113 + c) & 0xFFFFFFFF;
        if (wrapped >= 0x80000000LL) wrapped -= 0x100000000LL;
        // The remainder keeps the sign of wrapped, so h can be negative between bytes. For "ab" h
        // goes 65, then 65 * 113 + 66 = 7411.
        h = wrapped % 999999991;
    }
    return static_cast<std::uint32_t>(h & 0x7FFFFFFF);
}

std::vector<unsigned char> utf16le_bytes(const std::string& utf8) {
    ByteSink out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // The mask strips the length bits of the lead byte, leaving 5, 4 or 3 payload bits for
        // lengths 2, 3 and 4.
        std::uint32_t cp = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        // Code points beyond 16 bits need a surrogate pair: 0x1F600 gives 0xD83D, 0xDE00.
        if (cp >= 0x10000) {
            out.u16(0xD800 + ((cp - 0x10000) >> 10));
            out.u16(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out.u16(cp);
        }
        i += length;
    }
    return out.bytes;
}

std::vector<unsigned char> text_table_file(std::vector<TextSpec> texts) {
    std::sort(texts.begin(), texts.end(), [](const TextSpec& a, const TextSpec& b) { return a.id < b.id; });
    std::vector<RawTextEntry> entries;
    std::vector<unsigned char> area;
    // Leaves out the 4-byte count because offsets start behind it. For "ab" and "c" the offsets
    // are 32 and 36, the lengths 4 and 2 bytes.
    const auto directory_size = static_cast<std::uint32_t>(16 * texts.size());
    for (const TextSpec& t : texts) {
        const std::vector<unsigned char> units = utf16le_bytes(t.text);
        entries.push_back({t.id, directory_size + static_cast<std::uint32_t>(area.size()), t.extra,
                           static_cast<std::uint32_t>(units.size())});
        area.insert(area.end(), units.begin(), units.end());
    }
    return text_table_raw(entries, area);
}

std::vector<unsigned char> text_table_raw(const std::vector<RawTextEntry>& entries,
                                          const std::vector<unsigned char>& area) {
    ByteSink out;
    out.u32(static_cast<std::uint32_t>(entries.size()));
    for (const RawTextEntry& e : entries) {
        out.u32(e.id);
        out.u32(e.offset);
        out.u32(e.extra);
        out.u32(e.length);
    }
    out.append(area);
    return out.bytes;
}

}  // namespace orvane::sample
