// The fight's feedback in the game frame: which creature a click attacks, where the damage numbers
// rise and how long they show, and how loud and on which side the fight's sounds are heard. The
// game is started on the sample game without its sector scripts, so the tests place their own wolves.

#include "shell/fight_feedback.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "audio/music_director.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_output.hpp"
#include "data/mod_set.hpp"
#include "render/gui_painter.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_textures.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "support/world_scale.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/lcg.hpp"

namespace orvane {
namespace {

using test::cell;
constexpr double height_scale = 1.92 * 0.8944271909999159;

// Notes the sounds the music director hands on.
class SoundLog final : public flow::SoundOutput {
public:
    struct Play {
        std::uint32_t number;
        float volume;
        float pan;
    };
    std::uint32_t play_music(const std::string&, float, bool) override { return 0; }
    std::uint32_t play_sound(std::uint32_t number, float volume, float pan) override {
        plays.push_back({number, volume, pan});
        return static_cast<std::uint32_t>(plays.size());
    }
    void stop(std::uint32_t) override {}
    void set_volume(std::uint32_t, float) override {}
    bool is_playing(std::uint32_t) override { return false; }
    std::vector<Play> plays;
};

struct FightGame : testing::Test {
    GameFiles files = test::shared_sample_game().files();
    std::unique_ptr<game::GameSession> s;

    FightGame() {
        game::GameSessionOptions o;
        o.start.hero_class = 1;
        o.start.hero_name = "Testheld";
        o.run_scripts = false;
        o.seed = 77;
        s = std::make_unique<game::GameSession>(files, o);
        for (int i = 0; i < 20 && !s->advance_start(); ++i) {
        }
        for (std::int32_t y = 3150; y <= 3300; y += 64) {
            for (std::int32_t x = 3150; x <= 3300; x += 64) s->cell_grid.is_walkable(x, y, 0);
        }
    }
    game::HeroMotion& hero() { return *s->hero_motion; }
    game::CreatureAi& ai() { return *s->creature_ai; }

    std::uint32_t add(std::int32_t type, double dx, double dy) {
        game::CreatureRecord c;
        c.type = type;
        c.x = c.home_x = hero().x + dx;
        c.y = c.home_y = hero().y + dy;
        c.level = hero().level;
        c.hostile = true;
        c.behaviour_set = true;
        return s->population.add_creature(c)->id;
    }
    // A 800 x 600 view centred on a world point at zoom 1.
    static WorldCamera camera_on(double x, double y, double zoom = 1.0) {
        WorldCamera cam;
        cam.x = (x - y) * 48.0 / cell;
        cam.y = (x + y) * 24.0 / cell;
        cam.zoom = zoom;
        cam.width = 800;
        cam.height = 600;
        return cam;
    }
};

scene::ActorHit hit(std::uint32_t kind, std::uint32_t id, float x0, float y0, float x1, float y1, double anchor_y) {
    scene::ActorHit h;
    h.kind = kind;
    h.id = id;
    h.min_x = x0;
    h.min_y = y0;
    h.max_x = x1;
    h.max_y = y1;
    h.anchor_y = anchor_y;
    return h;
}

TEST(FightFeedback, TheFrontMostAcceptedCreatureUnderTheClickIsAttacked) {
    // Two creatures overlapping in 50..100, a third level with the second, an object over all.
    const std::vector<scene::ActorHit> hits = {
        hit(1, 11, 0, 0, 100, 100, 40.0),   hit(2, 99, 0, 0, 300, 300, 500.0), hit(1, 12, 50, 50, 150, 150, 80.0),
        hit(1, 13, 50, 50, 150, 150, 80.0), hit(0, 98, 0, 0, 300, 300, 600.0),
    };
    struct Case {
        float x, y;
        std::uint32_t refused;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {20, 20, 0, 11},    // only the back one holds the point
        {75, 75, 0, 12},    // three hold it: the greater anchor wins, the earlier of two equal ones
        {75, 75, 12, 13},   // the front one cannot be attacked: its equal neighbour
        {75, 75, 11, 12},   // refusing the back one changes nothing
        {0, 0, 0, 11},      // edges belong to the rectangle
        {150, 150, 0, 12},  // also the far edges
        {200, 200, 0, 0},   // only the object and the hero lie there
        {120, 20, 0, 0},    // between the rectangles
    };
    for (const Case& c : cases) {
        const std::uint32_t id = front_creature_hit(hits, c.x, c.y, [&](std::uint32_t id) { return id != c.refused; });
        EXPECT_EQ(id, c.expected) << c.x << "," << c.y << " refused " << c.refused;
    }
}

TEST_F(FightGame, AttackChoiceTakesTheHitsFirstAndTheScreenPointWithoutThem) {
    const std::uint32_t back = add(sample::sample_wolf_type, 300, 0);
    const std::uint32_t front = add(sample::sample_wolf_type, 0, 300);
    const std::uint32_t peaceful = add(500, 150, 150);  // a type without a creature-table row
    const WorldCamera cam = camera_on(hero().x, hero().y);
    const std::vector<scene::ActorHit> hits = {hit(1, back, 0, 0, 400, 400, 10.0),
                                               hit(1, front, 300, 300, 500, 500, 20.0),
                                               hit(1, peaceful, 0, 0, 800, 600, 90.0)};
    EXPECT_EQ(attack_target_at(*s, hits, cam, 350, 350), front);
    EXPECT_EQ(attack_target_at(*s, hits, cam, 100, 100), back);

    // Beside every rectangle the creature drawn under the point is asked for: the wolf at (300, 0)
    // stands 48 x 300 / cell units right of the centre, on the ground.
    const double ground = s->cell_grid.height_at(hero().x + 300, hero().y, hero().level);
    const float wx = static_cast<float>(400 + 300 * 48.0 / cell);
    const float wy = static_cast<float>(300 + 300 * 24.0 / cell - ground * height_scale - 30.0);
    EXPECT_EQ(attack_target_at(*s, {}, cam, wx, wy), back);
    EXPECT_EQ(attack_target_at(*s, hits, cam, 700, 20), 0u);  // only the peaceful one is there
    EXPECT_EQ(attack_target_at(*s, {}, cam, 5, 5), 0u);
}

TEST(FightFeedback, DamageNumbersShowFullyThenFadeOut) {
    struct Case {
        double age;
        float fade;
    };
    const Case cases[] = {{0.0, 1.0f}, {0.5, 1.0f}, {0.7, 1.0f}, {1.25, 0.5f}, {1.8, 0.0f}, {3.0, 0.0f}, {-1.0, 1.0f}};
    for (const Case& c : cases) EXPECT_NEAR(damage_number_fade(c.age), c.fade, 1e-6) << c.age;
}

TEST(FightFeedback, DamageNumbersRiseOverTheFighter) {
    WorldCamera cam;
    cam.x = (1000.0 - 600.0) * 48.0 / cell;
    cam.y = (1000.0 + 600.0) * 24.0 / cell;
    cam.zoom = 2.0;
    cam.width = 800;
    cam.height = 600;
    game::DamageNumber n;
    n.x = 1000.0;
    n.y = 600.0;
    n.z = 10.0;
    n.amount = 7;
    n.kind = 1;
    const DamageNumberLook fresh = damage_number_look(n, cam);
    EXPECT_NEAR(fresh.x, 400.0 + 18.0 * 2.0, 1e-9);
    EXPECT_NEAR(fresh.y, 300.0 - 120.0 * height_scale * 2.0, 1e-9);
    EXPECT_EQ(fresh.colour, 0xFFFFFF00u);  // a creature's loss
    EXPECT_FLOAT_EQ(fresh.fade, 1.0f);

    n.age = 1.0;
    n.kind = 0;
    const DamageNumberLook later = damage_number_look(n, cam);
    EXPECT_NEAR(fresh.y - later.y, 30.0 * 2.0, 1e-9);  // 30 units a second, in frame pixels at zoom 2
    EXPECT_DOUBLE_EQ(later.x, fresh.x);
    EXPECT_EQ(later.colour, 0xFFFF0000u);  // the hero's loss
}

TEST_F(FightGame, OnlyLiveNumbersOnTheHerosLevelAreDrawn) {
    GuiPainter painter;  // without a renderer: counts what it would draw
    painter.begin_frame(nullptr, VirtualScreen(), GuiInput{});
    const WorldCamera cam = camera_on(hero().x, hero().y);
    auto number = [&](std::int32_t level, double age) {
        game::DamageNumber n;
        n.x = hero().x;
        n.y = hero().y;
        n.level = level;
        n.amount = -3;
        n.age = age;
        return n;
    };
    ai().numbers = {number(hero().level, 0.1), number(hero().level + 1, 0.1), number(hero().level, 1.79),
                    number(hero().level, 1.8)};
    EXPECT_EQ(draw_damage_numbers(painter, *s, cam), 2u);
    ai().numbers.clear();
    EXPECT_EQ(draw_damage_numbers(painter, *s, cam), 0u);
}

TEST(FightFeedback, EventSoundsFadeWithDistanceAndPanBySide) {
    // The view centred on the hero at the world's origin; a world point (x, -x) lies 96 x / cell
    // frame pixels right of the centre, so e reaches the view's right edge.
    WorldCamera cam;
    cam.zoom = 1.0;
    cam.width = 800;
    cam.height = 600;
    const double e = 400.0 * cell / 96.0;
    const auto volume = [](double d) { return static_cast<float>(0.8 * (1.0 - d / 1500.0)); };
    struct Case {
        double x, y;
        bool heard;
        float volume, pan;
    };
    const Case cases[] = {
        {0, 0, true, 0.8f, 0.0f},                                     // at the hero
        {1500, 0, true, 0.0f, 1.0f},                                  // the range's end: heard at volume 0
        {0, -1501, false, 0.0f, 0.0f},                                // beyond it: not heard
        {-e, e, true, volume(e * std::sqrt(2.0)), -1.0f},             // the view's left edge
        {e / 2, -e / 2, true, volume(e / std::sqrt(2.0)), 0.5f},      // half way to the right edge
        {2 * e, -2 * e, true, volume(2 * e * std::sqrt(2.0)), 1.0f},  // beyond the edge: capped
        {-300, -300, true, volume(std::hypot(300.0, 300.0)), 0.0f},   // straight up the screen
    };
    for (const Case& c : cases) {
        const EventSoundPlacement p = event_sound_placement(c.x, c.y, 0.0, 0.0, cam);
        EXPECT_EQ(p.heard, c.heard) << c.x << "," << c.y;
        EXPECT_NEAR(p.volume, c.volume, 1e-5) << c.x << "," << c.y;
        EXPECT_NEAR(p.pan, c.pan, 1e-5) << c.x << "," << c.y;
    }
    // The same sound heard from a hero elsewhere: distance counts from the hero, side from the view.
    const EventSoundPlacement away = event_sound_placement(-e, e, -e + 600, e, cam);
    EXPECT_NEAR(away.volume, volume(600), 1e-5);
    EXPECT_NEAR(away.pan, -1.0f, 1e-5);
    cam.width = 0;  // no view: the sound stays in the middle
    EXPECT_FLOAT_EQ(event_sound_placement(500, 0, 0, 0, cam).pan, 0.0f);
}

TEST_F(FightGame, EventSoundsComeFromTheProfilesOfTheEventsHeard) {
    const SoundBank bank(files);
    SoundLog output;
    MusicDirector music;
    music.set_output(&output);
    const WorldCamera cam = camera_on(hero().x, hero().y);
    auto event = [&](std::int32_t profile, std::int32_t index, double dx, double dy = 0.0) {
        game::FightEvent e;
        e.kind = 2;
        e.x = hero().x + dx;
        e.y = hero().y + dy;
        e.sound = profile;
        e.flags = index;
        return e;
    };
    // Profile 1 is the sample sword: swing sounds 11, 12, 13 in its event 0. The last event lies
    // half way to the view's right edge.
    const double half = 200.0 * cell / 96.0;
    const std::vector<game::FightEvent> events = {event(0, 0, 0), event(1, -1, 0), event(1, 0, 0), event(1, 0, 2000),
                                                  event(1, 0, half, -half)};
    FightFeedback feedback;
    feedback.seed = 11;  // its first three draws pick variants 2, 0 and 0: sounds 13, 11 and 11
    std::uint32_t seed = feedback.seed;
    std::vector<std::uint16_t> expected;
    for (int i = 0; i < 3; ++i) {
        expected.push_back(bank.profile_sound(1, 0, static_cast<std::uint32_t>(game::lcg_draw(seed))));
    }
    ASSERT_EQ(expected, (std::vector<std::uint16_t>{13, 11, 11}));
    const std::size_t played = feedback.play_event_sounds(*s, events, cam, music, &bank);
    // Profile 0 and a negative index take no step of the seed; the event out of range does.
    EXPECT_EQ(feedback.seed, seed);
    ASSERT_EQ(played, 2u);
    ASSERT_EQ(output.plays.size(), 2u);
    EXPECT_EQ(output.plays[0].number, 13u);
    EXPECT_NEAR(output.plays[0].volume, 0.8f, 1e-5);
    EXPECT_NEAR(output.plays[0].pan, 0.0f, 1e-5);
    EXPECT_EQ(output.plays[1].number, 11u);
    EXPECT_NEAR(output.plays[1].volume, 0.8 * (1.0 - half * std::sqrt(2.0) / 1500.0), 1e-5);
    EXPECT_NEAR(output.plays[1].pan, 0.5f, 1e-5);
    EXPECT_EQ(feedback.sounds_played, played);

    // Without a sound bank nothing plays and the seed stands.
    const std::uint32_t before = feedback.seed;
    EXPECT_EQ(feedback.play_event_sounds(*s, events, cam, music, nullptr), 0u);
    EXPECT_EQ(feedback.seed, before);
}

}  // namespace
}  // namespace orvane
