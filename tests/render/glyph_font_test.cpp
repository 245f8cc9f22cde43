/*
 * Covers text drawing from the bottom up: font names and sizes, UTF-8 decoding and coverage
 * values, then GlyphFont with its glyph pictures packed on shelves in 1024-pixel pages. The later
 * tests use the sample fonts that FontFixture registers. There fonts.get() makes or finds a font
 * for a face and size, glyph() places a character's picture on a page at first use, and
 * page_texture() uploads that page when it is new or has changed. A glyph must therefore be
 * requested before its page is uploaded.
 */
#include "render/glyph_font.hpp"

#include <gtest/gtest.h>

#include <string>

#include "render/font_fixture.hpp"
#include "render/recording_renderer.hpp"
#include "support/log_capture.hpp"

namespace orvane {
namespace {

TEST(FontNames, FilesFacesAndPixelSizes) {
    EXPECT_STREQ(font_file(1), "font/CAROLING.TTF");
    EXPECT_STREQ(font_file(0), "font/ANTQS__.TTF");
    EXPECT_STREQ(font_file(9), "font/ANTQS__.TTF");
    EXPECT_STREQ(font_face_name(1), "Carolingia");
    EXPECT_STREQ(font_face_name(2), "AntiquaSSK");
    const std::int32_t expected[] = {17, 17, 16, 21, 27, 21, 24, 11, 17};  // index 0..8
    for (std::int32_t i = 0; i <= 8; ++i) EXPECT_EQ(font_pixel_size(i), expected[i]) << i;
    EXPECT_EQ(font_pixel_size(-3), 17);
}

TEST(Utf8Next, DecodesAndReplacesMalformedBytesOneAtATime) {
    struct Case {
        std::string bytes;
        std::uint32_t cp;
        std::size_t advance;
    };
    // Payload bits are joined six at a time: C3 A4 gives 3 * 64 + 0x24 = 0xE4. A malformed
    // sequence uses up one byte only, so in E2 28 the 28 is left for the next call to read as '('.
    const Case cases[] = {
        {"a", 'a', 1},
        {"\xC3\xA4", 0xE4, 2},
        {"\xE2\x82\xAC", 0x20AC, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xE2\x28", 0xFFFD, 1},      // wrong continuation byte
        {"\x80", 0xFFFD, 1},          // stray continuation byte
        {"\xFF\xFF", 0xFFFD, 1},      // no such lead byte
        {"\xC3", 0xFFFD, 1},          // cut off at the end
        {"\xF0\x9F\x98", 0xFFFD, 1},  // cut off at the end
        {"\xC0\x80", 0, 2},           // overlong forms are not rejected
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        EXPECT_EQ(utf8_next(c.bytes, pos), c.cp) << testing::PrintToString(c.bytes);
        EXPECT_EQ(pos, c.advance) << testing::PrintToString(c.bytes);
    }
    // A position beyond the end is pulled back to the size, so a caller's loop ends.
    std::size_t past = 7;
    EXPECT_EQ(utf8_next("ab", past), 0xFFFDu);
    EXPECT_EQ(past, 2u);

    // Any byte soup is walked to its end, always moving forward.
    std::string soup;
    // 167 is odd, so 256 steps run through each byte value once; 600 steps cover that twice, the
    // same on each run.
    for (int i = 0; i < 600; ++i) soup.push_back(static_cast<char>((i * 167 + 13) & 0xFF));
    std::size_t pos = 0;
    while (pos < soup.size()) {
        const std::size_t before = pos;
        utf8_next(soup, pos);
        ASSERT_GT(pos, before);
    }
    EXPECT_EQ(pos, soup.size());
}

// The results fit the three four-bit values added, divided by 3 and rounded to the nearest:
// 0x808080 gives 24 / 3 = 8, and 0x101000 gives 2 / 3, rounded up to 1.
TEST(GlyphCoverage, TopFourBitsOfEachChannel) {
    EXPECT_EQ(glyph_coverage(0xFFFFFF), 15);
    EXPECT_EQ(glyph_coverage(0x0F0F0F), 0);  // below the top four bits
    EXPECT_EQ(glyph_coverage(0x101000), 1);  // a sum of 2 still counts
    EXPECT_EQ(glyph_coverage(0x100000), 0);  // 1 / 3
    EXPECT_EQ(glyph_coverage(0x808080), 8);
    EXPECT_EQ(glyph_coverage(0xF0F000), 10);
}

TEST(FontFilesRegistration, RejectsFilesThatAreNoFonts) {
    test::TempDir dir;
    test::write_text(dir.path() / "note.ttf", "no font here");
    FontFiles files;
    EXPECT_FALSE(files.add(dir.str("note.ttf")));
    EXPECT_FALSE(files.add(dir.str("missing.ttf")));
    EXPECT_TRUE(files.paths.empty());
}

using GlyphFontTest = test::FontFixture;

TEST_F(GlyphFontTest, MetricsAndTheSmallestSize) {
    GlyphFont& tiny = fonts.get(0, 2);
    EXPECT_EQ(tiny.pixel_size, 4);
    // A size of 2 is raised to 4 before the lookup, so both requests share one font and its pages.
    EXPECT_EQ(&fonts.get(0, 4), &tiny);

    for (std::uint8_t face : {0, 1}) {
        GlyphFont& f = fonts.get(face, 17);
        EXPECT_EQ(f.face, face);
        EXPECT_GT(f.ascent, 0);
        EXPECT_GE(f.descent, 0);
        EXPECT_GE(f.height, f.ascent);
        EXPECT_GT(f.cap_height, 0);
        EXPECT_LE(f.cap_height, f.ascent);
    }
}

TEST_F(GlyphFontTest, GlyphsWithAndWithoutPictures) {
    GlyphFont& f = fonts.get(0, 21);
    for (std::uint32_t cp : {32u, 160u, 9u}) {
        const Glyph& g = f.glyph(cp);
        EXPECT_EQ(g.page, -1) << cp;
        EXPECT_GE(g.advance, 2) << cp;
    }
    const Glyph& a = f.glyph('A');
    ASSERT_EQ(a.page, 0);
    EXPECT_EQ(a.code_point, 'A');
    EXPECT_GT(a.advance, 4);
    EXPECT_EQ(a.offset_x, 0);
    EXPECT_EQ(a.offset_y, -f.ascent);
    EXPECT_GT(a.w, 1);
    EXPECT_GT(a.h, f.ascent / 2);
}

TEST_F(GlyphFontTest, CodePointsWithoutAGlyphShareTheReplacementEntry) {
    test::LogCapture log(dir);
    GlyphFont& f = fonts.get(0, 21);
    const Glyph replacement = f.glyph(0xFFFD);
    ASSERT_EQ(replacement.page, 0);
    const auto same = [&](const Glyph& g) {
        return g.page == replacement.page && g.x == replacement.x && g.y == replacement.y &&
               g.advance == replacement.advance;
    };
    // Above U+FFFF, and a character the font lacks (CJK), all point at one picture.
    EXPECT_TRUE(same(f.glyph(0x1F600)));
    EXPECT_TRUE(same(f.glyph(0x4E00)));
    EXPECT_TRUE(same(f.glyph(0x10FFFF)));
    EXPECT_FALSE(same(f.glyph('A')));
    EXPECT_EQ(f.glyph(0x4E00).code_point, 0xFFFDu);

    // Hostile text of 30,000 different code points grows nothing.
    const std::size_t pages = f.pages.size();
    // The page count alone would miss glyphs added to free room on page 0; the shelf position
    // would move with them.
    const std::int32_t shelf_x = f.pages[0].shelf_x;
    const std::int32_t shelf_y = f.pages[0].shelf_y;
    for (std::uint32_t cp = 0x20000; cp < 0x20000 + 30000; ++cp) ASSERT_TRUE(same(f.glyph(cp))) << cp;
    EXPECT_EQ(f.pages.size(), pages);
    EXPECT_EQ(f.pages[0].shelf_x, shelf_x);
    EXPECT_EQ(f.pages[0].shelf_y, shelf_y);
    EXPECT_EQ(log.text(), "");
}

TEST_F(GlyphFontTest, AFontHoldsAtMostItsPageLimit) {
    test::LogCapture log(dir);
    GlyphFont& f = fonts.get(0, 300);
    EXPECT_EQ(f.page_limit, 8u);
    // At 300 px the letters need more than two pages, so this limit is sure to be reached.
    f.page_limit = 2;
    std::int32_t without = 0;
    for (char c = 'A'; c <= 'Z'; ++c) without += f.glyph(static_cast<std::uint32_t>(c)).page < 0 ? 1 : 0;
    for (char c = 'a'; c <= 'z'; ++c) without += f.glyph(static_cast<std::uint32_t>(c)).page < 0 ? 1 : 0;
    EXPECT_EQ(f.pages.size(), 2u);
    EXPECT_GT(without, 0);
    EXPECT_GT(f.glyph('z').advance, 0);  // still moves the pen
    // The whole log is compared: the message may come only once, however many letters found no
    // room.
    EXPECT_EQ(log.text(), "Schrift AntiquaSSK 300 px: 2 Glyphenseiten voll, weitere Zeichen ohne Bild\n");
}

TEST_F(GlyphFontTest, NeighboursOnAShelfKeepTwoTransparentPixelsApart) {
    GlyphFont& f = fonts.get(1, 24);
    const Glyph m = f.glyph('M');
    const Glyph w = f.glyph('W');
    ASSERT_EQ(m.page, 0);
    ASSERT_EQ(w.page, 0);
    EXPECT_EQ(w.y, m.y);
    // With M at x 1 and 20 wide, W would start at 23, leaving columns 21 and 22 free.
    EXPECT_EQ(w.x, m.x + m.w + 2);
    const Image& page = f.pages[0].picture;
    std::uint32_t most = 0;
    // Runs from one row above M to one row below; the inner loop skips those two rows and looks at
    // the picture's own pixels.
    for (std::int32_t i = -1; i <= m.h; ++i) {
        // The columns just left and right of each picture stay transparent white.
        EXPECT_EQ(page.pixels[static_cast<std::size_t>(m.y + i) * 1024 + static_cast<std::size_t>(m.x - 1)],
                  0x00FFFFFFu);
        EXPECT_EQ(page.pixels[static_cast<std::size_t>(m.y + i) * 1024 + static_cast<std::size_t>(m.x + m.w)],
                  0x00FFFFFFu);
        for (std::int32_t j = 0; j < m.w && i >= 0 && i < m.h; ++j) {
            const std::uint32_t px =
                page.pixels[static_cast<std::size_t>(m.y + i) * 1024 + static_cast<std::size_t>(m.x + j)];
            // Coverage sits in alpha alone. Colour stays white even where alpha is 0, so filtering
            // between pixels cannot darken the edges.
            EXPECT_EQ(px & 0x00FFFFFFu, 0x00FFFFFFu);
            most = std::max(most, px >> 24);
        }
    }
    EXPECT_GT(most, 200u);  // solid strokes reach (near) full coverage
}

TEST_F(GlyphFontTest, LargeGlyphsFillShelvesAndPagesWithoutOverlap) {
    GlyphFont& f = fonts.get(0, 300);
    std::vector<Glyph> placed;
    for (char c = 'A'; c <= 'Z'; ++c) placed.push_back(f.glyph(static_cast<std::uint32_t>(c)));
    for (char c = 'a'; c <= 'z'; ++c) placed.push_back(f.glyph(static_cast<std::uint32_t>(c)));
    EXPECT_GT(f.pages.size(), 2u);
    for (std::size_t i = 0; i < placed.size(); ++i) {
        const Glyph& a = placed[i];
        ASSERT_GE(a.page, 0) << a.code_point;
        EXPECT_GE(a.x, 1);
        EXPECT_GE(a.y, 1);
        EXPECT_LE(a.x + a.w + 1, 1024);
        EXPECT_LE(a.y + a.h + 1, 1024);
        for (std::size_t k = 0; k < i; ++k) {
            const Glyph& b = placed[k];
            if (a.page != b.page) continue;
            // Two pictures on one page are clear of each other if a gap of at least two pixels
            // parts them on either axis.
            const bool apart =
                a.x + a.w + 2 <= b.x || b.x + b.w + 2 <= a.x || a.y + a.h + 2 <= b.y || b.y + b.h + 2 <= a.y;
            EXPECT_TRUE(apart) << a.code_point << " and " << b.code_point;
        }
    }
}

TEST_F(GlyphFontTest, GlyphsLargerThanAPageAreRefusedButStillAdvance) {
    GlyphFont& f = fonts.get(0, 1200);
    // W would be larger than a 1024-pixel page at this size; it gets no picture, and no page is
    // created for it.
    const Glyph w = f.glyph('W');
    EXPECT_EQ(w.page, -1);
    EXPECT_GT(w.advance, 600);
    EXPECT_TRUE(f.pages.empty());
    EXPECT_EQ(f.cap_height, f.ascent);  // no picture of H to measure
}

TEST_F(GlyphFontTest, PagesUploadOnceAndAgainOnlyAfterChanges) {
    test::RecordingRenderer r;
    GlyphFont& f = fonts.get(0, 17);
    f.glyph('a');
    EXPECT_EQ(f.page_texture(r, 1), 0u);
    EXPECT_EQ(f.page_texture(r, -1), 0u);

    r.refuse_textures = true;
    EXPECT_EQ(f.page_texture(r, 0), 0u);
    r.refuse_textures = false;
    const TextureId id = f.page_texture(r, 0);  // tried again
    ASSERT_NE(id, 0u);
    // The refused attempt is neither counted here nor remembered, or the retry would have returned
    // 0 again.
    EXPECT_EQ(r.creates, 1);
    EXPECT_EQ(f.page_texture(r, 0), id);
    EXPECT_EQ(r.updates, 0);

    f.glyph('b');
    f.glyph('c');
    // Two new glyphs mark the page once, so they cost one update; the second call finds it
    // unchanged and uploads nothing.
    EXPECT_TRUE(f.pages[0].dirty);
    EXPECT_EQ(f.page_texture(r, 0), id);
    EXPECT_EQ(f.page_texture(r, 0), id);
    EXPECT_EQ(r.updates, 1);
    EXPECT_EQ(r.creates, 1);

    // Gives the texture back and drops the fonts, so f must not be used after this.
    fonts.release_all(&r);
    EXPECT_EQ(r.released, std::vector<TextureId>{id});
    EXPECT_TRUE(fonts.fonts.empty());
    EXPECT_EQ(fonts.get(0, 17).glyph('a').page, 0);  // made again on demand
}

}  // namespace
}  // namespace orvane
