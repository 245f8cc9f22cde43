/*
 * Turns a picture into a complete PNG in memory. Each row is unpacked to bytes, filtered against
 * its left and upper neighbours and appended to one raw buffer. That buffer is wrapped as a zlib
 * stream of stored blocks, which then becomes the single IDAT chunk. The chunk writer adds the
 * length and checksum around each part.
 */
#include "launcher/png_encoder.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include "data/crc32.hpp"

namespace orvane {

namespace {

// Picks whichever of a, b and c lies nearest to a + b - c, with ties going to a, then b. For 50,
// 60 and 40 the target is 70, the distances are 20, 10 and 30, and b is returned. A decoder
// repeats this choice, so the tie order must not change.
std::uint8_t paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<std::uint8_t>(a);
    return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

}  // namespace

void append_big_endian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void append_png_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data) {
    append_big_endian32(out, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length. The start is kept as an index
    // because the inserts may move the buffer.
    const std::size_t type_at = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    append_big_endian32(out, crc32(out.data() + type_at, 4 + data.size(), 0));
}

std::vector<std::uint8_t> encode_png(const Image& image) {
    const auto width = static_cast<std::uint64_t>(image.width > 0 ? image.width : 0);
    const auto height = static_cast<std::uint64_t>(image.height > 0 ? image.height : 0);
    const std::uint64_t stride = 4 * width;
    // Each row carries one extra byte for its filter number: 100 x 50 pixels need (400 + 1) * 50 =
    // 20050 bytes. Negative sizes were turned into 0 above.
    const std::uint64_t raw_size = (stride + 1) * height;
    if (raw_size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("encode_png: picture too large");
    }
    if (image.pixels.size() < width * height) throw std::length_error("encode_png: pixels missing");

    std::vector<std::uint8_t> raw;
    raw.reserve(static_cast<std::size_t>(raw_size));
    // The row above the first one counts as all zeros.
    std::vector<std::uint8_t> above(static_cast<std::size_t>(stride), 0);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    for (std::uint64_t y = 0; y < height; ++y) {
        for (std::uint64_t x = 0; x < width; ++x) {
            const std::uint32_t p = image.pixels[static_cast<std::size_t>(y * width + x)];
            // The pixel 0x80112233 becomes the bytes 11 22 33 80: alpha sits in the top byte but
            // goes last.
            row[4 * x] = static_cast<std::uint8_t>(p >> 16);
            row[4 * x + 1] = static_cast<std::uint8_t>(p >> 8);
            row[4 * x + 2] = static_cast<std::uint8_t>(p);
            row[4 * x + 3] = static_cast<std::uint8_t>(p >> 24);
        }
        const int filter = static_cast<int>(y % 5);
        raw.push_back(static_cast<std::uint8_t>(filter));
        for (std::size_t i = 0; i < row.size(); ++i) {
            // Four bytes back is the same channel of the pixel to the left; the first pixel has
            // none and uses 0.
            const int a = i >= 4 ? row[i - 4] : 0;
            const int b = above[i];
            const int c = i >= 4 ? above[i - 4] : 0;
            int predictor = 0;
            switch (filter) {
                case 1:
                    predictor = a;
                    break;
                case 2:
                    predictor = b;
                    break;
                case 3:
                    predictor = (a + b) / 2;
                    break;
                case 4:
                    predictor = paeth(a, b, c);
                    break;
                default:
                    break;
            }
            // The difference wraps modulo 256: 5 minus a predictor of 10 is stored as 251, and
            // adding 10 gives 5 again.
            raw.push_back(static_cast<std::uint8_t>(row[i] - predictor));
        }
        // The next row is predicted from the unfiltered bytes. The buffer swapped into row is
        // fully overwritten in the next round.
        above.swap(row);
    }

    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t pos = 0;
    // A stored block holds at most 65535 bytes, so 70000 bytes are split into 65535 and 4465. The
    // body runs at least once, as even an empty picture needs a final block.
    do {
        const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
        const bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<std::uint8_t>(n));
        z.push_back(static_cast<std::uint8_t>(n >> 8));
        // The length is repeated with its bits inverted, as the stored block format requires.
        z.push_back(static_cast<std::uint8_t>(~n));
        z.push_back(static_cast<std::uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
                 raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 is taken over the raw bytes, not over the block headers.
    std::uint32_t sa = 1;
    std::uint32_t sb = 0;
    for (std::uint8_t byte : raw) {
        sa = (sa + byte) % 65521;
        sb = (sb + sa) % 65521;
    }
    append_big_endian32(z, sb * 65536 + sa);

    std::vector<std::uint8_t> out{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    std::vector<std::uint8_t> ihdr;
    append_big_endian32(ihdr, static_cast<std::uint32_t>(width));
    append_big_endian32(ihdr, static_cast<std::uint32_t>(height));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    append_png_chunk(out, "IHDR", ihdr);
    append_png_chunk(out, "IDAT", z);
    append_png_chunk(out, "IEND", {});
    return out;
}

}  // namespace orvane
