/*
 * Checks the BMP reader and writer against pixel lists given top row first as 0xAARRGGBB. Files
 * from the sample_game helpers go through decode_bmp, which has to undo the stored row order, the
 * pad bytes and the bit depth and make the pixels opaque. Damaged files must fail with
 * std::runtime_error and a fixed text, which load_bmp_file prefixes with the path. The writer's
 * output is compared with expected bytes and then read back through the same decoder.
 */
#include "data/bmp_image.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/file_io.hpp"
#include "sample_game/bmp_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

Image decode(const std::vector<unsigned char>& b) { return decode_bmp(b.data(), b.size()); }

std::string bmp_error(const std::vector<unsigned char>& b) {
    return orvane::test::error_of<std::runtime_error>([&] { decode(b); });
}

// 3 x 2, top row first; alpha 0 on purpose: BMP pixels come out opaque.
const std::vector<std::uint32_t> picture = {0x00102030, 0x00405060, 0x00708090, 0x00A0B0C0, 0x00D0E0F0, 0x00010203};

std::vector<std::uint32_t> opaque(std::vector<std::uint32_t> px) {
    for (auto& p : px) p |= 0xFF000000u;
    return px;
}

TEST(DecodeBmp, RowOrderAndBitDepths) {
    for (std::uint16_t bits : {24, 32}) {
        for (bool top_down : {false, true}) {
            SCOPED_TRACE(testing::Message() << bits << " bits, top_down " << top_down);
            // Both row orders must give the same picture, so bottom-up rows have to be turned over
            // and top-down ones kept.
            Image img = decode(sample::bmp_file(3, 2, bits, picture, top_down));
            EXPECT_EQ(img.width, 3);
            EXPECT_EQ(img.height, 2);
            EXPECT_EQ(img.pixels, opaque(picture));
        }
    }
    // A bottom-up 24-bit file of width 3 stores rows of 12 bytes, the picture's last row first.
    std::vector<unsigned char> rows = sample::bmp_rows(3, 2, 24, picture, false);
    // Three pixels of 3 bytes are 9, rounded up to 12 because BMP rows end on a multiple of 4.
    // Blue is stored first, so byte 0 is the blue of 0x00A0B0C0 and byte 12 that of 0x00102030.
    ASSERT_EQ(rows.size(), 24u);
    EXPECT_EQ(rows[0], 0xC0);
    EXPECT_EQ(rows[12], 0x30);
}

TEST(DecodeBmp, SixteenBitFieldsExpandAndIgnoreTheTopBit) {
    std::vector<unsigned char> rows = {0xFF, 0x7F, 0x00, 0x80, 0x1F, 0x00, 0xE0, 0x83};
    // A height of -1 means one row, stored top-down. The pixels are little-endian words: 0x7FFF
    // white, 0x8000 black, 0x001F blue and 0x83E0 green, the second and fourth with the unused top
    // bit set.
    Image img = decode(sample::bmp_file_raw(sample::bitmap_info_header(4, -1, 16), rows));
    EXPECT_EQ(img.pixels, (std::vector<std::uint32_t>{0xFFFFFFFF, 0xFF000000, 0xFF0000FF, 0xFF00FF00}));
    // 5-bit 16 becomes (16 << 3) | (16 >> 2) = 132.
    std::vector<unsigned char> mid = {0x10, 0x42, 0, 0};
    // 0x4210 holds 16 in each of its three fields; the two zero bytes pad the 2-byte row to 4.
    EXPECT_EQ(decode(sample::bmp_file_raw(sample::bitmap_info_header(1, 1, 16), mid)).pixels[0], 0xFF848484u);
}

TEST(DecodeBmp, ErrorsNameTheProblem) {
    std::vector<unsigned char> good = sample::bmp_file(3, 2, 24, picture);
    std::vector<unsigned char> rows = sample::bmp_rows(3, 2, 24, picture, false);
    auto with_header = [&](std::int32_t w, std::int32_t h, std::uint16_t bits, std::uint32_t compression) {
        return sample::bmp_file_raw(sample::bitmap_info_header(w, h, bits, compression), rows);
    };
    std::vector<unsigned char> short_header = good;
    // Byte 14 is the low byte of the info header's size, normally 40. Bytes 10 and 11, changed
    // below, are the low half of the pixel offset.
    short_header[14] = 39;
    std::vector<unsigned char> offset_past_end = good;
    offset_past_end[10] = 0xFF;
    offset_past_end[11] = 0xFF;
    std::vector<unsigned char> one_short = good;
    one_short.pop_back();

    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::string error;
    };
    // 53 bytes are one short of the two headers, 14 + 40. A negative height means top-down rows,
    // but INT32_MIN has no positive counterpart in 32 bits and so gives no row count. The file
    // that is one byte short has lost just a pad byte, and that is refused too.
    const Case cases[] = {
        {"53 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 53), "BMP: Kopf fehlt"},
        {"no BM", std::vector<unsigned char>(60, 'X'), "BMP: Kopf fehlt"},
        {"header 39", short_header, "BMP: BITMAPINFOHEADER zu kurz"},
        {"RLE", with_header(3, 2, 24, 1), "BMP: nur unkomprimiert (BI_RGB)"},
        {"8 bits", with_header(3, 2, 8, 0), "BMP: nur 16, 24 oder 32 Bit"},
        {"width 16385", with_header(16385, 2, 24, 0), "BMP: ungültige Größe"},
        {"width 0", with_header(0, 2, 24, 0), "BMP: ungültige Größe"},
        {"height INT32_MIN", with_header(3, INT32_MIN, 24, 0), "BMP: ungültige Größe"},
        {"offset past end", offset_past_end, "BMP: Pixel reichen über das Dateiende"},
        {"rows one byte short", one_short, "BMP: Pixel reichen über das Dateiende"},
    };
    for (const Case& c : cases) EXPECT_EQ(bmp_error(c.bytes), c.error) << c.what;
}

TEST(LoadBmpFile, DecoderErrorsNameThePath) {
    test::TempDir dir;
    std::string path = dir.str("bad.bmp");
    test::write_bytes(path, std::vector<std::uint8_t>(10, 'B'));
    try {
        load_bmp_file(path);
        FAIL();
    } catch (const std::runtime_error& e) {
        // The text after the path is the decoder's own, so a caller can see both which file failed
        // and why.
        EXPECT_EQ(std::string(e.what()), path + ": BMP: Kopf fehlt");
    }
    std::string good = dir.str("good.bmp");
    test::write_bytes(good, sample::bmp_file(3, 2, 32, picture));
    EXPECT_EQ(load_bmp_file(good).pixels, opaque(picture));
}

TEST(WriteBmp32, WritesTheFixedHeaderAndReadsBack) {
    test::TempDir dir;
    std::string path = dir.str("shot.bmp");
    Image img;
    img.width = 2;
    img.height = 2;
    img.pixels = {0x80112233, 0x00445566, 0xFF778899, 0x01AABBCC};
    write_bmp32(path, img);

    std::vector<std::uint8_t> b = read_file(path);
    // 54 header bytes and 2 x 2 pixels of 4 bytes.
    ASSERT_EQ(b.size(), 70u);
    std::vector<std::uint8_t> head(b.begin(), b.begin() + 54);
    // The height is stored as -2 (0xFE 0xFF 0xFF 0xFF) because the rows go out top first. 70 is
    // the file size, 54 the pixel offset, 40 the info header size and 16 the size of the pixels.
    const std::vector<std::uint8_t> expected_head = {'B',  'M',  70, 0, 0, 0, 0,  0, 0,    0,    54,   0,    0, 0,
                                                     40,   0,    0,  0, 2, 0, 0,  0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0,
                                                     32,   0,    0,  0, 0, 0, 16, 0, 0,    0,    0x13, 0x0B, 0, 0,
                                                     0x13, 0x0B, 0,  0, 0, 0, 0,  0, 0,    0,    0,    0};
    EXPECT_EQ(head, expected_head);
    // Pixels top row first as blue, green, red, alpha.
    EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 54, b.begin() + 58),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0x80}));

    Image back = decode_bmp(b.data(), b.size());
    EXPECT_EQ(back.width, 2);
    EXPECT_EQ(back.height, 2);
    // Alpha reaches the file, as the 0x80 above shows, but is replaced on reading: 0x80112233
    // comes back as 0xFF112233.
    EXPECT_EQ(back.pixels, (std::vector<std::uint32_t>{0xFF112233, 0xFF445566, 0xFF778899, 0xFFAABBCC}));
}

TEST(WriteBmp32, RefusesPixelsThatDoNotMatchTheSize) {
    test::TempDir dir;
    Image img;
    img.width = 2;
    img.height = 2;
    img.pixels.resize(3);
    EXPECT_THROW(write_bmp32(dir.str("x.bmp"), img), std::invalid_argument);
    // The size has to be checked before the file is created, or a refused image would leave a
    // useless file behind.
    EXPECT_FALSE(is_file(dir.str("x.bmp")));
}

TEST(AppendU32, LittleEndian) {
    std::vector<std::uint8_t> out = {9};
    append_u32(out, 0x01020304);
    // The 9 stays in front: the bytes are added behind what the vector already holds.
    EXPECT_EQ(out, (std::vector<std::uint8_t>{9, 4, 3, 2, 1}));
}

}  // namespace
}  // namespace orvane
