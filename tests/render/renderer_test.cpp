/*
 * Tests the parts of the renderer interface that need no graphics device: fitting a picture into a
 * frame, the names of the display modes, the default values of the plain records, and the helpers
 * that the base class builds on its virtual operations. For those helpers a small subclass stores
 * each sprite and triangle call, and the tests compare what went in with what reached the virtual
 * functions.
 */
#include "render/renderer.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane {
namespace {

// The picture keeps its proportions and is centred in the frame. With the integer flag its size is
// multiplied by the largest whole factor k that fits both ways; when k would be 0 the ordinary fit
// is used.
TEST(FitRect, LetterboxAndIntegerScale) {
    struct Case {
        std::int32_t sw, sh, dw, dh;
        bool integer;
        std::int32_t x, y, w, h;
    };
    // First row: 1024 x 1080 / 1920 = 576 high, and (768 - 576) / 2 = 96 above. Where the spare
    // space is odd, the offset is rounded down: a height of 7 in 10 leaves 3, so y is 1. A zero or
    // negative side gives an all-zero rectangle.
    const Case cases[] = {
        {1920, 1080, 1024, 768, false, 0, 96, 1024, 576},  // wider: full width, bars above and below
        {320, 240, 1280, 1024, true, 0, 32, 1280, 960},    // k = min(4, 4)
        {320, 240, 1280, 1024, false, 0, 32, 1280, 960},
        {100, 200, 300, 300, false, 75, 0, 150, 300},     // taller: full height
        {2000, 1000, 1280, 720, true, 0, 40, 1280, 640},  // larger than the frame: the plain fit
        {3, 2, 10, 10, false, 0, 1, 10, 7},               // 6.67 rounds to 7
        {3, 2, 10, 10, true, 0, 2, 9, 6},                 // k = min(10 / 3, 10 / 2) = 3
        {0, 10, 10, 10, false, 0, 0, 0, 0},
        {10, 10, 10, -1, true, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const IntRect r = fit_rect(c.sw, c.sh, c.dw, c.dh, c.integer);
        SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " in " << c.dw << "x" << c.dh);
        EXPECT_EQ(r.x, c.x);
        EXPECT_EQ(r.y, c.y);
        EXPECT_EQ(r.w, c.w);
        EXPECT_EQ(r.h, c.h);
    }
}

TEST(DisplayModeName, GermanNames) {
    EXPECT_STREQ(display_mode_name(DisplayMode::window), "Fenster");
    EXPECT_STREQ(display_mode_name(DisplayMode::borderless), "randlos");
    EXPECT_STREQ(display_mode_name(DisplayMode::exclusive), "exklusiv");
    // A value outside the enumeration gets a placeholder and not a null pointer, so the result can
    // still be printed.
    EXPECT_STREQ(display_mode_name(static_cast<DisplayMode>(7)), "?");
}

TEST(RecordDefaults, VerticesAreWhiteAndZero) {
    // Declared without an initialiser on purpose: the values checked must come from the record's
    // own defaults.
    const RenderVertex v;
    EXPECT_EQ(v.argb, 0xFFFFFFFFu);
    EXPECT_EQ(v.x + v.y + v.z + v.u + v.v, 0.0f);
    const MaskedRenderVertex m;
    EXPECT_EQ(m.argb, 0xFFFFFFFFu);
    EXPECT_EQ(m.mask_u + m.mask_v, 0.0f);
    const ScreenMode mode;
    EXPECT_EQ(mode.kind, DisplayMode::window);
    EXPECT_EQ(mode.width, 1280);
    EXPECT_EQ(mode.height, 720);
    EXPECT_TRUE(mode.vsync);
}

// Records what the base-class helpers hand to the virtual operations.
class RecordingRenderer : public Renderer {
public:
    // Owns a copy of the vertices, because a helper may hand over a temporary buffer that is gone
    // or refilled by the time the test looks.
    struct Call {
        TextureId id;
        std::vector<RenderVertex> vertices;
        BlendMode blend;
        DepthMode depth;
    };
    std::vector<Call> triangle_calls;
    struct Sprite {
        TextureId id;
        IntRect source;
        FloatRect dest;
        std::uint32_t argb;
        BlendMode blend;
    };
    std::vector<Sprite> sprites;

    const char* name() const override { return "Recording"; }
    std::int32_t width() const override { return 1; }
    std::int32_t height() const override { return 1; }
    const ScreenMode& screen_mode() const override { return mode_; }
    bool set_screen_mode(const ScreenMode&) override { return true; }
    TextureId create_texture(const Image&, std::uint8_t) override { return 0; }
    bool update_texture(TextureId, const Image&) override { return false; }
    void release_texture(TextureId) override {}
    bool texture_size(TextureId, std::int32_t*, std::int32_t*) const override { return false; }
    bool begin_frame(std::uint32_t) override { return true; }
    void end_frame(Image*) override {}
    void set_clip_rect(const IntRect*) override {}
    void set_filtering(bool) override {}
    void draw_sprite(TextureId id, const IntRect* source, const FloatRect* dest, std::uint32_t argb,
                     BlendMode blend) override {
        // Both rectangles are dereferenced, so a helper tested through this class has to pass a
        // real source rectangle even for an untextured sprite.
        sprites.push_back(Sprite{id, *source, *dest, argb, blend});
    }
    void draw_triangles(TextureId id, const RenderVertex* v, std::int32_t count, BlendMode blend,
                        DepthMode depth) override {
        triangle_calls.push_back(Call{id, std::vector<RenderVertex>(v, v + count), blend, depth});
    }
    void set_alpha_test(bool, std::uint8_t) override {}
    void set_texture_wrap(bool) override {}
    bool update_texture_rect(TextureId, std::int32_t, std::int32_t, const Image&) override { return false; }
    void draw_masked_triangles(TextureId, TextureId, const MaskedRenderVertex*, std::int32_t, BlendMode,
                               DepthMode) override {}
    std::int32_t max_texture_size() const override { return 1; }
    void draw_image_fitted(const Image&) override {}

private:
    ScreenMode mode_;
};

// A renderer without mask support draws the same triangles with the main texture only. A batch of
// 96 vertices is 32 whole triangles, so no triangle is split between two calls.
TEST(RendererFallback, MaskedTrianglesGoOutInBatchesOf96WithoutTheMask) {
    RecordingRenderer r;
    // 70 whole triangles (210 vertices) and two stray vertices.
    std::vector<MaskedRenderVertex> v(212);
    for (std::size_t i = 0; i < v.size(); ++i) {
        const float f = static_cast<float>(i);
        // Position, texture coordinates and colour change with the index, so a skipped, repeated
        // or swapped vertex would show. The mask coordinates are a constant 9 and have no place in
        // the output.
        v[i] = MaskedRenderVertex{f,      f + 1, 0.25f, f / 10,
                                  f / 20, 9.0f,  9.0f,  0xFF000000u + static_cast<std::uint32_t>(i)};
    }
    r.draw_masked_triangles_fallback(5, 6, v.data(), static_cast<std::int32_t>(v.size()), BlendMode::alpha,
                                     DepthMode::test_only);
    // 212 / 3 gives 70 whole triangles, 210 vertices, sent as 96 + 96 + 18; the two left over are
    // dropped. ASSERT, because the lines below index all three calls.
    ASSERT_EQ(r.triangle_calls.size(), 3u);
    EXPECT_EQ(r.triangle_calls[0].vertices.size(), 96u);
    EXPECT_EQ(r.triangle_calls[1].vertices.size(), 96u);
    EXPECT_EQ(r.triangle_calls[2].vertices.size(), 18u);
    // Runs on across the batches, so the output is compared with the input as one continuous
    // sequence.
    std::size_t k = 0;
    for (const auto& call : r.triangle_calls) {
        EXPECT_EQ(call.id, 5u);
        EXPECT_EQ(call.blend, BlendMode::alpha);
        EXPECT_EQ(call.depth, DepthMode::test_only);
        for (const RenderVertex& out : call.vertices) {
            const MaskedRenderVertex& in = v[k++];
            EXPECT_EQ(out.x, in.x);
            EXPECT_EQ(out.y, in.y);
            EXPECT_EQ(out.z, in.z);
            EXPECT_EQ(out.u, in.u);
            EXPECT_EQ(out.v, in.v);
            EXPECT_EQ(out.argb, in.argb);
        }
    }

    r.triangle_calls.clear();
    // Two vertices make no whole triangle, and a null pointer has no vertices whatever the count
    // says: neither may lead to a draw call.
    r.draw_masked_triangles_fallback(5, 6, v.data(), 2, BlendMode::alpha, DepthMode::off);
    r.draw_masked_triangles_fallback(5, 6, nullptr, 9, BlendMode::alpha, DepthMode::off);
    EXPECT_TRUE(r.triangle_calls.empty());
}

TEST(RendererFillRect, IsAnUntexturedSprite) {
    RecordingRenderer r;
    // The fill carries no texture, so it must arrive with id 0 and an empty source, while the
    // rectangle, colour and blend mode pass through unchanged.
    r.fill_rect(FloatRect{1, 2, 3, 4}, 0x80112233u, BlendMode::additive);
    ASSERT_EQ(r.sprites.size(), 1u);
    EXPECT_EQ(r.sprites[0].id, 0u);
    EXPECT_EQ(r.sprites[0].source.w, 0);
    EXPECT_EQ(r.sprites[0].dest.h, 4.0f);
    EXPECT_EQ(r.sprites[0].argb, 0x80112233u);
    EXPECT_EQ(r.sprites[0].blend, BlendMode::additive);
}

}  // namespace
}  // namespace orvane
