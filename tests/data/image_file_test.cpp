/*
 * Checks reading the size of PNG and TGA files and loading their pixels as 32-bit ARGB values.
 * probe_image_size returns false when it can't get a size, while load_image_file throws
 * std::runtime_error with the path in front of the decoder's message. The test images are written
 * to a temporary folder first.
 */
#include "data/image_file.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sample_game/png_writer.hpp"
#include "sample_game/tga_writer.hpp"
#include "support/temp_dir.hpp"

namespace {

TEST(ImageFile, ProbeReadsOnlyTheHeader) {
    orvane::test::TempDir dir;
    orvane::sample::PngSpec png;
    png.width = 300;
    png.height = 2;
    // Only the first bytes are read: a PNG cut after its header still probes.
    auto png_bytes = orvane::sample::png_file(png, std::vector<std::uint16_t>(300 * 2 * 4, 1));
    // The signature takes 8 bytes and the IHDR chunk 25, so the header ends at 33 and the cut at
    // 40 falls behind it.
    png_bytes.resize(40);
    orvane::test::write_bytes(dir.path() / "a.png", png_bytes);
    orvane::test::write_bytes(dir.path() / "zero.png", orvane::sample::png_file_from_data(
                                                           [] {
                                                               // Width 0 gives a header whose size must be refused.
                                                               orvane::sample::PngSpec s;
                                                               s.width = 0;
                                                               return s;
                                                           }(),
                                                           {}));
    orvane::sample::TgaSpec tga;
    // TGA stores the width in 16 bits, so 70000 becomes 70000 - 65536 = 4464.
    tga.width = 70000 & 0xFFFF;
    tga.height = 3;
    orvane::test::write_bytes(dir.path() / "b.tga", orvane::sample::tga_file(tga, {}));
    // Shorter than the 18-byte TGA header.
    orvane::test::write_bytes(dir.path() / "ten.bin", std::vector<std::uint8_t>(10, 2));
    // A complete header of 1 x 1 pixels, so only the image type 4 can be the reason for the
    // refusal.
    std::vector<std::uint8_t> not_tga(18, 0);
    not_tga[2] = 4;
    not_tga[12] = 1;
    not_tga[14] = 1;
    orvane::test::write_bytes(dir.path() / "type4.tga", not_tga);

    std::int32_t w = -1, h = -1;
    EXPECT_TRUE(orvane::probe_image_size(dir.str("a.png"), &w, &h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 2);
    // Either pointer may be null when the caller doesn't need that value.
    EXPECT_TRUE(orvane::probe_image_size(dir.str("b.tga"), &w, nullptr));
    EXPECT_EQ(w, 70000 & 0xFFFF);
    EXPECT_TRUE(orvane::probe_image_size(dir.str("b.tga"), nullptr, nullptr));
    // A failed probe leaves the width alone, so this marker value must survive the next call.
    w = -1;
    EXPECT_FALSE(orvane::probe_image_size(dir.str("zero.png"), &w, &h));
    EXPECT_EQ(w, -1);
    EXPECT_FALSE(orvane::probe_image_size(dir.str("ten.bin"), &w, &h));
    EXPECT_FALSE(orvane::probe_image_size(dir.str("type4.tga"), &w, &h));
    EXPECT_FALSE(orvane::probe_image_size(dir.str("missing.png"), &w, &h));
}

TEST(ImageFile, LoadPicksTheDecoderAndNamesThePath) {
    orvane::test::TempDir dir;
    orvane::test::write_bytes(dir.path() / "p.png", orvane::sample::png_from_argb(2, 1, {0x80102030u, 0xFF405060u}));
    orvane::sample::TgaSpec tga;
    tga.depth = 24;
    // TGA stores blue, green, red: the bytes 1, 2, 3 become 0xFF030201, with alpha filled in as
    // opaque.
    orvane::test::write_bytes(dir.path() / "t.tga", orvane::sample::tga_file(tga, {1, 2, 3}));
    EXPECT_EQ(orvane::load_image_file(dir.str("p.png")).pixels, (std::vector<std::uint32_t>{0x80102030u, 0xFF405060u}));
    EXPECT_EQ(orvane::load_image_file(dir.str("t.tga")).pixels, (std::vector<std::uint32_t>{0xFF030201u}));

    auto broken = orvane::sample::png_from_argb(1, 1, {0});
    // Only the 8-byte PNG signature is left, so the decoder finds no IHDR chunk.
    broken.resize(8);
    orvane::test::write_bytes(dir.path() / "broken.png", broken);
    orvane::test::write_bytes(dir.path() / "short.tga", std::vector<std::uint8_t>(5, 0));
    try {
        orvane::load_image_file(dir.str("broken.png"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), dir.str("broken.png") + ": PNG: IHDR fehlt");
    }
    try {
        orvane::load_image_file(dir.str("short.tga"));
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), dir.str("short.tga") + ": TGA: kürzer als der Kopf");
    }
    EXPECT_THROW(orvane::load_image_file(dir.str("missing.tga")), std::runtime_error);
}

TEST(ImageFile, ImageErrorText) {
    try {
        orvane::image_error("PNG", "IDAT fehlt");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "PNG: IDAT fehlt");
    }
    try {
        // With no detail the colon is left out too.
        orvane::image_error("TGA", "");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "TGA");
    }
}

}  // namespace
