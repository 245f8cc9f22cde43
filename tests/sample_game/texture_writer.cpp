/*
 * Builds texture entries and the archive that holds them. Both entry functions prepare the picture
 * data and put texture_head in front of it, with the size of the data as stored. Neither checks
 * the pixel count against width and height, so the caller must keep them consistent.
 */
#include "sample_game/texture_writer.hpp"

#include "sample_game/byte_sink.hpp"
#include "sample_game/pak_writer.hpp"
#include "sample_game/png_writer.hpp"

namespace orvane::sample {

std::vector<unsigned char> texture_head(const std::string& name, std::uint16_t width, std::uint16_t height,
                                        std::uint8_t format, std::uint32_t data_size) {
    ByteSink out;
    out.text(name, 32);
    out.u16(width);
    out.u16(height);
    out.u8(format);
    out.u32(data_size);  // unaligned at 37
    // Fills the head up to 80 bytes: 32 + 2 + 2 + 1 + 4 = 41, plus 39.
    out.zeros(39);
    return out.bytes;
}

std::vector<unsigned char> texture_entry_argb32(const std::string& name, std::uint16_t width, std::uint16_t height,
                                                const std::vector<std::uint32_t>& argb) {
    ByteSink out;
    out.append(texture_head(name, width, height, 6, static_cast<std::uint32_t>(argb.size() * 4)));
    for (std::uint32_t px : argb) out.u32(px);
    return out.bytes;
}

std::vector<unsigned char> argb4444_bytes(const std::vector<std::uint32_t>& argb) {
    ByteSink out;
    for (std::uint32_t px : argb) {
        // Shifts keep the upper half of each channel without rounding: 0xFF8040C0 becomes 0xF84C.
        std::uint32_t a = px >> 28, r = (px >> 20) & 15, g = (px >> 12) & 15, b = (px >> 4) & 15;
        out.u16((a << 12) | (r << 8) | (g << 4) | b);
    }
    return out.bytes;
}

std::vector<unsigned char> texture_entry_argb4444(const std::string& name, std::uint16_t width, std::uint16_t height,
                                                  const std::vector<std::uint32_t>& argb) {
    std::vector<unsigned char> packed = zlib_stream(argb4444_bytes(argb), DeflateKind::fixed);
    ByteSink out;
    // The head needs the compressed size, so packing has to come before it.
    out.append(texture_head(name, width, height, 4, static_cast<std::uint32_t>(packed.size())));
    out.append(packed);
    return out.bytes;
}

std::vector<unsigned char> texture_archive_file(const std::vector<std::vector<unsigned char>>& entries,
                                                const std::string& tag) {
    std::vector<PakSlot> slots;
    // The first slot field is 0 for an empty entry, which keeps its place so that later entries
    // don't change their index.
    for (const auto& e : entries) slots.push_back({e.empty() ? 0u : 1u, e});
    return pak_archive_file(tag, 1, slots);
}

}  // namespace orvane::sample
