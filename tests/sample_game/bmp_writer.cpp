/*
 * Builds BMP images in memory as little-endian bytes. The info header and the stored rows are made
 * as separate blocks, and bmp_file_raw joins them behind the file header; bmp_file runs that whole
 * path for an ordinary image. The joining step measures its blocks without inspecting them, so a
 * caller can also pass blocks of its own.
 */
#include "sample_game/bmp_writer.hpp"

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

std::vector<unsigned char> bitmap_info_header(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                              std::uint32_t compression, std::uint32_t colours_used) {
    ByteSink out;
    out.u32(40);
    out.i32(width);
    out.i32(height);
    out.u16(1);
    out.u16(bits);
    out.u32(compression);
    out.u32(0);  // image size, may be 0 for uncompressed data
    out.u32(2835);
    out.u32(2835);
    out.u32(colours_used);
    out.u32(0);
    return out.bytes;
}

std::vector<unsigned char> bmp_rows(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                    const std::vector<std::uint32_t>& argb, bool top_down) {
    ByteSink out;
    // The integer division rounds a row up to four bytes: width 3 at 24 bits gives 9 row bytes and
    // a stride of 12, so 3 zeros follow the pixels.
    std::size_t row_bytes = static_cast<std::size_t>(width) * bits / 8;
    std::size_t stride = (row_bytes + 3) / 4 * 4;
    for (std::int32_t i = 0; i < height; ++i) {
        std::int32_t row = top_down ? i : height - 1 - i;
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t px =
                argb[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
            std::uint32_t r = (px >> 16) & 255, g = (px >> 8) & 255, b = px & 255;
            if (bits == 16) {
                // Keeps the top five bits of each channel and drops alpha, so pure red becomes 31
                // << 10, or 0x7C00.
                out.u16(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
            } else {
                out.u8(b);
                out.u8(g);
                out.u8(r);
                if (bits == 32) out.u8(px >> 24);
            }
        }
        out.zeros(stride - row_bytes);
    }
    return out.bytes;
}

std::vector<unsigned char> bmp_file_raw(const std::vector<unsigned char>& info_header,
                                        const std::vector<unsigned char>& pixel_data) {
    ByteSink out;
    out.u8('B');
    out.u8('M');
    out.u32(static_cast<std::uint32_t>(14 + info_header.size() + pixel_data.size()));
    out.u32(0);
    // Offset of the pixels from the file start: 54 with a 40-byte info header.
    out.u32(static_cast<std::uint32_t>(14 + info_header.size()));
    out.append(info_header);
    out.append(pixel_data);
    return out.bytes;
}

std::vector<unsigned char> bmp_file(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                    const std::vector<std::uint32_t>& argb, bool top_down) {
    // Only the header gets the negated height; bmp_rows needs the positive one, as its loop would
    // write nothing for a negative count.
    return bmp_file_raw(bitmap_info_header(width, top_down ? -height : height, bits),
                        bmp_rows(width, height, bits, argb, top_down));
}

}  // namespace orvane::sample
