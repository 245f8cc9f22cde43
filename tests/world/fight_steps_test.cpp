// The creatures' side of the fight steps on the sample game: fleeing at low life, giving up the
// chase, and the regeneration of creatures and hero on the 0.1 s ticks.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "creature_world.hpp"

namespace orvane::game::fight_steps_test {
namespace {

using FightSteps = CreatureWorld;

double distance_to(const CreatureRecord& c, double x, double y) { return std::hypot(c.x - x, c.y - y); }

// Engaged ticks of one creature, kept where it stands and engaged, until it flees or the ticks
// run out: whether it fled.
bool flees_within(FightSteps& t, std::uint32_t id, int ticks) {
    for (int i = 0; i < ticks; ++i) {
        CreatureRecord& c = t.find(id);
        FightState& st = t.state(c);
        st.kind = 1;
        c.path.clear();
        c.path_levels.clear();
        c.path_index = 0;
        t.ai().creature_fight_step(c, st, 0.1, true);
        if (st.kind == 3) return true;
    }
    return false;
}

// The sample's creature rows 1 to 9 are the hero classes, each of the creature class of its number.
constexpr std::int32_t class_5_type = 5;

// Fleeing needs life at or below a third, the hero closer than 199 and not attacking, a creature
// class other than 1 and 5, no elite and no earlier flight; then one tick in eight it runs off.
TEST_F(FightSteps, OnlyAWeakCreatureCloseToTheHeroFleesAndOnlyOnce) {
    struct Case {
        const char* name;
        std::int32_t type;
        double distance;
        bool third;  // life at a third of the maximum (else one more)
        bool elite;
        bool fled;
        bool hero_attacking;
        bool flees;
    };
    const Case cases[] = {
        {"weak and close", sample::sample_skeleton_type, 150, true, false, false, false, true},
        {"at 198.9", sample::sample_skeleton_type, 198.9, true, false, false, false, true},
        {"at 199", sample::sample_skeleton_type, 199, true, false, false, false, false},
        {"above a third", sample::sample_skeleton_type, 150, false, false, false, false, false},
        {"elite", sample::sample_skeleton_type, 150, true, true, false, false, false},
        {"fled before", sample::sample_skeleton_type, 150, true, false, true, false, false},
        {"hero attacking", sample::sample_skeleton_type, 150, true, false, false, true, false},
        {"creature class 1", sample::sample_wolf_type, 150, true, false, false, false, false},
        {"creature class 5", class_5_type, 150, true, false, false, false, false},
        {"creature class 3", sample::sample_trader_type, 150, true, false, false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // South of the start, where the way off is open.
        const std::uint32_t id = engaged(k.type, 0, k.distance).id;
        FightState& st = state(find(id));
        ASSERT_GE(st.profile.max_life, 3);
        st.life = st.profile.max_life / 3 + (k.third ? 0 : 1);
        st.profile.elite = k.elite;
        st.fled = k.fled;
        ai().hero.state = k.hero_attacking ? 2 : 0;
        const std::uint64_t fled_before = ai().statistics[stat_fled];
        EXPECT_EQ(flees_within(*this, id, 64), k.flees);
        ai().hero.state = 0;
        EXPECT_EQ(ai().statistics[stat_fled] - fled_before, k.flees ? 1u : 0u);
        if (!k.flees) {
            find(id).dead = true;
            continue;
        }
        // It runs straight away from the hero, to the point 700 units off.
        CreatureRecord& c = find(id);
        EXPECT_TRUE(state(c).fled);
        EXPECT_EQ(c.walk_mode, 2);
        ASSERT_FALSE(c.path.empty());
        const double ux = (c.x - hero().x) / k.distance;
        const double uy = (c.y - hero().y) / k.distance;
        EXPECT_NEAR(c.path.back().x, c.x + 700 * ux, 1e-6);
        EXPECT_NEAR(c.path.back().y, c.y + 700 * uy, 1e-6);
        // At the end of its path it takes up the chase again, and never flees a second time.
        for (int i = 0; i < 200 && !c.path.empty(); ++i) mover().advance(c, 0.1);
        ASSERT_TRUE(c.path.empty());
        EXPECT_GT(distance_to(c, hero().x, hero().y), 600.0);
        ai().creature_fight_step(c, state(c), 0.1, false);
        EXPECT_EQ(state(c).kind, 1);
        mover().place(c, hero().x, hero().y + k.distance, hero().level);
        EXPECT_FALSE(flees_within(*this, id, 64));
        find(id).dead = true;
    }
}

// An engaged creature gives up when the hero is down, more than 2000 away or on another level, or
// when it is more than 5000 from home: it stands down and walks home.
TEST_F(FightSteps, AChaseIsGivenUpFarFromTheHeroOrFromHome) {
    struct Case {
        const char* name;
        double dx;
        double home_dx;  // home, from the creature
        std::int32_t level_change;
        bool hero_down;
        bool gives_up;
    };
    const Case cases[] = {
        {"close", 1000, -300, 0, false, false},
        {"at 2000", 2000, -300, 0, false, false},
        {"beyond 2000", 2001, -300, 0, false, true},
        {"hero down", 300, 300, 0, true, true},
        {"another level", 300, 300, 1, false, true},
        {"far from home", 300, 5001, 0, false, true},
        // Home is measured from the creature, wherever the hero stands.
        {"far from home, the hero nearer it", 300, -5001, 0, false, true},
        {"5000 from home, the hero farther", 300, 4999, 0, false, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const std::uint32_t id = engaged(sample::sample_wolf_type, k.dx, 0).id;
        CreatureRecord& c = find(id);
        c.home_x = c.x + k.home_dx;
        c.level += k.level_change;
        if (k.hero_down) ai().hero.state = 3;
        ai().creature_fight_step(c, state(c), 0.1, true);
        ai().hero.state = 0;
        EXPECT_EQ(state(c).kind, k.gives_up ? 0 : 1);
        EXPECT_EQ(c.stay_put, !k.gives_up);
        if (k.gives_up && std::fabs(k.home_dx) < 1000) {
            // Homeward at a walk, on the straight line.
            ASSERT_FALSE(c.path.empty());
            EXPECT_EQ(c.walk_mode, 1);
            EXPECT_DOUBLE_EQ(c.path.back().x, c.home_x);
            EXPECT_DOUBLE_EQ(c.path.back().y, c.home_y);
        }
        c.dead = true;
    }
}

// Creatures regain life on every 0.1 s tick up to their maximum, but not while dying; the hero
// regains it at the rate of his combat state: slow near an enemy or just after a blow, faster
// within 1000 of one, fastest with none around.
TEST_F(FightSteps, RegenerationFollowsTheCombatState) {
    const std::uint32_t wounded = engaged(sample::sample_skeleton_type, 1200, 0).id;
    const std::uint32_t dying = engaged(sample::sample_skeleton_type, 1200, 100).id;
    state(find(wounded)).life = 1;
    state(find(dying)).life = 1;
    state(find(dying)).kind = 4;
    const std::int32_t max_life = state(find(wounded)).profile.max_life;
    std::int32_t last = 1;
    bool rose = false;
    for (int i = 0; i < 20000 && state(find(wounded)).life < max_life; ++i) {
        ai().regenerate();
        ASSERT_GE(state(find(wounded)).life, last);
        rose = rose || state(find(wounded)).life > last;
        last = state(find(wounded)).life;
    }
    EXPECT_TRUE(rose);
    EXPECT_EQ(state(find(wounded)).life, max_life);
    ai().regenerate();
    EXPECT_EQ(state(find(wounded)).life, max_life);
    EXPECT_EQ(state(find(dying)).life, 1);
    // Corpses count as no enemy for the hero below.
    state(find(wounded)).kind = 5;
    state(find(dying)).kind = 5;

    // The hero's gain over the same ticks, by what is around him.
    Hero& h = *s->hero;
    const auto gain = [&](double enemy_distance, bool just_struck) {
        std::uint32_t id = 0;
        if (enemy_distance > 0) id = engaged(sample::sample_skeleton_type, enemy_distance, 0).id;
        ai().hero.combat_until = just_struck ? ai().clock + 1e9 : 0.0;
        ai().hero.regen = 0;
        h.set_life(1);
        for (int i = 0; i < 200; ++i) ai().regenerate();
        if (id != 0) state(find(id)).kind = 5;
        ai().hero.combat_until = 0.0;
        return h.life - 1;
    };
    const std::int32_t alone = gain(0, false);
    const std::int32_t near = gain(300, false);
    const std::int32_t within = gain(700, false);
    const std::int32_t struck = gain(0, true);
    ASSERT_GT(near, 0);
    ASSERT_LT(alone, h.profile.max_life - 1);
    // The sample's rates: 20, 40 and 80 for the states 0, 1 and 2 (whole life points of each).
    EXPECT_GE(within, 2 * near);
    EXPECT_LT(within, 2 * (near + 1));
    EXPECT_GE(alone, 4 * near);
    EXPECT_LT(alone, 4 * (near + 1));
    EXPECT_EQ(struck, near);

    // Hostile creatures that are not fighting count as well when they stand less than 1000 from
    // the hero on both axes; friendly ones do not.
    const auto gain_beside = [&](double dx, double dy, bool hostile, std::uint32_t behaviour) {
        const std::uint32_t id = add(sample::sample_skeleton_type, dx, dy, hostile, behaviour).id;
        EXPECT_EQ(ai().state_of(static_cast<std::int32_t>(id)), nullptr);
        ai().hero.regen = 0;
        h.set_life(1);
        for (int i = 0; i < 200; ++i) ai().regenerate();
        find(id).dead = true;
        return h.life - 1;
    };
    EXPECT_EQ(gain_beside(300, 0, true, 0), near);
    EXPECT_EQ(gain_beside(0, -300, false, 0x1), near);  // hostile by its behaviour
    EXPECT_EQ(gain_beside(700, 0, true, 0), within);
    EXPECT_EQ(gain_beside(690, 690, true, 0), within);
    EXPECT_EQ(gain_beside(1000, 0, true, 0), alone);
    EXPECT_EQ(gain_beside(300, 0, false, 0), alone);
    // A dying hero regains nothing.
    ai().hero.state = 3;
    h.set_life(1);
    for (int i = 0; i < 200; ++i) ai().regenerate();
    EXPECT_EQ(h.life, 1);
    ai().hero.state = 0;
}

}  // namespace
}  // namespace orvane::game::fight_steps_test
