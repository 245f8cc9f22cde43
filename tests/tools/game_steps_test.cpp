/*
 * Runs short flow scripts against a fake host that records what it is asked, then checks the
 * requests, the log lines or the state left behind. A script goes as text through
 * parse_flow_script into run_game_steps, and the host's answers (path found, creature AI present,
 * enemy id, walkable cells) decide which branch a step takes. The last test uses a real session on
 * the sample game instead, to see spawned wolves act under the real creature AI. The number
 * parsing behind the step arguments is checked on its own at the ends of its range.
 */
#include "drive/game_steps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "drive/flow_script.hpp"
#include "sample_game/sample_textures.hpp"
#include "support/log_capture.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"

namespace orvane {
namespace {

struct Spawned {
    std::int32_t type;
    double x, y;
    std::int32_t level;
};

// Answers come from the public fields, so a test picks an outcome by setting them between runs.
// Requests whose order matters go into calls as text; camera, zoom and spawned creatures are kept
// in their own fields and leave no entry there.
class FakeGame : public GameStepHost {
public:
    bool walk_to(double x, double y, std::int32_t level, std::int32_t gait) override {
        calls.push_back("walk " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(level) + " " +
                        std::to_string(gait));
        return path;
    }
    void set_camera_centre(double x, double y) override {
        cam_x = x;
        cam_y = y;
    }
    void follow_hero() override { calls.push_back("follow"); }
    void set_zoom(double z) override { zoom = z; }
    void send_chat(const std::string& text) override { calls.push_back("chat " + text); }
    bool has_creature_ai() const override { return ai; }
    std::uint32_t nearest_enemy(double range) override {
        // The range is cut to a whole number so that the entry reads "nearest 1500" and not
        // "nearest 1500.000000".
        calls.push_back("nearest " + std::to_string(static_cast<int>(range)));
        return enemy;
    }
    bool set_hero_target_held(std::uint32_t) override { return true; }
    std::int32_t hero_level() const override { return 2; }
    bool is_walkable(std::int32_t x, std::int32_t y, std::int32_t) const override {
        // Counted before the lookup, so refused cells count as well; the counter is mutable
        // because the interface makes this query const.
        ++walk_checks;
        return walkable.count({x, y}) != 0;
    }
    void add_creature(std::int32_t type, double x, double y, std::int32_t level) override {
        spawned.push_back({type, x, y, level});
    }
    std::int32_t teleport(std::int32_t x, std::int32_t y, std::int32_t level) override {
        calls.push_back("tp " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(level));
        // Levels above 5 play the refused teleport: "tp 4 5 9" is still recorded, then answered
        // with -1.
        return level > 5 ? -1 : level;
    }
    void save(std::int32_t slot, const std::string& name) override {
        calls.push_back("save " + std::to_string(slot) + " " + name);
    }
    void load_slot(std::int32_t slot) override { calls.push_back("load " + std::to_string(slot)); }
    bool trace_open(const std::string& path, std::int32_t type) override {
        calls.push_back("trace " + path + " " + std::to_string(type));
        return path != "bad";
    }
    void trace_close() override { calls.push_back("trace off"); }

    bool path = true;
    bool ai = true;
    std::uint32_t enemy = 0;
    std::set<std::pair<int, int>> walkable;
    mutable int walk_checks = 0;
    std::vector<std::string> calls;
    std::vector<Spawned> spawned;
    double cam_x = 0, cam_y = 0, zoom = 1;
};

void run(const std::string& script, GameStepHost& host) { run_game_steps(parse_flow_script(script), host); }

// Expected entry for a walk to a cell: the step aims at the middle of the cell, so cell 1 becomes
// 1.5 * cell_size, and the closing 2 is the gait. Both sides format their doubles with
// std::to_string, which makes the text comparison exact.
std::string walk_call(int x, int y, int level) {
    return "walk " + std::to_string((x + 0.5) * cell_size) + " " + std::to_string((y + 0.5) * cell_size) + " " +
           std::to_string(level) + " 2";
}

TEST(GameSteps, EachStepReachesTheGameAndLogs) {
    test::TempDir dir;
    test::LogCapture log(dir);
    FakeGame game;
    // Covers the defaults as well as the plain forms: walk without a level passes -1, tp without
    // one passes 0, trace without a type passes -1 and attack without a range asks for 1500. The
    // fraction in "walk 1.9 2 2" is dropped, giving cell 1.
    run("walk 3236 2511; walk 1.9 2 2; tp 4 5; tp 4 5 1; tp 4 5 9; say hi all; save 3; load 1200; trace t.txt; "
        "trace t.txt 7; trace bad; trace off; follow; attack",
        game);
    game.path = false;
    game.enemy = 17;
    run("walk 0 0; attack 900", game);
    // Without creature AI the attack step must not even look for an enemy: this third attack adds
    // neither a "nearest" entry nor a log line.
    game.ai = false;
    run("attack", game);

    const std::vector<std::string> calls = {walk_call(3236, 2511, -1),
                                            walk_call(1, 2, 2),
                                            "tp 4 5 0",
                                            "tp 4 5 1",
                                            "tp 4 5 9",
                                            "chat hi all",
                                            "save 3 SKRIPT 3",
                                            "load 1200",
                                            "trace t.txt -1",
                                            "trace t.txt 7",
                                            "trace bad -1",
                                            "trace off",
                                            "follow",
                                            "nearest 1500",
                                            walk_call(0, 0, -1),
                                            "nearest 900"};
    EXPECT_EQ(game.calls, calls);
    // The teleport logs itself (once, or why it refused): the step adds no line, and never "Ebene -1".
    EXPECT_EQ(
        log.text(),
        "walk 3236,2511: Weg\nwalk 1,2: Weg\nsay hi all\n"
        "trace bad: nicht zu öffnen\nattack: Kreatur 0 keine\nwalk 0,0: kein Weg\nattack: Kreatur 17 angegriffen\n");
}

TEST(GameSteps, CameraAndZoom) {
    FakeGame game;
    // The camera gets the cell's middle in projected coordinates: (10.5 - 20.5) * 48 = -480 across
    // and (10.5 + 20.5) * 24 = 744 down, whatever cell_size is. The zoom of 0.1 is raised to the
    // lower limit 0.25, while 3 further down passes unchanged.
    run("cam 10 20; zoom 0.1", game);
    const double x = 10.5 * cell_size, y = 20.5 * cell_size;
    EXPECT_DOUBLE_EQ(game.cam_x, (x - y) * 48 / cell_size);
    EXPECT_DOUBLE_EQ(game.cam_y, (x + y) * 24 / cell_size);
    EXPECT_EQ(game.zoom, 0.25);
    run("zoom 3", game);
    EXPECT_EQ(game.zoom, 3.0);
}

TEST(GameSteps, SpawnWalksTheSquareAroundTheCell) {
    test::TempDir dir;
    test::LogCapture log(dir);
    FakeGame game;
    // Just two cells of the square can hold a creature, so the five wanted ones cannot all be
    // placed and the step has to stop at its limit of 8 tries per creature, here 40.
    game.walkable = {{99, 98}, {102, 102}};
    run("spawn 7 100 100 5", game);
    // k = 1 and 26 meet (99, 98), k = 24 meets (102, 102); k = 49 is past the 40 tries.
    ASSERT_EQ(game.spawned.size(), 3u);
    EXPECT_EQ(game.spawned[0].type, 7);
    // The script names no level, so the creature gets the one hero_level() reports.
    EXPECT_EQ(game.spawned[0].level, 2);
    EXPECT_DOUBLE_EQ(game.spawned[0].x, 99.5 * cell_size);
    EXPECT_DOUBLE_EQ(game.spawned[0].y, 98.5 * cell_size);
    // Each further creature is shifted by 7 more: 0, 7, then 14. That keeps the third apart from
    // the first although both stand on cell (99, 98).
    EXPECT_DOUBLE_EQ(game.spawned[1].x, 102.5 * cell_size + 7.0);
    EXPECT_DOUBLE_EQ(game.spawned[2].x, 99.5 * cell_size + 14.0);
    EXPECT_EQ(game.walk_checks, 40);

    FakeGame none;
    run("spawn 7 100 100 5", none);
    EXPECT_EQ(none.walk_checks, 40);
    // A count that is no number is held at one creature (8 tries), and one far too large at
    // max_spawn_count. With no walkable cell every try is used up, so walk_checks shows the count
    // that was really taken.
    run("spawn 7 100 100 junk; spawn 7 100 100 99999999999999999999", none);
    EXPECT_EQ(none.walk_checks, 40 + 8 + 8 * max_spawn_count);
    EXPECT_EQ(log.text(),
              "spawn 3 x Typ 7 um 100,100\nspawn 0 x Typ 7 um 100,100\n"
              "spawn 0 x Typ 7 um 100,100\nspawn 0 x Typ 7 um 100,100\n");
}

TEST(GameSteps, NumbersOutsideTheIntegerRangeAreHeld) {
    // Fractions are cut toward zero, and values too large for 32 bits stop at the nearest end. The
    // lowest value is written as -2147483647 - 1 because 2147483648 itself does not fit an int.
    EXPECT_EQ(whole_number(-2.9), -2);
    EXPECT_EQ(whole_number(1e300), 2147483647);
    EXPECT_EQ(whole_number(-1e300), -2147483647 - 1);
    // Leading blanks are skipped and reading stops at the first character that is no digit; text
    // without a leading number gives 0.
    EXPECT_EQ(leading_int("  12ab"), 12);
    EXPECT_EQ(leading_int("-99999999999999999999"), -2147483647 - 1);
    EXPECT_EQ(leading_int("x1"), 0);
    FakeGame game;
    // The centre is held at the greatest cell, the only walkable one. The 5 x 5 square meets its
    // centre at k = 12, 37 and 62 within the 80 tries for ten creatures, hence the three below.
    game.walkable = {{2147483647, 2147483647}};
    run("spawn 1 1e300 1e300 10", game);  // cells past the range are skipped, not wrapped
    EXPECT_EQ(game.spawned.size(), 3u);
}

// What a spawn step makes on the sample game: wolves that are hostile, go for the hero and call
// the place they were made their home, whichever spot and level that is.
TEST(GameSteps, SpawnedCreaturesHuntTheHeroFromTheirOwnHome) {
    const GameFiles files = test::shared_sample_game().files();
    game::GameSessionOptions options;
    options.start.hero_class = 1;
    game::GameSession game(files, options);
    // advance_start does the work in the condition. The bound of 100 lets a start that never
    // finishes fail at the phase check instead of hanging the test.
    for (int i = 0; i < 100 && !game.advance_start(); ++i) {
    }
    ASSERT_EQ(game.phase, 6);
    ASSERT_NE(game.creature_ai, nullptr);
    const game::HeroMotion& hero = *game.hero_motion;

    struct Case {
        double dx, dy;
        std::int32_t level;
    };
    // The first two wolves stand on the hero's level, four and three cells away, and are the ones
    // expected to attack. The third, on level 3, only checks that the home follows the given spot
    // and level.
    const Case cases[] = {{4 * cell_size, 0.0, hero.level}, {0.0, -3 * cell_size, hero.level}, {7.0, 9.0, 3}};
    std::vector<std::uint32_t> ids;
    for (const Case& c : cases) {
        const game::CreatureRecord made = spawned_creature(static_cast<std::int32_t>(sample::sample_wolf_type),
                                                           hero.x + c.dx, hero.y + c.dy, c.level);
        EXPECT_TRUE(made.hostile);
        EXPECT_EQ(made.behaviour, 1u);
        EXPECT_TRUE(made.behaviour_set);
        EXPECT_EQ(made.origin, 4);
        EXPECT_EQ(made.origin_sector_x, -1);
        EXPECT_EQ(made.home_x, hero.x + c.dx);
        EXPECT_EQ(made.home_y, hero.y + c.dy);
        EXPECT_EQ(made.home_level, c.level);
        EXPECT_EQ(made.level, c.level);
        EXPECT_EQ(made.walk_mode, 0);
        EXPECT_FALSE(made.dead);
        EXPECT_TRUE(made.path.empty());
        // Only the id is kept, and the creature is looked up again by it later, so nothing here
        // relies on a record keeping its address while the session updates.
        ids.push_back(game.population.add_creature(made)->id);
    }

    const auto distance_to_hero = [&](std::uint32_t id) {
        for (const game::CreatureRecord& c : game.population.creatures) {
            if (c.id == id) return std::hypot(c.x - hero.x, c.y - hero.y);
        }
        return -1.0;
    };
    const double before = distance_to_hero(ids[0]);
    // Three seconds of game time at 60 frames a second. The first wolf was placed four cells away
    // and has to end more than one cell nearer.
    for (int frame = 0; frame < 180; ++frame) game.update(1.0 / 60.0);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(game.creature_ai->can_attack(static_cast<std::int32_t>(ids[i]))) << i;
    }
    EXPECT_LT(distance_to_hero(ids[0]), before - cell_size);
}

}  // namespace
}  // namespace orvane
