// Creatures and the hero fighting in a game started on the sample game (without its sector
// scripts, so the tests place their own creatures): the aggression test, a whole fight with a
// fixed seed, the orders, and the creature movement with its wander styles.

#include "world/creature_ai.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "creature_world.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_textures.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "world/game_session.hpp"
#include "world/npc_mover.hpp"

namespace orvane::game {
namespace {

constexpr std::int32_t no_row_type = 500;  // a type without a creature-table row

// The creature world's game, with a lookup that may find nothing.
struct FightFixture : CreatureWorld {
    CreatureRecord* find(std::uint32_t id) {
        for (CreatureRecord& c : s->population.creatures) {
            if (c.id == id) return &c;
        }
        return nullptr;
    }
};

TEST_F(FightFixture, ACreatureIsNoticedWithinItsDistance) {
    ASSERT_EQ(s->phase, 6);
    const std::uint32_t near = add(sample::sample_wolf_type, -799, 0).id;
    const std::uint32_t far = add(sample::sample_wolf_type, -801, 0).id;
    const std::uint32_t no_row = add(no_row_type, -300, 0).id;
    for (int i = 0; i < 10; ++i) ai().update(0.05);  // past one 0.3 s tick
    ASSERT_NE(ai().state_of(static_cast<std::int32_t>(near)), nullptr);
    EXPECT_EQ(ai().state_of(static_cast<std::int32_t>(near))->kind, 1);
    EXPECT_TRUE(find(near)->stay_put);
    EXPECT_EQ(ai().state_of(static_cast<std::int32_t>(far)), nullptr);
    EXPECT_EQ(ai().state_of(static_cast<std::int32_t>(no_row)), nullptr);
    EXPECT_FALSE(ai().set_hero_target(static_cast<std::int32_t>(no_row)));
    EXPECT_FALSE(ai().can_attack(static_cast<std::int32_t>(no_row)));
    EXPECT_TRUE(ai().can_attack(static_cast<std::int32_t>(near)));
    EXPECT_EQ(ai().nearest_enemy(1000), static_cast<std::int32_t>(near));
    EXPECT_EQ(ai().nearest_enemy(799), 0);

    // A walking hero is noticed only within 400.
    const std::uint32_t walker_sees = add(sample::sample_wolf_type, 0, -500).id;
    ASSERT_TRUE(hero().walk_to(hero().x + 2000, hero().y, hero().level, walk_walking));
    for (int i = 0; i < 7; ++i) ai().update(0.05);
    EXPECT_EQ(ai().state_of(static_cast<std::int32_t>(walker_sees)), nullptr);
}

// A crowd drawn into fights goes at once, by a script's removal by name or with the sector it was
// spawned in: the frame after drops every state of it, and the hero's order on one of them, with
// one lookup map built for the frame (the creatures that stay keep theirs), not one a stale state.
// Between frames, a creature that the compaction moved is found where it now lies.
TEST_F(FightFixture, ARemovedCrowdsStatesGoWithOneIndexAFrame) {
    struct Case {
        const char* name;
        std::function<void(Population&)> remove;
    };
    const std::int32_t sx = cell_of(hero().x) >> 6;
    const std::int32_t sy = cell_of(hero().y) >> 6;
    const Case cases[] = {
        {"removed by name", [](Population& p) { p.remove_by_name(script::NameKey("rudel")); }},
        {"its sector left",
         [&](Population& p) {
             p.remove_sector_spawns(sx, sy);
             p.compact();
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::uint32_t> crowd;
        const std::uint32_t before_crowd = add(sample::sample_trader_type, 300, 300, false).id;
        for (int i = 0; i < 60; ++i) {
            CreatureRecord c;
            c.name = "Rudel";
            c.type = static_cast<std::int32_t>(sample::sample_wolf_type);
            c.origin = 3;
            c.x = c.home_x = hero().x - 100 - 5 * i;
            c.y = c.home_y = hero().y + 50;
            c.level = hero().level;
            c.hostile = true;
            c.behaviour_set = true;
            crowd.push_back(s->population.add_creature(c)->id);
        }
        const std::uint32_t stays = add(sample::sample_wolf_type, -150, -80).id;
        for (int i = 0; i < 7; ++i) ai().update(0.05);  // past one 0.3 s tick
        for (const std::uint32_t id : crowd) ASSERT_NE(ai().state_of(static_cast<std::int32_t>(id)), nullptr);
        ASSERT_NE(ai().state_of(static_cast<std::int32_t>(stays)), nullptr);
        ASSERT_TRUE(ai().set_hero_target(static_cast<std::int32_t>(crowd[7])));

        k.remove(s->population);
        find(before_crowd)->dead = true;  // so that the compaction moves the one that stays
        s->population.compact();
        EXPECT_EQ(ai().creature_index(static_cast<std::int32_t>(stays)),
                  static_cast<int>(find(stays) - s->population.creatures.data()));
        const std::uint64_t rebuilds = ai().index_rebuilds;
        ai().update(0.01);
        EXPECT_EQ(ai().index_rebuilds - rebuilds, 1u);
        EXPECT_EQ(ai().states.size(), 1u);
        EXPECT_NE(ai().state_of(static_cast<std::int32_t>(stays)), nullptr);
        EXPECT_EQ(ai().hero.target, 0);
        find(stays)->dead = true;
        s->population.compact();
        ai().update(0.01);
        ASSERT_TRUE(ai().states.empty());
    }
}

TEST_F(FightFixture, OrdersAndEvents) {
    const auto a = static_cast<std::int32_t>(add(sample::sample_wolf_type, 1200, 0).id);
    const auto b = static_cast<std::int32_t>(add(sample::sample_wolf_type, 0, 1200).id);
    EXPECT_TRUE(ai().set_hero_target_held(a));
    EXPECT_TRUE(ai().set_hero_target_held(a));
    EXPECT_TRUE(ai().hero.held);
    EXPECT_EQ(ai().hero.state, 1);
    EXPECT_TRUE(ai().set_hero_target(b));
    EXPECT_FALSE(ai().hero.held);  // another creature without the attack input
    EXPECT_EQ(ai().clear_hero_target(), 1);
    EXPECT_EQ(ai().hero.state, 0);
    EXPECT_EQ(ai().hero.target, 0);
    ai().push_event(3, 0, a, 0, 0, 0, 0, 0, 2);
    EXPECT_EQ(ai().take_events().size(), 1u);
    EXPECT_TRUE(ai().take_events().empty());
    // A snapshot brings back the fight states sorted by id and drops what was pending.
    const CreatureAiSnapshot snap = ai().snapshot();
    ASSERT_EQ(snap.states.size(), 2u);
    EXPECT_LT(snap.states[0].id, snap.states[1].id);
    ai().push_event(3, 0, a, 0, 0, 0, 0, 0, 2);
    ai().attack_held = true;
    ai().seed += 1;
    ai().restore(snap);
    EXPECT_TRUE(ai().take_events().empty());
    EXPECT_FALSE(ai().attack_held);
    EXPECT_EQ(ai().seed, snap.seed);
    EXPECT_NE(ai().state_of(b), nullptr);
}

TEST_F(FightFixture, AFightFromApproachToCorpse) {
    const std::uint32_t id = add(sample::sample_wolf_type, 600, 100).id;
    const double start_distance = std::hypot(find(id)->x - hero().x, find(id)->y - hero().y);
    const std::uint32_t xp_before = s->hero->stats.experience;
    std::vector<FightEvent> events;
    std::vector<CreatureDrop> drops;
    bool approached = false;
    bool creature_attacked = false;
    int frame = 0;
    for (; frame < 30 * 60; ++frame) {
        s->update(1.0 / 30.0);
        for (FightEvent& e : ai().take_events()) events.push_back(e);
        for (CreatureDrop& d : ai().take_drops()) drops.push_back(d);
        const FightState* st = ai().state_of(static_cast<std::int32_t>(id));
        CreatureRecord* c = find(id);
        if (c != nullptr && st != nullptr && st->kind <= 2) {
            approached = approached || std::hypot(c->x - hero().x, c->y - hero().y) < start_distance - 200;
            creature_attacked = creature_attacked || st->kind == 2;
            if (creature_attacked && ai().hero.target == 0 && st->kind != 4) {
                ASSERT_TRUE(ai().set_hero_target_held(static_cast<std::int32_t>(id)));
            }
        }
        if (c == nullptr || c->dead) break;
    }
    EXPECT_TRUE(approached);
    EXPECT_TRUE(creature_attacked);
    ASSERT_LT(frame, 30 * 60);
    EXPECT_GE(ai().statistics[stat_engaged], 1u);
    EXPECT_EQ(ai().statistics[stat_kills], 1u);

    // Event by event: the creature's attack starts (a wolf has no voice, so its starts are silent),
    // its swings reach the hero, the hero's attack starts and swings, then the death, the drops
    // by their index and the experience.
    const auto first = [&](std::uint8_t kind, std::int32_t attacker) {
        return std::find_if(events.begin(), events.end(),
                            [&](const FightEvent& e) { return e.kind == kind && e.attacker == attacker; });
    };
    const auto creature_swing = first(1, static_cast<std::int32_t>(id));
    const auto hero_start = first(0, 0);
    const auto hero_swing = first(1, 0);
    const auto death = std::find_if(events.begin(), events.end(), [](const FightEvent& e) { return e.kind == 4; });
    ASSERT_NE(creature_swing, events.end());
    ASSERT_NE(hero_start, events.end());
    ASSERT_NE(hero_swing, events.end());
    ASSERT_NE(death, events.end());
    EXPECT_EQ(creature_swing->target, 0);
    EXPECT_EQ(creature_swing->flags, 5);
    EXPECT_EQ(hero_start->flags, -1);
    EXPECT_LT(hero_start, hero_swing);
    EXPECT_LT(hero_swing, death);
    const auto lethal = death - 1;
    EXPECT_EQ(lethal->kind, 2);
    EXPECT_EQ(lethal->attacker, 0);
    EXPECT_GE(lethal->amount, 1);
    auto after = death + 1;
    std::int32_t drop_index = 0;
    for (; after != events.end() && after->kind == 9; ++after) EXPECT_EQ(after->amount, drop_index++);
    EXPECT_EQ(static_cast<std::size_t>(drop_index), drops.size());
    ASSERT_NE(after, events.end());
    EXPECT_EQ(after->kind, 8);
    EXPECT_GE(after->amount, 1);
    EXPECT_EQ(s->hero->stats.experience, xp_before + static_cast<std::uint32_t>(after->amount));
    for (const CreatureDrop& d : drops) EXPECT_EQ(d.creature, static_cast<std::int32_t>(id));

    // The corpse lies 20 s counted from the death (with the motion's share), then the creature goes.
    EXPECT_TRUE(find(id)->dead);
    s->update(1.0 / 30.0);
    EXPECT_EQ(ai().state_of(static_cast<std::int32_t>(id)), nullptr);
}

TEST_F(FightFixture, TheHeroDiesAndComesBack) {
    const auto id = static_cast<std::int32_t>(add(sample::sample_wolf_type, 100, 0).id);
    ASSERT_NE(ai().fight_state(id), nullptr);
    ai().fight_state(id)->kind = 1;
    find(static_cast<std::uint32_t>(id))->stay_put = true;
    s->hero->inventory.set_gold(100);
    ai().kill_hero();
    EXPECT_EQ(ai().hero.state, 3);
    EXPECT_EQ(s->hero->life, 0);
    EXPECT_EQ(s->hero->inventory.gold, 95u);  // difficulty 0: a twentieth
    EXPECT_EQ(ai().state_of(id)->kind, 0);
    EXPECT_FALSE(find(static_cast<std::uint32_t>(id))->stay_put);
    int frames = 0;
    for (; frames < 30 * 6 && ai().hero.state != 0; ++frames) ai().update(1.0 / 30.0);
    EXPECT_NEAR(frames / 30.0, 5.0, 0.05);  // back after 5 s, whatever the death motion lasts
    EXPECT_EQ(ai().hero.state, 0);
    EXPECT_EQ(s->hero->life, s->hero->profile.max_life);
    const auto events = ai().take_events();
    EXPECT_TRUE(std::any_of(events.begin(), events.end(), [](const FightEvent& e) { return e.kind == 6; }));
    // With death help a lethal blow refills the life instead.
    ai().death_help = true;
    s->hero->set_life(1);
    FightState& st = *ai().fight_state(id);
    st.profile.attack = 1e6f;
    st.profile.min_damage[0] = st.profile.max_damage[0] = 5000;
    ai().creature_strikes_hero(*find(static_cast<std::uint32_t>(id)), st);
    EXPECT_EQ(ai().hero.state, 0);
    EXPECT_EQ(ai().death_helps, 1);
}

TEST_F(FightFixture, MeleeWeaponOfTheWieldedItems) {
    struct Case {
        std::vector<std::int32_t> equipment;
        std::int32_t weapon;
    };
    const Case cases[] = {
        {{}, 0},
        {{110}, 0},                 // a shield alone does not strike
        {{103}, 103},               // a bow as the main weapon
        {{103, 100}, 100},          // the one-hand sword before the bow in the other hand
        {{110, 102}, 102},          // beside a shield
        {{100, 101}, 100},          // two one-hand weapons: the first
        {{-5, 0, 120, 999999}, 0},  // no weapon among them
    };
    for (const Case& k : cases) {
        CreatureRecord c;
        c.equipment = k.equipment;
        EXPECT_EQ(ai().melee_weapon(c), k.weapon) << testing::PrintToString(k.equipment);
    }
}

// A weapon whose item roll fails (here: no weapon-modifier records at all) keeps the weapon
// table's own values; the creature does not fall back to the flat 15 of an empty damage range.
TEST_F(FightFixture, AWeaponWhoseRollFailsKeepsItsTableValues) {
    const WeaponRecord* sword = s->game_data->weapons.find(100);
    ASSERT_NE(sword, nullptr);
    ASSERT_GT(sword->values.damage_max[0], 0);
    s->game_data->weapon_mods.clear();
    CreatureRecord& c = add(sample::sample_wolf_type, 1200, 0, true);
    c.equipment = {100};
    const FightState* st = ai().fight_state(static_cast<std::int32_t>(c.id));
    ASSERT_NE(st, nullptr);
    const CombatProfile& p = st->profile;
    EXPECT_GT(p.max_damage[0], 0.0f);
    EXPECT_GE(p.max_damage[0], p.min_damage[0]);
    EXPECT_GE(p.max_damage[0], static_cast<float>(sword->values.damage_max[0]));
}

TEST_F(FightFixture, TheSectorsSpawnRangeSetsTheLevel) {
    const std::int32_t key = (cell_of(hero().y) >> 6) * 100 + (cell_of(hero().x) >> 6);
    std::map<std::int32_t, SpawnValues>& values = s->script_host->spawn_values;
    const std::int32_t hero_level = s->hero->stats.level;
    const auto level_of = [&](std::uint8_t origin, bool hostile) {
        CreatureRecord& c = add(sample::sample_wolf_type, 1200, 0, hostile);
        c.origin = origin;
        return ai().fight_state(static_cast<std::int32_t>(c.id))->level;
    };
    // Without a usable range the level stays 1, and the lookup adds no entry.
    EXPECT_EQ(level_of(0, false), 1);
    EXPECT_TRUE(values.empty());
    values[key] = SpawnValues{50, 5, 0, true};
    EXPECT_EQ(level_of(0, false), 1);
    values[key] = SpawnValues{50, 5, 8, false};
    EXPECT_EQ(level_of(0, false), 1);
    // With one: the spawn level, varied for the sector fill's creatures.
    values[key] = SpawnValues{50, 5, 8, true};
    std::uint32_t seed = ai().seed;
    const std::int32_t placed = spawn_level(ai().balance, seed, hero_level, 5, 8, ai().difficulty);
    EXPECT_GT(placed, 1);
    EXPECT_EQ(level_of(0, false), placed);
    seed = ai().seed;
    const std::int32_t filled = spawn_level_varied(ai().balance, seed, hero_level, 5, 8, ai().difficulty);
    EXPECT_EQ(level_of(3, false), filled);
    // A creature outside the world's sectors finds no range.
    CreatureRecord& far = add(sample::sample_wolf_type, 0, 0, false);
    far.x = -1e12;
    EXPECT_EQ(ai().fight_state(static_cast<std::int32_t>(far.id))->level, 1);
}

TEST_F(FightFixture, TheHeldAttackInputKeepsTheHeroAttacking) {
    ai().death_help = true;
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held);
        const auto id = static_cast<std::int32_t>(add(sample::sample_wolf_type, held ? 0 : 80, held ? 80 : 0).id);
        FightState& st = *ai().fight_state(id);
        st.profile.max_life = st.life = 1000000;  // outlives every blow of the test
        const std::uint64_t before = ai().statistics[stat_hero_attacks];
        ASSERT_TRUE(ai().set_hero_target(id));
        ai().attack_held = held;
        for (int i = 0; i < 4 * 30; ++i) ai().update(1.0 / 30.0);
        // One ordered attack without the input; held, the hero strikes on and keeps the target.
        if (held) {
            EXPECT_GE(ai().statistics[stat_hero_attacks] - before, 2u);
            EXPECT_EQ(ai().hero.target, id);
        } else {
            EXPECT_EQ(ai().statistics[stat_hero_attacks] - before, 1u);
            EXPECT_EQ(ai().hero.target, 0);
        }
        ai().attack_held = false;
        ai().clear_hero_target();
    }
}

TEST(FightTables, ReachSwingSoundsAndPauses) {
    EXPECT_EQ(type_reach(1, false), 100);
    EXPECT_EQ(type_reach(4, true), 110);
    EXPECT_EQ(type_reach(4, false), 80);
    EXPECT_EQ(type_reach(55, false), 420);
    EXPECT_EQ(type_reach(31, false), 130);
    EXPECT_EQ(swing_sound(3), 509);
    EXPECT_EQ(swing_sound(0), 503);
    EXPECT_TRUE(attack_pauses(60));
    EXPECT_FALSE(attack_pauses(69));
    EXPECT_TRUE(attack_pauses(701));
}

TEST_F(FightFixture, MoverWalksStopsAndCapsTheFrame) {
    NpcMover& m = *s->npc_mover;
    CreatureRecord& c = add(sample::sample_wolf_type, 0, 0, false);
    // A target in the creature's own cell: one point.
    ASSERT_TRUE(m.walk(c, c.x + 1, c.y + 1, 1, false));
    EXPECT_EQ(c.path.size(), 1u);
    // A long frame moves no farther than 0.3 s of running.
    ASSERT_TRUE(m.walk(c, c.x - 1000, c.y, 2, false));
    const double x0 = c.x;
    m.advance(c, 2.0);
    const double step = static_cast<std::int64_t>(320.0f * static_cast<float>(m.types->speed_factor) * 1.3f) * 0.3;
    EXPECT_NEAR(x0 - c.x, step, 1e-6);
    // Into the blocking row at y = 3250 (x 3220..3229): stops before it with the path dropped.
    m.place(c, 3225.5 * cell_world_size, 3248.5 * cell_world_size, 0);
    c.path = {{3225.5 * cell_world_size, 3252.5 * cell_world_size}};
    c.path_levels = {0};
    c.walk_mode = 1;
    for (int i = 0; i < 30; ++i) m.advance(c, 0.1);
    EXPECT_EQ(cell_of(c.y), 3249);
    EXPECT_TRUE(c.path.empty());
}

// The speed factor comes from Balance.bin: NaN, infinite or huge, a step saturates instead of
// taking an undefined cast. An endless step ends the walk at its last point; NaN stands still.
TEST_F(FightFixture, HostileSpeedFactorsSaturateTheStep) {
    NpcMover& m = *s->npc_mover;
    struct Case {
        double factor;
        bool arrives;
    };
    const Case cases[] = {{std::numeric_limits<double>::quiet_NaN(), false},
                          {std::numeric_limits<double>::infinity(), true},
                          {1e300, true},
                          {-1e300, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.factor);
        m.types->speed_factor = k.factor;
        CreatureRecord& c = add(sample::sample_wolf_type, 0, 0, false);
        const double x0 = c.x;
        ASSERT_TRUE(m.walk(c, c.x + 1, c.y + 1, 1, false));
        m.advance(c, 0.1);
        EXPECT_TRUE(std::isfinite(c.x));
        EXPECT_EQ(c.x != x0, k.arrives);
    }
}

TEST_F(FightFixture, WanderStyles) {
    NpcMover& m = *s->npc_mover;
    const WorldPoint h{hero().x, hero().y};
    struct Case {
        std::uint32_t flags;
        double dx, dy;      // from the hero
        double home_dx;     // home offset from the creature
        std::uint8_t mode;  // 0: stays
    };
    const Case cases[] = {
        {0x40, -299, 0, 0, 2},     // shy: runs off
        {0x20, -150, 0, 0, 1},     // keeps its distance
        {0x4000, -500, 0, 95, 1},  // stays near home: walks back
        {0x8, -500, 0, 401, 1},    // wanders around home: walks back
        {0x800, -100, 0, 900, 0},  // does not wander
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.flags);
        CreatureRecord& c = add(sample::sample_wolf_type, k.dx, k.dy, false, k.flags);
        c.home_x = c.x + k.home_dx;
        m.wander(c, h, true);
        EXPECT_EQ(c.walk_mode, k.mode);
        EXPECT_EQ(c.path.empty(), k.mode == 0);
    }
    // A sector spawn without flags gets its defaults once.
    CreatureRecord& spawn = add(sample::sample_wolf_type, 3000, 0, true);
    spawn.behaviour_set = false;
    spawn.origin = 2;
    m.wander(spawn, h, false);
    EXPECT_EQ(spawn.behaviour, 0x1u);
    EXPECT_TRUE(spawn.behaviour_set);
    // Roaming: between 800 and 1875 from the hero on 0.3 s ticks, at its chances.
    for (const auto& [distance, may] : {std::pair{1000.0, true}, std::pair{1875.1, false}, std::pair{799.9, false}}) {
        CreatureRecord& r = add(sample::sample_wolf_type, -distance, 0, true);
        bool walked = false;
        for (int i = 0; i < 60 && !walked; ++i) {
            m.wander(r, h, true);
            walked = !r.path.empty();
        }
        EXPECT_EQ(walked, may) << distance;
    }
}

}  // namespace
}  // namespace orvane::game
