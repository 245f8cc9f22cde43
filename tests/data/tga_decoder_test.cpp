/*
 * Decodes small TGA files held in memory and compares the pixels or the exact error text. Valid
 * pictures come from orvane::sample::tga_file, filled in through a TgaSpec; damaged ones are put
 * together by hand from header and plus. Both go through decode_tga_bytes, and expected failures
 * go on through tga_error, which hands back the message. Results are compared as ARGB values, row
 * by row from the top left, whatever order the file stores them in.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data/allocation_probe.hpp"
#include "data/image_file.hpp"
#include "sample_game/tga_writer.hpp"
#include "support/error_text.hpp"

namespace {

using orvane::Image;
using orvane::sample::TgaSpec;
using Bytes = std::vector<unsigned char>;
using Pixels = std::vector<std::uint32_t>;

Image decode_tga_bytes(const Bytes& b) { return orvane::decode_tga(b.data(), b.size()); }

std::string tga_error(const Bytes& b) {
    return orvane::test::error_of<std::runtime_error>([&] { decode_tga_bytes(b); });
}

// Stored BGRA bytes of ARGB values.
Bytes bgra(const Pixels& argb) {
    // Shifts put the lowest byte first on any host: 0x00112233 becomes 33 22 11 00.
    Bytes out;
    for (std::uint32_t v : argb) {
        out.insert(out.end(), {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                               static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)});
    }
    return out;
}

TEST(DecodeTga, OrientationOfPlainAndRunLengthImages) {
    // Stored order: 1 2 3 / 4 5 6.
    const Pixels stored = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006};
    struct Case {
        unsigned descriptor;
        Pixels expected;
    };
    // Bit 0x20 of the descriptor means rows are stored from the top, bit 0x10 means each row runs
    // right to left, and the low four bits give the alpha depth, here 8. So 0x18 is bottom up and
    // right to left, which reverses the whole list. Width and height differ, so swapping them
    // would show.
    const Case cases[] = {
        {0x28, {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006}},  // top down
        {0x08, {0xFF000004, 0xFF000005, 0xFF000006, 0xFF000001, 0xFF000002, 0xFF000003}},  // bottom up
        {0x38, {0xFF000003, 0xFF000002, 0xFF000001, 0xFF000006, 0xFF000005, 0xFF000004}},  // right to left
        {0x18, {0xFF000006, 0xFF000005, 0xFF000004, 0xFF000003, 0xFF000002, 0xFF000001}},  // both
    };
    // Type 2 is plain true colour, type 10 its run-length form. The same stored pixels go in for
    // both, so both must give the same picture.
    for (unsigned type : {2u, 10u}) {
        for (const Case& c : cases) {
            TgaSpec spec;
            spec.image_type = type;
            spec.width = 3;
            spec.height = 2;
            spec.descriptor = c.descriptor;
            // The id lies between head and pixels. A decoder that did not skip its two bytes would
            // read every pixel shifted.
            spec.id = {'i', 'd'};
            const Image image = decode_tga_bytes(orvane::sample::tga_file(spec, bgra(stored)));
            EXPECT_EQ(image.width, 3);
            EXPECT_EQ(image.height, 2);
            EXPECT_EQ(image.pixels, c.expected) << type << " " << c.descriptor;
        }
    }
}

TEST(DecodeTga, PixelFormats) {
    struct Case {
        const char* name;
        TgaSpec spec;
        Bytes pixels;
        Pixels expected;
    };
    // The low descriptor bits are 0 here, so bit 15 carries no alpha and the pixels come out
    // opaque.
    TgaSpec t16;
    t16.depth = 16;
    t16.descriptor = 0x20;
    TgaSpec t16a = t16;
    t16a.descriptor = 0x21;  // one attribute bit: alpha from bit 15
    // Keeps the attribute bit of t16a, yet a depth of 15 must still give opaque pixels.
    TgaSpec t15 = t16a;
    t15.depth = 15;
    TgaSpec t24;
    t24.depth = 24;
    TgaSpec grey;
    grey.image_type = 3;
    grey.depth = 8;
    TgaSpec mapped;
    mapped.image_type = 1;
    mapped.depth = 8;
    mapped.map_type = 1;
    // The map starts at index 2, so pixel value 3 takes the second entry, 40 50 60, and becomes
    // 0xFF605040. Values 1 and 4 lie before and behind the map and give 0x00000000.
    mapped.map_first = 2;
    mapped.map_bits = 24;
    mapped.map = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};  // indices 2 and 3
    TgaSpec mapped16 = mapped;
    mapped16.map_bits = 16;
    mapped16.map = {0x1F, 0x00, 0x00, 0xFC};  // blue without alpha; red with alpha bit
    // 16-bit pixels are stored low byte first with five bits per channel: 1F 80 is 0x801F, full
    // blue with bit 15 set. Five bits grow to eight by repeating the top bits below: 1 becomes 8,
    // and 16 becomes 128 + 4 = 0x84.
    const Case cases[] = {
        {"16 bit", t16, {0x1F, 0x80, 0xE0, 0x03}, {0xFF0000FF, 0xFF00FF00}},
        {"16 bit alpha", t16a, {0x1F, 0x80, 0xE0, 0x03}, {0xFF0000FF, 0x0000FF00}},
        {"15 bit ignores bit 15", t15, {0x1F, 0x00, 0x00, 0xFC}, {0xFF0000FF, 0xFFFF0000}},
        {"5 bit expansion", t16, {0x01, 0x00, 0x10, 0x00}, {0xFF000008, 0xFF000084}},
        {"24 bit", t24, {1, 2, 3, 4, 5, 6}, {0xFF030201, 0xFF060504}},
        {"grey", grey, {0, 200}, {0xFF000000, 0xFFC8C8C8}},
        {"mapped", mapped, {3, 1}, {0xFF605040, 0x00000000}},
        {"mapped past the map", mapped, {2, 4}, {0xFF302010, 0x00000000}},
        {"mapped 16", mapped16, {2, 3}, {0x000000FF, 0xFFFF0000}},
    };
    for (const Case& c : cases) {
        TgaSpec spec = c.spec;
        spec.width = 2;
        EXPECT_EQ(decode_tga_bytes(orvane::sample::tga_file(spec, c.pixels)).pixels, c.expected) << c.name;
    }
}

// With no alpha bits in the descriptor, zero alpha is turned opaque only when the whole picture
// has none. One pixel with alpha 0x01 keeps the others as stored, so the decision needs a look at
// every pixel. Descriptor 0x28 declares alpha, and then zeros stay zeros.
TEST(DecodeTga, EmptyAlphaOfThirtyTwoBitImages) {
    TgaSpec spec;
    spec.width = 2;
    spec.descriptor = 0x20;
    const Bytes zero_alpha = bgra({0x00112233, 0x00445566});
    EXPECT_EQ(decode_tga_bytes(orvane::sample::tga_file(spec, zero_alpha)).pixels, (Pixels{0xFF112233, 0xFF445566}));
    spec.descriptor = 0x28;
    EXPECT_EQ(decode_tga_bytes(orvane::sample::tga_file(spec, zero_alpha)).pixels, (Pixels{0x00112233, 0x00445566}));
    spec.descriptor = 0x20;
    EXPECT_EQ(decode_tga_bytes(orvane::sample::tga_file(spec, bgra({0x00112233, 0x01445566}))).pixels,
              (Pixels{0x00112233, 0x01445566}));
}

TEST(DecodeTga, RunLengthPacketsPastThePictureAreCut) {
    TgaSpec spec;
    spec.image_type = 11;
    spec.depth = 8;
    spec.width = 3;
    spec.height = 1;
    spec.descriptor = 0x20;
    // Written without pixels, so the packets below follow the head directly. 0x81 has the top bit
    // set and repeats the next pixel 1 + 1 = 2 times; 0x02 announces 2 + 1 = 3 raw pixels.
    Bytes file = orvane::sample::tga_file(spec, {});
    // A repeat packet of 2 and a raw packet of 3, of which one pixel is used.
    file.insert(file.end(), {0x81, 10, 0x02, 20, 30, 40});
    EXPECT_EQ(decode_tga_bytes(file).pixels, (Pixels{0xFF0A0A0A, 0xFF0A0A0A, 0xFF141414}));
    // A raw packet whose pixels pass the data fails, even when the picture would be full.
    file.pop_back();
    EXPECT_EQ(tga_error(file), "TGA: RLE-Daten enden zu früh");
}

// Builds the bare 18-byte head. 16-bit values go in low byte first, so a width of 16385 (0x4001)
// is stored as 01 40. The id length is 0, so a colour map or pixels can follow at once.
Bytes header(unsigned type, unsigned w, unsigned h, unsigned depth, unsigned map_type = 0, unsigned map_bits = 0,
             unsigned map_length = 0) {
    return {0,
            static_cast<unsigned char>(map_type),
            static_cast<unsigned char>(type),
            0,
            0,
            static_cast<unsigned char>(map_length),
            static_cast<unsigned char>(map_length >> 8),
            static_cast<unsigned char>(map_bits),
            0,
            0,
            0,
            0,
            static_cast<unsigned char>(w),
            static_cast<unsigned char>(w >> 8),
            static_cast<unsigned char>(h),
            static_cast<unsigned char>(h >> 8),
            static_cast<unsigned char>(depth),
            0x20};
}

Bytes plus(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(DecodeTga, Errors) {
    struct Case {
        const char* name;
        Bytes in;
        const char* error;
    };
    // Sizes sit one step past a limit: 17 bytes for an 18-byte head, 5 bytes where two 24-bit map
    // entries or pixels need 6. In "rle no packet" the first packet is complete but fills one of
    // two pixels; in "rle cut repeat" the repeated colour itself lacks a byte.
    const Case cases[] = {
        {"short", Bytes(17, 0), "TGA: kürzer als der Kopf"},
        {"type", header(4, 1, 1, 8), "TGA: Bildtyp 4 nicht unterstützt"},
        {"type 0", header(0, 1, 1, 8), "TGA: Bildtyp 0 nicht unterstützt"},
        {"size", header(2, 0, 1, 32), "TGA: Größe 0"},
        {"too wide", header(2, 16385, 1, 32), "TGA: Größe 16385x1"},
        {"depth", header(2, 1, 1, 8), "TGA: 8 Bit je Pixel nicht unterstützt"},
        {"grey depth", header(11, 1, 1, 16), "TGA: Graustufen nur mit 8 Bit"},
        {"mapped depth", header(1, 1, 1, 16, 1, 24, 1), "TGA: Farbtabelle nur mit 8-Bit-Index"},
        {"mapped without map", header(9, 1, 1, 8, 0), "TGA: Farbtabelle nur mit 8-Bit-Index"},
        {"map bits", header(1, 1, 1, 8, 1, 8, 1), "TGA: Farbtabelle mit 8 Bit"},
        {"map past end", plus(header(1, 1, 1, 8, 1, 24, 2), {1, 2, 3, 4, 5}),
         "TGA: Farbtabelle reicht über das Dateiende"},
        {"data past end", plus(header(2, 2, 1, 24), {1, 2, 3, 4, 5}), "TGA: Bilddaten reichen über das Dateiende"},
        {"rle no packet", plus(header(10, 2, 1, 24), {0x80, 1, 2, 3}), "TGA: RLE-Daten enden zu früh"},
        {"rle cut repeat", plus(header(10, 1, 1, 24), {0x80, 1, 2}), "TGA: RLE-Daten enden zu früh"},
    };
    for (const Case& c : cases) EXPECT_EQ(tga_error(c.in), c.error) << c.name;
}

// The head promises 16384 x 16384 x 4 bytes, 1 GiB, with five bytes behind it. For type 10 these
// are one complete packet, 0xFF repeating a colour 128 times, so the failure comes from the
// missing rest. The decoder must notice before it makes room for the picture.
TEST(DecodeTga, HugeHeaderWithoutDataFailsBeforeAllocating) {
    const bool probe_works = orvane::test::AllocationProbe::available();
    for (unsigned type : {2u, 10u}) {
        orvane::test::AllocationProbe probe;
        const std::string error = tga_error(plus(header(type, 16384, 16384, 32), {0xFF, 1, 2, 3, 4}));
        EXPECT_EQ(error, type == 2 ? "TGA: Bilddaten reichen über das Dateiende" : "TGA: RLE-Daten enden zu früh");
        // Where the probe cannot measure, only the messages are checked. The bound is not zero
        // because the input and the message need small buffers as well.
        if (probe_works) {
            EXPECT_LT(probe.largest_allocation(), 4096u);
        }
    }
}

}  // namespace
