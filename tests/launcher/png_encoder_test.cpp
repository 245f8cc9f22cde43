/*
 * Checks the PNG encoder by fixed byte offsets for the container and by decoding pictures back for
 * the pixels. The offsets rest on one layout: 8 bytes of signature, 25 of IHDR, then IDAT with its
 * data from byte 41 on, and 12 of IEND at the end. Changing the compression or the chunk order
 * breaks these tests even if the picture still decodes.
 */
#include "launcher/png_encoder.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "data/image_file.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::uint32_t be32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) << 24 | static_cast<std::uint32_t>(b[at + 1]) << 16 |
           static_cast<std::uint32_t>(b[at + 2]) << 8 | b[at + 3];
}

// The multiplication wraps in 32 bits and the shift leaves 24 bits of colour under full alpha, so
// neighbours differ: pixel 0 is 0xFF000000, pixel 1 is 0xFF9E3779.
orvane::Image picture(int w, int h) {
    orvane::Image image;
    image.width = w;
    image.height = h;
    for (int i = 0; i < w * h; ++i)
        image.pixels.push_back(0xFF000000u | static_cast<std::uint32_t>(i * 2654435761u >> 8));
    return image;
}

TEST(PngEncoder, OnePixelLayout) {
    orvane::Image one;
    one.width = 1;
    one.height = 1;
    one.pixels = {0x80112233u};
    const Bytes png = orvane::encode_png(one);
    // 8 + 25 + (12 + 16) + 12 = 73.
    ASSERT_EQ(png.size(), 73u);
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), (Bytes{0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
    EXPECT_EQ(be32(png, 8), 13u);
    EXPECT_EQ(Bytes(png.begin() + 24, png.begin() + 29), (Bytes{8, 6, 0, 0, 0}));
    EXPECT_EQ(be32(png, 33), 16u);  // IDAT: zlib header, one stored block of 5 bytes, Adler-32
    // The 5 raw bytes are the filter type 0 and the pixel turned from ARGB into RGBA; 0xFFFA is
    // the complement of the length 5.
    EXPECT_EQ(Bytes(png.begin() + 41, png.begin() + 53),
              (Bytes{0x78, 0x01, 1, 5, 0, 0xFA, 0xFF, 0, 0x11, 0x22, 0x33, 0x80}));
    EXPECT_EQ(Bytes(png.end() - 12, png.end()), (Bytes{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));
}

TEST(PngEncoder, FiltersAndBlocksDecodeBack) {
    for (const auto& size : std::vector<std::pair<int, int>>{{7, 11}, {20000, 1}, {0, 0}}) {
        const orvane::Image image = picture(size.first, size.second);
        const Bytes png = orvane::encode_png(image);
        if (image.pixels.empty()) {
            EXPECT_EQ(png.size(), 8u + 25 + 12 + 11 + 12);  // one empty final block
            continue;
        }
        if (image.width > 4096) continue;  // beyond what the engine's reader takes
        const orvane::Image back = orvane::decode_png(png.data(), png.size());
        EXPECT_EQ(back.width, image.width);
        EXPECT_EQ(back.pixels, image.pixels);
    }
    // 80001 bytes of raw data need two stored blocks.
    const Bytes wide = orvane::encode_png(picture(20000, 1));
    // Byte 43 follows the two zlib header bytes; 0 marks a block that is not the last.
    EXPECT_EQ(wide[43], 0);
    EXPECT_EQ(wide[44] | wide[45] << 8, 65535);
    // The next block header comes after 5 header bytes and 65535 data bytes; 80001 - 65535 leaves
    // 14466.
    const std::size_t second = 43 + 5 + 65535;
    EXPECT_EQ(wide[second], 1);
    EXPECT_EQ(wide[second + 1] | wide[second + 2] << 8, 14466);
    // Row y is stored with filter type y mod 5.
    const Bytes rows = orvane::encode_png(picture(1, 6));
    // Raw data starts at 48, and a row takes 5 bytes: filter type and one pixel.
    for (int y = 0; y < 6; ++y) EXPECT_EQ(rows[48 + 5 * y], y % 5);
}

}  // namespace
