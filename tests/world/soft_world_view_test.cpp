// The CPU world view: triangle compositing, its sector cache and a drawn sample frame.

#include "world/soft_world_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include "world_fixture.hpp"

namespace orvane {
namespace {

std::shared_ptr<const Image> solid(std::int32_t w, std::int32_t h, std::uint32_t argb) {
    auto img = std::make_shared<Image>();
    img->width = w;
    img->height = h;
    img->pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), argb);
    return img;
}

Image picture(std::int32_t w, std::int32_t h, std::uint32_t argb = 0xFF000000u) { return *solid(w, h, argb); }

CompositeVertex at(float x, float y) { return {x, y, 0, 0, 0, 0, 1, 1}; }

TEST(CompositeTriangle, SharedEdgesAreFilledOnceAndLinesNotAtAll) {
    CompositePaint paint;
    paint.texture = solid(4, 4, 0x80FFFFFFu);
    paint.mode = CompositePaint::blend;
    Image pic = picture(8, 8);
    composite_triangle(pic, at(0, 0), at(4, 4), at(8, 8), paint);  // all on one line
    EXPECT_TRUE(std::all_of(pic.pixels.begin(), pic.pixels.end(), [](std::uint32_t p) { return p == 0xFF000000u; }));

    // The diagonal runs through pixel centres; each is blended exactly once (twice would be 0xC0).
    for (bool flip : {false, true}) {
        Image p = picture(8, 8);
        if (flip) {
            composite_triangle(p, at(8, 8), at(0, 0), at(8, 0), paint);
            composite_triangle(p, at(0, 8), at(0, 0), at(8, 8), paint);
        } else {
            composite_triangle(p, at(0, 0), at(8, 0), at(8, 8), paint);
            composite_triangle(p, at(0, 0), at(8, 8), at(0, 8), paint);
        }
        for (std::uint32_t px : p.pixels) ASSERT_EQ(px, 0xFF808080u);
    }

    // Clipped to the picture.
    Image small = picture(4, 4);
    composite_triangle(small, at(-100, -100), at(200, -100), at(-100, 200), paint);
    EXPECT_EQ(small.pixels[0], 0xFF808080u);
    EXPECT_EQ(small.pixels[15], 0xFF808080u);
}

TEST(CompositeTriangle, ModesTexelsAndBlending) {
    EXPECT_EQ(blend_pixel(0xFF000000u, 0x00FFFFFFu, 128), 0xFF808080u);
    EXPECT_EQ(blend_pixel(0xFF123456u, 0x00FFFFFFu, 0), 0xFF123456u);
    EXPECT_EQ(blend_pixel(0xFF123456u, 0x00ABCDEFu, 300), 0xFFABCDEFu);
    EXPECT_EQ(scale_rgb(0xFF804020u, 256), 0x00804020u);
    EXPECT_EQ(scale_rgb(0xFF804020u, 128), 0x00402010u);
    EXPECT_EQ(scale_rgb(0xFF804020u, 0), 0u);

    Image strip = picture(256, 2);
    strip.pixels[0] = 1;
    strip.pixels[255] = 2;
    strip.pixels[256 + 255] = 3;
    EXPECT_EQ(fetch_texel(strip, -0.5f, 0, true), 2u);
    EXPECT_EQ(fetch_texel(strip, -0.5f, 0, false), 1u);
    EXPECT_EQ(fetch_texel(strip, 300.0f, 7.0f, false), 3u);
    EXPECT_EQ(fetch_texel(strip, 511.9f, -1.0f, true), 3u);
    fetch_texel(strip, 1e30f, -1e30f, true);  // far outside: any texel, but a valid one

    struct Case {
        std::uint8_t mode;
        std::uint32_t texel;
        float light, alpha;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {CompositePaint::alpha_test, 0x40FFFFFFu, 1, 1, 0xFF000000u},  // alpha 64: tested away
        {CompositePaint::alpha_test, 0x41FFFFFFu, 1, 1, 0xFF414141u},  // 65: blended with 65
        {CompositePaint::blend, 0x40FFFFFFu, 1, 1, 0xFF404040u},
        {CompositePaint::blend, 0x00FFFFFFu, 1, 1, 0xFF000000u},
        {CompositePaint::blend, 0xFFFFFFFFu, 1, 0.5f, 0xFF808080u},
        {CompositePaint::opaque, 0x00C08040u, 0.5f, 0, 0xFF604020u},
        // Values from a broken model: NaN alpha draws nothing, NaN light is dark, an infinite alpha is 1.
        {CompositePaint::blend, 0xFFFFFFFFu, 1, std::numeric_limits<float>::quiet_NaN(), 0xFF000000u},
        {CompositePaint::blend, 0xFFFFFFFFu, std::numeric_limits<float>::quiet_NaN(), 1, 0xFF000000u},
        {CompositePaint::blend, 0x80FFFFFFu, 1, std::numeric_limits<float>::infinity(), 0xFF808080u},
    };
    for (const Case& c : cases) {
        CompositePaint paint;
        paint.texture = solid(2, 2, c.texel);
        paint.mode = c.mode;
        Image pic = picture(4, 4);
        CompositeVertex a = at(0, 0), b = at(4, 0), d = at(0, 4);
        for (CompositeVertex* v : {&a, &b, &d}) {
            v->light = c.light;
            v->alpha = c.alpha;
        }
        composite_triangle(pic, a, b, d, paint);
        EXPECT_EQ(pic.pixels[0], c.expected) << int(c.mode) << " " << std::hex << c.texel;
    }

    // Masked: the mask's alpha decides, the vertex alpha does not; no mask draws nothing.
    CompositePaint masked;
    masked.texture = solid(2, 2, 0xFFFFFFFFu);
    masked.mode = CompositePaint::masked;
    Image pic = picture(4, 4);
    composite_triangle(pic, at(0, 0), at(4, 0), at(0, 4), masked);
    EXPECT_EQ(pic.pixels[0], 0xFF000000u);
    masked.mask = solid(2, 2, 0x80000000u);
    CompositeVertex a = at(0, 0), b = at(4, 0), d = at(0, 4);
    a.alpha = b.alpha = d.alpha = 0;
    composite_triangle(pic, a, b, d, masked);
    EXPECT_EQ(pic.pixels[0], 0xFF808080u);
}

// Non-finite and huge positions, texel coordinates, light and alpha in every mode: nothing is
// drawn outside the picture and no conversion leaves its range (the sanitizer build aborts on one).
TEST(CompositeTriangle, HostileVerticesStaySafe) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float wild[] = {nan, inf, -inf, 1e30f, -1e30f, 3e9f};
    for (std::uint8_t mode :
         {CompositePaint::opaque, CompositePaint::blend, CompositePaint::alpha_test, CompositePaint::masked}) {
        CompositePaint paint;
        paint.texture = solid(4, 4, 0x80FFFFFFu);
        paint.mask = solid(4, 4, 0x80000000u);
        paint.mode = mode;
        for (bool wrap : {false, true}) {
            paint.wrap = wrap;
            for (float w : wild) {
                Image pic = picture(8, 8);
                CompositeVertex a = at(0, 0), b = at(8, 0), c = at(0, 8);
                a.u = w;
                b.v = w;
                c.mask_u = w;
                a.light = w;
                b.alpha = w;
                composite_triangle(pic, a, b, c, paint);  // finite positions, wild attributes
                composite_triangle(pic, at(w, 0), at(8, w), at(0, 8), paint);
                composite_triangle(pic, at(-w, -w), at(w, -w), at(0, w), paint);
                ASSERT_EQ(pic.pixels.size(), 64u);
            }
        }
    }
}

struct SoftFixture {
    test::SampleWorld world;
    WorldArchives archives{world.files()};
};

TEST(SoftWorldView, DrawsTheSampleWorldAroundTheStartCell) {
    SoftFixture f;
    SoftWorldView view(f.archives, 1 << 20);
    view.background = 0xFF102030u;
    Image pic = picture(320, 240, 0);
    const double cx = 0, cy = (3232 + 3232) * 24 + 24;
    view.draw(pic, cx, cy, 0.0, 2.0);
    EXPECT_EQ(view.stats.sectors_decoded, 5);  // the far rows reach five of the sample's sectors
    // The sample's ground is lit: black shows only in the textures' one-pixel frames, and the
    // background only in the gap that the sloped cell (3233, 3232) leaves towards its lower
    // neighbours.
    const auto background = std::count(pic.pixels.begin(), pic.pixels.end(), 0xFF102030u);
    EXPECT_GT(background, 0);
    EXPECT_LT(background, 320 * 240 / 20);
    EXPECT_LT(std::count(pic.pixels.begin(), pic.pixels.end(), 0xFF000000u), 320 * 240 / 8);
    // Lit fully, the grass floors show their two greens.
    for (auto& kv : view.sectors) {
        for (CellRecord& c : kv.second->cells) c.bytes_20 = {255, 255, 255, 255};
    }
    view.draw(pic, cx, cy, 0.0, 2.0);
    const auto green = std::count_if(pic.pixels.begin(), pic.pixels.end(),
                                     [](std::uint32_t p) { return p == 0xFF33AA33u || p == 0xFF228822u; });
    EXPECT_GT(green, 320 * 240 / 2);
    EXPECT_EQ(pic.pixels[0] >> 24, 0xFFu);
    // The sample's oak and wall on (3234, 3232) are collected (kind 3) though anchored off-screen.
    EXPECT_EQ(view.stats.objects_per_kind[3], 2);
    EXPECT_EQ(view.stats.sprite_objects, 2);

    // Far from the world: only the background.
    view.draw(pic, -1e9, -1e9, 0.0, 0.01);
    EXPECT_EQ(std::count(pic.pixels.begin(), pic.pixels.end(), 0xFF102030u), 320 * 240);
    EXPECT_EQ(view.stats.ground_tiles, 0);

    view.draw_objects = false;
    view.draw(pic, cx, cy, 0.0, 2.0);
    EXPECT_EQ(view.stats.objects_per_kind[3], 0);
    EXPECT_EQ(view.stats.sectors_decoded, 0);  // still cached
}

TEST(SoftWorldView, SectorCacheNeverDropsASectorOfTheCurrentDraw) {
    SoftFixture f;
    // Let 50 grid places share the start sector's block.
    const std::int32_t shared = f.archives.index.grid[50 + 100 * 50];
    for (std::int32_t k = 0; k < 50; ++k) f.archives.index.grid[static_cast<std::size_t>(k)] = shared;
    SoftWorldView view(f.archives, 1 << 20);
    view.draw_stamp = 1;
    for (std::int32_t k = 0; k < 41; ++k) ASSERT_NE(view.get_sector(k, 0), nullptr);
    EXPECT_EQ(view.sectors.size(), 41u);
    EXPECT_EQ(view.stats.sectors_decoded, 41);

    view.draw_stamp = 2;
    ASSERT_NE(view.get_sector(5, 0), nullptr);  // cached, now the newest
    ASSERT_NE(view.get_sector(41, 0), nullptr);
    EXPECT_EQ(view.sectors.size(), 41u);  // one of the older draw's sectors dropped
    EXPECT_EQ(view.sectors.count(5), 1u);
    EXPECT_EQ(view.get_sector(60, 0), nullptr);  // not in the index
    // The built cells carry their object chains.
    const LoadedSector* s = view.get_sector(5, 0);
    const std::size_t k = 3234 % 64 + 64 * (3232 % 64);
    ASSERT_EQ(s->static_start.size(), 4097u);
    EXPECT_EQ(s->static_start[k + 1] - s->static_start[k], 2u);
    EXPECT_EQ(s->floor_start[4096], 2u * 4096u - 1u);
}

}  // namespace
}  // namespace orvane
