// A world-like frame at 1280 x 720 drawn through the software renderer: a full screen of
// bilinear textured ground, 300 alpha-blended object and actor sprites and 2000 glyph-sized
// text sprites, with the state changes between batches that the callers make; and, apart from
// that frame, a screen of masked floor tiles through either span path.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_cores.hpp"
#include "render/soft_renderer.hpp"

namespace {

using namespace orvane;

// Builds a scene of noise textures and precomputed sprite places, then draws it over and over so
// that setup stays outside the timed loops. make_scene fills a Scene with the renderer and the
// texture ids it handed out; draw_frame then runs ground, objects and text over it between
// begin_frame and end_frame. The registered benchmarks time that frame, its three parts and the
// separate floor tiles. Afterwards main times whole frames with its own clock and prints a
// summary, unless a filter was given. Fixed seeds make the work repeatable.
constexpr int frame_w = 1280;
constexpr int frame_h = 720;

// A linear congruential step that wraps modulo 2^32. The low bits of such a generator repeat after
// short periods, so they are dropped; results lie in 0 to 2^24 - 1.
std::uint32_t next_random(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

Image ground_picture(std::uint32_t seed) {
    Image img{64, 64, {}};
    img.pixels.resize(64 * 64);
    for (std::uint32_t& p : img.pixels) {
        // The seed is a by-value copy, so equal seeds give equal pictures.
        const std::uint32_t r = next_random(seed);
        // The OR with 0x304020 sets a floor under the noise: the three colour bytes stay within
        // 30-3F, 40-7F and 20-3F hex, and alpha is 255.
        p = 0xFF000000u | (r & 0x3F3F3Fu) | 0x304020u;
    }
    return img;
}

// An object or actor: an opaque body with a soft, partly transparent outline around it.
Image sprite_picture(std::uint32_t seed) {
    Image img{64, 96, {}};
    img.pixels.resize(64 * 96);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 64; ++x) {
            const int dx = x - 32;
            // Scaling by 2/3 squeezes the 96 rows to the span of the 64 columns, so the circle
            // test below yields an upright ellipse.
            const int dy = (y - 48) * 2 / 3;
            const int d2 = dx * dx + dy * dy;
            // Alpha falls from 255 at d2 = 600 to 0 at 900. For x = 5, y = 48, d2 is 27 * 27 = 729
            // and alpha 255 * 171 / 300 = 145.
            std::uint32_t a = d2 < 600 ? 255u : (d2 < 900 ? static_cast<std::uint32_t>(255 * (900 - d2) / 300) : 0u);
            img.pixels[static_cast<std::size_t>(y * 64 + x)] = (a << 24) | (next_random(seed) & 0xFFFFFFu);
        }
    }
    return img;
}

// A glyph page: 32 x 16 cells of 8 x 16 with white, anti-aliased strokes.
Image glyph_page() {
    Image img{256, 256, {}};
    img.pixels.resize(256 * 256);
    std::uint32_t seed = 7;
    for (std::uint32_t& p : img.pixels) {
        const std::uint32_t r = next_random(seed) & 0xFF;
        // Of the 256 values, those below 150 are clear and those from 200 up opaque; between them
        // alpha climbs in steps of 5, so 199 gives 245.
        const std::uint32_t a = r < 150 ? 0 : (r < 200 ? (r - 150) * 5 : 255);
        p = (a << 24) | 0xFFFFFFu;
    }
    return img;
}

// The texture ids belong to this renderer and mean nothing to another. glyph_sources and
// glyph_places run in parallel: entry i of both describes one glyph.
struct Scene {
    std::unique_ptr<Renderer> renderer;
    std::vector<TextureId> ground;
    std::vector<TextureId> sprites;
    TextureId glyphs = 0;
    std::vector<FloatRect> sprite_places;
    std::vector<IntRect> glyph_sources;
    std::vector<FloatRect> glyph_places;
    double pixels = 0.0;
};

Scene make_scene() {
    Scene s;
    s.renderer = create_soft_renderer(ScreenMode{DisplayMode::window, frame_w, frame_h, false});
    for (std::uint32_t i = 0; i < 8; ++i) {
        s.ground.push_back(s.renderer->create_texture(ground_picture(i + 1), 0));
    }
    for (std::uint32_t i = 0; i < 16; ++i) {
        s.sprites.push_back(s.renderer->create_texture(sprite_picture(100 + i), 0));
    }
    s.glyphs = s.renderer->create_texture(glyph_page(), 0);
    std::uint32_t seed = 12345;
    for (int i = 0; i < 300; ++i) {
        // The remainder is at most 1215, so a sprite ends by 1279.37 and stays on the screen; the
        // same holds for y. The fraction keeps sprites off whole pixel positions.
        const float x = static_cast<float>(next_random(seed) % (frame_w - 64)) + 0.37f;
        const float y = static_cast<float>(next_random(seed) % (frame_h - 96)) + 0.61f;
        s.sprite_places.push_back(FloatRect{x, y, 64.0f, 96.0f});
    }
    for (int i = 0; i < 2000; ++i) {
        const int cell = static_cast<int>(next_random(seed) % 512);
        // Cell 37 is column 5 of row 1, so its source starts at (40, 16).
        s.glyph_sources.push_back(IntRect{(cell % 32) * 8, (cell / 32) * 16, 8, 16});
        const float x = static_cast<float>(40 + (i % 100) * 12);
        const float y = static_cast<float>(40 + (i / 100) * 30);
        s.glyph_places.push_back(FloatRect{x, y, 8.0f, 16.0f});
    }
    // Nominal area of one frame, 3,020,800 pixels, with overlaps and fully clear texels counted
    // too.
    s.pixels = double(frame_w) * frame_h + 300.0 * 64 * 96 + 2000.0 * 8 * 16;
    return s;
}

void draw_ground(Scene& s) {
    Renderer& r = *s.renderer;
    // Ground: 80 x 40 pixel tiles scrolled by a fraction of a pixel, one batch per tile texture.
    const float tile_w = 80.0f;
    const float tile_h = 40.0f;
    const float off_x = -17.3f;
    const float off_y = -11.7f;
    std::vector<RenderVertex> batch;
    for (std::size_t t = 0; t < s.ground.size(); ++t) {
        batch.clear();
        // The negative offsets start the grid beyond the top left corner; 19 rows of 17 columns
        // then cover the screen.
        for (int ty = 0; ty * tile_h + off_y < frame_h; ++ty) {
            for (int tx = 0; tx * tile_w + off_x < frame_w; ++tx) {
                // Gives a tile to exactly one of the eight batches: tx = 2, ty = 1 makes 17 % 8 =
                // 1. With fewer than eight ground textures, some tiles would never be drawn.
                if (static_cast<std::size_t>((tx * 7 + ty * 3) % 8) != t) {
                    continue;
                }
                const float x0 = tx * tile_w + off_x;
                const float y0 = ty * tile_h + off_y;
                const RenderVertex a{x0, y0, 0.5f, 0.0f, 0.0f, 0xFFFFFFFFu};
                const RenderVertex b{x0 + tile_w, y0, 0.5f, 1.0f, 0.0f, 0xFFFFFFFFu};
                const RenderVertex c{x0 + tile_w, y0 + tile_h, 0.5f, 1.0f, 1.0f, 0xFFFFFFFFu};
                const RenderVertex d{x0, y0 + tile_h, 0.5f, 0.0f, 1.0f, 0xFFFFFFFFu};
                batch.insert(batch.end(), {a, b, c, a, c, d});
            }
        }
        r.draw_triangles(s.ground[t], batch.data(), static_cast<std::int32_t>(batch.size()), BlendMode::opaque,
                         DepthMode::off);
    }
}

void draw_objects(Scene& s) {
    Renderer& r = *s.renderer;
    for (std::size_t i = 0; i < s.sprite_places.size(); ++i) {
        const IntRect src{0, 0, 64, 96};
        // Neighbouring sprites use different textures, so the texture changes with each call.
        r.draw_sprite(s.sprites[i % s.sprites.size()], &src, &s.sprite_places[i], 0xFFFFFFFFu, BlendMode::alpha);
    }
}

// Text in boxes of 100 glyphs, each with its own clip.
void draw_text(Scene& s) {
    Renderer& r = *s.renderer;
    for (std::size_t i = 0; i < s.glyph_places.size(); ++i) {
        if (i % 100 == 0) {
            // For the first line at y = 40 the box spans 36 to 62 and holds the glyphs' 40 to 56.
            // Lines are 30 apart, so boxes do not overlap.
            const IntRect box{0, static_cast<std::int32_t>(s.glyph_places[i].y) - 4, frame_w, 26};
            r.set_clip_rect(&box);
        }
        r.draw_sprite(s.glyphs, &s.glyph_sources[i], &s.glyph_places[i], 0xFFE8D8A0u, BlendMode::alpha);
    }
    // The renderer lives on into the next frame, whose ground must not be confined to the last
    // line's box.
    r.set_clip_rect(nullptr);
}

// The order matters: the opaque ground would cover the blended sprites and text if it came after
// them.
void draw_frame(Scene& s) {
    s.renderer->begin_frame(0x000000);
    draw_ground(s);
    draw_objects(s);
    draw_text(s);
    s.renderer->end_frame(nullptr);
}

// One part of the frame alone, after a cleared frame.
template <void (*Part)(Scene&)>
void BM_part(benchmark::State& state) {
    Scene s = make_scene();
    for (auto _ : state) {
        // The clear is timed along with the part; end_frame is not part of this figure.
        s.renderer->begin_frame(0x000000);
        Part(s);
    }
}
// The pixel counts in these names are plain text matching make_scene's sizes, so a change there
// needs new names here.
BENCHMARK(BM_part<draw_ground>)->Name("BM_ground_921600px")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_part<draw_objects>)->Name("BM_objects_1843200px")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_part<draw_text>)->Name("BM_text_256000px")->Unit(benchmark::kMillisecond);

// A ground layer of floor tiles as the world draws them over the ground: 96 x 48 diamonds of two
// triangles, lit grey at each corner, whose mask is opaque inside a diamond, soft at its rim and
// clear outside, blended; through the eight-pixel spans (wide 1) or the chunked ones (wide 0).
void BM_floor_tiles(benchmark::State& state) {
    SoftRenderer r(nullptr, ScreenMode{DisplayMode::window, frame_w, frame_h, false});
    r.set_wide_spans(state.range(0) == 1);
    const TextureId ground = r.create_texture(ground_picture(3), 0);
    Image mask{64, 32, {}};
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            // Doubled coordinates put the centre between texels. For x = 61, y = 15, d is 59 * 8 +
            // 1 * 16 = 488 and alpha 72 * 255 / 160 = 114.
            const int d = std::abs(2 * x - 63) * 8 + std::abs(2 * y - 31) * 16;  // 512 on the rim
            const std::uint32_t a = d < 400 ? 255u : (d < 560 ? static_cast<std::uint32_t>((560 - d) * 255 / 160) : 0u);
            mask.pixels.push_back((a << 24) | 0xFFFFFFu);
        }
    }
    const TextureId mask_id = r.create_texture(mask, 0);
    std::vector<MaskedRenderVertex> tiles;
    std::uint32_t seed = 99;
    double pixels = 0.0;
    for (int ty = -1; ty * 24 < frame_h; ++ty) {
        for (int tx = -1; tx * 96 < frame_w; ++tx) {
            // Rows lie half a tile apart and odd ones shift by half a width, so the diamonds
            // interlock. The test is != 0 because -1 % 2 is -1 in C++.
            const float x0 = static_cast<float>(tx * 96 + (ty % 2 != 0 ? 48 : 0)) + 0.5f;
            const float y0 = static_cast<float>(ty * 24) + 0.5f;
            // Corners run left, top, right, bottom; the texture coordinates below follow the same
            // order.
            const float px[4] = {x0, x0 + 48, x0 + 96, x0 + 48};
            const float py[4] = {y0 + 24, y0, y0 + 24, y0 + 48};
            const float u[4] = {0.0f, 0.5f, 1.0f, 0.5f};
            const float v[4] = {0.5f, 0.0f, 0.5f, 1.0f};
            MaskedRenderVertex c[4];
            for (int i = 0; i < 4; ++i) {
                const std::uint32_t grey = 120 + next_random(seed) % 136;
                // Multiplying by 0x010101 copies the grey into all three colour bytes: 0x78
                // becomes 0x787878. Ground and mask share the same coordinates.
                c[i] = MaskedRenderVertex{px[i], py[i], 0.0f, u[i], v[i], u[i], v[i], 0xFF000000u | grey * 0x010101u};
            }
            // Both triangles share the edge from top to bottom corner, 1 to 3.
            for (int i : {0, 1, 3, 1, 3, 2}) tiles.push_back(c[i]);
            // A diamond fills half its bounding box, 2304 pixels; parts beyond the screen edge
            // count as well.
            pixels += 96.0 * 48.0 / 2.0;
        }
    }
    for (auto _ : state) {
        r.begin_frame(0x000000);
        // One call per tile, so the cost of a call weighs in beside that of filling the spans.
        for (std::size_t i = 0; i < tiles.size(); i += 6) {
            r.draw_masked_triangles(ground, mask_id, tiles.data() + i, 6, BlendMode::alpha, DepthMode::off);
        }
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_floor_tiles)->ArgName("wide")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_world_frame(benchmark::State& state) {
    Scene s = make_scene();
    for (auto _ : state) {
        draw_frame(s);
    }
    state.counters["Mpx/s"] =
        benchmark::Counter(s.pixels * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_world_frame)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    orvane::bench::print_allowed_cores();
    bool filtered = false;
    for (int i = 1; i < argc; ++i) {
        // Has to run before Initialize, which removes the flags it recognises from argv. rfind
        // from position 0 tests for a prefix, so "--benchmark_filter=x" matches.
        filtered = filtered || std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (filtered) {
        return 0;
    }

    // The figure to report: the best of five runs of 20 frames, per frame.
    Scene s = make_scene();
    // An untimed first frame keeps one-time costs out of the runs.
    draw_frame(s);
    double best = 1e9;
    for (int run = 0; run < 5; ++run) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 20; ++i) {
            draw_frame(s);
        }
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        best = std::min(best, took.count() / 20.0);
    }
    std::printf("world_frame_ms %.1f\n", best);
    // At 10 ms a frame, 3,020,800 pixels print as 302.
    std::printf("world_frame_mpx_per_s %.0f\n", s.pixels / (best / 1000.0) / 1e6);
    return 0;
}
