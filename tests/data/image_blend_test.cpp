#include "data/image_blend.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

Image filled(std::int32_t w, std::int32_t h, std::uint32_t px) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), px);
    return img;
}

TEST(BlendOver, AlphaCases) {
    EXPECT_EQ(blend_over(0xFF112233, 0xFFAABBCC), 0xFFAABBCCu);
    EXPECT_EQ(blend_over(0xFF112233, 0x00AABBCC), 0xFF112233u);
    // 128 of white over opaque black: (255 x 128) / 255 = 128 per channel, alpha stays 255.
    EXPECT_EQ(blend_over(0xFF000000, 0x80FFFFFF), 0xFF808080u);
    // Over a transparent destination the alpha is the source's.
    EXPECT_EQ(blend_over(0x00000000, 0x80FFFFFF) >> 24, 0x80u);
    // Rounding down: (200 x 1 + 100 x 254) / 255 = 100.39.
    EXPECT_EQ(blend_over(0xFF646464, 0x01C8C8C8), 0xFF646464u);
}

TEST(BlendImageScaled, DoublesAndClips) {
    Image src;
    src.width = 2;
    src.height = 2;
    src.pixels = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004};

    Image dest = filled(4, 4, 0xFF000000);
    blend_image_scaled(dest, src, 0, 0, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            std::uint32_t want = 0xFF000000u | static_cast<std::uint32_t>(1 + (x / 2) + 2 * (y / 2));
            EXPECT_EQ(dest.pixels[static_cast<std::size_t>(y * 4 + x)], want) << x << "," << y;
        }
    }

    // Starting at x = -2 and y = 3, only the right half of the first row shows.
    Image clip = filled(4, 4, 0xFF000000);
    blend_image_scaled(clip, src, -2, 3, 4, 4);
    for (std::size_t i = 0; i < 16; ++i) {
        std::uint32_t want = (i == 12 || i == 13) ? 0xFF000002u : 0xFF000000u;
        EXPECT_EQ(clip.pixels[i], want) << i;
    }

    Image untouched = filled(2, 2, 0xFF000000);
    blend_image_scaled(untouched, Image{}, 0, 0, 2, 2);
    blend_image_scaled(untouched, src, 0, 0, 0, 2);
    EXPECT_EQ(untouched.pixels, filled(2, 2, 0xFF000000).pixels);
}

}  // namespace
}  // namespace orvane
