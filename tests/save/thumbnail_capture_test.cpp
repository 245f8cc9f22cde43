#include "savefile/thumbnail_capture.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

Image picture(int width, int height, std::uint32_t (*pixel)(int x, int y)) {
    Image image;
    image.width = width;
    image.height = height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) image.pixels.push_back(pixel(x, y));
    }
    return image;
}

std::uint32_t at(const Image& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y * image.width + x)];
}

TEST(ThumbnailCapture, DownscaleAveragesBoxesAndRepeatsSmallSources) {
    EXPECT_TRUE(downscale_thumbnail(Image{}).empty());

    // 1024 x 768: 8 x 8 boxes. Red counts x, green counts y within the box, alpha is dropped.
    const Image big = downscale_thumbnail(picture(1024, 768, [](int x, int y) {
        return static_cast<std::uint32_t>((x % 8) << 16 | (y % 8) * 2 << 8 | (x / 8 % 256)) | 0x12000000u;
    }));
    ASSERT_EQ(big.width, 128);
    ASSERT_EQ(big.height, 96);
    EXPECT_EQ(at(big, 0, 0), 0xFF030700u);     // red (0..7)/8 = 3, green (0..14)/8 = 7
    EXPECT_EQ(at(big, 127, 95), 0xFF03077Fu);  // blue is the box column

    // 100 x 50: each source pixel covers one or more target pixels.
    const Image small =
        downscale_thumbnail(picture(100, 50, [](int x, int y) { return static_cast<std::uint32_t>(x << 8 | y); }));
    ASSERT_EQ(small.pixels.size(), 128u * 96);
    EXPECT_EQ(at(small, 0, 0), 0xFF000000u);
    EXPECT_EQ(at(small, 1, 1), 0xFF000000u);  // repeated: column 1 -> x 0, row 1 -> y 0
    EXPECT_EQ(at(small, 127, 95), 0xFF006331u);
}

TEST(ThumbnailCapture, CapturesAtMostOnceASecondWhileOn) {
    const Image frame = picture(128, 96, [](int, int) { return 0x00FF0000u; });
    const Image other = picture(128, 96, [](int, int) { return 0x000000FFu; });
    ThumbnailCapture capture;
    capture.update(0.0, frame);
    EXPECT_TRUE(capture.thumbnail.empty());  // off

    capture.captureOn = true;
    capture.update(0.0, Image{});
    EXPECT_TRUE(capture.thumbnail.empty());
    capture.update(0.0, frame);  // the first frame after a clear is always due
    EXPECT_EQ(capture.thumbnail.pixels[0], 0xFFFF0000u);
    capture.update(1.0, other);
    EXPECT_EQ(capture.thumbnail.pixels[0], 0xFFFF0000u);
    capture.update(1.5, other);
    EXPECT_EQ(capture.thumbnail.pixels[0], 0xFF0000FFu);
    EXPECT_EQ(capture.lastCapture, 1.5);

    capture.clear();
    EXPECT_TRUE(capture.thumbnail.empty());
    EXPECT_EQ(capture.lastCapture, -10.0);
}

}  // namespace
}  // namespace orvane
