/*
 * Writes TGA images from pixel values that are already in stored form. tga_file emits the 18-byte
 * header, the id and the optional colour map, then the pixels either as given or through tga_rle.
 */
#include "sample_game/tga_writer.hpp"

#include <algorithm>
#include <cstring>

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

std::vector<unsigned char> tga_rle(const std::vector<unsigned char>& pixels, unsigned bpp) {
    std::vector<unsigned char> out;
    // bpp must not be 0; bytes left over after the last whole pixel are dropped.
    const std::size_t count = pixels.size() / bpp;
    auto same = [&](std::size_t a, std::size_t b) { return std::memcmp(&pixels[a * bpp], &pixels[b * bpp], bpp) == 0; };
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run)) ++run;
        if (run >= 2) {
            // The top bit marks a repeat packet and the low seven bits hold run - 1, so 128 pixels
            // give 0xFF.
            out.push_back(static_cast<unsigned char>(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i * bpp),
                       pixels.begin() + static_cast<std::ptrdiff_t>((i + 1) * bpp));
            i += run;
            continue;
        }
        // A raw packet stops before a pixel that starts a new run. Pixels A A A B C C become 0x82
        // A, 0x00 B, 0x81 C.
        std::size_t n = 1;
        while (i + n < count && n < 128 && !(i + n + 1 < count && same(i + n, i + n + 1))) ++n;
        out.push_back(static_cast<unsigned char>(n - 1));
        out.insert(out.end(), pixels.begin() + static_cast<std::ptrdiff_t>(i * bpp),
                   pixels.begin() + static_cast<std::ptrdiff_t>((i + n) * bpp));
        i += n;
    }
    return out;
}

std::vector<unsigned char> tga_file(const TgaSpec& spec, const std::vector<unsigned char>& pixels) {
    ByteSink out;
    out.u8(static_cast<std::uint32_t>(spec.id.size()));
    out.u8(spec.map_type);
    out.u8(spec.image_type);
    out.u16(spec.map_first);
    // Bits are rounded up to whole bytes, so 15-bit map entries take 2 bytes each.
    const unsigned entry = (spec.map_bits + 7) / 8;
    out.u16(spec.map_type == 1 && entry != 0 ? static_cast<std::uint32_t>(spec.map.size() / entry) : 0);
    out.u8(spec.map_type == 1 ? spec.map_bits : 0);
    out.u16(0);
    out.u16(0);
    out.u16(spec.width);
    out.u16(spec.height);
    out.u8(spec.depth);
    out.u8(spec.descriptor);
    out.append(spec.id);
    if (spec.map_type == 1) out.append(spec.map);
    if (spec.image_type >= 9) {
        out.append(tga_rle(pixels, (spec.depth + 7) / 8));
    } else {
        out.append(pixels);
    }
    return out.bytes;
}

}  // namespace orvane::sample
