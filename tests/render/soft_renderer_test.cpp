/*
 * Pins the software renderer's output down to exact pixel values. A typical test calls make() for
 * a renderer without a window and with a black frame already begun, sets draw state, draws, takes
 * a copy of the picture with frame_of() and reads it with at() or drawn_columns(). The earlier
 * tests compare with values worked out by hand; three later ones give generated scenes both to the
 * renderer and to ReferenceRaster, a plain per-pixel model, and compare whole frames. Draw state
 * has to be set after begin_frame, because that call resets the clip and the alpha test. The last
 * test puts a fake window under the renderer.
 */
#include "render/soft_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace orvane {
namespace {

// The frame is already begun on return, so a test can draw at once. A test that needs another
// clear colour calls begin_frame again, which replaces the black.
std::unique_ptr<Renderer> make(std::int32_t w, std::int32_t h) {
    auto r = create_soft_renderer(ScreenMode{DisplayMode::window, w, h, true});
    r->begin_frame(0x000000);
    return r;
}

// Callers use this more than once per frame and go on drawing after it (DepthModes does both), so
// the tests rely on the picture, the depth values and the draw state outliving end_frame.
Image frame_of(Renderer& r) {
    Image shot;
    r.end_frame(&shot);
    return shot;
}

// Rows are stored one after another from the top: in an image 8 wide, (3, 2) is element 19. There
// is no bounds check, so x and y must lie inside the image.
std::uint32_t at(const Image& img, int x, int y) { return img.pixels[static_cast<std::size_t>(y * img.width + x)]; }

// The pixel list is taken by value and moved on, so a caller's own vector stays usable for working
// out expected values. Nothing checks that it holds w x h entries; the caller must see to that.
Image picture(std::int32_t w, std::int32_t h, std::vector<std::uint32_t> pixels) {
    return Image{w, h, std::move(pixels)};
}

// The columns of row y that differ from the clear colour.
std::vector<int> drawn_columns(const Image& img, int y) {
    std::vector<int> cols;
    for (int x = 0; x < img.width; ++x) {
        // The comparison is with opaque black, whatever the frame was really cleared to. A frame
        // cleared to another colour therefore reports all its columns, and black drawn on black is
        // not noticed.
        if (at(img, x, y) != 0xFF000000u) {
            cols.push_back(x);
        }
    }
    return cols;
}

// Both ends are included: range(10, 19) has ten entries, and a last below first gives an empty
// list.
std::vector<int> range(int first, int last) {
    std::vector<int> v;
    for (int i = first; i <= last; ++i) {
        v.push_back(i);
    }
    return v;
}

TEST(SoftRenderer, SpriteEdgesFollowTheTopLeftRule) {
    struct Case {
        float x0, x1;
        // Both columns are inclusive. A first above last, as in {1, 0}, stands for a rectangle
        // that covers no pixel centre.
        int first, last;
    };
    const Case cases[] = {
        {10.0f, 20.0f, 10, 19},                        // centre 19.5 inside, 20.5 not
        {10.5f, 20.0f, 10, 19},                        // a left edge through a pixel centre takes the column
        {10.0f, 19.5f, 10, 18},                        // a right edge through a pixel centre leaves it
        {10.4f, 10.6f, 10, 10}, {10.6f, 11.4f, 1, 0},  // no centre inside
    };
    for (const Case& c : cases) {
        // A new renderer for each case, so that pixels of the case before cannot pass for drawn
        // ones.
        auto r = make(32, 8);
        const FloatRect dest{c.x0, 2.5f, c.x1 - c.x0, 3.0f};  // rows: top edge at 2.5 takes row 2, 5.5 leaves row 5
        r->fill_rect(dest, 0xFFFFFFFFu, BlendMode::opaque);
        const Image img = frame_of(*r);
        SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1);
        const std::vector<int> expected = c.first <= c.last ? range(c.first, c.last) : std::vector<int>{};
        // All eight rows are read, not just the covered ones, so a rectangle that spills over its
        // top or bottom edge fails as well.
        for (int y = 0; y < 8; ++y) {
            EXPECT_EQ(drawn_columns(img, y), (y >= 2 && y <= 4) ? expected : std::vector<int>{}) << "row " << y;
        }
    }
}

TEST(SoftRenderer, SharedEdgesAreDrawnExactlyOnce) {
    auto r = make(24, 24);
    // Additive 1 per write: a pixel drawn twice would read 2.
    r->fill_rect(FloatRect{1.3f, 2.7f, 9.1f, 7.45f}, 0xFF010101u, BlendMode::additive);
    // A fan of triangles around an off-grid centre, alternating winding.
    const float cx = 16.25f, cy = 14.5f;
    // The fan has to keep clear of the rectangle, or the overlap would add up to 2 without any
    // shared edge being at fault. The rectangle's nearest pixel centre is (9.5, 9.5), about 8.4
    // from the fan's centre, while the fan's radius is 7.
    std::vector<RenderVertex> fan;
    for (int i = 0; i < 9; ++i) {
        const float a0 = 6.2831853f * static_cast<float>(i) / 9.0f;
        // The last a1 is a full turn and the first a0 is zero, so the ninth triangle closes the
        // fan on the first spoke. Sine and cosine may differ there in the last digits, far less
        // than the sixteenth of a pixel that corners are rounded to.
        const float a1 = 6.2831853f * static_cast<float>(i + 1) / 9.0f;
        RenderVertex c{cx, cy, 0, 0, 0, 0xFF010101u};
        RenderVertex p{cx + 7.0f * std::cos(a0), cy + 7.0f * std::sin(a0), 0, 0, 0, 0xFF010101u};
        RenderVertex q{cx + 7.0f * std::cos(a1), cy + 7.0f * std::sin(a1), 0, 0, 0, 0xFF010101u};
        if (i % 2 == 0) {
            fan.insert(fan.end(), {c, p, q});
        } else {
            fan.insert(fan.end(), {q, c, p});
        }
    }
    // The alpha of 255 makes each write add exactly 1: (1 x 255 + 127) / 255 = 1. A lower alpha
    // such as 64 would add 0 and hide the writes.
    r->draw_triangles(0, fan.data(), static_cast<std::int32_t>(fan.size()), BlendMode::additive, DepthMode::off);
    const Image img = frame_of(*r);
    int ones = 0;
    for (std::uint32_t p : img.pixels) {
        // The blue byte is the number of writes to that pixel, so anything above 1 is a shared
        // edge drawn twice. Since it can only be 0 or 1 from here on, the sum below counts the
        // drawn pixels.
        ASSERT_LE(p & 0xFF, 1u);
        ones += static_cast<int>(p & 0xFF);
    }
    // The rectangle covers columns 1..9 and rows 3..9 (63 pixels), the nonagon about 142.
    EXPECT_GT(ones, 63 + 132);
    // The lower bound catches gaps along the spokes and the upper one an outline drawn too large.
    // The nonagon's area is 9 / 2 x 49 x sin 40 degrees, about 141.7, and the ten pixels either
    // way leave room for how centres fall at the rim.
    EXPECT_LT(ones, 63 + 152);
    // This pixel's centre is (16.5, 14.5), and the first spoke runs along y = 14.5 from (16.25,
    // 14.5). It lies exactly on an edge shared by two triangles, and just one of them may take it.
    EXPECT_EQ(at(img, static_cast<int>(cx), static_cast<int>(cy)), 0xFF010101u);
}

TEST(SoftRenderer, DegenerateAndIncompleteListsDrawNothingExtra) {
    auto r = make(8, 8);
    // The three points lie on y = x, so the triangle has zero area and no inside.
    const RenderVertex line[3] = {
        {0, 0, 0, 0, 0, 0xFFFFFFFFu}, {4, 4, 0, 0, 0, 0xFFFFFFFFu}, {8, 8, 0, 0, 0, 0xFFFFFFFFu}};
    r->draw_triangles(0, line, 3, BlendMode::opaque, DepthMode::off);
    // Two vertices do not make up a triangle, so the list ends before anything is drawn.
    r->draw_triangles(0, line, 2, BlendMode::opaque, DepthMode::off);
    // Row 4 is read because the line passes through the centre of pixel (4, 4), where a drawn line
    // would show.
    EXPECT_EQ(drawn_columns(frame_of(*r), 4), std::vector<int>{});

    // Seven vertices: two triangles, the seventh ignored.
    const std::uint32_t w = 0xFFFFFFFFu;
    // Centres on the hypotenuses (a right and bottom edge) stay out.
    const RenderVertex seven[7] = {{0, 0, 0, 0, 0, w}, {3, 0, 0, 0, 0, w}, {0, 3, 0, 0, 0, w}, {4, 0, 0, 0, 0, w},
                                   {7, 0, 0, 0, 0, w}, {4, 3, 0, 0, 0, w}, {0, 8, 0, 0, 0, w}};
    r->begin_frame(0);
    r->draw_triangles(0, seven, 7, BlendMode::opaque, DepthMode::off);
    const Image img = frame_of(*r);
    // The centres of row 0 are at y = 0.5, where the first hypotenuse, x + y = 3, is at x = 2.5.
    // Columns 0 and 1 are inside and column 2 sits on the edge; the second triangle is the same
    // one moved four columns right. In row 1 the edge has moved to 1.5, which leaves one column
    // each.
    EXPECT_EQ(drawn_columns(img, 0), (std::vector<int>{0, 1, 4, 5}));
    EXPECT_EQ(drawn_columns(img, 1), (std::vector<int>{0, 4}));
    // The triangles end at y = 3, so row 3 is empty unless the seventh vertex, at (0, 8), was
    // joined to others.
    EXPECT_EQ(drawn_columns(img, 3), std::vector<int>{});
}

TEST(SoftRenderer, DepthModes) {
    struct Case {
        DepthMode mode;
        float z;
        bool drawn;
        // The value the depth buffer must hold after the second draw: the new z where the mode
        // writes and the test passes, otherwise the 0.5 left by the first draw.
        float stored_after;
    };
    const Case cases[] = {
        {DepthMode::off, 0.9f, true, 0.5f},         {DepthMode::test_write, 0.5f, true, 0.5f},
        {DepthMode::test_write, 0.4f, true, 0.4f},  {DepthMode::test_write, 0.6f, false, 0.5f},
        {DepthMode::test_only, 0.4f, true, 0.5f},   {DepthMode::test_only, 0.5f, true, 0.5f},
        {DepthMode::less_write, 0.5f, false, 0.5f},  // equal depth fails the strict test
        {DepthMode::less_write, 0.3f, true, 0.3f},
    };
    // 16 pixels wide, so that whole runs of pixels are tested, not only single ones.
    auto quad = [](float z, std::uint32_t argb) {
        // Two triangles that cover the whole 16 x 4 frame. All corners share one z, and
        // interpolating between equal values gives that value back exactly, so depths can be
        // tested for equality.
        return std::vector<RenderVertex>{{0, 0, z, 0, 0, argb}, {16, 0, z, 1, 0, argb}, {16, 4, z, 1, 1, argb},
                                         {0, 0, z, 0, 0, argb}, {16, 4, z, 1, 1, argb}, {0, 4, z, 0, 1, argb}};
    };
    // Untextured and through a white texture, which changes no colour but takes the textured paths.
    for (const bool textured : {false, true}) {
        for (const Case& c : cases) {
            auto r = make(16, 4);
            // Handle 0 means no texture, which selects the untextured paths.
            const TextureId t = textured ? r->create_texture(picture(1, 1, {0xFFFFFFFFu}), 0) : 0;
            auto draw = [&](float z, std::uint32_t argb, DepthMode mode) {
                // The vector made by quad() is a temporary, but it lives until the end of the full
                // expression, so the pointer holds for the whole call.
                r->draw_triangles(t, quad(z, argb).data(), 6, BlendMode::opaque, mode);
            };
            // The starting surface: blue at depth 0.5, in front of the cleared depth. The second
            // draw is tested against it.
            draw(0.5f, 0xFF0000FFu, DepthMode::test_write);
            draw(c.z, 0xFF00FF00u, c.mode);
            // Probe the stored depth: a surface just behind it fails, just in front of it passes.
            draw(std::nextafter(c.stored_after, 2.0f), 0xFFFF0000u, DepthMode::test_only);
            // Read after the first red probe. That probe lies one float step behind the expected
            // depth, so if the stored depth were any larger it would have painted the frame red.
            const Image first = frame_of(*r);
            SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " z " << c.z << " textured " << textured);
            EXPECT_EQ(at(first, 1, 1), c.drawn ? 0xFF00FF00u : 0xFF0000FFu);
            // Columns 1 and 13 lie in different halves of the 16-pixel row, so that both
            // eight-pixel runs are looked at.
            EXPECT_EQ(at(first, 13, 2), c.drawn ? 0xFF00FF00u : 0xFF0000FFu);
            // The other half of the probe: at exactly the stored depth test_only passes, while a
            // smaller stored value would reject it. The two probes together fix the stored depth
            // to a single float value.
            draw(c.stored_after, 0xFFFF0000u, DepthMode::test_only);
            EXPECT_EQ(at(frame_of(*r), 2, 2), 0xFFFF0000u);
            EXPECT_EQ(at(frame_of(*r), 14, 3), 0xFFFF0000u);
        }
    }
}

TEST(SoftRenderer, BlendModes) {
    struct Case {
        BlendMode blend;
        std::uint32_t src;
        std::uint32_t expected;
    };
    // Over a frame of 0x204060 (cleared with a junk alpha byte that must not show).
    const Case cases[] = {
        {BlendMode::opaque, 0x10AABBCCu, 0xFFAABBCCu},
        {BlendMode::alpha, 0xFFAABBCCu, 0xFFAABBCCu},
        {BlendMode::alpha, 0x00AABBCCu, 0xFF204060u},
        // (dst (255 - 128) + src 128 + 127) / 255
        {BlendMode::alpha, 0x80FF0000u,
         0xFF000000u | (((0x20 * 127 + 255 * 128 + 127) / 255) << 16) | (((0x40 * 127 + 127) / 255) << 8) |
             ((0x60 * 127 + 127) / 255)},
        // min(255, (src a + 127) / 255 + dst)
        {BlendMode::additive, 0x80FF2040u,
         0xFF000000u | (std::min(255u, (255u * 128 + 127) / 255 + 0x20) << 16) |
             (((0x20u * 128 + 127) / 255 + 0x40) << 8) | ((0x40u * 128 + 127) / 255 + 0x60)},
        {BlendMode::additive, 0xFFFFFFFFu, 0xFFFFFFFFu},
    };
    // Traced for the half-transparent cases: alpha 128 red gives (32 x 127 + 255 x 128 + 127) /
    // 255 = 144 in red, with 32 and 48 left in green and blue, so 0xFF902030. The additive one
    // gives 128 + 32, 16 + 64 and 32 + 96, so 0xFFA05080. The last case would pass 255 in each
    // channel and has to stop there instead of wrapping round.
    for (const Case& c : cases) {
        auto r = make(2, 2);
        // Replaces the black frame that make() began, so that the blends have a destination with
        // three different channel values.
        r->begin_frame(0x55204060u);
        r->fill_rect(FloatRect{0, 0, 2, 2}, c.src, c.blend);
        EXPECT_EQ(at(frame_of(*r), 1, 1), c.expected) << "blend " << int(c.blend) << " src " << std::hex << c.src;
    }
}

TEST(SoftRenderer, AlphaTestDropsAtOrBelowTheReference) {
    auto r = make(4, 1);
    // The test compares a fragment's final alpha with this reference, and an equal alpha is
    // dropped too. The two fills below sit on either side of that border.
    r->set_alpha_test(true, 64);
    r->fill_rect(FloatRect{0, 0, 1, 1}, 0x40FFFFFFu, BlendMode::opaque);  // 64: dropped
    r->fill_rect(FloatRect{1, 0, 1, 1}, 0x41FFFFFFu, BlendMode::opaque);  // 65: kept
    // A dropped fragment writes no depth either.
    const RenderVertex dropped[3] = {
        {2, 0, 0.1f, 0, 0, 0x10FFFFFFu}, {4, 0, 0.1f, 0, 0, 0x10FFFFFFu}, {4, 1, 0.1f, 0, 0, 0x10FFFFFFu}};
    // Of the row's four pixels this triangle covers only column 3: the slanted edge is at y = 0.75
    // under its centre and at 0.25 under that of column 2, while both centres are at 0.5. Its
    // alpha of 16 is below the reference.
    r->draw_triangles(0, dropped, 3, BlendMode::opaque, DepthMode::test_write);
    const RenderVertex behind[3] = {
        {2, 0, 0.9f, 0, 0, 0xFF00FF00u}, {4, 0, 0.9f, 0, 0, 0xFF00FF00u}, {4, 1, 0.9f, 0, 0, 0xFF00FF00u}};
    // The green surface lies behind the dropped one, at 0.9 against 0.1. It can appear only if the
    // dropped fragment left the depth buffer alone.
    r->draw_triangles(0, behind, 3, BlendMode::opaque, DepthMode::test_write);
    Image img = frame_of(*r);
    EXPECT_EQ(at(img, 0, 0), 0xFF000000u);
    EXPECT_EQ(at(img, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(at(img, 3, 0), 0xFF00FF00u);

    // begin_frame turns the test off but keeps the reference.
    r->begin_frame(0);
    r->fill_rect(FloatRect{0, 0, 1, 1}, 0x01FFFFFFu, BlendMode::opaque);
    r->set_alpha_test(true, 200);
    r->set_alpha_test(false, 200);
    r->begin_frame(0);
    r->fill_rect(FloatRect{0, 0, 1, 1}, 0x01FFFFFFu, BlendMode::opaque);
    // An alpha of 1 is below both references used here, 64 and 200, so the white fill can show
    // only with the test off.
    EXPECT_EQ(at(frame_of(*r), 0, 0), 0xFFFFFFFFu);
}

TEST(SoftRenderer, SixteenBitTexturesQuantiseEveryChannel) {
    // The three values cover a middle grey, both ends of the range with two values that round
    // down, and a colour whose bytes are already multiples of 17.
    std::uint32_t px[3] = {0x80808080u, 0x00FF7F08u, 0x11223344u};
    quantize_4bit(px, 3);
    EXPECT_EQ(px[0], 0x88888888u);  // (128 x 15 + 127) / 255 = 8; 8 x 17 = 136
    EXPECT_EQ(px[1], 0x00FF7700u);  // 127 -> 7 -> 0x77; 8 -> 0
    EXPECT_EQ(px[2], 0x11223344u);  // already on the grid

    auto r = make(2, 1);
    const TextureId t = r->create_texture(picture(2, 1, {0xFF808080u, 0xFF7F0001u}), texture_format_argb4444);
    // Nearest sampling at 1:1 with a white sprite colour passes each texel through unchanged, so
    // the frame shows what the texture really stores.
    r->set_filtering(false);
    const IntRect src{0, 0, 2, 1};
    const FloatRect dst{0, 0, 2, 1};
    r->draw_sprite(t, &src, &dst, 0xFFFFFFFFu, BlendMode::opaque);
    Image img = frame_of(*r);
    EXPECT_EQ(at(img, 0, 0), 0xFF888888u);
    EXPECT_EQ(at(img, 1, 0), 0xFF770000u);
    // Updates are quantised too.
    EXPECT_TRUE(r->update_texture_rect(t, 1, 0, picture(1, 1, {0xFF808080u})));
    r->draw_sprite(t, &src, &dst, 0xFFFFFFFFu, BlendMode::opaque);
    // This pixel held 0x770000 before, so 0x888888 shows both that the update arrived and that it
    // was rounded to four bits.
    EXPECT_EQ(at(frame_of(*r), 1, 0), 0xFF888888u);
}

TEST(SoftRenderer, BilinearWeightsAndAddressing) {
    // One black, fully transparent texel at the top left and three white ones. A sample's value
    // then tells how much weight the top-left texel had.
    SoftTexture t{2, 2, {0x00000000u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, 0, true};
    // Centre of the 2 x 2: a = b = 128; ((65280 x 128 + 32640 x 128 + 0x8000) >> 16) = 191.
    EXPECT_EQ(sample_bilinear(t, 0.5f, 0.5f, false), 0xBFBFBFBFu);
    // Texel centres give the texel itself.
    EXPECT_EQ(sample_bilinear(t, 0.25f, 0.25f, false), 0x00000000u);
    EXPECT_EQ(sample_bilinear(t, 0.75f, 0.25f, false), 0xFFFFFFFFu);
    // Outside 0..1: clamp repeats the edge texel, repeat wraps to the far side.
    EXPECT_EQ(sample_bilinear(t, -3.0f, 0.25f, false), 0x00000000u);
    // Repeated, u = -0.25 is the same as 0.75, the centre of the white column, and v = 0.25 is the
    // centre of the top row, so a single texel carries the full weight.
    EXPECT_EQ(sample_bilinear(t, -0.25f, 0.25f, true), 0xFFFFFFFFu);
    EXPECT_EQ(sample_nearest(t, 0.49f, 0.49f, false), 0x00000000u);
    // Nearest sampling takes the texel that u x width falls into: 0.49 x 2 = 0.98 is still column
    // 0, while 0.5 x 2 = 1 is already column 1.
    EXPECT_EQ(sample_nearest(t, 0.5f, 0.0f, false), 0xFFFFFFFFu);
    EXPECT_EQ(sample_nearest(t, -0.01f, 0.0f, true), 0xFFFFFFFFu);
    EXPECT_EQ(sample_nearest(t, -0.01f, 0.0f, false), 0x00000000u);
    // Non-finite coordinates stay defined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The values returned below are discarded. What counts is that the conversion to a texel index
    // copes with such input and the calls return.
    const float inf = std::numeric_limits<float>::infinity();
    (void)sample_bilinear(t, nan, inf, true);
    (void)sample_nearest(t, -inf, nan, true);

    // A 2 x 1 black-white texture stretched over 8 pixels: pixel i samples at (i + 0.5) / 4 - 0.5.
    auto expected = [](std::uint32_t a) { return (255u * a * 256u + 0x8000u) >> 16; };
    // expected(a) is white with weight a out of 256 against black: expected(96) is 96 and
    // expected(160) is 159. The factor 256 is the full vertical weight, since a texture one row
    // high has the same row above and below.
    for (bool wrap : {false, true}) {
        auto r = make(8, 1);
        const TextureId id = r->create_texture(picture(2, 1, {0xFF000000u, 0xFFFFFFFFu}), 0);
        r->set_texture_wrap(wrap);
        const IntRect src{0, 0, 2, 1};
        const FloatRect dst{0, 0, 8, 1};
        r->draw_sprite(id, &src, &dst, 0xFFFFFFFFu, BlendMode::opaque);
        const Image img = frame_of(*r);
        // i = 0: fx = -1, a = 160; clamped both texels are black, wrapped the first is white.
        EXPECT_EQ(at(img, 0, 0) & 0xFF, wrap ? expected(96) : 0u);
        // Pixels 3 and 4 lie between the two texel centres, so wrapping or clamping makes no
        // difference to them.
        EXPECT_EQ(at(img, 3, 0) & 0xFF, expected(96));   // 0.375: a = 96
        EXPECT_EQ(at(img, 4, 0) & 0xFF, expected(160));  // 0.625: a = 160
        // Pixel 7 samples at 7.5 / 4 - 0.5 = 1.375, so a = 96 goes to the texel beyond the right
        // edge. Clamped, that is the white one again, for a full 255; wrapped, it is the black
        // one, which leaves white 160 of 256.
        EXPECT_EQ(at(img, 7, 0) & 0xFF, wrap ? expected(256 - 96) : 255u);
    }
}

TEST(SoftRenderer, VertexColoursInterpolateAndModulate) {
    auto r = make(4, 4);
    // With these corners the weights of the second and third vertex at a pixel centre are simply x
    // / 4 and y / 4, so red and blue can be checked by hand. The alpha is 255 at all three
    // corners.
    const RenderVertex tri[3] = {
        {0, 0, 0, 0, 0, 0xFF000000u}, {4, 0, 0, 0, 0, 0xFFFF0000u}, {0, 4, 0, 0, 0, 0xFF0000FFu}};
    r->draw_triangles(0, tri, 3, BlendMode::opaque, DepthMode::off);
    Image img = frame_of(*r);
    // Pixel (0, 0): weights 0.125 and 0.125; 255 x 0.125 + 0.5 = 32.375 -> 32.
    EXPECT_EQ(at(img, 0, 0), 0xFF200020u);
    // Pixel (2, 0): weights 0.625 and 0.125; 159.375 + 0.5 and 31.875 + 0.5 truncate to 159 and 32.
    EXPECT_EQ(at(img, 2, 0), 0xFF000000u | (159u << 16) | 32u);
    // Pixel (2, 1) lies on the hypotenuse, a right edge: not drawn.
    EXPECT_EQ(at(img, 2, 1), 0xFF000000u);

    // A texel modulated by a vertex colour: (t x c + 127) / 255 per channel.
    const TextureId t = r->create_texture(picture(1, 1, {0xFF80FF40u}), 0);
    r->begin_frame(0);
    const IntRect src{0, 0, 1, 1};
    const FloatRect dst{0, 0, 4, 4};
    r->draw_sprite(t, &src, &dst, 0xFF80FF00u, BlendMode::opaque);
    // Red comes out as (128 x 128 + 127) / 255 = 64, green stays 255 and blue becomes 0. The
    // sprite's alpha of 128 has no effect in opaque mode.
    EXPECT_EQ(at(frame_of(*r), 1, 1), 0xFF000000u | (((0x80u * 0x80 + 127) / 255) << 16) | 0xFF00u);
}

TEST(SoftRenderer, MaskAlphaReplacesTheTextureAlpha) {
    auto r = make(2, 1);
    r->begin_frame(0x000000);
    const TextureId base = r->create_texture(picture(1, 1, {0x00FF0000u}), 0);  // its alpha 0 must not count
    // Only the alpha, 128, is meant to count. The colour is there so that a mask whose colour
    // leaks into the frame would be noticed.
    const TextureId mask = r->create_texture(picture(1, 1, {0x80123456u}), 0);
    // One square pixel at column x0. Texture and mask coordinates both run over 0..1, though any
    // place would do in textures of a single texel.
    const auto quad = [](float x0, std::uint32_t argb) {
        const float x1 = x0 + 1;
        return std::vector<MaskedRenderVertex>{{x0, 0, 0, 0, 0, 0, 0, argb}, {x1, 0, 0, 1, 0, 1, 0, argb},
                                               {x1, 1, 0, 1, 1, 1, 1, argb}, {x0, 0, 0, 0, 0, 0, 0, argb},
                                               {x1, 1, 0, 1, 1, 1, 1, argb}, {x0, 1, 0, 0, 1, 0, 1, argb}};
    };
    r->draw_masked_triangles(base, mask, quad(0, 0xFFFFFFFFu).data(), 6, BlendMode::alpha, DepthMode::off);
    r->draw_masked_triangles(base, mask, quad(1, 0x80FFFFFFu).data(), 6, BlendMode::alpha, DepthMode::off);
    const Image img = frame_of(*r);
    EXPECT_EQ(at(img, 0, 0), 0xFF000000u | (((255u * 128 + 127) / 255) << 16));  // alpha 128
    const std::uint32_t a = (128u * 128 + 127) / 255;                            // 64
    // The vertex alpha scales the mask's alpha, so red is (255 x 64 + 127) / 255 = 64, half of
    // what the first pixel shows.
    EXPECT_EQ(at(img, 1, 0), 0xFF000000u | (((255u * a + 127) / 255) << 16));

    // A mask handle that is not live means no mask.
    r->begin_frame(0);
    r->draw_masked_triangles(base, 77, quad(0, 0xFFFFFFFFu).data(), 6, BlendMode::alpha, DepthMode::off);
    EXPECT_EQ(at(frame_of(*r), 0, 0), 0xFF000000u);  // the base alpha 0 rules
}

TEST(SoftRenderer, DrawImageFittedLetterboxesByNearestPixel) {
    auto r = make(8, 8);
    // A clear colour of 1 instead of 0, so that the bars above and below the picture can be told
    // from black written by the draw.
    r->begin_frame(0x000001);
    std::vector<std::uint32_t> px;
    // Eight different reds, from 0x10 to 0x80, so that each picture pixel can be recognised in the
    // frame.
    for (std::uint32_t i = 0; i < 8; ++i) {
        px.push_back(0x00100000u * (i + 1));  // alpha 0 in the picture
    }
    const Image pic = picture(4, 2, px);
    r->draw_image_fitted(pic);
    Image img = frame_of(*r);
    // fit_rect(4, 2, 8, 8) = {0, 2, 8, 4}: row y takes picture row (y - 2) x 2 / 4, column x takes x / 2.
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            // For x = 5, y = 4 the index is (4 - 2) / 2 x 4 + 5 / 2 = 6, the third pixel of the
            // second picture row. The frame's pixel is opaque although the picture's alpha is 0.
            const std::uint32_t want =
                (y < 2 || y >= 6) ? 0xFF000001u : (px[static_cast<std::size_t>((y - 2) / 2 * 4 + x / 2)] | 0xFF000000u);
            ASSERT_EQ(at(img, x, y), want) << x << "," << y;
        }
    }
    // The clip rectangle is honoured; an empty picture draws nothing.
    r->begin_frame(0x000001);
    const IntRect clip{0, 0, 3, 8};
    r->set_clip_rect(&clip);
    r->draw_image_fitted(pic);
    r->draw_image_fitted(Image{});
    img = frame_of(*r);
    EXPECT_EQ(drawn_columns(img, 3).size(), 8u);  // everything differs from 0xFF000000
    // Column 2 is the last one inside the clip, and it still shows px[1], as it does without a
    // clip: the clip cuts the picture but does not move or rescale it. Column 3 keeps the clear
    // colour.
    EXPECT_EQ(at(img, 2, 3), px[1] | 0xFF000000u);
    EXPECT_EQ(at(img, 3, 3), 0xFF000001u);
}

TEST(SoftRenderer, TextureSlotsAreReusedLowestFirst) {
    auto r = make(2, 2);
    const Image one = picture(1, 1, {0xFFFFFFFFu});
    // Handle 0 reports failure here and means no texture when drawing, so live handles start at 1.
    EXPECT_EQ(r->create_texture(Image{}, 0), 0u);  // uses no slot
    EXPECT_EQ(r->create_texture(one, 0), 1u);
    EXPECT_EQ(r->create_texture(picture(3, 2, std::vector<std::uint32_t>(6, 0)), 0), 2u);
    EXPECT_EQ(r->create_texture(one, 0), 3u);
    std::int32_t w = 0, h = 0;
    EXPECT_TRUE(r->texture_size(2, &w, &h));
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // Releasing a slot twice, releasing handle 0 and releasing a handle that was never given out
    // must all have no effect. Had the second release freed slot 2 again, the two creates further
    // down could both return 2 instead of 2 and 4.
    r->release_texture(2);
    r->release_texture(2);
    r->release_texture(0);
    r->release_texture(99);
    // A released handle has no size until create_texture gives the slot out again.
    EXPECT_FALSE(r->texture_size(2, &w, &h));
    EXPECT_EQ(r->create_texture(one, 0), 2u);
    EXPECT_EQ(r->create_texture(one, 0), 4u);

    // Updates need a live slot and a fitting picture.
    EXPECT_FALSE(r->update_texture(1, picture(2, 1, {0, 0})));
    EXPECT_FALSE(r->update_texture(9, one));
    EXPECT_TRUE(r->update_texture(1, picture(1, 1, {0xFF123456u})));
    // Slot 1 holds a single pixel, so x = -1 and x = 1 both put the update outside it. An update
    // that does not fit is refused as a whole.
    EXPECT_FALSE(r->update_texture_rect(1, -1, 0, one));
    EXPECT_FALSE(r->update_texture_rect(1, 1, 0, one));
    EXPECT_FALSE(r->update_texture_rect(1, 0, 0, Image{}));
    EXPECT_FALSE(r->update_texture_rect(7, 0, 0, one));
    EXPECT_EQ(r->max_texture_size(), 4096);

    // A released handle draws untextured: the sprite's colour fills the rectangle.
    r->release_texture(1);
    const IntRect src{0, 0, 1, 1};
    const FloatRect dst{0, 0, 2, 2};
    // Slot 1 has just been released, so this handle is treated like 0.
    r->draw_sprite(1, &src, &dst, 0xFF00AA00u, BlendMode::opaque);
    EXPECT_EQ(at(frame_of(*r), 1, 1), 0xFF00AA00u);
}

TEST(SoftRenderer, FrameStateAndClip) {
    auto r = make(6, 4);
    EXPECT_STREQ(r->name(), "Software");
    EXPECT_EQ(r->width(), 6);
    // make() asks for vsync, but without a window the mode reports it as off.
    EXPECT_FALSE(r->screen_mode().vsync);
    r->begin_frame(0xAB123456u);  // the alpha byte is ignored
    // Reaches outside the frame on three sides. Cut to 6 x 4 it leaves columns 4 and 5 and rows 0
    // and 1, since -10 + 12 = 2 is the first row below it.
    const IntRect clip{4, -10, 100, 12};
    r->set_clip_rect(&clip);
    r->fill_rect(FloatRect{0, 0, 6, 4}, 0xFFFFFFFFu, BlendMode::opaque);
    Image img = frame_of(*r);
    EXPECT_EQ(img.width, 6);
    EXPECT_EQ(img.height, 4);
    EXPECT_EQ(at(img, 0, 0), 0xFF123456u);
    EXPECT_EQ(at(img, 4, 1), 0xFFFFFFFFu);
    EXPECT_EQ(at(img, 5, 2), 0xFF123456u);  // clip rows 0..1

    // Lies wholly outside the frame, so nothing is left after the cut. That has to mean that
    // nothing is drawn, not that the clip is off.
    const IntRect nothing{10, 10, 5, 5};
    r->set_clip_rect(&nothing);
    r->fill_rect(FloatRect{0, 0, 6, 4}, 0xFF00FF00u, BlendMode::opaque);
    // Still the white of the fill before, which shows that the green one had no effect.
    EXPECT_EQ(at(frame_of(*r), 4, 1), 0xFFFFFFFFu);

    // A new frame resets the clip; a new mode resizes.
    r->begin_frame(0);
    r->fill_rect(FloatRect{0, 0, 6, 4}, 0xFF00FF00u, BlendMode::opaque);
    // Pixel (0, 3) was outside the first clip in both directions, so green here shows that
    // begin_frame opened the whole frame again.
    EXPECT_EQ(at(frame_of(*r), 0, 3), 0xFF00FF00u);
    // Without a window the kind falls back to window, and a height of 0 is raised to 1, so the
    // frame always has at least one row.
    EXPECT_TRUE(r->set_screen_mode(ScreenMode{DisplayMode::exclusive, 3, 0, true}));
    EXPECT_EQ(r->screen_mode().kind, DisplayMode::window);
    EXPECT_EQ(r->width(), 3);
    EXPECT_EQ(r->height(), 1);
}

TEST(SoftRenderer, NonFiniteAndHugeCoordinatesAreSafe) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    auto r = make(16, 16);
    const std::uint32_t c = 0xFFFFFFFFu;
    const RenderVertex bad[] = {
        {nan, 0, 0, 0, 0, c}, {16, 0, 0, 0, 0, c},  {0, 16, 0, 0, 0, c},  // NaN
        {0, 0, 0, 0, 0, c},   {inf, 0, 0, 0, 0, c}, {0, 16, 0, 0, 0, c},  // infinity
        {0, 0, nan, 0, 0, c}, {16, 0, 0, 0, 0, c},  {0, 16, 0, 0, 0, c},  // NaN depth
    };
    // Three separate triangles, each with one unusable value. Such a triangle is dropped whole,
    // even when only its depth is not a number and its outline would fill half the frame.
    r->draw_triangles(0, bad, 9, BlendMode::opaque, DepthMode::test_write);
    const FloatRect nan_rect{nan, 0, 4, 4};
    r->fill_rect(nan_rect, c, BlendMode::opaque);
    Image img = frame_of(*r);
    for (std::uint32_t p : img.pixels) {
        ASSERT_EQ(p, 0xFF000000u);
    }

    // Far beyond the fixed-point range: clipped to the guard band, the part on screen is drawn.
    const RenderVertex huge[] = {{-1e30f, -1e30f, 0, 0, 0, c}, {1e30f, -1e30f, 0, 0, 0, c}, {0, 1e30f, 0, 0, 0, c}};
    r->draw_triangles(0, huge, 3, BlendMode::opaque, DepthMode::off);
    // The corners enclose the whole frame, so every pixel has to be white; a hole would mean that
    // precision was lost when the triangle was cut down.
    img = frame_of(*r);
    for (std::uint32_t p : img.pixels) {
        ASSERT_EQ(p, 0xFFFFFFFFu);
    }
    // A top edge at y = 4 stays exact after clipping: rows 4 and below are drawn, not row 3.
    r->begin_frame(0);
    // The corners have different colours, so interpolation runs on cut edges too, but only the
    // drawn columns are checked.
    const RenderVertex edge[] = {
        {-3e9f, 4, 0, 0, 0, 0xFF00FF00u}, {3e9f, 4, 0, 0, 0, 0xFF0000FFu}, {5, 7e12f, 0, 0, 0, 0xFFFF0000u}};
    r->draw_triangles(0, edge, 3, BlendMode::opaque, DepthMode::off);
    img = frame_of(*r);
    EXPECT_EQ(drawn_columns(img, 3), std::vector<int>{});
    EXPECT_EQ(drawn_columns(img, 4), range(0, 15));
    EXPECT_EQ(drawn_columns(img, 15), range(0, 15));
    // Huge texture coordinates sample without trouble.
    const TextureId t = r->create_texture(picture(1, 1, {0xFF00FF00u}), 0);
    // Positions and depths are ordinary here and only the texture coordinates are extreme, so the
    // triangle must be drawn. With a texture of one texel the result is green wherever the
    // coordinates lead.
    const RenderVertex wild[] = {{0, 0, 0, 1e30f, -inf, c}, {16, 0, 0, nan, 0, c}, {0, 16, 0, 0, 3e9f, c}};
    r->set_texture_wrap(true);
    r->draw_triangles(t, wild, 3, BlendMode::opaque, DepthMode::off);
    // The same triangle goes through both filters, each of which has to turn the coordinates into
    // a texel index.
    r->set_filtering(false);
    r->draw_triangles(t, wild, 3, BlendMode::opaque, DepthMode::off);
    EXPECT_EQ(at(frame_of(*r), 1, 1), 0xFF00FF00u);
}

// A direct, pixel-by-pixel model of the rasteriser's rules, against which the optimised renderer
// is compared on random scenes in every mode.
class ReferenceRaster {
public:
    // Starts as a frame of opaque black with depth 1 everywhere, the state that make() leaves in
    // the renderer for the comparison.
    ReferenceRaster(int w, int h)
        : w_(w),
          h_(h),
          colour_(static_cast<std::size_t>(w * h), 0xFF000000u),
          depth_(static_cast<std::size_t>(w * h), 1.0f) {}
    // Empty at first, so nothing is drawn until the caller sets it. It must lie inside the frame,
    // because triangle() walks it and indexes the buffers without a bounds check.
    IntRect clip{0, 0, 0, 0};
    // Draw state, to be set to the same values as the renderer's before each triangle; the model
    // has no defaults tied to a frame.
    bool bilinear = true, wrap = false, alpha_test = false;
    std::uint8_t reference = 64;
    const std::vector<std::uint32_t>& colour() const { return colour_; }
    // Only the colours are reset. The depths keep their values, so a second frame with depth needs
    // a new object.
    void clear(std::uint32_t argb) { std::fill(colour_.begin(), colour_.end(), argb); }

    // Draws one triangle by testing each pixel of the clip. The order of the steps is part of the
    // rules: coverage, depth test, colour, texture, mask, alpha test, depth write, blend. A null
    // texture or mask skips its step. There is no clipping of large shapes, so coordinates must be
    // finite and moderate in size.
    void triangle(const MaskedRenderVertex* in, const SoftTexture* tex, const SoftTexture* mask, BlendMode blend,
                  DepthMode depth) {
        // Pointers, so that two corners can change places below without touching the caller's
        // vertices.
        const MaskedRenderVertex* p[3] = {&in[0], &in[1], &in[2]};
        FixedPoint f[3];
        for (int k = 0; k < 3; ++k) {
            // Corners are rounded to sixteenths of a pixel: 1.3 becomes 21, which is 1.3125. From
            // here on coverage is integer arithmetic and therefore exact.
            f[k] = FixedPoint{std::llround(double(p[k]->x) * 16.0), std::llround(double(p[k]->y) * 16.0)};
        }
        // Twice the signed area, in units of 1/256 pixel. The corners (0, 0), (4, 0), (0, 4) give
        // 64 x 64 = 4096. The 64-bit type is needed: the large triangles of the random scenes have
        // products beyond 32 bits.
        std::int64_t area = (f[2].y - f[0].y) * (f[1].x - f[0].x) - (f[1].y - f[0].y) * (f[2].x - f[0].x);
        // A triangle without area covers nothing, and going on would divide by zero below.
        if (area == 0) return;
        // The inside test wants positive edge values, so a triangle of the other winding has two
        // corners exchanged. The positions and the vertices must be swapped together, or the
        // colours and coordinates would belong to the wrong corners.
        if (area < 0) {
            std::swap(f[1], f[2]);
            std::swap(p[1], p[2]);
            area = -area;
        }
        // Kept in float, like the arithmetic below, since the frames are compared byte for byte
        // and another precision could round differently.
        const float inv = 1.0f / static_cast<float>(area);
        // Works with differences from the first corner, so equal values at all three corners come
        // back unchanged whatever the weights. Depth comparisons for equality depend on that.
        auto lerp = [](float a0, float a1, float a2, float b1, float b2) {
            return a0 + (a1 - a0) * b1 + (a2 - a0) * b2;
        };
        // A shortcut with the same result as interpolation: an integer colour value plus 0.5
        // truncates back to itself.
        const bool flat = p[0]->argb == p[1]->argb && p[0]->argb == p[2]->argb;
        for (int y = clip.y; y < clip.y + clip.h; ++y) {
            for (int x = clip.x; x < clip.x + clip.w; ++x) {
                // The pixel's centre in sixteenths, which is the point that decides whether the
                // pixel is covered.
                const std::int64_t px = x * 16 + 8, py = y * 16 + 8;
                // Edge k runs between the two corners other than k, so its value divided by the
                // area is the weight of corner k.
                const FixedPoint ea[3] = {f[1], f[2], f[0]}, eb[3] = {f[2], f[0], f[1]};
                std::int64_t e[3];
                bool inside = true;
                for (int k = 0; k < 3; ++k) {
                    e[k] = edge_function(ea[k], eb[k], px, py);
                    // A centre exactly on an edge counts only for a top or left edge. Two
                    // triangles that share the edge see it from opposite sides, so exactly one of
                    // them draws the pixel.
                    inside = inside && (e[k] > 0 || (e[k] == 0 && is_top_left(ea[k], eb[k])));
                }
                if (!inside) continue;
                // The weight of the first corner is not needed, since lerp starts from that corner
                // and adds differences.
                const float b1 = static_cast<float>(e[1]) * inv, b2 = static_cast<float>(e[2]) * inv;
                const std::size_t at = static_cast<std::size_t>(y * w_ + x);
                const float z = lerp(p[0]->z, p[1]->z, p[2]->z, b1, b2);
                if (depth != DepthMode::off && (z > depth_[at] || (depth == DepthMode::less_write && z == depth_[at])))
                    continue;
                std::uint32_t c = p[0]->argb;
                if (!flat) {
                    c = 0;
                    for (int s = 0; s < 32; s += 8) {
                        auto ch = [&](int k) { return static_cast<float>((p[k]->argb >> s) & 0xFF); };
                        // Adding 0.5 turns the truncation into rounding. The clamp is needed
                        // because the weights are rounded floats and may push a value slightly out
                        // of 0..255, which would spill into the neighbouring channel.
                        const float v = std::clamp(lerp(ch(0), ch(1), ch(2), b1, b2) + 0.5f, 0.0f, 255.0f);
                        c |= static_cast<std::uint32_t>(v) << s;
                    }
                }
                std::uint32_t frag = c;
                if (tex != nullptr) {
                    const float u = lerp(p[0]->u, p[1]->u, p[2]->u, b1, b2),
                                v = lerp(p[0]->v, p[1]->v, p[2]->v, b1, b2);
                    const std::uint32_t t =
                        bilinear ? sample_bilinear(*tex, u, v, wrap) : sample_nearest(*tex, u, v, wrap);
                    frag = t;
                    // White is left out only to save work: (t x 255 + 127) / 255 is t.
                    if (c != 0xFFFFFFFFu) {
                        frag = 0;
                        for (int s = 0; s < 32; s += 8)
                            frag |= ((((t >> s) & 0xFF) * ((c >> s) & 0xFF) + 127) / 255) << s;
                    }
                }
                if (mask != nullptr) {
                    const float mu = lerp(p[0]->mask_u, p[1]->mask_u, p[2]->mask_u, b1, b2);
                    const float mv = lerp(p[0]->mask_v, p[1]->mask_v, p[2]->mask_v, b1, b2);
                    // The mask gives only its alpha, and it is always sampled clamped, whatever
                    // the wrap setting for the texture.
                    const std::uint32_t m =
                        (bilinear ? sample_bilinear(*mask, mu, mv, false) : sample_nearest(*mask, mu, mv, false)) >> 24;
                    // Starts from the vertex colour's alpha and not from the fragment's, so the
                    // texture's own alpha drops out altogether.
                    const std::uint32_t a = (c >> 24) == 0xFF ? m : ((c >> 24) * m + 127) / 255;
                    frag = (frag & 0xFFFFFFu) | (a << 24);
                }
                const std::uint32_t a = frag >> 24;
                // Stands after the mask, so that it sees the final alpha, and before the depth
                // write, so that a dropped fragment leaves no depth behind.
                if (alpha_test && a <= reference) continue;
                if (depth == DepthMode::test_write || depth == DepthMode::less_write) depth_[at] = z;
                const std::uint32_t d = colour_[at];
                std::uint32_t out = 0xFF000000u;
                for (int s = 0; s < 24; s += 8) {
                    const std::uint32_t sc = (frag >> s) & 0xFF, dc = (d >> s) & 0xFF;
                    std::uint32_t v = sc;
                    // At alpha 255 and 0 the formula itself would give the source and the
                    // destination, so the two special cases change no value.
                    if (blend == BlendMode::alpha)
                        v = a == 255 ? sc : (a == 0 ? dc : (dc * (255 - a) + sc * a + 127) / 255);
                    if (blend == BlendMode::additive) v = std::min(255u, (sc * a + 127) / 255 + dc);
                    out |= v << s;
                }
                colour_[at] = out;
            }
        }
    }

private:
    int w_, h_;
    std::vector<std::uint32_t> colour_;
    // Smaller values are nearer; 1 is the farthest, so the first surface at any depth up to 1
    // passes the tests.
    std::vector<float> depth_;
};

TEST(SoftRenderer, MatchesThePixelRulesOnRandomScenes) {
    // A fixed seed, so that a scene number printed by a failure leads to the same scene on the
    // next run.
    std::uint32_t seed = 2024;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so eight of them are
        // dropped. That leaves 24 bits, which is why a random colour with alpha takes a second
        // call shifted up by 24.
        return seed >> 8;
    };
    auto unit = [&next]() { return static_cast<float>(next() % 10000) / 10000.0f; };
    auto make_texture = [&](int w, int h) {
        SoftTexture t{w, h, {}, 0, true};
        for (int i = 0; i < w * h; ++i) t.pixels.push_back(next() | (next() << 24));
        return t;
    };
    auto banded_texture = [&](int w, int h) {
        SoftTexture t{w, h, {}, 0, true};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Blocks of ten columns by five rows that go through clear, opaque and random
                // alpha. For example, (12, 7) gives (1 + 1) % 3 = 2, a random one.
                const int band = (x / 10 + y / 5) % 3;
                const std::uint32_t a = band == 0 ? 0u : (band == 1 ? 255u : (next() & 0xFF));
                t.pixels.push_back((a << 24) | (next() & 0xFFFFFF));
            }
        }
        return t;
    };
    // Neither size is a multiple of eight: a full row of 37 is four runs of eight and a tail of
    // five.
    const int W = 37, H = 29;
    for (int scene = 0; scene < 60; ++scene) {
        auto r = make(W, H);
        ReferenceRaster ref(W, H);
        ref.clip = IntRect{0, 0, W, H};
        // The last two are large enough for whole eight-pixel runs, with runs of clear, opaque and
        // mixed alpha; the 16 x 16 one repeats along the fast path.
        const SoftTexture textures[5] = {make_texture(8, 4), make_texture(5, 3), make_texture(1, 7),
                                         banded_texture(16, 16), banded_texture(21, 13)};
        TextureId ids[5];
        for (int i = 0; i < 5; ++i) {
            // The renderer gets a copy of the pixels; the original stays in textures for the
            // model, so both sample the same texels.
            ids[i] = r->create_texture(Image{textures[i].width, textures[i].height, textures[i].pixels}, 0);
        }
        for (int batch = 0; batch < 12; ++batch) {
            ref.bilinear = next() % 2 == 0;
            ref.wrap = next() % 2 == 0;
            ref.alpha_test = next() % 3 == 0;
            ref.reference = static_cast<std::uint8_t>(next());
            r->set_filtering(ref.bilinear);
            r->set_texture_wrap(ref.wrap);
            r->set_alpha_test(ref.alpha_test, ref.reference);
            if (next() % 4 == 0) {
                const IntRect clip{static_cast<int>(next() % 20) - 5, static_cast<int>(next() % 20) - 5,
                                   static_cast<int>(next() % 40), static_cast<int>(next() % 40)};
                r->set_clip_rect(&clip);
                // The renderer gets the rectangle as it is and has to cut it itself, while the
                // model needs it cut beforehand. It stays in force for the rest of the scene on
                // both sides, as no new frame is begun.
                ref.clip = intersect_rect(clip, IntRect{0, 0, W, H});
            }
            const int t = static_cast<int>(next() % 6);  // 5: untextured
            const int m = static_cast<int>(next() % 4);  // 3: no mask
            // These casts need the enumerators to run from 0 without gaps, three blend modes and
            // four depth modes.
            const BlendMode blend = static_cast<BlendMode>(next() % 3);
            const DepthMode depth = static_cast<DepthMode>(next() % 4);
            const bool flat = next() % 2 == 0;
            std::vector<MaskedRenderVertex> v;
            const int triangles = 1 + static_cast<int>(next() % 5);
            std::uint32_t flat_colour = next() % 3 == 0 ? 0xFFFFFFFFu : (next() | (next() << 24));
            const bool colour_per_triangle = next() % 3 == 0;
            // Grey light at each corner, opaque, as the world's cells have it.
            const bool grey_light = next() % 3 == 0;
            for (int i = 0; i < 3 * triangles; ++i) {
                if (colour_per_triangle && i % 3 == 0) flat_colour = next() | (next() << 24);
                // Snapped to quarter pixels now and then, so that edges run through pixel centres.
                float x = unit() * (W + 10) - 5, y = unit() * (H + 10) - 5;
                if (next() % 2 == 0) {
                    // Doubling, rounding and halving gives multiples of 0.5: 7.3 becomes 7.5, the
                    // centre of column 7.
                    x = std::round(x * 2) / 2;
                    y = std::round(y * 2) / 2;
                }
                // One corner in three gets exactly 0.5, so that equal depths meet and the strict
                // test differs from the other ones.
                const float z = next() % 3 == 0 ? 0.5f : unit();
                // Texture coordinates run from -1 to just under 2 and mask coordinates from -0.2
                // to just under 1.2, so both leave 0..1 and the addressing rules matter.
                v.push_back(MaskedRenderVertex{x, y, z, unit() * 3 - 1, unit() * 3 - 1, unit() * 1.4f - 0.2f,
                                               unit() * 1.4f - 0.2f,
                                               flat         ? flat_colour
                                               : grey_light ? 0xFF000000u | (next() & 0xFFu) * 0x010101u
                                                            : (next() | (next() << 24))});
            }
            if (next() % 3 == 0) {
                // Over the whole frame and so large that its edge values leave 32 bits.
                const float corners[3][2] = {{-3000, -2000}, {4000, -1500}, {500, 5000}};
                // There is at least one triangle, so three vertices exist. Only the first triangle
                // is enlarged; the others of the batch are drawn over it.
                for (int k = 0; k < 3; ++k) {
                    v[k].x = corners[k][0] + unit() * 100;
                    v[k].y = corners[k][1] + unit() * 100;
                }
            }
            if (m < 3) {
                r->draw_masked_triangles(t < 5 ? ids[t] : 0, ids[m], v.data(), static_cast<std::int32_t>(v.size()),
                                         blend, depth);
            } else {
                std::vector<RenderVertex> plain;
                for (const MaskedRenderVertex& q : v) plain.push_back(RenderVertex{q.x, q.y, q.z, q.u, q.v, q.argb});
                // Batches without a mask go through the plain call, so both entry points are
                // compared with the same model.
                r->draw_triangles(t < 5 ? ids[t] : 0, plain.data(), static_cast<std::int32_t>(plain.size()), blend,
                                  depth);
            }
            for (int i = 0; i < triangles; ++i) {
                // One triangle at a time in list order, since blending and depth make the result
                // depend on what was drawn before.
                MaskedRenderVertex tri[3] = {v[3 * i], v[3 * i + 1], v[3 * i + 2]};
                if (m == 3) {
                    for (MaskedRenderVertex& q : tri) q.mask_u = q.mask_v = 0.0f;
                }
                ref.triangle(tri, t < 5 ? &textures[t] : nullptr, m < 3 ? &textures[m] : nullptr, blend, depth);
            }
            auto sprite = [&](const SoftTexture* st, const IntRect& src, const FloatRect& dest, std::uint32_t argb) {
                // The handle is found from the texture's position in the array, so st must be null
                // or point into textures.
                r->draw_sprite(st != nullptr ? ids[st - textures] : 0, &src, &dest, argb, blend);
                const float l = st ? float(src.x) / float(st->width) : 0.0f,
                            tp = st ? float(src.y) / float(st->height) : 0.0f;
                const float rt = st ? float(src.x + src.w) / float(st->width) : 1.0f;
                const float bt = st ? float(src.y + src.h) / float(st->height) : 1.0f;
                const float x1 = dest.x + dest.w, y1 = dest.y + dest.h;
                // The model draws a sprite as two triangles that share the diagonal from the top
                // left to the bottom right corner. Another split could interpolate the texture
                // coordinates differently and change single bytes.
                const MaskedRenderVertex a{dest.x, dest.y, 0, l, tp, 0, 0, argb}, b{x1, dest.y, 0, rt, tp, 0, 0, argb},
                    c{x1, y1, 0, rt, bt, 0, 0, argb}, d{dest.x, y1, 0, l, bt, 0, 0, argb};
                const MaskedRenderVertex s1[3] = {a, b, c}, s2[3] = {a, c, d};
                ref.triangle(s1, st, nullptr, blend, DepthMode::off);
                ref.triangle(s2, st, nullptr, blend, DepthMode::off);
            };
            // Sprites, too.
            FloatRect dest{unit() * W - 4, unit() * H - 4, unit() * 20, unit() * 20};
            // May reach beyond the texture: x + w goes up to 6, while two of the textures are 5
            // and 1 wide, so clamping and repeating show up here too.
            const IntRect src{static_cast<int>(next() % 3), 0, 1 + static_cast<int>(next() % 4), 2};
            if (next() % 3 == 0) {
                // Drawn 1:1 on whole pixels, where sampling reduces to texel copies, or just off that.
                const float nudge = next() % 2 == 0 ? 0.0f : 0.25f;
                dest = FloatRect{std::floor(dest.x) + nudge, std::floor(dest.y), float(src.w), float(src.h)};
            }
            const std::uint32_t argb = next() | (next() << 24);
            sprite(t < 5 ? &textures[t] : nullptr, src, dest, argb);
            // A larger sprite, with whole eight-pixel runs, tails and runs that cross the diagonal:
            // 1:1 on whole pixels or just off, magnified (texels close together), minified (texels
            // apart), or any size; sometimes from the texture's last rows.
            const SoftTexture& big = textures[3 + next() % 2];
            const int bx = static_cast<int>(next() % 4), by = static_cast<int>(next() % 4);
            // The remainders keep the rectangle inside the texture. With a width of 16 and bx = 3
            // the divisor is 6, so the width is 8 to 13 and ends at column 16 at most; it is never
            // below one run of eight.
            const IntRect bsrc{bx, by, 8 + static_cast<int>(next() % static_cast<std::uint32_t>(big.width - bx - 7)),
                               1 + static_cast<int>(next() % static_cast<std::uint32_t>(big.height - by))};
            const float scales[5] = {1.0f, 1.0f, 1.25f, 0.75f, 0.3f + 2.0f * unit()};
            const int pick = static_cast<int>(next() % 5);
            // The first pick is always 1:1 on whole pixels. The others move by 0, 0.25, 0.5 or
            // 0.75 in both directions.
            const float nudge = pick == 0 ? 0.0f : 0.25f * static_cast<float>(next() % 4);
            const FloatRect bdest{std::floor(unit() * W) - 8 + nudge, std::floor(unit() * H) - 4 + nudge,
                                  float(bsrc.w) * scales[pick], float(bsrc.h) * scales[pick]};
            sprite(&big, bsrc, bdest, next() % 2 == 0 ? 0xFFFFFFFFu : (next() | (next() << 24)));
        }
        const Image img = frame_of(*r);
        // Whole frames are compared, alpha included, after all batches of a scene. The first scene
        // that differs ends the test.
        ASSERT_EQ(img.pixels, ref.colour()) << "scene " << scene;
    }
}

// Masked floor tiles as the world draws them: diamonds of two triangles with grey light at the
// corners, a texture and a mask from atlas pages, magnified, minified and 1:1, partly off the
// frame. The eight-pixel path and the chunked path draw the same bytes, and both follow the
// pixel rules, in every draw state.
TEST(SoftRenderer, MaskedTilesMatchOnBothSpanPathsAndThePixelRules) {
    std::uint32_t seed = 77;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    // An opaque ground page, and a mask page whose 64 x 32 diamond is opaque inside, ramps at its
    // rim and is clear outside, beside a block of random alpha.
    SoftTexture ground{128, 64, {}, 0, true};
    for (int i = 0; i < 128 * 64; ++i) ground.pixels.push_back(0xFF000000u | (next() & 0xFFFFFFu));
    SoftTexture mask{128, 64, {}, 0, true};
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 128; ++x) {
            std::uint32_t a = next() & 0xFFu;
            if (x < 64 && y < 32) {
                // A distance from the diamond's centre: 0 at (32, 16) and 512 both at (0, 16) and
                // at (32, 0). Below 400 the mask is opaque, and from there the alpha falls in a
                // ramp, with 127 at 480, to 0 at 560.
                const int d = std::abs(x - 32) * 16 + std::abs(y - 16) * 32;  // 512 on the rim
                a = d < 400 ? 255u : (d < 560 ? static_cast<std::uint32_t>((560 - d) * 255 / 160) : 0u);
            }
            mask.pixels.push_back((a << 24) | (next() & 0xFFFFFFu));
        }
    }
    struct State {
        bool bilinear;
        BlendMode blend;
        DepthMode depth;
        bool alpha_test;
        int colours;  // 0 grey corners, 1 white, 2 one tinted colour with alpha, 3 any colour per corner
    };
    const State states[] = {
        {true, BlendMode::alpha, DepthMode::off, false, 0},
        {false, BlendMode::alpha, DepthMode::off, false, 0},
        {true, BlendMode::alpha, DepthMode::off, false, 1},
        {true, BlendMode::alpha, DepthMode::off, false, 2},
        {true, BlendMode::alpha, DepthMode::off, false, 3},
        {false, BlendMode::alpha, DepthMode::off, false, 3},
        {true, BlendMode::additive, DepthMode::off, false, 0},
        {true, BlendMode::opaque, DepthMode::off, false, 2},
        {true, BlendMode::alpha, DepthMode::off, true, 0},
        {false, BlendMode::opaque, DepthMode::off, true, 3},
        {true, BlendMode::alpha, DepthMode::test_write, true, 2},
        {true, BlendMode::opaque, DepthMode::less_write, false, 0},
        {false, BlendMode::additive, DepthMode::test_only, false, 1},
    };
    const int W = 150, H = 90;
    for (std::size_t k = 0; k < std::size(states); ++k) {
        const State& st = states[k];
        std::vector<MaskedRenderVertex> tris;
        // Diamonds of the mask page's 64 x 32 tile, scaled; the texture from either half of the
        // ground page. Half of them sit on whole pixels.
        const float scales[] = {1.0f, 1.0f, 2.5f, 0.6f, 1.3f, 1.0f, 0.8f, 3.0f};
        for (int q = 0; q < 8; ++q) {
            const float sx = scales[q] * 64, sy = scales[q] * 32;
            float x0 = static_cast<float>(next() % (W + 40)) - 40, y0 = static_cast<float>(next() % (H + 20)) - 20;
            // Odd tiles are moved off the pixel grid by a fraction, so that sampling does not
            // always hit texel centres.
            if (q % 2 == 1) {
                x0 += 0.5f + static_cast<float>(next() % 100) / 100.0f;
                y0 += static_cast<float>(next() % 100) / 100.0f;
            }
            const float tu = (next() % 2) * 0.5f;
            // Left, top, right and bottom corners, with their texture and mask places.
            const float px[4] = {x0, x0 + sx / 2, x0 + sx, x0 + sx / 2};
            const float py[4] = {y0 + sy / 2, y0, y0 + sy / 2, y0 + sy};
            // The 64 x 32 tile is half of the 128 x 64 page each way, so its corners lie at 0,
            // 0.25 and 0.5. The same offsets serve the ground texture, moved by tu.
            const float mu[4] = {0.0f, 0.25f, 0.5f, 0.25f}, mv[4] = {0.25f, 0.0f, 0.25f, 0.5f};
            const std::uint32_t tint = (next() | (next() << 24));
            MaskedRenderVertex v[4];
            for (int i = 0; i < 4; ++i) {
                std::uint32_t c = 0xFFFFFFFFu;
                if (st.colours == 0) c = 0xFF000000u | (next() & 0xFFu) * 0x010101u;
                if (st.colours == 2) c = tint;
                if (st.colours == 3) c = next() | (next() << 24);
                const float z = static_cast<float>(next() % 1000) / 1000.0f;
                v[i] = MaskedRenderVertex{px[i], py[i], z, tu + mu[i], mv[i], mu[i], mv[i], c};
            }
            // The diamond is split along the line from its top to its bottom corner. The two
            // halves have opposite winding, so both orders of corners are drawn.
            for (int i : {0, 1, 3, 1, 3, 2}) tris.push_back(v[i]);
        }
        std::vector<std::uint32_t> frames[2];
        // The same triangles are drawn twice by separate renderers, with the wide spans off and
        // then on, so neither run sees the other's depths.
        for (int wide = 0; wide < 2; ++wide) {
            SoftRenderer r(nullptr, ScreenMode{DisplayMode::window, W, H, false});
            r.set_wide_spans(wide == 1);
            r.begin_frame(0x203040);
            const TextureId g = r.create_texture(Image{ground.width, ground.height, ground.pixels}, 0);
            const TextureId m = r.create_texture(Image{mask.width, mask.height, mask.pixels}, 0);
            r.set_filtering(st.bilinear);
            // Comes after begin_frame, which would turn the alpha test off again. The reference of
            // 100 is repeated for the model below.
            r.set_alpha_test(st.alpha_test, 100);
            r.draw_masked_triangles(g, m, tris.data(), static_cast<std::int32_t>(tris.size()), st.blend, st.depth);
            frames[wide] = frame_of(r).pixels;
        }
        ReferenceRaster ref(W, H);
        ref.clip = IntRect{0, 0, W, H};
        ref.bilinear = st.bilinear;
        ref.alpha_test = st.alpha_test;
        ref.reference = 100;
        ref.clear(0xFF203040u);
        for (std::size_t i = 0; i + 2 < tris.size(); i += 3) ref.triangle(&tris[i], &ground, &mask, st.blend, st.depth);
        // Two comparisons, so that a failure tells its kind: only the first fails when the
        // eight-pixel path alone is off, only the second when both paths agree but break the
        // rules.
        EXPECT_EQ(frames[1], frames[0]) << "state " << k;
        EXPECT_EQ(frames[0], ref.colour()) << "state " << k;
        // The tiles draw something and leave something: the masks' clear parts show the frame.
        EXPECT_NE(std::count(frames[0].begin(), frames[0].end(), 0xFF203040u), 0) << "state " << k;
        // More than a tenth of the frame must have changed, over 1350 of the 13500 pixels, or
        // equal frames would prove little.
        EXPECT_LT(std::count(frames[0].begin(), frames[0].end(), 0xFF203040u), W * H * 9 / 10) << "state " << k;
    }
}

// Untextured triangles as the actors' flat shadows and coloured shapes have them: grey corners, one
// flat colour, any colour per corner, in every blend and depth mode, large enough for whole
// eight-pixel runs. The eight-pixel path and the chunked path draw the same bytes as the pixel rules.
TEST(SoftRenderer, UntexturedSpansMatchOnBothSpanPathsAndThePixelRules) {
    std::uint32_t seed = 91;
    auto next = [&seed]() {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    const int W = 120, H = 80;
    for (int colours = 0; colours < 3; ++colours) {
        for (int mode = 0; mode < 12; ++mode) {
            // Twelve modes cover all pairs of three blends and four depth modes: mode 7, for
            // example, is blend 1 with depth mode 2.
            const BlendMode blend = static_cast<BlendMode>(mode % 3);
            const DepthMode depth = static_cast<DepthMode>(mode / 3);
            std::vector<MaskedRenderVertex> tris;
            const std::uint32_t flat = next() | (next() << 24);
            for (int i = 0; i < 18; ++i) {
                std::uint32_t c = flat;  // colours 1
                // About half of the grey corners are opaque and the rest get a random alpha, so
                // alpha varies inside many triangles.
                if (colours == 0) c = ((next() % 2 == 0 ? 0xFFu : next() & 0xFFu) << 24) | (next() & 0xFFu) * 0x010101u;
                if (colours == 2) c = next() | (next() << 24);
                // The range goes 20 pixels beyond the frame on each side, so triangles are cut at
                // the borders. The x values are multiples of a quarter and the y values whole.
                tris.push_back(MaskedRenderVertex{static_cast<float>(next() % (W + 40)) - 20.0f + 0.25f * (next() % 4),
                                                  static_cast<float>(next() % (H + 40)) - 20.0f,
                                                  static_cast<float>(next() % 1000) / 1000.0f, 0, 0, 0, 0, c});
            }
            std::vector<RenderVertex> plain;
            for (const MaskedRenderVertex& q : tris) plain.push_back(RenderVertex{q.x, q.y, q.z, 0, 0, q.argb});
            std::vector<std::uint32_t> frames[2];
            for (int wide = 0; wide < 2; ++wide) {
                SoftRenderer r(nullptr, ScreenMode{DisplayMode::window, W, H, false});
                r.set_wide_spans(wide == 1);
                r.begin_frame(0x203040);
                r.draw_triangles(0, plain.data(), static_cast<std::int32_t>(plain.size()), blend, depth);
                frames[wide] = frame_of(r).pixels;
            }
            ReferenceRaster ref(W, H);
            ref.clip = IntRect{0, 0, W, H};
            ref.clear(0xFF203040u);
            for (std::size_t i = 0; i + 2 < tris.size(); i += 3) ref.triangle(&tris[i], nullptr, nullptr, blend, depth);
            EXPECT_EQ(frames[1], frames[0]) << "colours " << colours << ", mode " << mode;
            EXPECT_EQ(frames[0], ref.colour()) << "colours " << colours << ", mode " << mode;
            EXPECT_LT(std::count(frames[0].begin(), frames[0].end(), 0xFF203040u), W * H * 9 / 10);
        }
    }
}

// A window that records what the renderer asks of it.
class FakeWindow : public RenderWindow {
public:
    bool minimized = false;
    // The client area the renderer reads. The show calls change it at once, and a test may set it
    // directly to play a resize by the user.
    std::int32_t cw = 40, ch = 30;
    int borderless_calls = 0;
    int windowed_calls = 0;
    int presents = 0;
    std::uint32_t first_pixel = 0;

    bool is_minimized() const override { return minimized; }
    std::int32_t client_width() const override { return cw; }
    std::int32_t client_height() const override { return ch; }
    void show_windowed(std::int32_t w, std::int32_t h) override {
        ++windowed_calls;
        cw = w;
        ch = h;
    }
    void show_borderless() override {
        // Takes a size of its own, unlike any that a test asks for, so a renderer that trusts the
        // requested size instead of the client area is found out.
        ++borderless_calls;
        cw = 64;
        ch = 48;
    }
    void show_popup(std::int32_t w, std::int32_t h) override {
        cw = w;
        ch = h;
    }
    void present_gdi(const std::uint32_t* pixels, std::int32_t w, std::int32_t h) override {
        ++presents;
        // Reads the first pixel without a check, so a presented frame must not be empty.
        first_pixel = pixels[0];
        // The picture must have the client area's size at the moment it is presented, which also
        // holds the renderer to following a resize.
        EXPECT_EQ(w, cw);
        EXPECT_EQ(h, ch);
    }
};

TEST(SoftRenderer, WithAWindowFollowsItsClientArea) {
    FakeWindow window;
    // The renderer keeps using the window, which is declared first and so is destroyed after it.
    auto r = create_soft_renderer(&window, ScreenMode{DisplayMode::exclusive, 800, 600, true});
    EXPECT_STREQ(r->name(), "GDI");
    EXPECT_EQ(window.borderless_calls, 1);  // exclusive becomes borderless
    EXPECT_EQ(r->screen_mode().kind, DisplayMode::borderless);
    EXPECT_FALSE(r->screen_mode().vsync);
    // 64 is the fake window's borderless width, not the 800 that was asked for.
    EXPECT_EQ(r->width(), 64);

    EXPECT_TRUE(r->set_screen_mode(ScreenMode{DisplayMode::window, 20, 10, true}));
    EXPECT_EQ(window.windowed_calls, 1);
    window.cw = 25;  // the user resized the window
    // The new width is picked up at the start of the frame, with no call to set_screen_mode. The
    // height stays at 10.
    ASSERT_TRUE(r->begin_frame(0x0000FF));
    EXPECT_EQ(r->width(), 25);
    EXPECT_EQ(r->screen_mode().width, 25);
    // Without an image to fill, ending the frame still presents it to the window.
    r->end_frame(nullptr);
    EXPECT_EQ(window.presents, 1);
    EXPECT_EQ(window.first_pixel, 0xFF0000FFu);

    window.minimized = true;
    // A minimized window gets no frame, and the caller learns it from the return value.
    EXPECT_FALSE(r->begin_frame(0));
}

}  // namespace
}  // namespace orvane
