// The isometric world view: projection, scan order, culling, filtering states and streaming.

#include "world/world_view.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "data/texture_archive.hpp"
#include "render/recording_renderer.hpp"
#include "render/soft_renderer.hpp"
#include "sample_game/png_writer.hpp"
#include "sample_game/texture_writer.hpp"
#include "support/timing.hpp"
#include "world/soft_world_view.hpp"
#include "world/world_streamer.hpp"
#include "world_fixture.hpp"

namespace orvane {
namespace {

constexpr std::size_t local(std::int32_t x, std::int32_t y) { return static_cast<std::size_t>(x % 64 + 64 * (y % 64)); }
// The screen-unit centre of a flat cell.
constexpr double cell_sx(std::int32_t cx, std::int32_t cy) { return (cx - cy) * 48.0; }
constexpr double cell_sy(std::int32_t cx, std::int32_t cy) { return (cx + cy) * 24.0 + 24.0; }

struct Call {
    char kind = 't';  // t triangles, m masked, A actor
    TextureId id = 0;
    BlendMode blend = BlendMode::opaque;
    bool linear = false;
    bool alpha_test = false;
    std::vector<RenderVertex> v;
    int actor = -1;
};

// Records every draw with the states in force when it was made.
class WorldRecorder : public test::RecordingRenderer {
public:
    std::vector<Call> calls;
    bool linear = true;
    bool alpha_test = true;
    int state_changes = 0;

    void set_filtering(bool bilinear) override {
        linear = bilinear;
        ++state_changes;
    }
    void set_alpha_test(bool on, std::uint8_t reference) override {
        EXPECT_EQ(reference, 64);
        alpha_test = on;
        ++state_changes;
    }
    void draw_triangles(TextureId id, const RenderVertex* v, std::int32_t count, BlendMode blend,
                        DepthMode depth) override {
        EXPECT_EQ(depth, DepthMode::off);
        calls.push_back({'t', id, blend, linear, alpha_test, std::vector<RenderVertex>(v, v + count)});
    }
    void draw_masked_triangles(TextureId id, TextureId, const MaskedRenderVertex* v, std::int32_t count,
                               BlendMode blend, DepthMode) override {
        Call c{'m', id, blend, linear, alpha_test, {}};
        for (std::int32_t i = 0; i < count; ++i) c.v.push_back({v[i].x, v[i].y, 0, v[i].u, v[i].v, v[i].argb});
        calls.push_back(c);
    }
    // The first call whose first vertex lies at (x, y).
    int find_at(float x, float y) const {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            if (!calls[i].v.empty() && std::abs(calls[i].v[0].x - x) < 1e-3f && std::abs(calls[i].v[0].y - y) < 1e-3f) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

// Rebuilds a sector's static objects with extra objects appended to some cells.
void add_objects(game::SectorData& s, const std::map<std::size_t, std::vector<StaticRecord>>& extra) {
    std::vector<StaticRecord> statics;
    std::vector<std::uint32_t> start(4097);
    for (std::size_t k = 0; k < 4096; ++k) {
        start[k] = static_cast<std::uint32_t>(statics.size());
        for (std::uint32_t i = s.static_start[k]; i < s.static_start[k + 1]; ++i) statics.push_back(s.statics[i]);
        auto found = extra.find(k);
        if (found != extra.end()) statics.insert(statics.end(), found->second.begin(), found->second.end());
    }
    start[4096] = static_cast<std::uint32_t>(statics.size());
    s.statics = std::move(statics);
    s.static_start = std::move(start);
}

StaticRecord object(std::uint32_t type, double sx, double sy, std::uint16_t floor_value = 1, std::uint32_t flags = 0) {
    StaticRecord r;
    r.type = type;
    r.anchor_x = static_cast<std::int32_t>(sx);
    r.anchor_y = static_cast<std::int32_t>(sy);
    r.floor_value = floor_value;
    r.flags = flags;
    return r;
}

struct ViewFixture {
    test::SampleWorld world;
    WorldArchives archives{world.files()};
    game::SectorStore store{world.files(), 48};
    WorldCamera camera{cell_sx(3232, 3232), cell_sy(3232, 3232), 1.0, 1024, 768};

    ViewFixture() {
        ItemDrawTable& items = *archives.items;
        items.entries.resize(std::max<std::size_t>(items.entries.size(), 8));
        // The cases below draw their own objects of types 1 to 5: the sample's oak, wall and slab.
        items.entries[1] = items.entries[sample::sample_oak_type];
        items.entries[2] = items.entries[sample::sample_wall_type];
        items.entries[3] = items.entries[sample::sample_slab_type];
        items.entries[1].flags_word = 0x10000;  // the oak casts a shadow
        items.entries[2].flags_word = 0;
        items.entries[3].flags_word = 0x4;  // the slab lies on the ground
        items.entries[4] = items.entries[1];
        items.entries[5] = items.entries[2];
        items.entries[5].flags_word = 0x800000;  // drawn last
        archives.shadow_texture = 3;
    }

    // Replaces a sector of the store by an edited copy.
    template <class Edit>
    void edit_sector(std::int32_t sx, std::int32_t sy, Edit edit) {
        auto copy = std::make_shared<game::SectorData>(*store.sector(sx, sy));
        edit(*copy);
        store.cache.erase(sx + 100 * sy);
        store.insert(sx, sy, copy);
    }

    void brighten() {
        for (std::int32_t sy = 50; sy <= 51; ++sy) {
            for (std::int32_t sx = 50; sx <= 51; ++sx) {
                edit_sector(sx, sy, [](game::SectorData& s) {
                    for (CellRecord& c : s.cells) c.bytes_20 = {255, 200, 160, 220};
                });
            }
        }
    }
};

TEST(WorldView, ProjectsGroundTilesOntoTheIsometricGrid) {
    ViewFixture f;
    struct Case {
        double zoom, used_zoom, dx, dy;
    };
    for (const Case& c : {Case{1.0, 1.0, 0, 0}, Case{2.0, 2.0, 48, 24}, Case{0.01, 0.05, -30, 10}}) {
        SCOPED_TRACE(c.zoom);
        WorldRecorder r;
        TextureAtlas atlas(r, f.archives.textures.get());
        WorldView view(r, f.archives, f.store, atlas, nullptr);
        WorldCamera cam = f.camera;
        cam.zoom = c.zoom;
        cam.x += c.dx;
        cam.y += c.dy;
        view.draw(cam, 0.0, {});
        // Cell (3232, 3232) has draw heights 1 at every corner.
        const double m = cell_sx(3232, 3232), base = cell_sy(3232, 3232);
        auto px = [&](double sx) { return static_cast<float>((sx - cam.x) * c.used_zoom + 512) + 0.5f; };
        auto py = [&](double sy) { return static_cast<float>((sy - cam.y) * c.used_zoom + 384) + 0.5f; };
        const int i = r.find_at(px(m - 48.1875), py(base - 1));
        ASSERT_GE(i, 0);
        const Call& call = r.calls[static_cast<std::size_t>(i)];
        EXPECT_EQ(call.blend, BlendMode::opaque);
        ASSERT_EQ(call.v.size(), 6u);
        // (left, top, bottom), (top, bottom, right)
        EXPECT_FLOAT_EQ(call.v[1].x, px(m));
        EXPECT_FLOAT_EQ(call.v[1].y, py(base - 24.1875 - 1));
        EXPECT_FLOAT_EQ(call.v[2].y, py(base + 24.1875 - 1));
        EXPECT_FLOAT_EQ(call.v[5].x, px(m + 48.1875));
        EXPECT_EQ(call.v[0].argb, 0xFFC8C8C8u);  // the sample's corner light 200
        EXPECT_NEAR(call.v[0].u, (2 + 0.512) / 256, 1e-6);
        EXPECT_NEAR(call.v[0].v, (23.5 + 0.512) / 256, 1e-6);
        EXPECT_EQ(view.stats.ground_tiles,
                  static_cast<int>(std::count_if(r.calls.begin(), r.calls.end(),
                                                 [](const Call& k) { return k.blend == BlendMode::opaque; })));
    }
}

TEST(WorldView, VisibleRangeAddsTheFarRowsOnlyWithObjects) {
    const WorldCamera cam{0, 0, 1, 960, 480};
    const VisibleRange with = WorldView::visible_range(cam, 0, 0, true);
    EXPECT_EQ(std::vector<int>({with.near_r0, with.near_r1, with.near_c0, with.near_c1}),
              std::vector<int>({-18, 16, -11, 11}));
    EXPECT_EQ(std::vector<int>({with.far_r0, with.far_r1, with.far_c0, with.far_c1}),
              std::vector<int>({-48, 98, -34, 35}));
    EXPECT_EQ(std::vector<int>({with.r0, with.r1, with.c0, with.c1}), std::vector<int>({-48, 98, -34, 35}));
    const VisibleRange without = WorldView::visible_range(cam, 10, 24, false);
    EXPECT_EQ(std::vector<int>({without.r0, without.r1, without.c0, without.c1}), std::vector<int>({-19, 17, -12, 12}));
}

TEST(WorldView, DrawsOnlyWhatTouchesTheViewAndHonoursTheWorldEdge) {
    ViewFixture f;
    WorldRecorder r;
    TextureAtlas atlas(r, f.archives.textures.get());
    WorldView view(r, f.archives, f.store, atlas, nullptr);
    view.draw(f.camera, 0.0, {});
    ASSERT_GT(view.stats.ground_tiles, 300);
    EXPECT_GT(view.stats.floor_objects, 300);
    for (const Call& c : r.calls) {
        float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
        for (const RenderVertex& v : c.v) {
            x0 = std::min(x0, v.x);
            x1 = std::max(x1, v.x);
            y0 = std::min(y0, v.y);
            y1 = std::max(y1, v.y);
        }
        EXPECT_TRUE(x1 >= 0 && y1 >= 0 && x0 <= 1024 && y0 <= 768);
    }
    // Roughly a 1024 x 768 view of 96 x 48 diamonds, each drawn once.
    EXPECT_LT(view.stats.ground_tiles, 2 * (1024 / 96 + 3) * (768 / 48 + 6));
    EXPECT_EQ(view.stats.sync_sector_loads, 6);

    // Beyond the world's corner nothing is found and nothing breaks.
    for (const WorldCamera cam : {WorldCamera{0, -3000, 1, 1024, 768}, WorldCamera{0, 400000, 1, 1024, 768},
                                  WorldCamera{-1e12, 1e12, 1, 1024, 768}}) {
        r.calls.clear();
        view.take_streamed(cam);
        view.draw(cam, 0.0, {});
        EXPECT_TRUE(r.calls.empty());
        EXPECT_EQ(view.stats.cells_visited, 0);
    }
}

TEST(WorldView, SortsObjectsShadowsAndActorsIntoLayers) {
    ViewFixture f;
    const double ax = cell_sx(3232, 3232), ay = cell_sy(3232, 3232);
    const double bx = cell_sx(3233, 3233) - 200, by = cell_sy(3233, 3233) + 40;
    StaticRecord slab = object(3, ax - 100, ay, 1, 0x20);
    slab.overlay_params = {0, 0, 16, 0, 0};
    f.edit_sector(50, 50, [&](game::SectorData& s) {
        add_objects(s, {{local(3232, 3232), {object(5, ax + 200, ay), object(1, ax, ay), slab}},
                        {local(3233, 3233), {object(4, bx, by, 2)}}});
    });
    WorldRecorder r;
    TextureAtlas atlas(r, f.archives.textures.get());
    WorldView view(r, f.archives, f.store, atlas, nullptr);
    std::vector<ActorDrawItem> actors(2);
    actors[0].cell_x = actors[0].cell_y = 3232;
    actors[0].draw = [&r](Renderer& renderer) {
        r.calls.push_back({'A', 0, BlendMode::opaque, false, false, {}, 0});
        renderer.set_alpha_test(false, 64);  // the view restores its own states afterwards
        renderer.set_filtering(true);
    };
    actors[1].cell_x = 1;  // outside the scan: never drawn
    actors[1].cell_y = 1;
    actors[1].draw = [](Renderer&) { ADD_FAILURE() << "actor off the scan drawn"; };
    view.draw(f.camera, 0.0, actors);

    auto sx = [&](double x) { return static_cast<float>(x - f.camera.x + 512); };
    auto sy = [&](double y) { return static_cast<float>(y - f.camera.y + 384); };
    const int slab_at = r.find_at(sx(ax - 100), sy(ay));
    const int shadow_a = r.find_at(sx(ax - 8), sy(ay + 4 - 24));  // sheared: top edge from ax + 2 x shadow x
    const int tree = r.find_at(sx(ax - 4), sy(ay - 16));
    int actor = -1;
    for (std::size_t i = 0; i < r.calls.size(); ++i) {
        if (r.calls[i].kind == 'A') actor = static_cast<int>(i);
    }
    const int shadow_b = r.find_at(sx(bx - 8), sy(by + 4 - 24));
    const int tree_b = r.find_at(sx(bx - 4), sy(by - 16));
    const int wall = r.find_at(sx(ax + 200 - 8), sy(ay - 8));
    int last_ground = -1;
    for (std::size_t i = 0; i < r.calls.size(); ++i) {
        if (r.calls[i].blend == BlendMode::opaque && r.calls[i].kind == 't') last_ground = static_cast<int>(i);
    }
    for (int i : {slab_at, shadow_a, tree, actor, shadow_b, tree_b, wall}) ASSERT_GE(i, 0);
    EXPECT_LT(last_ground, slab_at);
    EXPECT_LT(slab_at, shadow_a);    // flat ground objects, then the ground floor's shadows
    EXPECT_LT(shadow_a, tree);       // then the upright objects
    EXPECT_EQ(actor, tree + 1);      // the actor after the tree of its cell
    EXPECT_EQ(shadow_b, actor + 1);  // an upper floor's shadow right before its object
    EXPECT_EQ(tree_b, shadow_b + 1);
    EXPECT_GT(wall, tree_b);  // drawn-last objects after the upright ones further in front
    EXPECT_EQ(view.stats.actors, 1);
    EXPECT_EQ(view.stats.overlays, 1);
    EXPECT_EQ(view.stats.shadows, 2);
    // Sprites with alpha test and nearest filtering, the actor's state changes undone.
    for (int i : {tree, tree_b, wall}) {
        EXPECT_TRUE(r.calls[static_cast<std::size_t>(i)].alpha_test);
        EXPECT_FALSE(r.calls[static_cast<std::size_t>(i)].linear);
    }
    EXPECT_FALSE(r.calls[static_cast<std::size_t>(shadow_b)].alpha_test);
    EXPECT_FALSE(r.alpha_test);

    // Without objects neither objects nor actors are drawn.
    r.calls.clear();
    view.draw_objects = false;
    actors.resize(1);
    view.draw(f.camera, 0.0, actors);
    for (const Call& c : r.calls) EXPECT_NE(c.kind, 'A');
    EXPECT_EQ(view.stats.sprite_objects + view.stats.overlays + view.stats.shadows, 0);
    EXPECT_GT(view.stats.ground_tiles, 0);
}

// A crowd in view costs the scan a few steps an actor, whatever the number of cells it visits:
// 20,000 actors add to the processor time of a frame what a tenth of them adds ten times over (and
// a small multiple of what drawing them by themselves takes), and each is drawn once, on its cell, in its order among
// its cell's actors.
TEST(WorldView, ACrowdOfActorsCostsTheScanLittleEach) {
    ViewFixture f;
    struct Quiet : WorldRecorder {
        void draw_triangles(TextureId, const RenderVertex*, std::int32_t, BlendMode, DepthMode) override {}
        void draw_masked_triangles(TextureId, TextureId, const MaskedRenderVertex*, std::int32_t, BlendMode,
                                   DepthMode) override {}
    } r;
    TextureAtlas atlas(r, f.archives.textures.get());
    WorldView view(r, f.archives, f.store, atlas, nullptr);
    view.draw(f.camera, 0.0, {});  // sectors and textures in place before the clock runs
    const int cells = view.stats.cells_visited;
    ASSERT_GT(cells, 2000);

    std::vector<int> drawn;
    std::vector<ActorDrawItem> actors(20000);
    for (std::size_t a = 0; a < actors.size(); ++a) {
        // 100 cells round the view's centre, 200 actors each, in the list's order within a cell.
        actors[a].cell_x = 3227 + static_cast<std::int32_t>(a % 10);
        actors[a].cell_y = 3227 + static_cast<std::int32_t>(a / 10 % 10);
        actors[a].draw = [&drawn, a](Renderer&) { drawn.push_back(static_cast<int>(a)); };
    }
    // The controls, in interleaved rounds: the actors drawn by themselves (with the states the view
    // sets after each), the view without them, and with a tenth of them; the crowd costs each of
    // its actors at most twice what the tenth costs each, beyond their own drawing.
    const std::vector<ActorDrawItem> tenth(actors.begin(), actors.begin() + 2000);
    const test::GrowthCheck check = test::growth_check(
        {[&] {
             drawn.clear();
             for (const ActorDrawItem& a : actors) {
                 a.draw(r);
                 r.set_filtering(false);
                 r.set_alpha_test(false, 64);
             }
         },
         [&] { view.draw(f.camera, 0.0, {}); }, [&] { view.draw(f.camera, 0.0, tenth); },
         [&] {
             drawn.clear();
             view.draw(f.camera, 0.0, actors);
         }},
        [](const std::vector<double>& s) { return s[3] - s[1] < 20.0 * (s[2] - s[1]) + 10.0 * s[0]; });
    EXPECT_TRUE(check.held) << cells << " cells: "
                            << check.text({"their own drawing", "without them", "with a tenth", "with them"});
    ASSERT_EQ(drawn.size(), actors.size());
    EXPECT_EQ(view.stats.actors, 20000);
    std::vector<int> last(100, -1);
    for (const int a : drawn) {
        const std::size_t cell = static_cast<std::size_t>(a % 100);
        EXPECT_GT(a, last[cell]);
        last[cell] = a;
    }
}

TEST(WorldView, FiltersLinearlyOnlyAboveTheLinearZoom) {
    ViewFixture f;
    const double ax = cell_sx(3232, 3232), ay = cell_sy(3232, 3232);
    f.edit_sector(50, 50, [&](game::SectorData& s) { add_objects(s, {{local(3232, 3232), {object(2, ax, ay)}}}); });
    for (const double zoom : {3.0, 2.0}) {
        WorldRecorder r;
        TextureAtlas atlas(r, f.archives.textures.get());
        WorldView view(r, f.archives, f.store, atlas, nullptr);
        view.linear_zoom = 2;
        WorldCamera cam = f.camera;
        cam.zoom = zoom;
        view.draw(cam, 0.0, {});
        int sprites = 0, tiles = 0;
        for (const Call& c : r.calls) {
            if (c.alpha_test) {
                ++sprites;
                EXPECT_FALSE(c.linear);
            } else {
                ++tiles;
                EXPECT_EQ(c.linear, zoom > 2.0);
            }
        }
        EXPECT_GT(sprites, 0);
        EXPECT_GT(tiles, 0);
        // States are sent only on change: far fewer than the draws.
        EXPECT_LT(r.state_changes, 10);
    }
}

TEST(WorldView, CutsUpperFloorsOfBuildingsByTheFloorMask) {
    ViewFixture f;
    // (3241, 3241) belongs to the building whose origin (3240, 3240) holds record 7's placement.
    const double x = cell_sx(3241, 3241), y = cell_sy(3241, 3241);
    f.edit_sector(50, 50, [&](game::SectorData& s) {
        add_objects(s, {{local(3241, 3241), {object(2, x, y, 2, 0x8), object(2, x, y, 1, 0x8)}}});
    });
    WorldRecorder r;
    TextureAtlas atlas(r, f.archives.textures.get());
    WorldView view(r, f.archives, f.store, atlas, nullptr);
    WorldCamera cam = f.camera;
    cam.x = x;
    cam.y = y;
    view.draw(cam, 0.0, {});
    const int without_mask = view.stats.objects_per_kind[3];
    std::uint16_t mask = 1;
    std::uint32_t asked = 0;
    view.floor_mask = [&](std::uint32_t building) {
        asked = building;
        return mask;
    };
    view.draw(cam, 0.0, {});
    EXPECT_EQ(view.stats.objects_per_kind[3], without_mask);
    EXPECT_EQ(asked, 7u);
    mask = 2;
    view.draw(cam, 0.0, {});
    EXPECT_EQ(view.stats.objects_per_kind[3], without_mask);  // the upper floor in, the ground floor out
    mask = 4;
    view.draw(cam, 0.0, {});
    EXPECT_EQ(view.stats.objects_per_kind[3], without_mask - 1);
}

TEST(WorldView, AnimatesWaterWithDepthAlpha) {
    ViewFixture f;
    // Sector (51, 51) is water of kind 3 (D_WATER, alpha factor -12).
    f.archives.textures->names["D_WATER24.TGA"] = 3;
    f.edit_sector(51, 51, [](game::SectorData& s) { s.cells[local(3300, 3300)].draw_heights = {-10, 0, 5, -30}; });
    WorldRecorder r;
    TextureAtlas atlas(r, f.archives.textures.get());
    WorldView view(r, f.archives, f.store, atlas, nullptr);
    WorldCamera cam = f.camera;
    cam.x = cell_sx(3300, 3300);
    cam.y = cell_sy(3300, 3300);
    view.draw(cam, 1.0, {});  // frame (500 mod 1024) x 50 / 1024 = 24
    const int i = r.find_at(static_cast<float>(512 - 48.1875 + 0.5), 384.5f);
    ASSERT_GE(i, 0);
    const Call& c = r.calls[static_cast<std::size_t>(i)];
    EXPECT_EQ(c.blend, BlendMode::alpha);
    EXPECT_EQ(c.v[0].argb, 0x78FFFFFFu);  // -10 x -12 = 120
    EXPECT_EQ(c.v[1].argb, 0x00FFFFFFu);
    EXPECT_EQ(c.v[5].argb, 0x00FFFFFFu);
    EXPECT_EQ(c.v[2].argb, 0xFFFFFFFFu);  // clamped to 255
    EXPECT_GT(view.stats.animated_surfaces, 0);
    EXPECT_EQ(view.animation_frames[3 * 64 + 24], 3);
    EXPECT_EQ(view.animation_frames[3 * 64 + 25], -2);

    view.draw_animated = false;
    view.draw(cam, 1.0, {});
    EXPECT_EQ(view.stats.animated_surfaces, 0);
}

TEST(WorldView, TakesStreamedSectorsAndAtMost48TexturesAFrame) {
    ViewFixture f;
    game::WorldStreamer streamer;
    streamer.start(f.world.files());
    WorldRecorder r;
    TextureAtlas atlas(r, f.archives.textures.get());
    WorldView view(r, f.archives, f.store, atlas, &streamer);

    view.take_streamed(f.camera);
    EXPECT_EQ(view.stats.sector_requests, 9);  // the nine sample sectors, none cached yet
    EXPECT_EQ(f.store.capacity, 48u);
    ASSERT_NE(atlas.get(2, true), nullptr);  // already held: dropped without counting
    for (std::uint32_t i = 0; i < 61; ++i) ASSERT_TRUE(streamer.request_texture(i));
    // Wait until the thread has answered everything (generous for slow, sanitized runs).
    for (int i = 0; i < 3000 && streamer.unanswered() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(streamer.unanswered(), 0u);

    const std::uint64_t clock = f.store.use_clock;
    view.take_streamed(f.camera);
    EXPECT_EQ(view.stats.streamed_textures, 48);
    EXPECT_EQ(f.store.use_clock, clock + 1);
    for (std::int32_t sy = 50; sy <= 51; ++sy) {
        for (std::int32_t sx = 50; sx <= 51; ++sx) EXPECT_NE(f.store.find(sx, sy), nullptr);
    }
    EXPECT_EQ(view.stats.sector_requests, 0);
    view.take_streamed(f.camera);
    EXPECT_EQ(view.stats.streamed_textures, 12);
    EXPECT_TRUE(atlas.contains(5));
    // A number past the archive's entries fails; the sample's menu textures may reach it.
    EXPECT_EQ(atlas.has_failed(40), f.archives.textures->infos.size() <= 40);

    // Drawing now needs no synchronous sector load; near textures are asked of the streamer.
    view.draw(f.camera, 0.0, {});
    EXPECT_EQ(view.stats.sync_sector_loads, 0);
    EXPECT_EQ(view.stats.streamed_textures, 12);  // kept through the draw

    // With an empty atlas the rows just outside the view ask the streamer for their textures.
    TextureAtlas fresh(r, f.archives.textures.get());
    WorldView second(r, f.archives, f.store, fresh, &streamer);
    second.draw(f.camera, 0.0, {});
    EXPECT_GT(second.stats.texture_requests, 0);
    EXPECT_GT(second.stats.sync_texture_loads, 0);
    streamer.stop();
}

// A run stepped in frames has every sector of its range in the store when take_streamed returns,
// built on the frame that asks for it, and does not wait for the thread: each round asks the thread
// for a large texture first, so that it is decoding when the frame comes. The frames are held to
// the same sectors built straight on this thread in the same rounds, with the thread just as busy
// beside them; a frame that waited for the thread would also wait for the rest of a decode.
TEST(WorldView, ARunSteppedInFramesBuildsItsSectorsWhileTheThreadDecodes) {
    ViewFixture f;
    constexpr int rounds = 6;
    constexpr std::uint16_t width = 4096;
    constexpr std::uint16_t height = 4096;
    // The thread's own copy of the world, with a large texture for each round.
    test::SampleWorld slow;
    const std::size_t pixels = std::size_t{width} * height;
    // One grey A4R4G4B4 word a pixel.
    const std::vector<unsigned char> packed =
        sample::zlib_stream(std::vector<unsigned char>(2 * pixels, 0x8F), sample::DeflateKind::fixed);
    std::vector<std::vector<unsigned char>> entries;
    for (int i = 0; i < rounds; ++i) {
        entries.push_back(sample::texture_head("large_" + std::to_string(i), width, height, 4,
                                               static_cast<std::uint32_t>(packed.size())));
        entries.back().insert(entries.back().end(), packed.begin(), packed.end());
    }
    test::write_bytes(slow.dir.path() / "game" / "PAK" / "texture.pak", sample::texture_archive_file(entries));
    const auto wall_ms = [](const std::function<void()>& work) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    };
    const TextureArchive own(slow.file("PAK/texture.pak"));
    const double one_decode = wall_ms([&] { EXPECT_EQ(own.image(0).pixels.size(), pixels); });

    game::WorldStreamer streamer;
    streamer.start(slow.files());
    WorldRecorder r;
    TextureAtlas atlas(r, f.archives.textures.get());
    WorldView view(r, f.archives, f.store, atlas, &streamer);
    view.build_sectors_in_frame = true;
    view.uploads_per_frame = 0;  // the frames take no textures: they cost their sectors alone
    double frames = 0.0;
    double straight = 0.0;
    for (int round = 0; round < rounds; ++round) {
        ASSERT_TRUE(streamer.request_texture(static_cast<std::uint32_t>(round)));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the thread takes it up
        f.store.cache.clear();
        frames += wall_ms([&] { view.take_streamed(f.camera); });
        for (std::int32_t sy = 49; sy <= 51; ++sy) {
            for (std::int32_t sx = 49; sx <= 51; ++sx) {
                EXPECT_NE(f.store.find(sx, sy), nullptr) << "round " << round << ", sector " << sx << "," << sy;
            }
        }
        f.store.cache.clear();
        straight += wall_ms([&] {
            for (std::int32_t sy = 49; sy <= 51; ++sy) {
                for (std::int32_t sx = 49; sx <= 51; ++sx) f.store.sector(sx, sy);
            }
        });
        game::TextureDelivery decoded;
        while (streamer.take_texture(decoded)) decoded = {};  // only what the frames need stays in memory
    }
    std::printf("%d frames %.1f ms, their sectors built straight %.1f ms, one decode %.1f ms\n", rounds, frames,
                straight, one_decode);
    EXPECT_LT(frames, straight + one_decode / 2);
    streamer.stop();
}

TEST(WorldView, DrawsTheSampleWorldThroughTheSoftwareRenderer) {
    ViewFixture f;
    f.brighten();
    const double ax = cell_sx(3232, 3232), ay = cell_sy(3232, 3232);
    f.edit_sector(50, 50, [&](game::SectorData& s) { add_objects(s, {{local(3232, 3232), {object(1, ax, ay)}}}); });
    auto renderer = create_soft_renderer(ScreenMode{DisplayMode::window, 320, 240, false});
    TextureAtlas atlas(*renderer, f.archives.textures.get());
    WorldView view(*renderer, f.archives, f.store, atlas, nullptr);
    WorldCamera cam = f.camera;
    cam.width = 320;
    cam.height = 240;
    cam.zoom = 2;
    ASSERT_TRUE(renderer->begin_frame(0x000000));
    view.draw(cam, 0.0, {});
    Image shot;
    renderer->end_frame(&shot);
    ASSERT_EQ(shot.width, 320);
    // Ground covers the view: the sample textures' black frames and the oak's shadow (drawn with
    // a framed stand-in texture) leave some black, but most pixels are grass.
    const auto black = std::count(shot.pixels.begin(), shot.pixels.end(), 0xFF000000u);
    EXPECT_LT(black, static_cast<long>(shot.pixels.size() / 4));
    // The oak's crown stands above the start cell's centre, its trunk below the crown.
    EXPECT_EQ(shot.pixels[static_cast<std::size_t>(100 * 320 + 160)], 0xFF228822u);
    EXPECT_EQ(shot.pixels[static_cast<std::size_t>(112 * 320 + 159)], 0xFF664422u);
    EXPECT_EQ(view.stats.sprite_objects, 1);
}

// The sample's sloped cell (3233, 3232) carries a stone floor tile masked by a grass tile. Drawn
// at full light through the game's view and the software renderer, and through the CPU view of
// the world preview, every pixel well inside its diamond shows one of the stone's two colours:
// a tile is cut from its texture by the 256-texel diamond layout, never from a frame around it.
TEST(WorldView, TheSampleFloorSlabShowsItsStoneInsideItsDiamond) {
    ViewFixture f;
    constexpr std::int32_t cx = 3233, cy = 3232, w = 320, h = 240;
    f.edit_sector(50, 50, [&](game::SectorData& s) { s.cells[local(cx, cy)].bytes_20 = {255, 255, 255, 255}; });
    const CellRecord& cell = f.store.sector(50, 50)->cells[local(cx, cy)];
    ASSERT_EQ(cell.floor_head, 3u);  // the stone tile with the grass mask
    const double cam_x = cell_sx(cx, cy), cam_y = cell_sy(cx, cy);
    // The diamond's corners on screen (zoom 1): left, top, right, bottom.
    const auto& dh = cell.draw_heights;
    const double m = cell_sx(cx, cy) - cam_x + w / 2.0 + 0.5, c = cell_sy(cx, cy) - cam_y + h / 2.0 + 0.5;
    const double px[4] = {m - 48, m, m + 48, m};
    const double py[4] = {c - dh[0], c - 24 - dh[1], c - dh[2], c + 24 - dh[3]};
    // Pixels whose centres lie at least 2 pixels inside every edge.
    const auto inside = [&](double x, double y) {
        for (int i = 0; i < 4; ++i) {
            const double ex = px[(i + 1) % 4] - px[i], ey = py[(i + 1) % 4] - py[i];
            if (((x - px[i]) * ey - (y - py[i]) * ex) / std::hypot(ex, ey) > -2.0) return false;
        }
        return true;
    };
    // Pixels inside the diamond, and how many of them show the stone.
    const auto count = [&](const Image& shot) {
        std::pair<int, int> n{0, 0};
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                if (!inside(x + 0.5, y + 0.5)) continue;
                const std::uint32_t p = shot.pixels[static_cast<std::size_t>(y * w + x)] | 0xFF000000u;
                ++n.first;
                if (p == 0xFFAA8866u || p == 0xFF886644u) ++n.second;
            }
        }
        return n;
    };

    auto renderer = create_soft_renderer(ScreenMode{DisplayMode::window, w, h, false});
    TextureAtlas atlas(*renderer, f.archives.textures.get());
    WorldView view(*renderer, f.archives, f.store, atlas, nullptr);
    ASSERT_TRUE(renderer->begin_frame(0x000000));
    view.draw(WorldCamera{cam_x, cam_y, 1.0, w, h}, 0.0, {});
    Image shot;
    renderer->end_frame(&shot);
    ASSERT_EQ(shot.width, w);
    const auto [game_pixels, game_stone] = count(shot);
    EXPECT_GT(game_pixels, 1500);
    EXPECT_EQ(game_stone, game_pixels);

    SoftWorldView soft(f.archives, 1 << 20);
    Image pic;
    pic.width = w;
    pic.height = h;
    pic.pixels.assign(static_cast<std::size_t>(w * h), 0);
    soft.draw(pic, cam_x, cam_y, 0.0, 1.0);
    soft.sectors.at(50 + 100 * 50)->cells[local(cx, cy)].bytes_20 = {255, 255, 255, 255};
    soft.draw(pic, cam_x, cam_y, 0.0, 1.0);
    const auto [preview_pixels, preview_stone] = count(pic);
    EXPECT_EQ(preview_pixels, game_pixels);
    EXPECT_EQ(preview_stone, preview_pixels);
}

// The world round the start, whose ground carries masked floor tiles, comes out the same bytes
// through the eight-pixel spans and the chunked ones, sharp and filtered.
TEST(WorldView, DrawsTheSampleWorldAlikeOnBothSpanPaths) {
    ViewFixture f;
    // Light that differs at each corner, so that the spans are shaded.
    for (std::int32_t sy = 49; sy <= 50; ++sy) {
        for (std::int32_t sx = 49; sx <= 51; ++sx) {
            f.edit_sector(sx, sy, [](game::SectorData& s) {
                for (CellRecord& c : s.cells) c.bytes_20 = {255, 200, 160, 220};
            });
        }
    }
    for (const double zoom : {1.0, 2.0}) {
        std::vector<std::uint32_t> frames[2];
        for (int wide = 0; wide < 2; ++wide) {
            SoftRenderer renderer(nullptr, ScreenMode{DisplayMode::window, 1280, 720, false});
            renderer.set_wide_spans(wide == 1);
            TextureAtlas atlas(renderer, f.archives.textures.get());
            WorldView view(renderer, f.archives, f.store, atlas, nullptr);
            WorldCamera cam{cell_sx(3232, 3232), cell_sy(3232, 3232), zoom, 1280, 720};
            ASSERT_TRUE(renderer.begin_frame(0x000000));
            view.draw(cam, 0.0, {});
            Image shot;
            renderer.end_frame(&shot);
            EXPECT_GT(view.stats.floor_objects, 0);
            frames[wide] = std::move(shot.pixels);
        }
        EXPECT_LT(std::count(frames[0].begin(), frames[0].end(), 0xFF000000u), static_cast<long>(frames[0].size() / 4));
        EXPECT_TRUE(frames[1] == frames[0]) << "zoom " << zoom;
    }
}

}  // namespace
}  // namespace orvane
