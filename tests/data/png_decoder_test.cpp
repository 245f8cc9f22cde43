/*
 * Encodes made-up pictures with the sample PNG writer, decodes them and compares the pixels as
 * 32-bit ARGB values. The expected pixels are worked out from the same samples by separate
 * arithmetic, so writer and decoder are not just checked against each other. Damaged files are put
 * together chunk by chunk and compared by their full error message. The last test also measures
 * how much memory a decode asks for at once.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data/allocation_probe.hpp"
#include "data/image_file.hpp"
#include "sample_game/png_writer.hpp"
#include "support/error_text.hpp"

namespace {

using orvane::Image;
using orvane::sample::PngSpec;
using Bytes = std::vector<unsigned char>;
using Samples = std::vector<std::uint16_t>;

Image decode(const Bytes& b) { return orvane::decode_png(b.data(), b.size()); }

std::string png_error(const Bytes& b) {
    return orvane::test::error_of<std::runtime_error>([&] { decode(b); });
}

// Samples per pixel by PNG colour type: RGB has 3, grey with alpha 2, RGBA 4; plain grey and
// palette indexes have 1.
unsigned channels_of(unsigned colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

// Deterministic samples that use the whole range of the depth.
Samples samples_for(const PngSpec& spec, unsigned seed) {
    Samples s(std::size_t{spec.width} * spec.height * channels_of(spec.colour));
    // Palette indexes are limited by the palette's length, not by the depth, so that each one is
    // valid.
    const unsigned top = spec.colour == 3 ? static_cast<unsigned>(spec.palette.size() / 3) : 1u << spec.depth;
    // The multiplier is odd, so where top is a power of two, a run of top samples takes each value
    // once: at depth 2 with seed 0 the samples go 0, 1, 2, 3. The same spec and seed give the same
    // picture again.
    for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint16_t>((i * 2654435761u + seed) % top);
    return s;
}

// 16-bit samples lose their low byte. Lower depths are stretched so that the largest value becomes
// 255; the factors 255, 85 and 17 for depths 1, 2 and 4 are whole, so nothing is rounded. At depth
// 2 a sample of 2 gives 170.
std::uint32_t to8(unsigned v, unsigned depth) {
    if (depth == 16) return v >> 8;
    if (depth == 8) return v;
    return v * 255 / ((1u << depth) - 1);
}

// The picture those samples stand for (without transparency keys).
std::vector<std::uint32_t> expected_pixels(const PngSpec& spec, const Samples& s) {
    std::vector<std::uint32_t> out;
    const unsigned ch = channels_of(spec.colour);
    for (std::size_t p = 0; p < std::size_t{spec.width} * spec.height; ++p) {
        // Samples lie pixel after pixel, so pixel p starts at p * ch.
        const std::uint16_t* v = &s[p * ch];
        const unsigned d = spec.depth;
        switch (spec.colour) {
            case 0:
                // Multiplying by 0x010101 copies the grey byte into red, green and blue: 0x80
                // becomes 0x808080.
                out.push_back(0xFF000000u | to8(v[0], d) * 0x010101u);
                break;
            case 2:
                out.push_back(0xFF000000u | to8(v[0], d) << 16 | to8(v[1], d) << 8 | to8(v[2], d));
                break;
            case 3: {
                const unsigned char* e = &spec.palette[3 * v[0]];
                // Palette entries beyond the end of the transparency list are opaque.
                const std::uint32_t a = v[0] < spec.trns.size() ? spec.trns[v[0]] : 255u;
                out.push_back(a << 24 | std::uint32_t{e[0]} << 16 | std::uint32_t{e[1]} << 8 | e[2]);
                break;
            }
            case 4:
                out.push_back(to8(v[1], d) << 24 | to8(v[0], d) * 0x010101u);
                break;
            default:
                out.push_back(to8(v[3], d) << 24 | to8(v[0], d) << 16 | to8(v[1], d) << 8 | to8(v[2], d));
                break;
        }
    }
    return out;
}

TEST(DecodePng, EveryColourTypeDepthFilterAndInterlace) {
    // The 15 pairs of colour type and depth that PNG allows. With two interlace modes and two
    // kinds of compression that makes 60 pictures.
    const std::pair<unsigned, unsigned> formats[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {2, 16}, {3, 1},
                                                     {3, 2}, {3, 4}, {3, 8}, {4, 8}, {4, 16}, {6, 8}, {6, 16}};
    for (const auto& [colour, depth] : formats) {
        for (unsigned interlace : {0u, 1u}) {
            for (auto kind : {orvane::sample::DeflateKind::stored, orvane::sample::DeflateKind::fixed}) {
                PngSpec spec;
                // 13 x 11 is no multiple of 8 either way, so low-depth rows end inside a byte: 13
                // one-bit pixels leave 3 bits of the second byte unused. Interlaced passes get
                // uneven sizes as well.
                spec.width = 13;
                spec.height = 11;
                spec.colour = colour;
                spec.depth = depth;
                spec.interlace = interlace;
                spec.compression = kind;
                // Uses each of the five PNG row filters, 0 to 4, at least once.
                spec.filters = {0, 1, 2, 3, 4, 4, 3};
                if (colour == 3) {
                    // One entry for each index the depth can express, with a different colour for
                    // each.
                    for (unsigned i = 0; i < (1u << depth) && i < 256; ++i) {
                        spec.palette.insert(spec.palette.end(),
                                            {static_cast<unsigned char>(i), static_cast<unsigned char>(255 - i),
                                             static_cast<unsigned char>(i * 7)});
                    }
                    spec.trns = {0, 128, 7};  // shorter than the palette
                }
                const Samples s = samples_for(spec, colour * 100 + depth);
                const Image image = decode(orvane::sample::png_file(spec, s));
                EXPECT_EQ(image.width, 13);
                EXPECT_EQ(image.height, 11);
                EXPECT_EQ(image.pixels, expected_pixels(spec, s))
                    << "colour " << colour << " depth " << depth << " interlace " << interlace;
            }
        }
    }
}

TEST(DecodePng, GreyKeyOnOneBitPixel) {
    PngSpec spec;
    spec.colour = 0;
    spec.depth = 1;
    EXPECT_EQ(decode(orvane::sample::png_file(spec, {1})).pixels, std::vector<std::uint32_t>{0xFFFFFFFFu});
    // A grey key is one big-endian 16-bit sample, here 1. It is compared with the stored sample 1,
    // not with the stretched 255; a match clears alpha and leaves the colour white.
    spec.trns = {0, 1};
    EXPECT_EQ(decode(orvane::sample::png_file(spec, {1})).pixels, std::vector<std::uint32_t>{0x00FFFFFFu});
    // A key of the wrong length is ignored without an error, so the pixel is opaque again.
    spec.trns = {0};  // too short for a key
    EXPECT_EQ(decode(orvane::sample::png_file(spec, {1})).pixels, std::vector<std::uint32_t>{0xFFFFFFFFu});
}

TEST(DecodePng, SixteenBitKeyComparesFullSamples) {
    PngSpec spec;
    spec.width = 2;
    spec.colour = 2;
    spec.depth = 16;
    // The key is the colour 0x1234, 0xABCD, 0x0001. The second pixel's red, 0x12FF, also shrinks
    // to 0x12, so comparing after the reduction to 8 bits would wrongly make it transparent too.
    spec.trns = {0x12, 0x34, 0xAB, 0xCD, 0x00, 0x01};
    const Image image = decode(orvane::sample::png_file(spec, {0x1234, 0xABCD, 0x0001, 0x12FF, 0xABCD, 0x0001}));
    EXPECT_EQ(image.pixels, (std::vector<std::uint32_t>{0x0012AB00u, 0xFF12AB00u}));
}

TEST(DecodePng, SmallAdam7Pictures) {
    // Sides 1 to 3 leave several of the seven passes empty, and an empty pass has no filter byte
    // either. Side 9 reaches one pixel into the next 8 x 8 block.
    for (unsigned side : {1u, 2u, 3u, 9u}) {
        PngSpec spec;
        spec.width = side;
        spec.height = side;
        spec.colour = 0;
        spec.depth = 8;
        spec.interlace = 1;
        Samples s(side * side);
        // At most 80 * 3 = 240, so the values within a picture differ and a pixel put in the wrong
        // place shows up.
        for (unsigned i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint16_t>(i * 3);
        const Bytes data = orvane::sample::png_image_data(spec, s);
        // Passes 2 and 3 start at column 4 and row 4, so a 3 x 3 picture has nothing in them.
        if (side == 3) {
            // Passes 1, 4, 5, 6 and 7: rows of 1+1, 1+1, 1+2, 2 x (1+1) and 1+3 bytes.
            EXPECT_EQ(data.size(), 2u + 2 + 3 + 4 + 4);
        }
        EXPECT_EQ(decode(orvane::sample::png_file(spec, s)).pixels, expected_pixels(spec, s)) << side;
    }
}

TEST(DecodePng, SplitImageDataAndChunkRules) {
    PngSpec spec;
    spec.width = 7;
    spec.height = 5;
    const Samples s = samples_for(spec, 1);
    // The four chunks carry one zlib stream, so their contents have to be joined before inflating.
    spec.idat_chunks = 4;
    EXPECT_EQ(decode(orvane::sample::png_file(spec, s)).pixels, expected_pixels(spec, s));

    // An unknown ancillary chunk is skipped; bytes after IEND are ignored; IEND may be missing.
    spec.idat_chunks = 1;
    Bytes file = orvane::sample::png_file(spec, s);
    const Bytes iend = orvane::sample::png_chunk("IEND", {});
    Bytes extra(file.begin(), file.end() - static_cast<std::ptrdiff_t>(iend.size()));
    // The lower-case first letter marks the chunk as ancillary, which allows a decoder to skip it;
    // an upper-case one would be an error.
    const Bytes ancillary = orvane::sample::png_chunk("teXt", {'h', 'i'});
    // 33 is the end of IHDR: 8 signature bytes, then 4 length, 4 type, 13 data and 4 checksum
    // bytes.
    extra.insert(extra.begin() + 33, ancillary.begin(), ancillary.end());
    EXPECT_EQ(decode(extra).pixels, expected_pixels(spec, s));
    extra.insert(extra.end(), iend.begin(), iend.end());
    // 13 bytes are enough to look like another chunk with a huge length, so reading on after IEND
    // would fail.
    extra.insert(extra.end(), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    EXPECT_EQ(decode(extra).pixels, expected_pixels(spec, s));
}

// Works on a copy and puts the chunk directly behind IHDR, ahead of the chunks that followed it.
Bytes with_chunk_after_ihdr(const Bytes& file, const Bytes& chunk) {
    Bytes out = file;
    out.insert(out.begin() + 33, chunk.begin(), chunk.end());
    return out;
}

TEST(DecodePng, Errors) {
    PngSpec spec;
    spec.width = 4;
    spec.height = 2;
    const Samples s = samples_for(spec, 3);
    const Bytes good = orvane::sample::png_file(spec, s);
    const Bytes sig(good.begin(), good.begin() + 8);
    // Valid image data for a 4 x 2 picture with 8-bit RGBA: 2 rows of 1 + 16 bytes, 34 in total.
    // Cases that pair it with a broken header thus have their fault in the header.
    const Bytes idat = orvane::sample::png_chunk(
        "IDAT",
        orvane::sample::zlib_stream(orvane::sample::png_image_data(spec, s), orvane::sample::DeflateKind::stored));
    // Adds no IEND; the decoder accepts files without it, so the cases fail for the reason they
    // are named after.
    auto file = [&](std::initializer_list<Bytes> chunks) {
        Bytes out = sig;
        for (const Bytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
        return out;
    };
    auto ihdr = [](std::uint32_t w, std::uint32_t h, unsigned depth, unsigned colour, unsigned interlace) {
        return orvane::sample::png_ihdr(w, h, depth, colour, interlace);
    };
    Bytes bad_crc = good;
    // Bytes 29 to 32 hold the checksum: 8 signature, 4 length, 4 type and 13 data bytes come
    // first.
    bad_crc[29] ^= 1;  // inside IHDR's CRC
    Bytes bad_ancillary = with_chunk_after_ihdr(good, orvane::sample::png_chunk("tEXt", {'a'}));
    // The chunk starts at 33 and has 4 length, 4 type and 1 data byte, so this hits its checksum.
    // Checksums count even for chunks that would be skipped.
    bad_ancillary[33 + 9] ^= 0xFF;
    Bytes long_chunk = good;
    long_chunk[8] = 0x7F;  // IHDR length far past the end
    // 12 data bytes instead of 13, but with a matching checksum, so that the length check is
    // reached.
    Bytes ihdr_short = orvane::sample::png_chunk("IHDR", {0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0});
    Bytes bad_compression = ihdr(4, 2, 8, 6, 0);
    // Data byte 10 of IHDR, behind 8 bytes of length and type, is the compression method.
    bad_compression[8 + 10] = 1;
    // Cuts off the length, type and old checksum and builds the chunk anew. With the stale
    // checksum the case would end in the checksum error instead.
    bad_compression = orvane::sample::png_chunk("IHDR", Bytes(bad_compression.begin() + 8, bad_compression.end() - 4));
    Bytes short_data = orvane::sample::png_image_data(spec, s);
    short_data.pop_back();
    Bytes bad_filter = orvane::sample::png_image_data(spec, s);
    // The first byte is the first row's filter type; 4 is the highest one PNG defines.
    bad_filter[0] = 5;
    Bytes palette_spec_file;
    {
        PngSpec p;
        p.colour = 3;
        p.depth = 2;
        p.width = 3;
        p.palette = {1, 2, 3, 4, 5, 6};
        // Depth 2 can express the index 2, but the palette has just the colours 0 and 1.
        palette_spec_file = orvane::sample::png_file(p, {0, 1, 2});
    }

    struct Case {
        const char* name;
        Bytes in;
        std::string error;
    };
    // Less obvious inputs: 2 palette bytes are not a multiple of 3, and 771 bytes are 257 colours,
    // one too many. An IDAT chunk without data counts as none. The bytes 0x78 0x9D fail the zlib
    // header check because 0x789D is not divisible by 31.
    const Case cases[] = {
        {"short", Bytes(good.begin(), good.begin() + 7), "PNG: Signatur fehlt"},
        {"signature", Bytes(good.begin() + 1, good.end()), "PNG: Signatur fehlt"},
        {"chunk past end", long_chunk, "PNG: Block reicht über das Dateiende"},
        {"IHDR crc", bad_crc, "PNG: Prüfsumme des Blocks IHDR falsch"},
        {"ancillary crc", bad_ancillary, "PNG: Prüfsumme des Blocks tEXt falsch"},
        {"IHDR short", file({ihdr_short, idat}), "PNG: IHDR zu kurz"},
        {"compression", file({bad_compression, idat}), "PNG: unbekannte Kompression oder Filtermethode"},
        {"interlace", file({ihdr(4, 2, 8, 6, 2), idat}), "PNG: unbekannter Zeilensprung"},
        {"depth", file({ihdr(4, 2, 4, 6, 0), idat}), "PNG: Farbtyp 6 mit Tiefe 4"},
        {"colour", file({ihdr(4, 2, 8, 5, 0), idat}), "PNG: Farbtyp 5 mit Tiefe 8"},
        {"palette 16", file({ihdr(4, 2, 16, 3, 0), idat}), "PNG: Farbtyp 3 mit Tiefe 16"},
        {"width 0", file({ihdr(0, 2, 8, 6, 0), idat}), "PNG: Größe 0x2"},
        {"too high", file({ihdr(4, 16385, 8, 6, 0), idat}), "PNG: Größe 4x16385"},
        {"huge", file({ihdr(0xFFFFFFFFu, 1, 8, 6, 0), idat}), "PNG: Größe 4294967295x1"},
        {"PLTE", file({ihdr(4, 2, 8, 3, 0), orvane::sample::png_chunk("PLTE", {1, 2}), idat}), "PNG: PLTE kaputt"},
        {"PLTE long", file({ihdr(4, 2, 8, 3, 0), orvane::sample::png_chunk("PLTE", Bytes(771, 0)), idat}),
         "PNG: PLTE kaputt"},
        {"critical", with_chunk_after_ihdr(good, orvane::sample::png_chunk("ABCD", {})),
         "PNG: unbekannter kritischer Block ABCD"},
        {"no IHDR", file({idat}), "PNG: IHDR fehlt"},
        {"tiny", file({}), "PNG: IHDR fehlt"},
        {"no IDAT", file({ihdr(4, 2, 8, 6, 0)}), "PNG: IDAT fehlt"},
        {"empty IDAT", file({ihdr(4, 2, 8, 6, 0), orvane::sample::png_chunk("IDAT", {})}), "PNG: IDAT fehlt"},
        {"no palette", file({ihdr(4, 2, 8, 3, 0), idat}), "PNG: Farbtabelle fehlt"},
        {"data short",
         file({ihdr(4, 2, 8, 6, 0),
               orvane::sample::png_chunk("IDAT",
                                         orvane::sample::zlib_stream(short_data, orvane::sample::DeflateKind::fixed))}),
         "PNG: Bilddaten zu kurz (33 statt 34 Byte)"},
        {"filter",
         file({ihdr(4, 2, 8, 6, 0),
               orvane::sample::png_chunk("IDAT",
                                         orvane::sample::zlib_stream(bad_filter, orvane::sample::DeflateKind::fixed))}),
         "PNG: unbekannter Zeilenfilter 5"},
        {"index", palette_spec_file, "PNG: Farbindex außerhalb der Farbtabelle"},
        {"zlib", file({ihdr(4, 2, 8, 6, 0), orvane::sample::png_chunk("IDAT", {0x78, 0x9D, 0, 0, 0, 0})}),
         "zlib: kein Deflate-Kopf"},
    };
    for (const Case& c : cases) EXPECT_EQ(png_error(c.in), c.error) << c.name;
}

TEST(DecodePng, ImageDataPastTheHeaderSizeIsIgnoredAndABombStopsThere) {
    // 16 x 16 RGBA: 16 rows of 1 + 64 bytes. The stream would inflate to 16 MiB of zeros.
    PngSpec spec;
    spec.width = 16;
    spec.height = 16;
    // Zeros are also a valid picture: filter 0 in each row and transparent black pixels, so the
    // decode succeeds.
    const Bytes bomb = orvane::sample::zlib_stream(Bytes(16u << 20, 0), orvane::sample::DeflateKind::fixed);
    ASSERT_LT(bomb.size(), 200000u);  // about 1 : 100
    const Bytes file = orvane::sample::png_file_from_data(spec, bomb);
    const bool probe_works = orvane::test::AllocationProbe::available();
    std::size_t largest = 0;
    {
        // Created after the file is built, since the 16 MiB input made for it would otherwise
        // swamp the figure.
        orvane::test::AllocationProbe probe;
        const Image image = decode(file);
        EXPECT_EQ(image.pixels, std::vector<std::uint32_t>(256, 0u));
        largest = probe.largest_allocation();
    }
    if (probe_works) {
        // The image data (1040 bytes) and the decoder's fixed tables; never the stream's output.
        EXPECT_GT(largest, 1000u);
        EXPECT_LT(largest, 64u * 1024);
    }
    // More data than the header implies, in a match, a literal or a stored block: the picture
    // is the one the first bytes give.
    const Samples samples = samples_for(spec, 9);
    const std::vector<std::uint32_t> want = expected_pixels(spec, samples);
    Bytes data = orvane::sample::png_image_data(spec, samples);
    const std::size_t size = data.size();
    // 300 is more than the 258 bytes one Deflate match can copy, and 70000 more than the 65535 a
    // stored block can hold, so the surplus spans several of them.
    for (std::size_t extra : {std::size_t{1}, std::size_t{300}, std::size_t{70000}}) {
        Bytes longer = data;
        longer.resize(size + extra, static_cast<unsigned char>(extra));
        for (auto kind : {orvane::sample::DeflateKind::fixed, orvane::sample::DeflateKind::stored}) {
            EXPECT_EQ(
                decode(orvane::sample::png_file_from_data(spec, orvane::sample::zlib_stream(longer, kind))).pixels,
                want)
                << extra;
        }
    }
}

}  // namespace
