#include "render/text_layout.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "render/font_fixture.hpp"
#include "render/recording_renderer.hpp"
#include "support/timing.hpp"

namespace orvane {
namespace {

TEST(ParseTag, ColourTagsAndEverythingElse) {
    struct Case {
        std::string text;
        std::uint32_t colour;
        std::size_t pos;  // after the tag
    };
    const Case cases[] = {
        {"<color=FFFF0000>x", 0xFFFF0000u, 16},
        {"<color=80ff00ff>", 0x80FF00FFu, 16},
        {"<colour=FFFF0000>x", 0, 17},  // not "color"
        {"<bold=1>", 0, 8},
        {"<color>", 0, 7},        // no '='
        {"<color=>", 0, 8},       // no digits
        {"<color=zz12>", 0, 12},  // stops at the first non-hex character
        {"<color=12G4>", 0x12u, 12},
        {"<color=-1>", 0, 10},  // no sign, no wrap-around
        {"<color= FF>", 0, 11},
        {"<color=0x80FF0000>", 0x80FF0000u, 18},
        {"<color=1FFFFFFFFF>", 0xFFFFFFFFu, 18},  // too many digits saturate
        {"<color=FF0000", 0, 13},                 // no '>': the rest of the text is gone
    };
    for (const Case& c : cases) {
        std::size_t pos = 0;
        EXPECT_EQ(parse_tag(c.text, pos), c.colour) << c.text;
        EXPECT_EQ(pos, c.pos) << c.text;
    }
    EXPECT_EQ(strip_markup("a<b>c <color=FF00FF00>d"), "ac d");
    EXPECT_EQ(strip_markup("a < b"), "a ");
    EXPECT_EQ(strip_markup("<x><y>"), "");
}

TEST(ColourHelpers, FadeAndLerp) {
    EXPECT_EQ(fade_colour(0xFF102030u, 0.5f), 0x80102030u);  // 255 x 0.5 + 0.5 rounds up
    EXPECT_EQ(fade_colour(0xE0140C04u, 0.5f), 0x70140C04u);
    EXPECT_EQ(fade_colour(0x40102030u, 1.5f), 0x40102030u);
    EXPECT_EQ(fade_colour(0xFF102030u, -2.0f), 0x00102030u);
    EXPECT_EQ(fade_colour(0xFF102030u, std::numeric_limits<float>::quiet_NaN()), 0x00102030u);
    EXPECT_EQ(lerp_colour(0xFF000000u, 0xFFFFFFFFu, 0.5f), 0xFF808080u);
    EXPECT_EQ(lerp_colour(0x11223344u, 0x55667788u, -1.0f), 0x11223344u);
    EXPECT_EQ(lerp_colour(0x11223344u, 0x55667788u, 7.0f), 0x55667788u);
}

class TextLayoutTest : public test::FontFixture {
protected:
    TextStyle plain() const {
        TextStyle s;
        s.face = 0;
        s.size = 17;
        s.colour = 0xFFFFFFFFu;
        return s;
    }
    GlyphFont& font() { return layout.font(plain(), 1.0f); }
    float width(const std::string& text) { return measure_run(font(), text, 1.0f); }
    float blank() { return static_cast<float>(font().height / 4) + 1.0f; }

    TextLayout layout{&fonts};
    test::RecordingRenderer r;
};

TEST_F(TextLayoutTest, AColourTagColoursTheNextWordOnly) {
    layout.draw_line(&r, "<color=FFFF0000>one two three", plain(), 1.0f, 10, 50, 0, 1.0f);
    ASSERT_EQ(r.sprites.size(), 11u);
    for (std::size_t i = 0; i < r.sprites.size(); ++i) {
        EXPECT_EQ(r.sprites[i].argb, i < 3 ? 0xFFFF0000u : 0xFFFFFFFFu) << i;
        EXPECT_EQ(r.sprites[i].blend, BlendMode::alpha);
    }

    // Neither "colour=" nor another tag sets a colour; both break words and draw nothing.
    for (const char* text : {"<colour=FFFF0000>one two", "on<bold=1>e two"}) {
        r.clear();
        layout.draw_line(&r, text, plain(), 1.0f, 10, 50, 0, 1.0f);
        ASSERT_EQ(r.sprites.size(), 6u) << text;
        for (const auto& s : r.sprites) EXPECT_EQ(s.argb, 0xFFFFFFFFu) << text;
    }
}

TEST_F(TextLayoutTest, AnUnclosedTagEndsTheTextUnlessRaw) {
    layout.draw_line(&r, "a < b", plain(), 1.0f, 0, 40, 0, 1.0f);
    EXPECT_EQ(r.sprites.size(), 1u);
    const auto lines = layout.wrap("a < b", plain(), 1.0f, 500);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].words.size(), 1u);
    EXPECT_EQ(lines[0].words[0].text, "a");
    EXPECT_FLOAT_EQ(layout.line_width("a < b", plain(), 1.0f), width("a "));

    TextStyle raw = plain();
    raw.raw = true;
    r.clear();
    layout.draw_line(&r, "a < b", raw, 1.0f, 0, 40, 0, 1.0f);
    EXPECT_EQ(r.sprites.size(), 3u);
    EXPECT_FLOAT_EQ(layout.line_width("a < b", raw, 1.0f), width("a < b"));
}

TEST_F(TextLayoutTest, MalformedUtf8DrawsReplacementGlyphs) {
    layout.draw_line(&r, "\xE2\x28\xFF", plain(), 1.0f, 0, 40, 0, 1.0f);
    ASSERT_EQ(r.sprites.size(), 3u);
    const Glyph& replacement = font().glyph(0xFFFD);
    EXPECT_EQ(r.sprites[0].source.x, replacement.x);
    EXPECT_EQ(r.sprites[2].source.x, replacement.x);
    EXPECT_EQ(r.sprites[1].source.x, font().glyph('(').x);
}

TEST_F(TextLayoutTest, AlignmentSnapsTheStartToWholePixels) {
    const std::string text = "Hallo Welt";
    const float w = width(text);
    const float expected[] = {200.0f, std::floor(200 - w / 2 + 0.5f), std::floor(200 - w + 0.5f)};
    for (std::uint8_t align = 0; align < 3; ++align) {
        r.clear();
        layout.draw_line(&r, text, plain(), 1.0f, 200, 60, align, 1.0f);
        ASSERT_FALSE(r.sprites.empty());
        EXPECT_EQ(r.sprites[0].dest.x, expected[align]) << int(align);
        EXPECT_EQ(r.sprites[0].dest.y, 60.0f - static_cast<float>(font().ascent));
    }
    layout.draw_line(nullptr, text, plain(), 1.0f, 0, 0, 0, 1.0f);
    r.clear();
    layout.draw_line(&r, "", plain(), 1.0f, 0, 0, 0, 1.0f);
    EXPECT_TRUE(r.sprites.empty());
}

TEST_F(TextLayoutTest, OutlineAndTextFadeTogether) {
    TextStyle s = plain();
    s.outline = 0xFF000000u;
    s.outline_width = 1.5f;
    layout.draw_line(&r, "<color=FF00FF00>ab", s, 2.0f, 100, 100, 0, 0.5f);
    ASSERT_EQ(r.sprites.size(), 18u);  // eight outline runs, then the text
    const float first_x = r.sprites[16].dest.x;
    const float first_y = r.sprites[16].dest.y;
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(r.sprites[i].argb, 0x80000000u) << i;  // no markup colour
    // The first run is offset by (-1, -1) x outline width x scale = (-3, -3).
    EXPECT_EQ(r.sprites[0].dest.x, first_x - 3);
    EXPECT_EQ(r.sprites[0].dest.y, first_y - 3);
    EXPECT_EQ(r.sprites[16].argb, 0x8000FF00u);
    EXPECT_EQ(r.sprites[17].argb, 0x8000FF00u);
}

TEST_F(TextLayoutTest, GradientRunsFromCapLineToBaseline) {
    TextStyle s = plain();
    s.colour = 0xFFF5C047u;
    s.second_colour = 0xFF8A621Eu;
    layout.draw_line(&r, "H<color=FF0000FF>H", s, 1.0f, 10, 80, 0, 1.0f);
    ASSERT_EQ(r.triangles.size(), 1u);  // the tagged word has no gradient
    ASSERT_EQ(r.sprites.size(), 1u);
    EXPECT_EQ(r.sprites[0].argb, 0xFF0000FFu);
    const auto& t = r.triangles[0];
    ASSERT_EQ(t.vertices.size(), 6u);
    EXPECT_EQ(t.blend, BlendMode::alpha);
    EXPECT_EQ(t.depth, DepthMode::off);
    // The glyph box reaches above the cap line and below the baseline: both ends clamp.
    const std::uint32_t top[] = {0, 1, 3};
    const std::uint32_t bottom[] = {2, 4, 5};
    for (auto i : top) EXPECT_EQ(t.vertices[i].argb, s.colour);
    for (auto i : bottom) EXPECT_EQ(t.vertices[i].argb, s.second_colour);
    const Glyph& h = font().glyph('H');
    EXPECT_FLOAT_EQ(t.vertices[0].u, static_cast<float>(h.x) / 1024);
    EXPECT_FLOAT_EQ(t.vertices[2].v, static_cast<float>(h.y + h.h) / 1024);
}

TEST_F(TextLayoutTest, WrapBreaksWhenTheLineWouldReachTheWidth) {
    const float word = width("abc");
    const float exact = word + blank() + word;
    auto lines = layout.wrap("abc abc", plain(), 1.0f, exact);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines[0].wrapped);
    EXPECT_FALSE(lines[1].wrapped);
    EXPECT_FLOAT_EQ(lines[1].width, word);

    lines = layout.wrap("abc abc", plain(), 1.0f, exact + 0.5f);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FLOAT_EQ(lines[0].width, exact);

    // A word wider than the line gets a line of its own and is never split.
    lines = layout.wrap("a abcabcabc b", plain(), 1.0f, word);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1].words[0].text, "abcabcabc");

    // Line feeds: none extra at the end, an empty line between two.
    lines = layout.wrap("one\n\ntwo\n", plain(), 1.0f, 500);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_TRUE(lines[1].words.empty());
    EXPECT_FALSE(lines[0].wrapped);

    lines = layout.wrap("<color=FF00FF00>x\ty\r<bogus>z", plain(), 1.0f, 500);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].words.size(), 3u);
    EXPECT_EQ(lines[0].words[0].colour, 0xFF00FF00u);
    EXPECT_EQ(lines[0].words[1].colour, 0u);
    EXPECT_EQ(lines[0].words[2].text, "z");
}

TEST_F(TextLayoutTest, JustifyStretchesEveryLineButAParagraphsLast) {
    const float w = 3 * width("word") + 2 * blank() + 1;
    const auto lines = layout.wrap("word word word word word", plain(), 1.0f, w);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].words.size(), 3u);
    const float target = w + 40;
    layout.draw_lines(&r, lines, plain(), 1.0f, 10, 100, 30, target, true, 1.0f);
    ASSERT_EQ(r.sprites.size(), 20u);
    const float gap = (target - 3 * width("word")) / 2;
    EXPECT_EQ(r.sprites[4].dest.x, std::floor(10 + width("word") + gap + 0.5f));
    EXPECT_EQ(r.sprites[8].dest.x, std::floor(10 + 2 * (width("word") + gap) + 0.5f));
    // The last line keeps plain blanks, one line_step lower.
    EXPECT_EQ(r.sprites[16].dest.x, std::floor(10 + width("word") + blank() + 0.5f));
    EXPECT_EQ(r.sprites[16].dest.y - r.sprites[0].dest.y, 30.0f);
}

TEST_F(TextLayoutTest, PlaceGlyphsRendersALineIntoAPicture) {
    std::int32_t left = -7;
    std::int32_t top = -7;
    EXPECT_TRUE(layout.place_glyphs("   ", plain(), 1.0f, 5, 40, 0, left, top).empty());
    EXPECT_EQ(left, -7);
    EXPECT_EQ(top, -7);

    const Image picture = layout.place_glyphs("<color=FFFF0000>AV", plain(), 1.0f, 5, 40, 0, left, top);
    const Glyph& a = font().glyph('A');
    const Glyph& v = font().glyph('V');
    EXPECT_EQ(left, 5);
    EXPECT_EQ(top, 40 - font().ascent);
    const std::int32_t v_left = static_cast<std::int32_t>(std::floor(5 + a.advance + 1.0f + 0.5f));
    EXPECT_EQ(picture.width, std::max(a.w, v_left - 5 + v.w));
    EXPECT_EQ(picture.height, std::max(a.h, v.h));
    std::uint32_t most = 0;
    for (std::uint32_t px : picture.pixels) {
        EXPECT_EQ(px & 0x00FFFFFFu, 0x00FFFFFFu);
        most = std::max(most, px >> 24);
    }
    EXPECT_GT(most, 200u);
}

// A clip keeps only the glyphs that reach into it, and the picture is the unclipped one cut to
// the clip, pixel for pixel.
TEST_F(TextLayoutTest, PlaceGlyphsWithAClipCutsThePictureToIt) {
    const std::string text = "Feldzug durch die Lande";
    std::int32_t left = 0;
    std::int32_t top = 0;
    const Image whole = layout.place_glyphs(text, plain(), 1.0f, 50, 40, 0, left, top);
    const IntRect clips[] = {{80, 0, 60, 100}, {0, 30, 400, 8}, {-500, -500, 2000, 2000}};
    for (const IntRect& clip : clips) {
        std::int32_t cl = 0;
        std::int32_t ct = 0;
        const Image cut = layout.place_glyphs(text, plain(), 1.0f, 50, 40, 0, cl, ct, &clip);
        ASSERT_FALSE(cut.empty()) << clip.x << "," << clip.y;
        EXPECT_GE(cl, std::max(left, clip.x));
        EXPECT_GE(ct, std::max(top, clip.y));
        EXPECT_LE(cl + cut.width, std::min(left + whole.width, clip.x + clip.w));
        EXPECT_LE(ct + cut.height, std::min(top + whole.height, clip.y + clip.h));
        for (std::int32_t i = 0; i < cut.height; ++i) {
            for (std::int32_t j = 0; j < cut.width; ++j) {
                const std::size_t from =
                    static_cast<std::size_t>(ct - top + i) * static_cast<std::size_t>(whole.width) +
                    static_cast<std::size_t>(cl - left + j);
                ASSERT_EQ(cut.pixels[static_cast<std::size_t>(i * cut.width + j)], whole.pixels[from]) << i << "," << j;
            }
        }
    }
    const IntRect away{5000, 0, 100, 100};
    EXPECT_TRUE(layout.place_glyphs(text, plain(), 1.0f, 50, 40, 0, left, top, &away).empty());
}

// A text far wider than the frame draws only the glyphs on the frame, the same ones, where and in
// the colours a text cut after the frame's edge draws them, outline included; and no more of them
// for being four times as long.
TEST_F(TextLayoutTest, ALineWiderThanTheFrameDrawsWhatTheFrameShows) {
    std::string shorter;
    while (shorter.size() < 900) shorter += "<color=FFFF0000>rot blau Wanderer ";
    std::string longer = shorter;
    while (longer.size() < 4 * 1024 * 4) longer += "<color=FF00FF00>gruen Wanderer ";
    ASSERT_GT(layout.line_width(shorter, plain(), 1.0f), 1000.0f + 2.0f * static_cast<float>(r.width()));
    TextStyle s = plain();
    s.outline = 0xFF000000u;
    for (const float x : {5.0f, -1000.0f}) {
        r.sprites.clear();
        layout.draw_line(&r, shorter, s, 1.0f, x, 40, 0, 1.0f);
        const auto cut = r.sprites;
        r.sprites.clear();
        layout.draw_line(&r, longer, s, 1.0f, x, 40, 0, 1.0f);
        ASSERT_EQ(r.sprites.size(), cut.size()) << x;
        for (std::size_t i = 0; i < cut.size(); ++i) {
            EXPECT_EQ(r.sprites[i].dest.x, cut[i].dest.x) << i;
            EXPECT_EQ(r.sprites[i].dest.y, cut[i].dest.y) << i;
            EXPECT_EQ(r.sprites[i].source.x, cut[i].source.x) << i;
            EXPECT_EQ(r.sprites[i].argb, cut[i].argb) << i;
        }
        EXPECT_LT(cut.size(), 9u * 1024u / 4u) << x;
    }
    // Centred on the frame, the long line's middle is drawn, no more glyphs than fill the frame.
    r.sprites.clear();
    layout.draw_line(&r, longer, s, 1.0f, 512, 40, 1, 1.0f);
    EXPECT_GT(r.sprites.size(), 9u * 50u);
    EXPECT_LT(r.sprites.size(), 9u * 1024u / 4u);
    EXPECT_FLOAT_EQ(layout.line_width(longer, s, 1.0f), measure_run(font(), strip_markup(longer), 1.0f));
}

// A text over the long-text length is drawn from marks made along it; every glyph it draws must
// land where the walk of the whole text puts it, at every scale the screen sizes give, for a line
// drawn word by word with its outline and for a glyph picture, wherever the line starts.
TEST_F(TextLayoutTest, ALongTextDrawsEveryGlyphWhereTheWholeWalkPutsIt) {
    std::string message;
    while (message.size() < 4096) message += "<color=FFFFD000>Gold fuer den Wanderer, sagt er, und geht. ";
    std::string label;
    while (label.size() < 1536) label += "Feldzug des Wanderers ";
    std::string word(3000, 'W');
    for (std::size_t i = 7; i < word.size(); i += 11) word[i] = 'i';
    const std::string umlauts = "\xC3\xA4<color=FF00FF00>\xC3\xB6 " + std::string(2000, 'a') + " \xC3\xBC";

    TextLayout whole{&fonts};
    whole.long_text_bytes = std::numeric_limits<std::size_t>::max();
    TextStyle outlined = plain();
    outlined.outline = 0xFF000000u;
    outlined.second_colour = 0xFF806040u;
    test::RecordingRenderer wide;
    wide.set_screen_mode(ScreenMode{DisplayMode::window, 1280, 800, false});
    std::size_t compared = 0;
    for (const float scale : {1.0f, 800.0f / 768.0f, 1.25f, 1.40625f}) {
        for (const std::string* text : std::vector<const std::string*>{&message, &label, &word, &umlauts}) {
            const auto shared = std::make_shared<const std::string>(*text);
            for (const float x : {640.0f, 0.0f, 1279.0f, -3000.5f}) {
                for (const std::uint8_t align : {std::uint8_t{1}, std::uint8_t{0}}) {
                    const std::string what = std::to_string(scale) + " " + std::to_string(text->size()) + " at " +
                                             std::to_string(x) + " align " + std::to_string(align);
                    wide.clear();
                    whole.draw_line(&wide, *text, outlined, scale, x, 300, align, 1.0f);
                    const auto expected = wide.sprites;
                    const auto expected_triangles = wide.triangles.size();
                    for (int kept = 0; kept < 2; ++kept) {
                        wide.clear();
                        if (kept == 0) layout.draw_line(&wide, *text, outlined, scale, x, 300, align, 1.0f);
                        if (kept == 1) layout.draw_line(&wide, shared, outlined, scale, x, 300, align, 1.0f);
                        ASSERT_EQ(wide.sprites.size(), expected.size()) << what;
                        ASSERT_EQ(wide.triangles.size(), expected_triangles) << what;
                        for (std::size_t i = 0; i < expected.size(); ++i) {
                            ASSERT_EQ(wide.sprites[i].dest.x, expected[i].dest.x) << what << " glyph " << i;
                            ASSERT_EQ(wide.sprites[i].dest.y, expected[i].dest.y) << what << " glyph " << i;
                            ASSERT_EQ(wide.sprites[i].source.x, expected[i].source.x) << what << " glyph " << i;
                            ASSERT_EQ(wide.sprites[i].argb, expected[i].argb) << what << " glyph " << i;
                        }
                        compared += expected.size();
                    }

                    const IntRect frame{0, 0, 1280, 800};
                    std::int32_t left[2] = {0, 0};
                    std::int32_t top[2] = {0, 0};
                    const Image a = whole.place_glyphs(*text, plain(), scale, x, 300, align, left[0], top[0], &frame);
                    const Image b = layout.place_glyphs(shared, plain(), scale, x, 300, align, left[1], top[1], &frame);
                    ASSERT_EQ(a.width, b.width) << what;
                    ASSERT_EQ(a.height, b.height) << what;
                    EXPECT_EQ(left[0], left[1]) << what;
                    EXPECT_EQ(top[0], top[1]) << what;
                    EXPECT_TRUE(a.pixels == b.pixels) << what;
                    EXPECT_FLOAT_EQ(layout.line_width(shared, outlined, scale),
                                    whole.line_width(*text, outlined, scale))
                        << what;
                }
            }
        }
    }
    EXPECT_GT(compared, 10000u);
}

// Whatever texts are drawn, the kept layouts hold at most their bound in bytes, counted as held;
// a line of 30 MB of the text that makes the most words costs a frame about what a short line
// costs, after the frame that first measured it.
TEST_F(TextLayoutTest, KeptLayoutsStayWithinTheirBoundAndALongLineCostsWhatItShows) {
    constexpr std::size_t bound = std::size_t{16} << 20;
    std::string huge;
    huge.reserve(30u << 20);
    while (huge.size() < (30u << 20)) huge += "a ";
    const auto shared = std::make_shared<const std::string>(std::move(huge));
    TextStyle outlined = plain();
    outlined.outline = 0xFF000000u;
    const auto frame = [&](const SharedText& text) {
        r.clear();
        layout.draw_line(&r, text, outlined, 1.0f, 512, 300, 1, 1.0f);
    };
    frame(shared);
    EXPECT_GT(r.sprites.size(), 9u * 50u);
    EXPECT_LE(layout.held_bytes(), bound);
    // The copy of a text no owner shares is counted, and one too long to copy is not kept.
    layout.draw_line(&r, *shared, outlined, 1.0f, 512, 300, 1, 1.0f);
    EXPECT_LE(layout.held_bytes(), bound);

    // Sixty-four other texts of 1 MB, each with its own start.
    std::vector<SharedText> many;
    for (int i = 0; i < 64; ++i) {
        std::string t(std::size_t{1} << 20, 'a');
        for (std::size_t k = static_cast<std::size_t>(i % 2) + 1; k < t.size(); k += 2) t[k] = ' ';
        t[0] = static_cast<char>('A' + i % 26);
        many.push_back(std::make_shared<const std::string>(std::move(t)));
        layout.draw_line(&r, many.back(), outlined, 1.0f, static_cast<float>(500 + i), 300, 1, 1.0f);
        layout.draw_line(&r, *many.back(), plain(), 1.0f, static_cast<float>(500 + i), 320, 1, 1.0f);
        ASSERT_LE(layout.held_bytes(), bound) << i;
    }

    // The control fills the frame with the same words, short of the long-text length.
    std::string filled;
    while (filled.size() < 1000) filled += "a ";
    const auto control = std::make_shared<const std::string>(filled);
    frame(control);
    const test::GrowthCheck check = test::growth_check({[&] { frame(control); }, [&] { frame(shared); }},
                                                       [](const std::vector<double>& s) { return s[1] <= 2.0 * s[0]; });
    EXPECT_TRUE(check.held) << check.text({"short line", "30 MB line"});
    std::cout << check.text({"short line", "30 MB line"}) << ", held " << layout.held_bytes() << " bytes\n";
}

// Wrapped lines below and above the frame are not drawn; the ones on it stand where they stood.
TEST_F(TextLayoutTest, DrawLinesDrawsOnlyTheLinesOnTheFrame) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "Wort Wanderer Feld ";
    const std::vector<TextLine> lines = layout.wrap(text, plain(), 1.0f, 300);
    ASSERT_GT(lines.size(), 100u);
    const std::vector<TextLine> first(lines.begin(), lines.begin() + 50);
    layout.draw_lines(&r, first, plain(), 1.0f, 10, -200, 25, 300, true, 1.0f);
    const auto few = r.sprites;
    r.sprites.clear();
    layout.draw_lines(&r, lines, plain(), 1.0f, 10, -200, 25, 300, true, 1.0f);
    ASSERT_EQ(r.sprites.size(), few.size());
    for (std::size_t i = 0; i < few.size(); ++i) {
        EXPECT_EQ(r.sprites[i].dest.x, few[i].dest.x) << i;
        EXPECT_EQ(r.sprites[i].dest.y, few[i].dest.y) << i;
    }
    for (const auto& sprite : few) {
        EXPECT_GT(sprite.dest.y + sprite.dest.h, -60.0f);
        EXPECT_LT(sprite.dest.y, 768.0f + 60.0f);
    }
}

// Wrapping again from where a line starts gives that line and the ones after it as wrapping the
// whole text does, whatever ends the lines before it: a width, a line feed, a tag left waiting for
// the next word, a word wider than the line.
TEST_F(TextLayoutTest, WrappingFromALinesStartGivesTheLinesTheWholeTextHas) {
    std::string tagged;
    for (int i = 0; i < 60; ++i) tagged += "Wort <color=FFFF0000>rot Feld\n<color=FF00FF00>\ngr\xc3\xbcn Wanderer ";
    std::string long_words;
    for (int i = 0; i < 40; ++i) long_words += std::string(static_cast<std::size_t>(5 + i * 3), 'x') + " a\t";
    std::string breaks(300, '\n');
    breaks += "Ende\r\n\n";
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"tags and line feeds", tagged}, {"long words", long_words}, {"line feeds", breaks}, {"empty", ""}};
    for (const auto& [what, text] : texts) {
        const std::vector<TextLine> whole = layout.wrap(text, plain(), 1.0f, 180);
        std::vector<WrapPoint> points;
        ASSERT_EQ(layout.index_lines(text, plain(), 1.0f, 180, 1, points), whole.size()) << what;
        ASSERT_EQ(points.size(), whole.size()) << what;
        for (std::size_t i = 0; i < whole.size(); ++i) {
            const std::vector<TextLine> from = layout.wrap_from(text, plain(), 1.0f, 180, points[i], 3);
            ASSERT_EQ(from.size(), std::min<std::size_t>(3, whole.size() - i)) << what << " line " << i;
            for (std::size_t k = 0; k < from.size(); ++k) {
                const TextLine& a = from[k];
                const TextLine& b = whole[i + k];
                EXPECT_EQ(a.wrapped, b.wrapped) << what << " line " << i + k;
                EXPECT_EQ(a.width, b.width) << what << " line " << i + k;
                ASSERT_EQ(a.words.size(), b.words.size()) << what << " line " << i + k;
                for (std::size_t j = 0; j < a.words.size(); ++j) {
                    EXPECT_EQ(a.words[j].text, b.words[j].text) << what << " line " << i + k;
                    EXPECT_EQ(a.words[j].colour, b.words[j].colour) << what << " line " << i + k;
                    EXPECT_EQ(a.words[j].width, b.words[j].width) << what << " line " << i + k;
                }
            }
        }
    }
}

// A wrapped text keeps a few bytes for every line, not its words: the lines asked for are those
// the whole wrap has.
TEST_F(TextLayoutTest, AWrappedTextHoldsAFewBytesALine) {
    std::string text;
    while (text.size() < (std::size_t{4} << 20)) text += "a a a a a a a a a a a a a a a a a a a a a a a a\n";
    const auto shared = std::make_shared<const std::string>(text);
    WrappedText wrapped;
    const std::size_t count = wrapped.count(layout, shared, plain(), 1.0f, 300);
    ASSERT_GT(count, 80000u);
    const std::vector<TextLine> whole = layout.wrap(text, plain(), 1.0f, 300);
    ASSERT_EQ(count, whole.size());
    for (const std::size_t first : {std::size_t{0}, std::size_t{31}, std::size_t{32}, count / 2 + 7, count - 5}) {
        const std::vector<TextLine>& lines = wrapped.lines(layout, plain(), 1.0f, first, 20);
        ASSERT_EQ(lines.size(), std::min<std::size_t>(20, count - first)) << first;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            ASSERT_EQ(lines[k].words.size(), whole[first + k].words.size()) << first + k;
            EXPECT_EQ(lines[k].width, whole[first + k].width) << first + k;
        }
    }
    // Every word kept would take 80 MB and more.
    EXPECT_LT(wrapped.held_bytes(), std::size_t{1} << 20);
}

// Once frames are counted, a frame walks at most its allowance of long texts it has not walked
// before: a long text stays undrawn until the frames have measured and marked it as far as they
// show it, and is then drawn glyph for glyph as a walk of the whole text draws it, a word as long
// as the text included.
TEST_F(TextLayoutTest, ALongTextIsWalkedAFewBytesAFrameAndThenDrawnWhole) {
    std::string words;
    while (words.size() < (std::size_t{1} << 20)) words += "<color=FFFFD000>Gold fuer den Wanderer ";
    std::string word(std::size_t{1} << 20, 'W');
    for (std::size_t i = 7; i < word.size(); i += 11) word[i] = 'i';
    TextLayout whole{&fonts};
    whole.long_text_bytes = std::numeric_limits<std::size_t>::max();
    TextStyle outlined = plain();
    outlined.outline = 0xFF000000u;
    constexpr std::size_t allowance = 128 << 10;
    for (const std::string* text : {&words, &word}) {
        for (const std::uint8_t align : {std::uint8_t{1}, std::uint8_t{0}}) {
            const std::string what = std::to_string(text->size()) + " align " + std::to_string(align);
            r.clear();
            whole.draw_line(&r, *text, outlined, 1.0f, 512, 300, align, 1.0f);
            const auto expected = r.sprites;
            ASSERT_FALSE(expected.empty()) << what;

            TextLayout framed{&fonts};
            framed.walk_budget_bytes = allowance;
            const auto shared = std::make_shared<const std::string>(*text);
            int frames = 0;
            do {
                framed.begin_frame();
                r.clear();
                framed.draw_line(&r, shared, outlined, 1.0f, 512, 300, align, 1.0f);
                ++frames;
                if (framed.waiting()) {
                    ASSERT_TRUE(r.sprites.empty()) << what << " frame " << frames;
                    ASSERT_TRUE(r.triangles.empty()) << what << " frame " << frames;
                }
            } while (framed.waiting() && frames < 100);
            // The width alone takes the text's length over the allowance.
            EXPECT_GE(frames, static_cast<int>(text->size() / allowance)) << what;
            EXPECT_LT(frames, 100) << what;
            ASSERT_EQ(r.sprites.size(), expected.size()) << what;
            for (std::size_t i = 0; i < expected.size(); ++i) {
                ASSERT_EQ(r.sprites[i].dest.x, expected[i].dest.x) << what << " glyph " << i;
                ASSERT_EQ(r.sprites[i].source.x, expected[i].source.x) << what << " glyph " << i;
                ASSERT_EQ(r.sprites[i].argb, expected[i].argb) << what << " glyph " << i;
            }
            // A width asked for is the whole text's at once.
            TextLayout asked{&fonts};
            asked.walk_budget_bytes = allowance;
            asked.begin_frame();
            EXPECT_EQ(asked.line_width(shared, outlined, 1.0f), whole.line_width(*text, outlined, 1.0f)) << what;
        }
    }
}

}  // namespace
}  // namespace orvane
