/*
 * Decodes a TGA picture held in memory into an Image of 32-bit pixels, with alpha in the top byte,
 * then red, green and blue. decode_tga() reads the 18-byte head and refuses what it does not
 * handle, steps over the id field, unpacks the colour table if there is one, and checks that
 * enough data is left before it allocates the pixels. The pixels are decoded in stored order, raw
 * or run-length coded; the alpha repair and the flips to top-down, left-to-right order come
 * afterwards on the finished buffer.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "data/byte_view.hpp"
#include "data/image_file.hpp"

namespace orvane {
namespace {

[[noreturn]] void tga_fail(const std::string& message) { image_error("TGA", message); }

unsigned le16(const std::uint8_t* p) { return unsigned{p[0]} | (unsigned{p[1]} << 8); }

// Widens 0..31 to 0..255, rounded to nearest by adding half the divisor: 16 gives 4095 / 31 = 132,
// and 31 gives 255.
inline std::uint32_t scale5_to_8(std::uint32_t x) { return (x * 255 + 15) / 31; }

// A true-colour value of 15, 16, 24 or 32 bits; alpha1 takes a 16-bit value's alpha from bit 15.
inline std::uint32_t true_colour(const std::uint8_t* p, unsigned bytes, bool alpha1) {
    switch (bytes) {
        case 2: {
            const unsigned v = le16(p);
            const std::uint32_t alpha = alpha1 ? ((v & 0x8000) != 0 ? 255u : 0u) : 255u;
            return (alpha << 24) | (scale5_to_8((v >> 10) & 31) << 16) | (scale5_to_8((v >> 5) & 31) << 8) |
                   scale5_to_8(v & 31);
        }
        case 3:
            return 0xFF000000u | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
        default:
            return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) | p[0];
    }
}

}  // namespace

Image decode_tga(const std::uint8_t* data, std::size_t size) {
    if (size < 18) tga_fail("kürzer als der Kopf");
    ByteReader head(ByteView(data, size));
    const unsigned id_length = head.read<std::uint8_t>();
    const unsigned map_type = head.read<std::uint8_t>();
    const unsigned image_type = head.read<std::uint8_t>();
    const unsigned map_first = head.read<std::uint16_t>();
    const unsigned map_length = head.read<std::uint16_t>();
    const unsigned map_bits = head.read<std::uint8_t>();
    head.skip(4);  // x and y origin
    const unsigned width = head.read<std::uint16_t>();
    const unsigned height = head.read<std::uint16_t>();
    const unsigned depth = head.read<std::uint8_t>();
    const unsigned descriptor = head.read<std::uint8_t>();

    const bool rle = image_type >= 9;
    if (image_type != 1 && image_type != 2 && image_type != 3 && image_type != 9 && image_type != 10 &&
        image_type != 11) {
        tga_fail("Bildtyp " + std::to_string(image_type) + " nicht unterstützt");
    }
    if (width == 0 || height == 0) tga_fail("Größe 0");
    if (width > max_image_side || height > max_image_side) {
        tga_fail("Größe " + std::to_string(width) + "x" + std::to_string(height));
    }
    // Types 9, 10 and 11 are the run-length forms of 1, 2 and 3, so masking with 7 gives the plain
    // type: 10 & 7 = 2.
    const unsigned base_type = image_type & 7;
    if (base_type == 2 && depth != 15 && depth != 16 && depth != 24 && depth != 32) {
        tga_fail(std::to_string(depth) + " Bit je Pixel nicht unterstützt");
    }
    if (base_type == 3 && depth != 8) tga_fail("Graustufen nur mit 8 Bit");
    if (base_type == 1 && (depth != 8 || map_type != 1)) tga_fail("Farbtabelle nur mit 8-Bit-Index");

    const unsigned attribute_bits = descriptor & 15;
    std::size_t at = 18 + std::size_t{id_length};
    std::vector<std::uint32_t> map;
    if (map_type == 1) {
        if (map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32) {
            tga_fail("Farbtabelle mit " + std::to_string(map_bits) + " Bit");
        }
        const unsigned entry_bytes = (map_bits + 7) / 8;
        const std::size_t map_size = std::size_t{map_length} * entry_bytes;
        if (at > size || map_size > size - at) tga_fail("Farbtabelle reicht über das Dateiende");
        map.resize(map_length);
        for (unsigned i = 0; i < map_length; ++i)
            map[i] = true_colour(data + at + i * entry_bytes, entry_bytes, map_bits == 16);
        at += map_size;
    }

    const unsigned bytes = (depth + 7) / 8;
    const std::size_t count = std::size_t{width} * height;
    // Zero when the id field runs past the end, so that the checks below fail for it instead of
    // using a wrapped difference.
    const std::size_t left = at <= size ? size - at : 0;
    if (!rle) {
        if (std::uint64_t{count} * bytes > left) tga_fail("Bilddaten reichen über das Dateiende");
    } else {
        // Each packet holds at most 128 pixels in at least 1 + bytes bytes: refuse data that
        // cannot hold the picture before its pixels are allocated.
        if ((std::uint64_t{count} + 127) / 128 * (1 + bytes) > left) tga_fail("RLE-Daten enden zu früh");
    }

    // Bit 15 counts as alpha only when the head declares one attribute bit; otherwise 16-bit
    // pixels come out opaque.
    const bool alpha1 = depth == 16 && attribute_bits == 1;
    auto value = [&](const std::uint8_t* p) -> std::uint32_t {
        if (base_type == 3) return 0xFF000000u | (std::uint32_t{p[0]} * 0x010101u);
        if (base_type == 1) {
            // The table holds entries from map_first on: with map_first 16, pixel byte 20 selects
            // map[4]. An index outside the table gives transparent black.
            const long i = static_cast<long>(p[0]) - static_cast<long>(map_first);
            return i < 0 || static_cast<std::size_t>(i) >= map.size() ? 0u : map[static_cast<std::size_t>(i)];
        }
        return true_colour(p, bytes, alpha1);
    };

    Image image;
    image.width = static_cast<std::int32_t>(width);
    image.height = static_cast<std::int32_t>(height);
    image.pixels.resize(count);
    std::uint32_t* out = image.pixels.data();
    const std::uint8_t* p = data + (at <= size ? at : size);
    const std::uint8_t* const end = data + size;
    if (!rle) {
        for (std::size_t i = 0; i < count; ++i, p += bytes) out[i] = value(p);
    } else {
        std::size_t i = 0;
        while (i < count) {
            if (p >= end) tga_fail("RLE-Daten enden zu früh");
            const unsigned h = *p++;
            const std::size_t n = (h & 127) + 1;
            // A packet may cross a row end, and one that runs past the last pixel is cut to what
            // still fits: with 10 pixels left, a run of 16 writes 10.
            const std::size_t take = std::min(n, count - i);
            if (h & 128) {
                if (static_cast<std::size_t>(end - p) < bytes) tga_fail("RLE-Daten enden zu früh");
                std::fill_n(out + i, take, value(p));
                p += bytes;
            } else {
                // A raw packet must be in the data in full, with all n pixels, although just take
                // of them are written.
                if (static_cast<std::size_t>(end - p) / bytes < n) tga_fail("RLE-Daten enden zu früh");
                for (std::size_t k = 0; k < take; ++k) out[i + k] = value(p + k * bytes);
                p += n * bytes;
            }
            i += take;
        }
    }

    // A 32-bit file that declares no attribute bits and has alpha 0 in every pixel would come out
    // invisible, so it is made opaque; a single non-zero alpha keeps the stored values.
    if (depth == 32 && attribute_bits == 0 &&
        std::all_of(image.pixels.begin(), image.pixels.end(), [](std::uint32_t v) { return (v >> 24) == 0; })) {
        for (std::uint32_t& v : image.pixels) v |= 0xFF000000u;
    }

    // Stored bottom-up unless bit 5 is set; right to left when bit 4 is set.
    if ((descriptor & 0x20) == 0) {
        // Row y trades places with its mirror row; the middle row of an odd height stays, as
        // height 5 swaps 0 with 4 and 1 with 3.
        for (unsigned y = 0; y < height / 2; ++y) {
            std::swap_ranges(out + std::size_t{y} * width, out + std::size_t{y + 1} * width,
                             out + std::size_t{height - 1 - y} * width);
        }
    }
    if ((descriptor & 0x10) != 0) {
        for (unsigned y = 0; y < height; ++y)
            std::reverse(out + std::size_t{y} * width, out + std::size_t{y + 1} * width);
    }
    return image;
}

}  // namespace orvane
