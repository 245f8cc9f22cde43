/*
 * Draws small scenes through the Direct3D 9 renderer and checks the pixels read back, along with
 * texture slots, screen modes, fallbacks and log lines. The fixture opens one window and creates a
 * renderer on it; tests that need a weaker device drop that renderer and create another one with
 * Overrides. A Scene draws only through the Renderer interface, so the same function can run on
 * either back end with textures made for it. Draw calls count only between begin_frame and
 * end_frame, and end_frame hands over the picture. The last three tests cover helper functions and
 * need neither window nor device.
 */
#include "shell/d3d9_renderer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "render/soft_renderer.hpp"
#include "shell/display_options.hpp"
#include "shell/window.hpp"
#include "shell_test_support.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

// The Direct3D 9 back end on a real window (Xvfb and Mesa under wine). Frames are read back
// through end_frame's screenshot and compared with the software renderer, which defines the
// expected pixels; the device's own rasterisation may differ by a pixel on edges and by a step
// or two in blended and interpolated values.

namespace orvane {
namespace {

// Scene coordinates and expected values are worked out for this size, for instance the 4 x 3 tiles
// of 64 pixels in the fitted picture test. Changing it means recalculating them.
constexpr std::int32_t frame_w = 256;
constexpr std::int32_t frame_h = 192;

// Pixels lie row by row as 0xAARRGGBB. The width is widened before the multiplication, so the
// product is formed in size_t.
Image solid(std::int32_t w, std::int32_t h, std::uint32_t argb) {
    return Image{w, h, std::vector<std::uint32_t>(static_cast<std::size_t>(w) * h, argb)};
}

// A picture whose every pixel differs: red from x, green from y, blue from both.
Image pattern(std::int32_t w, std::int32_t h, std::uint32_t alpha = 0xFF) {
    Image p = solid(w, h, 0);
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // The factors 7 and 5 are odd, so red and green run through 256 different values
            // before they repeat, enough for a 256 x 192 picture. Pixel (40, 2) gives red 280 &
            // 0xFF = 0x18, green 0x0A and blue 126 = 0x7E.
            p.pixels[static_cast<std::size_t>(y) * w + x] =
                alpha << 24 | (x * 7 & 0xFF) << 16 | (y * 5 & 0xFF) << 8 | ((x + y) * 3 & 0xFF);
        }
    }
    return p;
}

// There is no bounds check. A frame that failed leaves an empty Image, so a test has to assert the
// shot's size before it reads pixels.
std::uint32_t at(const Image& p, std::int32_t x, std::int32_t y) {
    return p.pixels[static_cast<std::size_t>(y) * p.width + x];
}

// The result is the largest difference of the four bytes, alpha included, not their sum:
// 0xFF102030 against 0xFF112430 gives 4.
int channel_distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int s = 0; s < 32; s += 8) d = std::max(d, std::abs(static_cast<int>((a >> s) & 0xFF) - int((b >> s) & 0xFF)));
    return d;
}

// Pixels that differ by more than tolerance in some channel.
int differing_pixels(const Image& a, const Image& b, int tolerance) {
    // Pictures of different size give -1, which an upper limit on its own would accept; the frame
    // comparison therefore asserts the width first.
    if (a.width != b.width || a.height != b.height) return -1;
    int n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) n += channel_distance(a.pixels[i], b.pixels[i]) > tolerance;
    return n;
}

using Scene = std::function<void(Renderer&, TextureId texture, TextureId mask)>;

// Draws a scene with the textures made from the two pictures and reads the frame back.
Image render(Renderer& r, const Scene& scene, const Image& texture_picture, const Image& mask_picture,
             std::uint32_t clear = 0x203040) {
    // Textures are made before the frame and released only after end_frame, since draw calls may
    // wait in a batch that still uses them. If begin_frame fails, the scene is not run and the
    // returned picture stays empty.
    const TextureId tex = r.create_texture(texture_picture, texture_format_argb32);
    const TextureId mask = r.create_texture(mask_picture, texture_format_argb32);
    Image shot;
    if (r.begin_frame(clear)) {
        scene(r, tex, mask);
        r.end_frame(&shot);
    }
    r.release_texture(tex);
    r.release_texture(mask);
    return shot;
}

class D3D9Renderer : public ::testing::Test {
protected:
    void SetUp() override {
        // Empty Overrides leave the device's abilities as they are. Skipping in SetUp also skips
        // the test body, so the tests can use renderer without checking it for null.
        renderer = create(d3d9_detail::Overrides{});
        if (!renderer) GTEST_SKIP() << "Direct3D 9 does not start here: " << error;
    }

    // The reason of an earlier failure is cleared first, so error belongs to this call. A failed
    // start returns null.
    std::unique_ptr<Renderer> create(const d3d9_detail::Overrides& overrides,
                                     ScreenMode mode = {DisplayMode::window, frame_w, frame_h, false}) {
        error.clear();
        return d3d9_detail::create_with(window, mode, &error, overrides);
    }

    // The same scene drawn by the software renderer at the same size.
    Image expected(const Scene& scene, const Image& texture_picture, const Image& mask_picture) {
        // The size comes from the renderer under test, which therefore has to exist when this is
        // called.
        auto soft = create_soft_renderer(ScreenMode{DisplayMode::window, renderer->width(), renderer->height(), false});
        return render(*soft, scene, texture_picture, mask_picture);
    }

    // The order of these members matters, because they are destroyed in reverse: the renderer goes
    // before the window it draws on, and the log capture before the folder it was given.
    test::BackgroundMode background{false};
    test::TempDir dir;
    test::LogCapture log{dir};
    Window window{"Direct3D 9", frame_w, frame_h, false};
    std::string error;
    std::unique_ptr<Renderer> renderer;
};

TEST_F(D3D9Renderer, StartsInTheWindowAndClearsOpaque) {
    EXPECT_STREQ(renderer->name(), "Direct3D 9");
    EXPECT_EQ(renderer->width(), frame_w);
    EXPECT_EQ(renderer->height(), frame_h);
    const ScreenMode m = renderer->screen_mode();
    EXPECT_EQ(m.kind, DisplayMode::window);
    EXPECT_EQ(m.width, frame_w);
    EXPECT_FALSE(m.vsync);
    EXPECT_GE(renderer->max_texture_size(), 256);
    const std::string text = log.text();
    EXPECT_NE(text.find("Direct3D 9: "), std::string::npos) << text;
    EXPECT_NE(text.find(", Fenster 256x192, Format "), std::string::npos) << text;
    EXPECT_NE(text.find(", VSync aus, Texturen bis "), std::string::npos) << text;

    // The clear colour carries alpha 0x80, but the frame must read back with 0xFF in all 49152
    // pixels.
    ASSERT_TRUE(renderer->begin_frame(0x80112233));
    EXPECT_FALSE(renderer->set_screen_mode(ScreenMode{DisplayMode::window, 200, 100, false}));  // inside a frame
    Image shot;
    renderer->end_frame(&shot);
    ASSERT_EQ(shot.width, frame_w);
    ASSERT_EQ(shot.height, frame_h);
    EXPECT_EQ(std::count(shot.pixels.begin(), shot.pixels.end(), 0xFF112233u), frame_w * frame_h);

    // Between frames every draw call and end_frame are ignored.
    const FloatRect all{0, 0, frame_w, frame_h};
    // The white fill must leave no trace: were it kept for later, it would cover the black of the
    // next frame at (10, 10).
    renderer->fill_rect(all, 0xFFFFFFFFu, BlendMode::opaque);
    renderer->end_frame(&shot);
    ASSERT_TRUE(renderer->begin_frame(0x000000));
    renderer->end_frame(&shot);
    EXPECT_EQ(at(shot, 10, 10), 0xFF000000u);
}

TEST_F(D3D9Renderer, TexturesKeepTheirSlotsAndPixels) {
    const Image picture = pattern(40, 30);
    // 0 is the id for "no texture", which an empty picture gets; real ids count up from 1.
    EXPECT_EQ(renderer->create_texture(Image{}, 0), 0u);
    const TextureId a = renderer->create_texture(picture, 0);
    const TextureId b = renderer->create_texture(solid(8, 8, 0xFF00FF00u), 0);
    const TextureId c = renderer->create_texture(solid(4, 4, 0xFF0000FFu), 0);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    renderer->release_texture(b);
    // Releasing twice must not list the slot as free twice, or two later textures could share it.
    // Ids 0 and 99 were never handed out and are ignored.
    renderer->release_texture(b);  // already free
    renderer->release_texture(0);
    renderer->release_texture(99);
    std::int32_t w = 0, h = 0;
    EXPECT_FALSE(renderer->texture_size(b, &w, &h));
    EXPECT_EQ(renderer->create_texture(solid(16, 16, 0xFFFFFFFFu), 0), 2u);
    ASSERT_TRUE(renderer->texture_size(a, &w, &h));
    EXPECT_EQ(w, 40);
    EXPECT_EQ(h, 30);

    const std::int32_t limit = renderer->max_texture_size();
    // One side over the limit is enough for a refusal, even with a height of 1.
    EXPECT_EQ(renderer->create_texture(solid(limit + 1, 1, 0xFFFFFFFFu), 0), 0u);
    EXPECT_NE(log.text().find("Direct3D 9: Textur " + std::to_string(limit + 1) + "x1 zu groß (höchstens " +
                              std::to_string(limit) + ")\n"),
              std::string::npos);

    // A full update must have exactly the texture's size. b still holds id 2, which now names the
    // new 16 x 16 texture, so the old id is refused here only because the sizes differ.
    EXPECT_FALSE(renderer->update_texture(a, solid(40, 31, 0xFFFFFFFFu)));
    EXPECT_FALSE(renderer->update_texture(b, solid(8, 8, 0xFFFFFFFFu)));  // slot 2 is now 16 x 16
    // Refused in turn: a negative column, a rectangle that ends at 39 + 2 = 41 in a width of 40,
    // an empty picture and a slot without a texture.
    EXPECT_FALSE(renderer->update_texture_rect(a, -1, 0, solid(2, 2, 0xFFFFFFFFu)));
    EXPECT_FALSE(renderer->update_texture_rect(a, 39, 0, solid(2, 2, 0xFFFFFFFFu)));
    EXPECT_FALSE(renderer->update_texture_rect(a, 0, 0, Image{}));
    EXPECT_FALSE(renderer->update_texture_rect(7, 0, 0, solid(2, 2, 0xFFFFFFFFu)));

    // Updates land in the pixels drawn, also when the pending batch uses the texture.
    renderer->set_filtering(false);
    ASSERT_TRUE(renderer->begin_frame(0));
    // With nearest sampling and one texel for each pixel, the pixels drawn can be compared for
    // equality.
    renderer->set_filtering(false);
    const IntRect source{0, 0, 40, 30};
    const FloatRect left{0, 0, 40, 30};
    const FloatRect right{100, 0, 40, 30};
    // This sprite is queued before the update and must still show the old pixels, while the one on
    // the right shows the new ones. The renderer therefore has to draw the pending batch before it
    // changes the texture.
    renderer->draw_sprite(a, &source, &left, 0xFFFFFFFFu, BlendMode::opaque);
    Image changed = picture;
    for (std::int32_t y = 5; y < 10; ++y) {
        for (std::int32_t x = 35; x < 40; ++x) changed.pixels[static_cast<std::size_t>(y) * 40 + x] = 0xFFFF00FFu;
    }
    // 35 + 5 = 40 touches the right edge exactly and is still allowed.
    EXPECT_TRUE(renderer->update_texture_rect(a, 35, 5, solid(5, 5, 0xFFFF00FFu)));
    renderer->draw_sprite(a, &source, &right, 0xFFFFFFFFu, BlendMode::opaque);
    Image shot;
    renderer->end_frame(&shot);
    ASSERT_EQ(shot.width, frame_w);
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            ASSERT_EQ(at(shot, x, y), at(picture, x, y)) << x << "," << y;
            ASSERT_EQ(at(shot, 100 + x, y), at(changed, x, y)) << x << "," << y;
        }
    }

    EXPECT_TRUE(renderer->update_texture(a, solid(40, 30, 0xFF808080u)));
    ASSERT_TRUE(renderer->begin_frame(0));
    renderer->draw_sprite(a, &source, &left, 0xFFFFFFFFu, BlendMode::opaque);
    renderer->end_frame(&shot);
    EXPECT_EQ(at(shot, 20, 15), 0xFF808080u);
}

// Each blend mode, depth mode, alpha test, vertex colours, wrap and clipping, against the
// software renderer.
TEST_F(D3D9Renderer, FramesMatchTheSoftwareRenderer) {
    struct Case {
        const char* name;
        Scene scene;
    };
    const IntRect whole{0, 0, 32, 32};
    const std::vector<Case> cases = {
        {"blend modes",
         [&](Renderer& r, TextureId tex, TextureId) {
             // The rectangles overlap each other and the clear colour, so blending is tested over
             // drawn pixels as well as over the background.
             r.fill_rect({10, 10, 100, 60}, 0xFFC08040u, BlendMode::opaque);
             r.fill_rect({60, 30, 100, 60}, 0x80FFFFFFu, BlendMode::alpha);
             r.fill_rect({20, 100, 100, 60}, 0x604080C0u, BlendMode::additive);
             r.fill_rect({150, 120, 40, 40}, 0x00FFFFFFu, BlendMode::alpha);  // alpha 0 leaves the frame
             const FloatRect magnified{10.25f, 170.5f, 96, 20};               // bilinear
             // 12 texels are stretched to 96 pixels, eight for each, from a start at fractions of
             // a pixel. Errors in filtering or in the half-pixel offset would show here.
             const IntRect strip{4, 4, 12, 3};
             r.draw_sprite(tex, &strip, &magnified, 0xFFFFFFFFu, BlendMode::opaque);
             r.set_filtering(false);
             const FloatRect dest{170, 10, 64, 64};
             r.draw_sprite(tex, &whole, &dest, 0xFF80FF80u, BlendMode::alpha);
         }},
        {"triangles and depth",
         [&](Renderer& r, TextureId, TextureId) {
             // Texture 0 means untextured, so the colours come from the vertices alone. The fourth
             // vertex does not complete a triangle and must be dropped.
             const RenderVertex shaded[] = {{5, 5, 0.5f, 0, 0, 0xFFFF0000u},
                                            {200, 20, 0.5f, 0, 0, 0xFF00FF00u},
                                            {40, 180, 0.5f, 0, 0, 0xFF0000FFu},
                                            {1, 1, 0, 0, 0, 0xFFFFFFFFu}};  // not a whole triangle
             r.draw_triangles(0, shaded, 4, BlendMode::opaque, DepthMode::test_write);
             // Equal depth: dropped with mode 3, drawn with mode 1.
             const RenderVertex equal3[] = {{20, 20, 0.5f, 0, 0, 0xFFFFFF00u},
                                            {80, 20, 0.5f, 0, 0, 0xFFFFFF00u},
                                            {20, 80, 0.5f, 0, 0, 0xFFFFFF00u}};
             r.draw_triangles(0, equal3, 3, BlendMode::opaque, DepthMode::less_write);
             const RenderVertex equal1[] = {{100, 30, 0.5f, 0, 0, 0xFF00FFFFu},
                                            {160, 30, 0.5f, 0, 0, 0xFF00FFFFu},
                                            {100, 90, 0.5f, 0, 0, 0xFF00FFFFu}};
             r.draw_triangles(0, equal1, 3, BlendMode::opaque, DepthMode::test_write);
             // Behind, test only: hidden where the first triangle lies, drawn elsewhere.
             const RenderVertex behind[] = {{150, 100, 0.8f, 0, 0, 0xFFFF00FFu},
                                            {250, 100, 0.8f, 0, 0, 0xFFFF00FFu},
                                            {150, 190, 0.8f, 0, 0, 0xFFFF00FFu}};
             r.draw_triangles(0, behind, 3, BlendMode::opaque, DepthMode::test_only);
         }},
        {"alpha test, wrap and clip",
         [&](Renderer& r, TextureId tex, TextureId) {
             r.set_filtering(false);
             r.set_alpha_test(true, 64);
             r.fill_rect({0, 0, 50, 50}, 0x40FF0000u, BlendMode::alpha);   // alpha 64: dropped
             r.fill_rect({50, 0, 50, 50}, 0x41FF0000u, BlendMode::alpha);  // alpha 65: kept
             r.set_alpha_test(false, 64);
             r.set_texture_wrap(true);
             // Coordinates up to 4 over 128 pixels and up to 2 over 64 repeat the 32 x 32 picture
             // at its own size. Without wrapping, everything beyond 1 would not repeat.
             const RenderVertex quad[] = {{110, 10, 0, 0, 0}, {238, 10, 0, 4, 0}, {238, 74, 0, 4, 2},
                                          {110, 10, 0, 0, 0}, {238, 74, 0, 4, 2}, {110, 74, 0, 0, 2}};
             r.draw_triangles(tex, quad, 6, BlendMode::opaque, DepthMode::off);
             const IntRect clip{20, 90, 60, 50};
             // The clip covers columns 20 to 79 and rows 90 to 139, so only that part of the
             // larger green fill may appear.
             r.set_clip_rect(&clip);
             r.fill_rect({0, 80, 256, 112}, 0xFF00FF00u, BlendMode::opaque);
             // This clip lies wholly outside the frame. It must suppress the white fill, not count
             // as "no clip"; only nullptr lifts clipping.
             const IntRect empty{300, 300, 10, 10};
             r.set_clip_rect(&empty);
             r.fill_rect({0, 0, 256, 192}, 0xFFFFFFFFu, BlendMode::opaque);
             r.set_clip_rect(nullptr);
             r.fill_rect({200, 150, 20, 20}, 0xFF0000FFu, BlendMode::opaque);
         }},
        {"masked triangles",
         [&](Renderer& r, TextureId tex, TextureId mask) {
             r.set_filtering(false);
             const MaskedRenderVertex quad[] = {
                 {20, 20, 0, 0, 0, 0, 0, 0xFFFFFFFFu},   {148, 20, 0, 1, 0, 1, 0, 0xFFFFFFFFu},
                 {148, 148, 0, 1, 1, 1, 1, 0xFFFFFFFFu}, {20, 20, 0, 0, 0, 0, 0, 0xFFFFFFFFu},
                 {148, 148, 0, 1, 1, 1, 1, 0xFFFFFFFFu}, {20, 148, 0, 0, 1, 0, 1, 0xFFFFFFFFu}};
             r.draw_masked_triangles(tex, mask, quad, 6, BlendMode::alpha, DepthMode::off);
             MaskedRenderVertex half[6];
             std::copy(std::begin(quad), std::end(quad), half);
             // The second quad is the first moved right by 100, so from column 120 to 147 it
             // blends over the first one.
             for (MaskedRenderVertex& v : half) {
                 v.x += 100;
                 v.argb = 0x80FF8080u;  // vertex alpha times mask alpha
             }
             r.draw_masked_triangles(tex, mask, half, 6, BlendMode::alpha, DepthMode::off);
         }},
    };
    // The base texture's own alpha is 0x20: only masks and vertices decide coverage.
    Image texture_picture = pattern(32, 32, 0x20);
    Image mask_picture = solid(32, 32, 0);
    for (std::int32_t y = 0; y < 32; ++y) {
        for (std::int32_t x = 0; x < 32; ++x) {
            // The mask's alpha rises from 0 in the left column to 31 * 8 = 248 in the right one,
            // so an error in the mask's coordinates shifts the fade visibly. Its colour stays
            // black.
            mask_picture.pixels[static_cast<std::size_t>(y) * 32 + x] = static_cast<std::uint32_t>(x * 8) << 24;
        }
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The software frame is the reference. Of its 49152 pixels 200 may be off by more than 4
        // in a channel, about 0.4 percent: room for edges, but not for a missing shape.
        const Image want = expected(c.scene, texture_picture, mask_picture);
        const Image got = render(*renderer, c.scene, texture_picture, mask_picture);
        ASSERT_EQ(got.width, want.width);
        // Edges may move by a pixel; interpolated and blended values by a few steps.
        EXPECT_LE(differing_pixels(got, want, 4), 200);
    }
}

TEST_F(D3D9Renderer, BlendResultsAtInteriorPixels) {
    ASSERT_TRUE(renderer->begin_frame(0x204060));
    renderer->fill_rect({0, 0, 64, 64}, 0x80FFFFFFu, BlendMode::alpha);
    renderer->fill_rect({64, 0, 64, 64}, 0x80FFFFFFu, BlendMode::additive);
    renderer->fill_rect({128, 0, 64, 64}, 0x80FFFFFFu, BlendMode::opaque);
    renderer->fill_rect({10.0f, 100.0f, 10.0f, 10.0f}, 0xFFFF0000u, BlendMode::opaque);
    // Pixel centres lie at .5, so the edges at 30.5 and 40.5 run exactly through the centres of
    // columns 30 and 40. The fill rule takes column 30 and leaves out 40, which gives columns 30
    // to 39.
    renderer->fill_rect({30.5f, 100.5f, 10.0f, 10.0f}, 0xFF00FF00u, BlendMode::opaque);
    Image shot;
    renderer->end_frame(&shot);
    ASSERT_EQ(shot.width, frame_w);
    // Half-transparent white over 0x20: 32 + 223 * 128 / 255 is about 143.9, so 0x8F or 0x90
    // depending on rounding. Hence the tolerance of 1.
    EXPECT_LE(channel_distance(at(shot, 32, 32), 0xFF8F9FAFu), 1);
    // Additive blending scales the source by its alpha and adds it: 0x20 + 0x80 = 0xA0, and
    // likewise 0xC0 and 0xE0.
    EXPECT_LE(channel_distance(at(shot, 96, 32), 0xFFA0C0E0u), 1);
    // Opaque mode ignores the colour's alpha of 0x80.
    EXPECT_EQ(at(shot, 160, 32), 0xFFFFFFFFu);
    // x 10.0 to 20.0 covers columns 10 to 19 exactly.
    EXPECT_EQ(at(shot, 9, 105), 0xFF204060u);
    EXPECT_EQ(at(shot, 10, 105), 0xFFFF0000u);
    EXPECT_EQ(at(shot, 19, 105), 0xFFFF0000u);
    EXPECT_EQ(at(shot, 20, 105), 0xFF204060u);
    EXPECT_EQ(at(shot, 15, 99), 0xFF204060u);
    EXPECT_EQ(at(shot, 15, 100), 0xFFFF0000u);
    // An edge on a pixel centre: the left and top take it, the right and bottom do not.
    EXPECT_EQ(at(shot, 30, 100), 0xFF00FF00u);
    EXPECT_EQ(at(shot, 39, 109), 0xFF00FF00u);
    EXPECT_EQ(at(shot, 40, 105), 0xFF204060u);
    EXPECT_EQ(at(shot, 35, 110), 0xFF204060u);
    EXPECT_EQ(at(shot, 29, 105), 0xFF204060u);
}

TEST_F(D3D9Renderer, SixteenBitTexturesKeepFourBitsAChannel) {
    const TextureId id = renderer->create_texture(solid(8, 8, 0xFF80C010u), texture_format_argb4444);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(renderer->begin_frame(0));
    const IntRect source{0, 0, 8, 8};
    const FloatRect dest{0, 0, 8, 8};
    renderer->draw_sprite(id, &source, &dest, 0xFFFFFFFFu, BlendMode::opaque);
    Image shot;
    renderer->end_frame(&shot);
    // The log tells which format the device took. Without a real 16-bit texture the colours keep
    // their full eight bits.
    const bool real = log.text().find(", A4R4G4B4\n") != std::string::npos;
    // Each channel is rounded to the nearest of 16 steps, not cut off: 0xC0 is 192 * 15 / 255 =
    // 11.3, so 11, which expands to 0xBB; cutting the low bits would give 0xCC. 0x80 becomes 8 and
    // then 0x88, 0x10 becomes 1 and then 0x11.
    EXPECT_EQ(at(shot, 4, 4), real ? 0xFF88BB11u : 0xFF80C010u);
}

// A device that needs powers of two, or square textures, pads them with the last column and
// row; callers' coordinates still span the picture.
TEST_F(D3D9Renderer, PaddedTexturesSampleThePictureAsGiven) {
    for (bool square : {false, true}) {
        SCOPED_TRACE(square ? "square" : "power of two");
        // The old renderer must go first: in a plain assignment the new one would be created while
        // the old one still held the window.
        renderer.reset();
        d3d9_detail::Overrides o;
        o.pow2_only = true;
        o.square_only = square;
        renderer = create(o);
        ASSERT_NE(renderer, nullptr) << error;
        const Image picture = pattern(150, 100);  // padded to 256 x 128 (or 256 x 256)
        const TextureId id = renderer->create_texture(picture, 0);
        std::int32_t w = 0, h = 0;
        // The size reported is the picture's, not that of the padded texture.
        ASSERT_TRUE(renderer->texture_size(id, &w, &h));
        EXPECT_EQ(w, 150);
        EXPECT_EQ(h, 100);
        ASSERT_TRUE(renderer->begin_frame(0));
        renderer->set_filtering(false);
        // Coordinate 1 means the picture's edge. In a texture 256 wide that is 150 / 256 = 0.586,
        // so the renderer has to rescale what callers pass.
        const RenderVertex quad[] = {{0, 0, 0, 0, 0}, {150, 0, 0, 1, 0},   {150, 100, 0, 1, 1},
                                     {0, 0, 0, 0, 0}, {150, 100, 0, 1, 1}, {0, 100, 0, 0, 1}};
        renderer->draw_triangles(id, quad, 6, BlendMode::opaque, DepthMode::off);
        // Bilinear sampling beyond the last column reads the padding, which repeats it.
        renderer->set_filtering(true);
        // Two columns are stretched to 40 pixels, 20 for each. Pixel 239 samples at 148 + 39.5 /
        // 20 = 149.975, past the centre of column 149 at 149.5, so nearly half its colour comes
        // from column 150, which is padding.
        const IntRect edge{148, 0, 2, 100};
        const FloatRect stretched{200, 0, 40, 100};
        renderer->draw_sprite(id, &edge, &stretched, 0xFFFFFFFFu, BlendMode::opaque);
        Image shot;
        renderer->end_frame(&shot);
        ASSERT_EQ(shot.width, frame_w);
        int wrong = 0;
        for (std::int32_t y = 0; y < 100; ++y) {
            for (std::int32_t x = 0; x < 150; ++x) wrong += at(shot, x, y) != at(picture, x, y);
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_LE(channel_distance(at(shot, 239, 50), at(picture, 149, 50)), 2);

        // Writing the last columns renews the padding behind them.
        ASSERT_TRUE(renderer->update_texture_rect(id, 140, 0, solid(10, 100, 0xFFFFFF00u)));
        ASSERT_TRUE(renderer->begin_frame(0));
        renderer->draw_sprite(id, &edge, &stretched, 0xFFFFFFFFu, BlendMode::opaque);
        renderer->end_frame(&shot);
        // The match is exact, because old padding would mix into this pixel with almost half the
        // weight.
        EXPECT_EQ(at(shot, 239, 50), 0xFFFFFF00u);
    }
}

TEST_F(D3D9Renderer, FittedPictureInTilesAndLetterboxed) {
    renderer.reset();
    d3d9_detail::Overrides o;
    // No texture may be larger than 64 x 64, which forces the picture to be split.
    o.max_texture = 64;  // 256 x 192 takes 4 x 3 tiles
    renderer = create(o);
    ASSERT_NE(renderer, nullptr) << error;
    const Image picture = pattern(frame_w, frame_h);
    Image shot;
    for (int frame = 0; frame < 2; ++frame) {  // the second frame reuses the tiles
        ASSERT_TRUE(renderer->begin_frame(0));
        renderer->draw_image_fitted(picture);
        renderer->end_frame(&shot);
        ASSERT_EQ(shot.width, frame_w);
        // At one texel for each pixel the tiles must join without a seam, so the whole frame has
        // to equal the picture.
        EXPECT_EQ(shot.pixels, picture.pixels);
    }
    // A wide picture: scaled, bars above and below keep the clear colour.
    ASSERT_TRUE(renderer->begin_frame(0x0000FF));
    // The scale is 256 / 100 = 2.56, which makes 25 rows 64 high, and (192 - 64) / 2 = 64 rows
    // remain on either side. The picture takes two tiles, 64 and 36 columns wide, so ids 1 and 2
    // are in use afterwards and the next texture gets 3.
    renderer->draw_image_fitted(solid(100, 25, 0xFFFF0000u));  // 256 x 64 at y 64
    renderer->end_frame(&shot);
    EXPECT_EQ(at(shot, 128, 10), 0xFF0000FFu);
    EXPECT_EQ(at(shot, 128, 96), 0xFFFF0000u);
    EXPECT_EQ(at(shot, 128, 180), 0xFF0000FFu);
    // The twelve tiles of the first picture were given back for the wide picture's two.
    EXPECT_EQ(renderer->create_texture(solid(4, 4, 0xFFFFFFFFu), 0), 3u);
}

TEST_F(D3D9Renderer, WithOneStageMasksAreDrawnWithoutTheMask) {
    renderer.reset();
    d3d9_detail::Overrides o;
    o.one_stage = true;
    renderer = create(o);
    ASSERT_NE(renderer, nullptr) << error;
    EXPECT_NE(log.text().find("Direct3D 9: nur eine Texturstufe, Masken werden ohne Maske gezeichnet\n"),
              std::string::npos);
    const TextureId tex = renderer->create_texture(solid(4, 4, 0x80FF0000u), 0);
    // The mask's alpha is 0 throughout: if it were applied, the quad would vanish. Without it,
    // alpha 0x80 puts red 0x80 over blue 255 - 128 = 0x7F.
    const TextureId mask = renderer->create_texture(solid(4, 4, 0x00000000u), 0);
    ASSERT_TRUE(renderer->begin_frame(0x0000FF));
    const MaskedRenderVertex quad[] = {{0, 0, 0, 0, 0, 0, 0}, {64, 0, 0, 1, 0, 1, 0},  {64, 64, 0, 1, 1, 1, 1},
                                       {0, 0, 0, 0, 0, 0, 0}, {64, 64, 0, 1, 1, 1, 1}, {0, 64, 0, 0, 1, 0, 1}};
    renderer->draw_masked_triangles(tex, mask, quad, 6, BlendMode::alpha, DepthMode::off);
    Image shot;
    renderer->end_frame(&shot);
    // The texture's own alpha blends; the empty mask is not applied.
    EXPECT_LE(channel_distance(at(shot, 32, 32), 0xFF80007Fu), 1);
}

// Window resizes reset the device at the next frame; managed textures survive the reset.
TEST_F(D3D9Renderer, ResizeAndModeChangesResetTheDevice) {
    const TextureId id = renderer->create_texture(solid(4, 4, 0xFF00FF00u), 0);
    // The renderer is not told about the new size; it has to notice the change in begin_frame.
    window.show_windowed(320, 240);
    ASSERT_TRUE(renderer->begin_frame(0));
    const IntRect source{0, 0, 4, 4};
    // This target lies outside the old 256 x 192 frame, so it can only appear if the back buffer
    // has grown.
    const FloatRect dest{300, 220, 20, 20};
    renderer->draw_sprite(id, &source, &dest, 0xFFFFFFFFu, BlendMode::opaque);
    Image shot;
    renderer->end_frame(&shot);
    EXPECT_EQ(renderer->width(), 320);
    EXPECT_EQ(renderer->screen_mode().width, 320);
    ASSERT_EQ(shot.width, 320);
    ASSERT_EQ(shot.height, 240);
    EXPECT_EQ(at(shot, 310, 230), 0xFF00FF00u);

    ASSERT_TRUE(renderer->set_screen_mode(ScreenMode{DisplayMode::borderless, 640, 480, true}));
    EXPECT_EQ(renderer->screen_mode().kind, DisplayMode::borderless);
    // Borderless mode takes its size from the window, not from the 640 x 480 asked for, so the
    // test compares with the client area.
    EXPECT_EQ(renderer->width(), window.client_width());
    EXPECT_EQ(renderer->screen_mode().width, window.client_width());
    EXPECT_TRUE(renderer->screen_mode().vsync);
    // The renderer caused this resize itself and must not leave it pending.
    EXPECT_FALSE(window.take_resized());
    ASSERT_TRUE(renderer->set_screen_mode(ScreenMode{DisplayMode::window, 200, 150, false}));
    EXPECT_EQ(renderer->width(), 200);
    EXPECT_EQ(renderer->height(), 150);
    ASSERT_TRUE(renderer->begin_frame(0));
    renderer->draw_sprite(id, &source, &dest, 0xFFFFFFFFu, BlendMode::opaque);
    // The texture was created before all these changes and is drawn without being uploaded again.
    // dest now lies outside the 200 x 150 frame, so this corner is the one to check.
    const FloatRect corner{190, 140, 10, 10};
    renderer->draw_sprite(id, &source, &corner, 0xFFFFFFFFu, BlendMode::opaque);
    renderer->end_frame(&shot);
    ASSERT_EQ(shot.width, 200);
    EXPECT_EQ(at(shot, 195, 145), 0xFF00FF00u);
    const std::string text = log.text();
    EXPECT_NE(text.find("Direct3D 9: randlos "), std::string::npos) << text;
    EXPECT_NE(text.find("Direct3D 9: Fenster 200x150, VSync aus\n"), std::string::npos) << text;
}

TEST_F(D3D9Renderer, ExclusiveModeTakesTheClosestAdapterMode) {
    // Both outcomes are valid, depending on the display: a refusal has to leave a mode other than
    // exclusive and a log line, while success goes on below.
    if (!renderer->set_screen_mode(ScreenMode{DisplayMode::exclusive, 1000, 700, false})) {
        // Refused: the window comes back in a usable state.
        EXPECT_NE(renderer->screen_mode().kind, DisplayMode::exclusive);
        EXPECT_NE(log.text().find("Direct3D 9: exklusiv 1000x700 abgelehnt, bleibe bei Fenster\n"), std::string::npos);
        GTEST_SKIP() << "this display offers no exclusive mode";
    }
    EXPECT_EQ(renderer->screen_mode().kind, DisplayMode::exclusive);
    EXPECT_EQ(renderer->screen_mode().width, renderer->width());
    EXPECT_NE(log.text().find("Direct3D 9: Vollbildmodus 1000x700 fehlt, nehme "), std::string::npos);
    Image shot;
    // begin_frame may fail in exclusive mode, so the picture is only checked if a frame was
    // started.
    if (renderer->begin_frame(0x123456)) {
        renderer->end_frame(&shot);
        EXPECT_EQ(shot.width, renderer->width());
    }
    // Leaving exclusive mode must give a working window of the requested size again.
    ASSERT_TRUE(renderer->set_screen_mode(ScreenMode{DisplayMode::window, 300, 200, false}));
    EXPECT_EQ(renderer->screen_mode().kind, DisplayMode::window);
    ASSERT_TRUE(renderer->begin_frame(0x123456));
    renderer->end_frame(&shot);
    EXPECT_EQ(shot.width, 300);
}

TEST_F(D3D9Renderer, FailedStartsGiveTheReason) {
    struct Case {
        const char* library;
        const char* reason;
    };
    // The two libraries fail at different steps: the first cannot be loaded, while kernel32.dll
    // loads but does not export Direct3DCreate9. The reasons name d3d9.dll whichever library was
    // given.
    for (const Case& c : {Case{"no_such_library_d3d9.dll", "d3d9.dll fehlt"},
                          Case{"kernel32.dll", "Direct3DCreate9 fehlt in d3d9.dll"}}) {
        d3d9_detail::Overrides o;
        o.library = c.library;
        EXPECT_EQ(create(o), nullptr);
        EXPECT_EQ(error, c.reason);
    }
}

TEST_F(D3D9Renderer, ChosenUnlessTheSoftwareRendererIsAskedFor) {
    // The fixture's renderer is dropped, because create_renderer starts its own on the same
    // window. In the loop, r ends with each pass, so two never exist side by side.
    renderer.reset();
    struct Case {
        const char* switch_value;
        const char* name;
    };
    for (const Case& c : {Case{"auto", "Direct3D 9"}, Case{"d3d9", "Direct3D 9"}, Case{"gdi", "GDI"}}) {
        DisplayOptions o(test::launch_with({"-renderer", c.switch_value, "-res", "400x300", "-vsync", "0"}));
        auto r = create_renderer(o, window);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name(), c.name);
        EXPECT_EQ(r->width(), 400);
        EXPECT_EQ(r->height(), 300);
    }
    // launch_with changes the command line for the whole process; the empty call keeps these
    // switches from reaching later tests.
    test::launch_with({});
    const std::string text = log.text();
    EXPECT_NE(text.find("Renderer: Direct3D 9, Fenster 400x300\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Renderer: GDI, Fenster 400x300\n"), std::string::npos) << text;
    // No line about an unavailable renderer may appear, so the GDI result was chosen by the switch
    // and not as a fallback.
    EXPECT_EQ(text.find("nicht verfügbar"), std::string::npos) << text;
}

TEST(D3D9RendererParts, ClosestFullScreenMode) {
    using d3d9_detail::ModeOffer;
    // Three entries have the wanted size. The higher refresh rate wins over 60, and of the two
    // equal entries at 75 the first is taken, index 2.
    const std::vector<ModeOffer> wide = {{1360, 768, 60}, {1366, 768, 60}, {1366, 768, 75}, {1366, 768, 75}};
    EXPECT_EQ(d3d9_detail::closest_mode(wide, 1366, 768), 2);
    const std::vector<ModeOffer> old = {{800, 600, 60}, {1024, 768, 60}};
    // 1024 x 768 is 24 and 68 away from the request, 800 x 600 is 200 and 100 away, so the larger
    // mode wins. With no modes at all the answer is -1.
    EXPECT_EQ(d3d9_detail::closest_mode(old, 1000, 700), 1);
    EXPECT_EQ(d3d9_detail::closest_mode({}, 640, 480), -1);
}

TEST(D3D9RendererParts, SixteenBitBackBufferPixels) {
    struct Case {
        std::uint16_t pixel;
        std::uint32_t format;
        std::uint32_t argb;
    };
    // Format 23 has five, six and five bits, so the lowest green bit in 0x0020 becomes 4. Formats
    // 24 and 25 have five bits a channel, so one step in 0x0021 becomes 8. Alpha comes out as 0xFF
    // even where the top bit is clear.
    for (const Case& c : {Case{0xFFFF, 23, 0xFFFFFFFFu}, Case{0xF800, 23, 0xFFFF0000u}, Case{0x07E0, 23, 0xFF00FF00u},
                          Case{0x001F, 23, 0xFF0000FFu}, Case{0x0020, 23, 0xFF000400u}, Case{0x7C00, 24, 0xFFFF0000u},
                          Case{0x8000, 25, 0xFF000000u}, Case{0x0021, 25, 0xFF000808u}}) {
        EXPECT_EQ(d3d9_detail::expand_pixel16(c.pixel, c.format), c.argb) << std::hex << c.pixel;
    }
}

TEST(D3D9RendererParts, ErrorNames) {
    EXPECT_STREQ(d3d9_detail::error_name(0), "D3D_OK");
    // These codes have the top bit set, and the function takes a signed long, hence the casts.
    EXPECT_STREQ(d3d9_detail::error_name(static_cast<long>(0x88760868u)), "D3DERR_DEVICELOST");
    EXPECT_STREQ(d3d9_detail::error_name(static_cast<long>(0x8876086Cu)), "D3DERR_INVALIDCALL");
    EXPECT_STREQ(d3d9_detail::error_name(static_cast<long>(0x8007000Eu)), "E_OUTOFMEMORY");
    // A code without a known name still gives a printable word.
    EXPECT_STREQ(d3d9_detail::error_name(1), "unbekannt");
}

}  // namespace
}  // namespace orvane
