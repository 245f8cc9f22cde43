#include "world/actor_scene.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/game_files.hpp"
#include "render/model_archive.hpp"
#include "render/model_cache.hpp"
#include "render/recording_renderer.hpp"
#include "sample_game/grn_writer.hpp"
#include "sample_game/mdl_writer.hpp"
#include "sample_game/sample_textures.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"

namespace orvane::scene {
namespace {

// Actors on upper floors show only when the hero's floor mask starts at their floor; a mask of
// two bits counts by its lowest one.
TEST(ActorScene, LowestFloorOfAMask) {
    struct Case {
        std::uint16_t mask;
        std::int32_t floor;
    };
    const Case cases[] = {{0x0001, 0}, {0x0002, 1}, {0x0006, 1}, {0x0004, 2}, {0x8000, 15}, {0x0000, 16}};
    for (const Case& c : cases) EXPECT_EQ(lowest_floor(c.mask), c.floor) << c.mask;
}

TEST(ActorScene, AnchorAndFacing) {
    double ax = 0.0, ay = 0.0;
    actor_anchor(53.66563, 0.0, ax, ay);
    EXPECT_NEAR(ax, 48.0, 1e-9);
    EXPECT_NEAR(ay, 24.0, 1e-9);

    double c = 0.0, s = 0.0;
    actor_facing(0.0, 0.0, c, s);  // no direction: facing (1, 0)
    EXPECT_EQ(c, 1.0);
    EXPECT_EQ(s, 0.0);
    actor_facing(1.0, 1.0, c, s);  // down the screen
    EXPECT_NEAR(c, 0.0, 1e-12);
    EXPECT_NEAR(s, 1.0, 1e-12);
    actor_facing(1.0, -1.0, c, s);  // to the right
    EXPECT_NEAR(c, 1.0, 1e-12);
    EXPECT_NEAR(s, 0.0, 1e-12);
}

TEST(ActorScene, HitsFrontMostFirst) {
    std::vector<ActorHit> hits(4);
    const double ys[] = {10.0, 30.0, 20.0, 30.0};
    for (std::size_t i = 0; i < hits.size(); ++i) {
        hits[i].id = static_cast<std::uint32_t>(i);
        hits[i].anchor_y = ys[i];
    }
    const std::vector<ActorHit> sorted = hits_front_first(hits);
    ASSERT_EQ(sorted.size(), 4u);
    // Nearer to the viewer (larger y) first; equal places keep their drawing order.
    EXPECT_EQ(sorted[0].id, 1u);
    EXPECT_EQ(sorted[1].id, 3u);
    EXPECT_EQ(sorted[2].id, 2u);
    EXPECT_EQ(sorted[3].id, 0u);
}

// The fight pose takes over the motion without a cross-fade; without the fight motion the model
// keeps walking.
TEST(ActorScene, FightPoseReplacesTheMotion) {
    test::TempDir dir;
    std::vector<std::int32_t> slots(256, 0);
    slots[1] = 1;    // idle
    slots[27] = 2;   // walk
    slots[174] = 3;  // dying
    sample::MdlModel figure;
    figure.name = "WOLF.GRN";
    figure.grn = sample::grn_model_file(sample::sample_grn_figure("skin"));
    figure.motion_slots = slots;
    std::vector<sample::MdlMotion> motions;
    for (const char* name : {"REST.GRN", "IDLE.GRN", "WALK.GRN", "DIE.GRN"}) {
        sample::MdlMotion m;
        m.name = name;
        m.grn = sample::grn_model_file(sample::sample_grn_motion(1.0f));
        motions.push_back(m);
    }
    test::write_bytes(dir.path() / "models.pak", sample::mdl_archive_file({figure}, motions));
    ModelArchive archive((dir.path() / "models.pak").string());
    ModelCache cache(&archive, 0xA000000);
    cache.begin_frame(0.0);
    ModelCacheEntry* entry = cache.get("WOLF", 0.0);
    ASSERT_NE(entry, nullptr);

    ActorDrawState walking;
    walking.entry = entry;
    walking.motion = entry->set_motions[1];
    walking.motion_time = 0.5f;
    walking.previous_motion = entry->set_motions[0];
    walking.fade = 0.25f;
    ASSERT_NE(walking.motion, nullptr);
    ASSERT_NE(walking.previous_motion, nullptr);

    struct Case {
        std::uint8_t kind;
        bool replaced;
    };
    // none; dying and dead take the death motion; a hit reaction the model lacks changes nothing
    for (const Case c : {Case{0, false}, Case{4, true}, Case{5, true}, Case{3, false}}) {
        ActorDrawState s = walking;
        game::ActorFightPose pose;
        pose.kind = c.kind;
        pose.time = 0.75;
        apply_fight_pose(s, cache, pose);
        if (c.replaced) {
            EXPECT_NE(s.motion, walking.motion) << int(c.kind);
            EXPECT_NE(s.motion, nullptr) << int(c.kind);
            EXPECT_FLOAT_EQ(s.motion_time, 0.75f);
            EXPECT_EQ(s.previous_motion, nullptr);
            EXPECT_FLOAT_EQ(s.fade, 1.0f);
        } else {
            EXPECT_EQ(s.motion, walking.motion) << int(c.kind);
            EXPECT_FLOAT_EQ(s.motion_time, 0.5f);
            EXPECT_EQ(s.previous_motion, walking.previous_motion);
            EXPECT_FLOAT_EQ(s.fade, 0.25f);
        }
    }
}

// Which creatures a frame draws: dead ones (past their corpse time or removed by a script) are
// gone without counting; those outside the view, in a sector the store lacks or on a floor the
// hero does not see are culled.
TEST(ActorScene, BuildSkipsDeadCreaturesAndCullsTheUnseen) {
    const GameFiles files = test::shared_sample_game().files();
    game::GameSessionOptions o;
    o.start.hero_class = 1;
    o.start.hero_name = "Testheld";
    game::GameSession g(files, o);
    for (int i = 0; i < 100 && !g.advance_start(); ++i) {
    }
    ASSERT_EQ(g.phase, 6);
    ModelArchive archive(files.require("PAK/models.pak"));
    ModelCache cache(&archive, 0xA000000);
    ActorScene scene(&g, &cache, nullptr, nullptr);
    scene.draw_objects = false;  // the chest and the lever would share the counters
    WorldCamera camera;
    actor_anchor(std::floor(g.hero_motion->x), std::floor(g.hero_motion->y), camera.x, camera.y);
    camera.width = 1600;
    camera.height = 1200;

    const std::vector<game::CreatureRecord> all = g.population.creatures;
    const game::CreatureRecord* wolf = nullptr;
    for (const game::CreatureRecord& c : all) {
        if (c.name == "Wolf" && wolf == nullptr) wolf = &c;
    }
    ASSERT_NE(wolf, nullptr);
    const double cell = 53.66563;
    struct Case {
        const char* what;
        std::function<void(game::CreatureRecord&)> change;
        int drawn;
        int culled;
    };
    auto in_building = [cell](std::int32_t level) {
        return [cell, level](game::CreatureRecord& c) {
            c.x = 3241.5 * cell;
            c.y = 3240.5 * cell;
            c.level = level;
        };
    };
    const Case cases[] = {
        {"as it stands", [](game::CreatureRecord&) {}, 1, 0},
        {"dead", [](game::CreatureRecord& c) { c.dead = true; }, 0, 0},
        {"far off screen", [&](game::CreatureRecord& c) { c.x += 60 * cell; }, 0, 1},
        {"outside the world", [](game::CreatureRecord& c) { c.x = -5000.0; }, 0, 1},
        {"beyond any cell number", [](game::CreatureRecord& c) { c.x = -1e12; }, 0, 1},
        // the sample building's first floor, which the hero outside it does not see, and its ground floor
        {"upper floor of a building", in_building(1), 0, 1},
        {"ground floor of that building", in_building(0), 1, 0},
    };
    for (const Case& c : cases) {
        game::CreatureRecord one = *wolf;
        one.x = g.hero_motion->x + 2 * cell;  // next to the hero, in the start sector
        one.y = g.hero_motion->y;
        c.change(one);
        g.population.creatures = {one};
        std::vector<ActorDrawItem> out;
        cache.begin_frame(1.0);
        scene.build(camera, 1.0, out);
        EXPECT_EQ(scene.creatures_drawn, c.drawn) << c.what;
        EXPECT_EQ(scene.culled, c.culled) << c.what;
        EXPECT_EQ(scene.not_ready, 0) << c.what;
        EXPECT_EQ(out.size(), static_cast<std::size_t>(1 + c.drawn)) << c.what;  // the hero and the wolf
    }
    g.population.creatures = all;
}

// A world object turned by its three angles is drawn from its turned rest pose: set onto the
// ground when the turn leaves it floating, left where it is when part of it reaches below, and
// without the flat shadow a container casts upright.
TEST(ActorScene, RotatedObjectsTurnTheirRestPose) {
    const GameFiles files = test::shared_sample_game().files();
    game::GameSessionOptions o;
    o.start.hero_class = 1;
    o.start.hero_name = "Testheld";
    game::GameSession g(files, o);
    for (int i = 0; i < 100 && !g.advance_start(); ++i) {
    }
    ASSERT_EQ(g.phase, 6);
    ASSERT_NE(g.creature_types, nullptr);
    const game::CreatureTypeInfo& chest = g.creature_types->info(sample::sample_chest_type);
    ASSERT_EQ(chest.kind, 4);  // a container: a flat shadow while upright

    // The chest's model in two archives: the sample figure (2.6 units tall, scaled by 30) standing
    // on the ground, and the same lifted by one unit.
    test::TempDir dir;
    std::string name = chest.name;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
    const auto archive_path = [&](float lift) {
        sample::GrnModelSpec spec = sample::sample_grn_figure("skin");
        for (sample::GrnMeshSpec& mesh : spec.meshes) {
            for (std::size_t i = 2; i < mesh.positions.size(); i += 3) mesh.positions[i] += lift;
        }
        sample::MdlModel model;
        model.name = name;
        model.grn = sample::grn_model_file(spec);
        model.motion_slots.assign(256, 0);
        model.scale = 30.0f;
        const auto path = dir.path() / (lift == 0.0f ? "standing.pak" : "lifted.pak");
        test::write_bytes(path, sample::mdl_archive_file({model}, {}));
        return path.string();
    };
    ModelArchive standing_archive(archive_path(0.0f));
    ModelArchive lifted_archive(archive_path(1.0f));
    ModelCache standing_cache(&standing_archive, 0xA000000);
    ModelCache lifted_cache(&lifted_archive, 0xA000000);

    // The object stands on the start sector's slope (cell 3233, 3232), whose ground lies higher
    // than the flat cells around it.
    const double cell = 53.66563;
    game::WorldObject object;
    object.id = 9000;
    object.type = sample::sample_chest_type;
    object.x = 3233.5 * cell;
    object.y = 3232.5 * cell;
    object.cell_x = 3233;
    object.cell_y = 3232;
    ASSERT_GT(g.cell_grid.height_at(object.x, object.y, 0), g.cell_grid.height_at(3230.5 * cell, object.y, 0) + 10);
    WorldCamera camera;
    actor_anchor(object.x, object.y, camera.x, camera.y);
    camera.width = 800;
    camera.height = 600;

    struct Drawn {
        ActorHit hit;
        std::size_t batches = 0;  // triangle lists given to the renderer: the body and any shadow
    };
    const std::vector<game::WorldObject> all = g.population.objects;
    // The object as above, or (moved) with its home on a flat cell and moved onto the slope.
    const auto draw = [&](ModelCache& cache, bool rotated, std::array<float, 3> angles, bool moved = false) {
        game::WorldObject one = object;
        one.rotated = rotated;
        one.rotation = angles;
        if (moved) {
            one.exact = true;
            one.exact_x = object.x;
            one.exact_y = object.y;
            one.x = 3230.5 * cell;
            one.cell_x = 3230;
        }
        g.population.objects = {one};
        ActorScene scene(&g, &cache, nullptr, nullptr);
        scene.draw_creatures = false;
        std::vector<ActorDrawItem> out;
        cache.begin_frame(1.0);
        scene.build(camera, 1.0, out);
        EXPECT_EQ(scene.objects_drawn, 1);
        test::RecordingRenderer renderer;
        Drawn drawn;
        for (const ActorDrawItem& item : out) {
            renderer.triangles.clear();
            item.draw(renderer);
            for (const ActorHit& hit : *scene.hits) {
                if (hit.kind == 2 && hit.id == object.id) {
                    drawn.hit = hit;
                    drawn.batches = renderer.triangles.size();
                }
            }
        }
        EXPECT_GT(drawn.hit.max_y, drawn.hit.min_y);
        return drawn;
    };
    const float pi = 3.14159265f;
    const Drawn standing = draw(standing_cache, false, {0, 0, 0});
    const Drawn lifted = draw(lifted_cache, false, {0, 0, 0});
    const Drawn standing_turned = draw(standing_cache, true, {0, 0, 0});
    const Drawn lifted_turned = draw(lifted_cache, true, {0, 0, 0});
    const Drawn standing_upside_down = draw(standing_cache, true, {pi, 0, 0});
    const Drawn lifted_upside_down = draw(lifted_cache, true, {pi, 0, 0});
    const Drawn moved = draw(standing_cache, false, {0, 0, 0}, true);
    const Drawn moved_turned = draw(standing_cache, true, {0, 0, 0}, true);
    g.population.objects = all;

    // Upright, the lifted model floats 30 units higher (screen y grows downwards).
    EXPECT_LT(lifted.hit.max_y, standing.hit.max_y - 10.0f);
    // Turned by nothing, both stand on the ground.
    for (const Drawn* d : {&standing_turned, &lifted_turned}) {
        EXPECT_NEAR(d->hit.min_y, standing.hit.min_y, 0.01f);
        EXPECT_NEAR(d->hit.max_y, standing.hit.max_y, 0.01f);
        EXPECT_NEAR(d->hit.min_x, standing.hit.min_x, 0.01f);
    }
    // Upside down, both reach below the ground and stay there: the lifted one hangs lower still.
    EXPECT_GT(standing_upside_down.hit.max_y, standing.hit.max_y + 10.0f);
    EXPECT_GT(lifted_upside_down.hit.max_y, standing_upside_down.hit.max_y + 10.0f);
    // Moved onto the slope, an upright object keeps the height of its home cell; a turned one
    // stands on the ground where it is drawn.
    EXPECT_GT(moved.hit.max_y, standing.hit.max_y + 10.0f);
    EXPECT_NEAR(moved_turned.hit.max_y, standing.hit.max_y, 0.01f);
    EXPECT_NEAR(moved_turned.hit.min_x, standing.hit.min_x, 0.01f);
    // Only the upright container casts its flat shadow.
    EXPECT_GT(standing.batches, standing_turned.batches);
    EXPECT_EQ(standing_turned.batches, standing_upside_down.batches);
}

// A door or chest opening or closing plays its one-shot motion from the time it started and then
// holds the last pose; it shows the first frame until that time. What selects the motion is the
// object's running motion number, not its type id.
TEST(ActorScene, ObjectsPlayTheirOpenAndCloseMotionOnce) {
    const GameFiles files = test::shared_sample_game().files();
    game::GameSessionOptions o;
    o.start.hero_class = 1;
    o.start.hero_name = "Testheld";
    game::GameSession g(files, o);
    for (int i = 0; i < 100 && !g.advance_start(); ++i) {
    }
    ASSERT_EQ(g.phase, 6);
    ASSERT_NE(g.creature_types, nullptr);
    // A type whose id is the opening motion's number, drawn with the same model.
    g.game_data->items.at(170) = g.game_data->items.at(sample::sample_chest_type);
    const game::CreatureTypeInfo chest = g.creature_types->info(sample::sample_chest_type);
    ASSERT_EQ(g.creature_types->info(170).name, chest.name);

    // The chest's model with an opening motion (slot 170) that bends the figure from 20 to 80
    // degrees over two seconds, so its first and last frames both differ from the rest pose, and
    // a closing one (slot 171) that bends it back.
    const auto bend = [](float from, float to) {
        sample::GrnModelSpec m;
        sample::GrnTrackSpec track;
        track.name = "Bip01 Spine";
        const float times[3] = {0.0f, 1.0f, 2.0f};
        const float degrees[3] = {from, (from + to) / 2, to};
        for (int i = 0; i < 3; ++i) {
            const double half = degrees[i] * 3.14159265358979 / 360.0;
            track.rotation.times.push_back(times[i]);
            track.rotation.values.insert(track.rotation.values.end(), {static_cast<float>(std::sin(half)), 0.0f, 0.0f,
                                                                       static_cast<float>(std::cos(half))});
        }
        m.tracks = {track};
        return sample::grn_model_file(m);
    };
    test::TempDir dir;
    sample::MdlModel model;
    model.name = chest.name;
    std::transform(model.name.begin(), model.name.end(), model.name.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    model.grn = sample::grn_model_file(sample::sample_grn_figure("skin"));
    model.motion_slots.assign(256, 0);
    model.motion_slots[170] = 1;
    model.motion_slots[171] = 2;
    model.scale = 30.0f;
    std::vector<sample::MdlMotion> motions(3);
    motions[0].name = "REST.GRN";
    motions[0].grn = sample::grn_model_file(sample::sample_grn_motion(1.0f));
    motions[1].name = "OPEN.GRN";
    motions[1].grn = bend(20.0f, 80.0f);
    motions[2].name = "CLOSE.GRN";
    motions[2].grn = bend(80.0f, 20.0f);
    test::write_bytes(dir.path() / "models.pak", sample::mdl_archive_file({model}, motions));
    ModelArchive archive((dir.path() / "models.pak").string());
    ModelCache cache(&archive, 0xA000000);

    const double cell = 53.66563;
    game::WorldObject object;
    object.id = 9000;
    object.type = sample::sample_chest_type;
    object.x = 3233.5 * cell;
    object.y = 3232.5 * cell;
    object.cell_x = 3233;
    object.cell_y = 3232;
    WorldCamera camera;
    actor_anchor(object.x, object.y, camera.x, camera.y);
    camera.width = 800;
    camera.height = 600;

    // The screen points of everything the object's draw function gives the renderer.
    const std::vector<game::WorldObject> all = g.population.objects;
    const double saved_time = g.game_seconds;
    const auto draw = [&](std::uint32_t type, std::uint16_t motion, double start, double now) {
        game::WorldObject one = object;
        one.type = type;
        one.motion = motion;
        one.motion_start = start;
        g.population.objects = {one};
        g.game_seconds = now;
        ActorScene scene(&g, &cache, nullptr, nullptr);
        scene.draw_creatures = false;
        std::vector<ActorDrawItem> out;
        cache.begin_frame(1.0);
        scene.build(camera, 1.0, out);
        EXPECT_EQ(scene.objects_drawn, 1);
        test::RecordingRenderer renderer;
        std::vector<float> points;
        for (const ActorDrawItem& item : out) {
            const std::size_t hits = scene.hits->size();
            renderer.triangles.clear();
            item.draw(renderer);
            if (scene.hits->size() == hits || scene.hits->back().kind != 2) continue;
            for (const test::RecordingRenderer::Triangles& t : renderer.triangles) {
                for (const RenderVertex& v : t.vertices) points.insert(points.end(), {v.x, v.y});
            }
        }
        EXPECT_FALSE(points.empty());
        return points;
    };
    const auto same = [](const std::vector<float>& a, const std::vector<float>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            if (std::abs(a[i] - b[i]) > 0.01f) return false;
        }
        return true;
    };

    const double start = 100.0;
    const std::vector<float> rest = draw(sample::sample_chest_type, 0, 0.0, start + 0.5);
    const std::vector<float> first = draw(sample::sample_chest_type, 170, start, start);
    const std::vector<float> early = draw(sample::sample_chest_type, 170, start, start + 0.5);
    const std::vector<float> later = draw(sample::sample_chest_type, 170, start, start + 1.5);
    const std::vector<float> last = draw(sample::sample_chest_type, 170, start, start + 0.999 * 2.0);
    const std::vector<float> closing = draw(sample::sample_chest_type, 171, start, start + 0.5);
    struct Case {
        const char* what;
        std::uint32_t type;
        std::uint16_t motion;
        double now;
        const std::vector<float>* looks_like;
    };
    const Case cases[] = {
        {"no motion, long after", sample::sample_chest_type, 0, start + 1000.0, &rest},
        {"type id 170 without a motion", 170, 0, start + 0.5, &rest},
        {"another motion number", sample::sample_chest_type, 172, start + 0.5, &rest},
        {"start still ahead", sample::sample_chest_type, 170, start - 50.0, &first},
        {"long after the end", sample::sample_chest_type, 170, start + 1000.0, &last},
        {"type id 170 opening", 170, 170, start + 0.5, &early},
    };
    for (const Case& c : cases) EXPECT_TRUE(same(draw(c.type, c.motion, start, c.now), *c.looks_like)) << c.what;
    // The motion moves the figure, and its first and last frames are not the rest pose.
    EXPECT_FALSE(same(early, later));
    EXPECT_FALSE(same(first, rest));
    EXPECT_FALSE(same(last, rest));
    EXPECT_FALSE(same(first, last));
    EXPECT_FALSE(same(closing, early));
    g.population.objects = all;
    g.game_seconds = saved_time;
}

}  // namespace
}  // namespace orvane::scene
