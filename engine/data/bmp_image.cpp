/*
 * Converts between uncompressed bitmap files and an Image whose pixels are 32-bit numbers, alpha
 * in the top byte, then red, green and blue, stored top row first. Decoding checks the header and
 * the whole pixel area before it allocates or reads a pixel, so the copy loop runs without checks
 * of its own. Loading from a path wraps the decoder to add the file's name to its errors. Writing
 * builds the complete file in memory first and hands it over in one call.
 */
#include "data/bmp_image.hpp"

#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "data/shown_name.hpp"

namespace orvane {

namespace {

// Applies to width and height alike. At both limits an image has 268,435,456 pixels, so the stride
// and size products below stay far inside 64 bits.
constexpr std::int64_t max_side = 16384;

void append_u16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// Widens 5 bits to 8 by repeating the top bits at the bottom, so the full range is reached: 31
// gives 248 | 7 = 255, 16 gives 128 | 4 = 132, and 0 stays 0.
std::uint32_t expand5(std::uint32_t x) { return (x << 3) | (x >> 2); }

}  // namespace

Image decode_bmp(const std::uint8_t* data, std::size_t size) {
    // 54 bytes cover the 14-byte file header and the 40-byte info header, so none of the
    // fixed-offset reads below can run past the end.
    if (size < 54 || data[0] != 'B' || data[1] != 'M') throw std::runtime_error("BMP: Kopf fehlt");
    ByteView v(data, size);
    std::uint32_t pixel_offset = v.read<std::uint32_t>(10);
    std::uint32_t header_size = v.read<std::uint32_t>(14);
    std::int32_t width = v.read<std::int32_t>(18);
    std::int32_t stored_height = v.read<std::int32_t>(22);
    std::uint16_t bits = v.read<std::uint16_t>(28);
    std::uint32_t compression = v.read<std::uint32_t>(30);
    if (header_size < 40) throw std::runtime_error("BMP: BITMAPINFOHEADER zu kurz");
    if (compression != 0) throw std::runtime_error("BMP: nur unkomprimiert (BI_RGB)");
    if (bits != 16 && bits != 24 && bits != 32) throw std::runtime_error("BMP: nur 16, 24 oder 32 Bit");

    // A negative stored height means the rows run from top to bottom; a positive one means the
    // bottom row comes first.
    bool top_down = stored_height < 0;
    // 64 bits: the negation of INT32_MIN must not overflow.
    std::int64_t height = top_down ? -static_cast<std::int64_t>(stored_height) : stored_height;
    if (width < 1 || width > max_side || height < 1 || height > max_side) {
        throw std::runtime_error("BMP: ungültige Größe");
    }
    // Rows are padded to a multiple of 4 bytes: 3 pixels at 24 bits take 9 bytes and occupy 12, 5
    // pixels at 16 bits take 10 and also occupy 12.
    std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits / 8) + 3) & ~std::uint64_t{3};
    // The offset is compared first so that the subtraction cannot wrap. The last row must have its
    // padding bytes too.
    if (pixel_offset > size || size - pixel_offset < stride * static_cast<std::uint64_t>(height)) {
        throw std::runtime_error("BMP: Pixel reichen über das Dateiende");
    }

    Image img;
    img.width = width;
    img.height = static_cast<std::int32_t>(height);
    img.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    std::size_t bytes_per_pixel = bits / 8;
    for (std::int64_t i = 0; i < height; ++i) {
        const std::uint8_t* row = data + pixel_offset + static_cast<std::size_t>(i) * stride;
        // Flips bottom-up files: with height 3, stored row 0 goes to image row 2.
        std::int64_t target = top_down ? i : height - 1 - i;
        std::uint32_t* out = img.pixels.data() + static_cast<std::size_t>(target) * static_cast<std::size_t>(width);
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* p = row + static_cast<std::size_t>(x) * bytes_per_pixel;
            std::uint32_t r, g, b;
            if (bits == 16) {
                std::uint32_t value = ByteView::decode<std::uint16_t>(p);
                r = expand5((value >> 10) & 31);
                g = expand5((value >> 5) & 31);
                b = expand5(value & 31);
            } else {
                // The file stores blue first. The fourth byte of a 32-bit pixel is ignored, so
                // alpha written by write_bmp32 is lost on decoding.
                b = p[0];
                g = p[1];
                r = p[2];
            }
            out[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        }
    }
    return img;
}

Image load_bmp_file(const std::string& path) {
    std::vector<std::uint8_t> bytes = read_file(path);
    // read_file stays outside the try because its own errors already name the path.
    try {
        return decode_bmp(bytes.data(), bytes.size());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(shown_name(path) + ": " + e.what());
    }
}

void write_bmp32(const std::string& path, const Image& image) {
    // Negative sides are ruled out first; converted to unsigned they would become huge factors.
    if (image.width < 0 || image.height < 0 ||
        image.pixels.size() != static_cast<std::uint64_t>(image.width) * static_cast<std::uint64_t>(image.height)) {
        throw std::invalid_argument("write_bmp32: Pixelzahl passt nicht zur Bildgröße");
    }
    std::uint64_t pixel_bytes = static_cast<std::uint64_t>(image.pixels.size()) * 4;
    if (pixel_bytes + 54 > 0x7FFFFFFFu) throw std::length_error("write_bmp32: Bild zu groß");
    auto n = static_cast<std::uint32_t>(pixel_bytes);
    std::vector<std::uint8_t> out;
    out.reserve(54 + static_cast<std::size_t>(n));
    out.push_back('B');
    out.push_back('M');
    append_u32(out, 54 + n);
    append_u32(out, 0);
    append_u32(out, 54);
    append_u32(out, 40);
    append_u32(out, static_cast<std::uint32_t>(image.width));
    // The negative height marks the rows as top-down, so the pixels can go out in memory order.
    append_u32(out, static_cast<std::uint32_t>(-image.height));
    append_u16(out, 1);
    append_u16(out, 32);
    append_u32(out, 0);
    append_u32(out, n);
    append_u32(out, 2835);
    append_u32(out, 2835);
    append_u32(out, 0);
    append_u32(out, 0);
    // Little-endian output turns 0xAARRGGBB into the bytes blue, green, red, alpha. Rows of 4-byte
    // pixels need no padding.
    for (std::uint32_t px : image.pixels) append_u32(out, px);
    write_file(path, out);
}

}  // namespace orvane
