// The world use of a running sample game: how far away a chest opens and an item is picked up at
// once, what the hero walks for, a talk whose partner dies on the way, stairs, GameActive and
// the money label.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "interact/interact_fixture.hpp"
#include "sample_game/sample_textures.hpp"
#include "sample_game/script_writer.hpp"
#include "script/script_memory.hpp"
#include "script/script_meter.hpp"
#include "support/name_costs.hpp"
#include "world/hero_motion.hpp"

namespace orvane::interact::world_use_test {
namespace {

double centre(std::int32_t cell) { return (cell + 0.5) * 53.66563; }

// The hero standing exactly at a point, facing nowhere in particular.
void put_hero(RunningGame& g, double x, double y) {
    game::HeroMotion& hero = *g.session.hero_motion;
    hero.place_at(game::CellPos{game::cell_of(x), game::cell_of(y), 0});
    hero.x = hero.walker_x = x;
    hero.y = hero.walker_y = y;
}

// The hero at distance from the point, on a walkable cell in one of eight directions.
void put_hero_away(RunningGame& g, double x, double y, double distance) {
    for (int i = 0; i < 8; ++i) {
        const double a = i * 3.14159265358979 / 4;
        const double hx = x + distance * std::cos(a);
        const double hy = y + distance * std::sin(a);
        if (g.session.cell_grid.is_walkable(game::cell_of(hx), game::cell_of(hy), 0)) {
            put_hero(g, hx, hy);
            return;
        }
    }
    FAIL() << "no walkable cell " << distance << " from " << x << "," << y;
}

double hero_distance(RunningGame& g, double x, double y) {
    return std::hypot(g.session.hero_motion->x - x, g.session.hero_motion->y - y);
}

// Frames of the game and its interaction layer until done holds; false after limit frames.
bool play_until(RunningGame& g, const std::function<bool()>& done, int limit = 900) {
    for (int i = 0; i < limit; ++i) {
        if (done()) return true;
        g.session.update(1.0 / 30.0);
        g.interaction.update(1.0 / 30.0);
    }
    return done();
}

script::ScriptRecord record_of(const sample::ScriptBytes& bytes) {
    script::ScriptRecord r;
    script::decode_script_record(bytes.data(), bytes.size(), 0, r);
    return r;
}

// A chest opens at once within 100 units of its point, an item is picked up at once within 80;
// farther away the hero runs there, and the chest opens once he stands within 300 of its cell's
// centre, the item once he comes within 80 or stands within 150.
TEST(WorldUse, TheDistanceDecidesBetweenAtOnceAndWalkingThere) {
    struct Case {
        const char* what;
        bool chest;
        double distance;
        bool at_once;
    };
    const Case cases[] = {
        {"chest", true, 99, true},  {"chest", true, 101, false}, {"item", false, 80, true},
        {"item", false, 81, false}, {"item", false, 149, false}, {"item", false, 150, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(c.distance));
        RunningGame g;
        Interaction& in = g.interaction;
        std::int32_t id = 0;
        double x = 0.0, y = 0.0;
        std::function<bool()> done;
        if (c.chest) {
            const game::WorldObject* chest = g.object("Truhe");
            ASSERT_NE(chest, nullptr);
            ASSERT_FALSE(chest->exact);
            id = static_cast<std::int32_t>(chest->id);
            x = centre(chest->cell_x);
            y = centre(chest->cell_y);
            done = [&] { return in.is_container_emptied(*in.find_object(static_cast<std::uint32_t>(id))); };
        } else {
            const game::CreatureRecord* trader = g.creature("Haendler");
            ASSERT_NE(trader, nullptr);
            x = trader->x + 200.0;
            y = trader->y + 20.0;
            LootItem sword;
            sword.type_id = 100;
            in.place_ground_item(sword, x, y, 0, {0.0f, 0.0f, 0.0f});
            id = static_cast<std::int32_t>(in.ground_items.back().object_id);
            done = [&] { return in.find_ground_item(static_cast<std::uint32_t>(id)) == nullptr; };
        }
        put_hero_away(g, x, y, c.distance);
        ASSERT_NEAR(hero_distance(g, x, y), c.distance, 1e-6);
        ASSERT_TRUE(in.use_object(id));
        EXPECT_EQ(done(), c.at_once);
        if (c.at_once) continue;
        EXPECT_EQ(in.pending.kind, c.chest ? 2 : 3);
        EXPECT_TRUE(g.session.hero_motion->walk_mode != 0);
        // The frame in which it happens: how close the hero is then.
        double when = -1.0;
        bool standing = false;
        ASSERT_TRUE(play_until(g, [&] {
            if (!done()) {
                when = hero_distance(g, x, y);
                standing = g.session.hero_motion->walk_mode == 0;
                return false;
            }
            return true;
        }));
        EXPECT_EQ(in.pending.kind, 0);
        if (c.chest) {
            EXPECT_LE(hero_distance(g, x, y), 300.0);
        } else {
            EXPECT_TRUE(hero_distance(g, x, y) <= 80.0 || (standing && when <= 150.0)) << when;
            EXPECT_EQ(in.bag.items.size(), 1u);
        }
    }
}

// A talk that a script asks for: the hero sets out towards the partner and talks at once when he
// is within 150 units; farther away the talk waits for him to arrive.
TEST(WorldUse, AScriptsTalkStartsAtOnceWithin150Units) {
    for (const auto& [distance, at_once] : {std::pair{149.0, true}, std::pair{151.0, false}, std::pair{199.0, false}}) {
        SCOPED_TRACE(distance);
        RunningGame g;
        Interaction& in = g.interaction;
        const game::CreatureRecord* trader = g.creature("Haendler");
        ASSERT_NE(trader, nullptr);
        put_hero_away(g, trader->x, trader->y, distance);
        ASSERT_NEAR(hero_distance(g, trader->x, trader->y), distance, 1e-6);
        script::OwedCalls& owed = g.session.quest_runtime->owed_calls();
        owed.add(script::OwedCall{script::OwedKind::talk, static_cast<std::int32_t>(trader->id), 0, {}},
                 dialog_wait_limit);
        in.update(1.0 / 30.0);
        EXPECT_EQ(owed.count(script::OwedKind::talk), 0u);
        EXPECT_EQ(in.shown_dialog.shown, at_once);
        EXPECT_EQ(in.pending.kind, at_once ? 0 : 1);
        if (!at_once) {
            EXPECT_NE(g.session.hero_motion->walk_mode, 0);  // on his way
        }
    }
}

// The trader dies while the hero runs to him: the talk is dropped, no dialog opens.
TEST(WorldUse, ATalkWhosePartnerDiesOnTheWayIsDropped) {
    RunningGame g;
    Interaction& in = g.interaction;
    game::CreatureRecord* trader = g.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    const auto id = static_cast<std::int32_t>(trader->id);
    put_hero_away(g, trader->x, trader->y, 500.0);
    ASSERT_TRUE(in.talk_to(id));
    EXPECT_FALSE(in.shown_dialog.shown);
    EXPECT_EQ(in.pending.kind, 1);
    play_until(
        g, [] { return false; }, 5);
    g.creature("Haendler")->dead = true;
    play_until(
        g, [] { return false; }, 300);
    EXPECT_EQ(in.pending.kind, 0);
    EXPECT_FALSE(in.shown_dialog.shown);
    EXPECT_FALSE(in.talk_to(id));
}

// A click on a stair cell sends the hero to the stair's target cell, whatever point was clicked.
TEST(WorldUse, AClickOnAStairCellWalksToItsTarget) {
    RunningGame g;
    Interaction& in = g.interaction;
    game::HeroMotion& hero = *g.session.hero_motion;
    const std::int32_t hx = game::cell_of(hero.x);
    const std::int32_t hy = game::cell_of(hero.y);
    const auto key = [](std::int32_t x, std::int32_t y) {
        return static_cast<std::uint32_t>(y) << 13 | static_cast<std::uint32_t>(x);
    };
    // Level -1 asks about level 0 too; the plain neighbour cell goes to the clicked point.
    g.session.game_data->stairs.push_back({key(hx + 2, hy), key(hx + 4, hy + 3)});
    struct Case {
        std::int32_t cell_x, level;
        double target_x, target_y;
    };
    const Case cases[] = {
        {hx + 2, 0, centre(hx + 4), centre(hy + 3)},
        {hx + 2, -1, centre(hx + 4), centre(hy + 3)},
        {hx + 1, 0, centre(hx + 1) + 5.0, centre(hy) + 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell_x - hx);
        ASSERT_TRUE(in.walk_to(c.cell_x, hy, c.level, true, centre(c.cell_x) + 5.0, centre(hy) + 5.0, 1));
        EXPECT_DOUBLE_EQ(hero.target_x, c.target_x);
        EXPECT_DOUBLE_EQ(hero.target_y, c.target_y);
        EXPECT_EQ(hero.target_level, c.level < 0 ? 0 : c.level);
        hero.stop();
    }
}

// GameActive 0 holds the world; GameActive without an operand releases it as 1 does.
TEST(WorldUse, GameActiveWithoutAnOperandReleasesTheWorld) {
    RunningGame g;
    Interaction& in = g.interaction;
    const script::CallContext ctx;
    const auto game_active = [&](const std::vector<std::int32_t>& values) {
        return in.game_command(record_of(sample::script_record(
                                   131, values.empty() ? sample::ScriptBytes{} : sample::operand_i32s(0x0B, values))),
                               ctx);
    };
    EXPECT_TRUE(game_active({0}));
    EXPECT_TRUE(in.simulation_held);
    EXPECT_TRUE(game_active({}));
    EXPECT_FALSE(in.simulation_held);
    EXPECT_TRUE(game_active({0}));
    EXPECT_TRUE(game_active({1}));
    EXPECT_FALSE(in.simulation_held);
}

// Money on the ground shows its amount and its type's name, or "Gold" for a type without a name.
TEST(WorldUse, MoneyLabelsShowTheAmount) {
    RunningGame g;
    Interaction& in = g.interaction;
    LootItem coins;
    coins.type_id = 5132;
    coins.amount = 250;
    EXPECT_EQ(in.ground_item_label(coins), "250 Gold");
    LootItem named = coins;
    named.type_id = 100;
    EXPECT_EQ(in.ground_item_label(named), "250 Short Sword");
    named.amount = 0;
    EXPECT_EQ(in.ground_item_label(named), "Short Sword");
    // A ground object shows the label of its item.
    in.place_ground_item(coins, g.session.hero_motion->x + 60, g.session.hero_motion->y, 0, {0.0f, 0.0f, 0.0f});
    const game::WorldObject* shown = in.find_object(in.ground_items.back().object_id);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(in.object_label(*shown), "250 Gold");
}

// Levers on one cell whose triggers carry the number and then 'T' up to the size (the triggers
// named in lower case, all closed but the last); returns the levers' ids.
std::vector<std::uint32_t> add_levers(RunningGame& g, std::size_t levers, std::size_t name_size) {
    std::vector<std::uint32_t> ids;
    for (std::size_t i = 0; i < levers; ++i) {
        std::string name = std::to_string(i);
        if (name.size() < name_size) name.resize(name_size, 'T');
        game::WorldObject o;
        o.type = sample::sample_lever_type;
        o.cell_x = 3236;
        o.cell_y = 3231;
        o.trigger = name;
        ids.push_back(g.session.population.add_object(std::move(o))->id);
        std::transform(name.begin(), name.end(), name.begin(), [](char c) { return c == 'T' ? 't' : c; });
        g.interaction.triggers.trigger(name);
    }
    g.interaction.triggers.records.back().state |= trigger_open;
    return ids;
}

// Levers whose triggers carry 64 KB names, as many as script memory holds: the marks of opened
// objects (twice a second, outside any script) find each trigger by the key its object keeps, so
// they lower-case and hash no name again: a mark takes less time beyond one over levers of short
// names than a third of making the keys once, and charges nothing of that to a running script.
// They find each trigger whatever the case the object wrote.
TEST(WorldUse, OpenedObjectMarksFindTriggersByTheKeysTheObjectsKeep) {
    RunningGame g;
    Interaction& in = g.interaction;
    ASSERT_EQ(g.session.creature_types->info(sample::sample_lever_type).kind, 10);
    constexpr std::size_t trigger_size = 65535;
    const std::size_t levers = script::script_memory_budget / trigger_size;
    const std::vector<std::uint32_t> ids = add_levers(g, levers, trigger_size);
    script::ScriptMeter meter;
    {
        script::RunningMeter running(meter);
        in.mark_opened_objects();
    }
    // Making the key of one trigger alone would charge this much.
    EXPECT_LT(meter.take(), trigger_size / script::key_bytes_per_step);
    EXPECT_EQ(in.find_object(ids.back())->motion, 170);
    EXPECT_EQ(in.find_object(ids.front())->motion, 0);

    RunningGame short_names;
    add_levers(short_names, levers, 1);
    const test::GrowthCheck check = test::growth_check(
        {[&] { in.mark_opened_objects(); }, [&] { short_names.interaction.mark_opened_objects(); },
         test::keying_work(std::string(trigger_size, 'T'))},
        [&](const std::vector<double>& s) { return s[0] - s[1] < static_cast<double>(levers) * s[2] / 3; });
    EXPECT_TRUE(check.held) << levers << " levers: " << check.text({"marks", "with short names", "keying one trigger"});
}

// A mod may name its triggers so that all of them share one bucket of the trigger index under an
// unkeyed hash: the marks of opened objects find them as fast as triggers of ordinary names.
TEST(WorldUse, OpenedObjectMarksFindTriggersNamedToShareABucketAsFastAsOthers) {
    constexpr std::size_t triggers = 2000;
    constexpr std::size_t levers = 20000;
    const auto game_of = [&](RunningGame& g, bool flooding) {
        TriggerSet& t = g.interaction.triggers;
        const std::size_t buckets = test::buckets_after(t.by_name.size() + triggers);
        const std::vector<std::string> names =
            flooding ? test::names_in_one_bucket(triggers, buckets, "hebel") : test::ordinary_names(triggers, "hebel");
        for (const std::string& name : names) t.trigger(name);
        EXPECT_EQ(t.by_name.bucket_count(), buckets);
        for (std::size_t i = 0; i < levers; ++i) {
            game::WorldObject o;
            o.type = sample::sample_lever_type;
            o.cell_x = 3236;
            o.cell_y = 3231;
            o.trigger = names[i % triggers];
            g.session.population.add_object(std::move(o));
        }
    };
    RunningGame ordinary;
    game_of(ordinary, false);
    RunningGame flooding;
    game_of(flooding, true);
    const test::GrowthCheck check = test::growth_check(
        {[&] { ordinary.interaction.mark_opened_objects(); }, [&] { flooding.interaction.mark_opened_objects(); }},
        [](const std::vector<double>& s) { return s[1] < 3.0 * s[0]; });
    EXPECT_TRUE(check.held) << check.text({"ordinary names", "names of one bucket"});
}

// The dialog marker over each creature in view is asked for every frame: a creature's long dialog
// name finds its icon, set under another case, by the key the creature keeps; it takes less time
// beyond a 1-byte name's than a third of making the key once (the bytes a hit compares cost a share of that, folding
// the name again all of it), and charges nothing of that.
TEST(WorldUse, DialogMarkersFindIconsByTheKeysTheCreaturesKeep) {
    RunningGame g;
    Interaction& in = g.interaction;
    const auto speaker = [&](char name, std::size_t size) {
        game::CreatureRecord c;
        c.type = 5;
        c.dialog_function = std::string(size, name);
        return g.session.population.add_creature(std::move(c))->id;
    };
    const game::CreatureRecord& long_speaker = *in.find_creature(speaker('D', 65535));
    const game::CreatureRecord& short_speaker = *in.find_creature(speaker('K', 1));
    ASSERT_TRUE(in.set_dialog_picture(std::string(65535, 'd'), 7));
    ASSERT_TRUE(in.set_dialog_picture("k", 9));
    script::ScriptMeter meter;
    {
        script::RunningMeter running(meter);
        EXPECT_EQ(in.dialog_picture(long_speaker), 7);
    }
    EXPECT_LT(meter.take(), 65535 / script::key_bytes_per_step);
    EXPECT_EQ(in.dialog_picture(short_speaker), 9);
    constexpr int asked = 100;
    const test::GrowthCheck check =
        test::growth_check({[&] {
                                for (int i = 0; i < asked; ++i) in.dialog_picture(long_speaker);
                            },
                            [&] {
                                for (int i = 0; i < asked; ++i) in.dialog_picture(short_speaker);
                            },
                            test::keying_work(std::string(65535, 'D'))},
                           [&](const std::vector<double>& s) { return (s[0] - s[1]) / asked < s[2] / 3; });
    EXPECT_TRUE(check.held) << asked << " markers each: "
                            << check.text({"64 KB name", "1 byte name", "keying the long name once"});
}

}  // namespace
}  // namespace orvane::interact::world_use_test
