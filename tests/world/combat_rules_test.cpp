// The hero's share of the combat rules: the experience table, level helpers, weapon skills and
// the hero's profile from its equipment.

#include "world/combat_rules.hpp"

#include <gtest/gtest.h>

#include "support/rules_data.hpp"

namespace orvane::game {
namespace {

// Checks pure rule functions first, with plain numbers in and out, then the profile builders that
// combine an item's bonuses, a level and attributes into one CombatProfile. The rules that read
// balance values get them as a ByteView over the bytes of a RulesData fixture, which each such
// test builds for itself, so no state passes between tests. Creature rows come from the same
// fixture and must exist before a profile is built from them.
TEST(ExperienceTable, LevelsAndThresholds) {
    // Each entry is the experience at which a level ends: 299 is still level 1 and 300 is level 2.
    // Levels of 0 and below need nothing, and from 216 on the threshold stays the same.
    const std::pair<std::int32_t, std::uint32_t> table[] = {{-3, 0},
                                                            {0, 0},
                                                            {1, 300},
                                                            {2, 1200},
                                                            {3, 3000},
                                                            {10, 66900},
                                                            {216, 2586931600u},
                                                            {217, 2586931600u},
                                                            {100000, 2586931600u}};
    for (const auto& [level, xp] : table) EXPECT_EQ(xp_for_level(level), xp) << level;
    const std::pair<std::uint32_t, std::int32_t> levels[] = {{0, 1},      {299, 1},           {300, 2},
                                                             {1199, 2},   {1200, 3},          {66899, 10},
                                                             {66900, 11}, {2586931599u, 216}, {0xFFFFFFFFu, 216}};
    for (const auto& [xp, level] : levels) EXPECT_EQ(level_for_xp(xp), level) << xp;
    // The cap is one point below the threshold of level 216, so capped experience still maps to
    // level 216.
    EXPECT_EQ(cap_experience(0x1FFFFFFFFull), 2586931599u);
    EXPECT_EQ(cap_experience(12), 12u);
    // Halves round up, (3 + 1) / 2 = 2, and the result does not drop below 1, even for zero or
    // negative input.
    EXPECT_EQ(half_rounded_up(0), 1);
    EXPECT_EQ(half_rounded_up(-4), 1);
    EXPECT_EQ(half_rounded_up(3), 2);
    EXPECT_EQ(half_rounded_up(4), 2);
}

TEST(LevelHelpers, ScaleUnscaleAndFactor) {
    EXPECT_EQ(scale_level(1, 0, 0), 1);
    // 10 raised by 50 percent is 15, plus 2 gives 17; the unscale below takes off the 2 first and
    // then divides by 1.5. Its result has a floor of 1, as 5 - 5 = 0 shows.
    EXPECT_EQ(scale_level(10, 50, 2), 17);
    EXPECT_EQ(unscale_level(17, 50, 2), 10);
    EXPECT_EQ(unscale_level(5, 0, 5), 1);
    EXPECT_EQ(unscale_level(5, -100, 0), 2147483647);  // a modded percent of -100 divides by 0

    test::RulesData r;
    // The view is taken before the two floats are written, so the writes have to land in the same
    // buffer for level_factor to see them.
    const ByteView b(r.data->balance.values);
    r.set_float(2480, 1.0f);
    r.set_float(2476, 1.5f);
    EXPECT_FLOAT_EQ(level_factor(b, 1, 10), 0.04f);  // far below
    EXPECT_FLOAT_EQ(level_factor(b, 10, 10), 1.0f);
    EXPECT_FLOAT_EQ(level_factor(b, 48, 10), 1.5f / 3.0f);  // above the top ratio
}

TEST(WeaponSkill, FirstMatchingRule) {
    // The order of the rules shows here: a second argument of 10 gives 13 two cases on, but with
    // the flag set the result is 6.
    EXPECT_EQ(weapon_skill(7, 10, true), 6);
    EXPECT_EQ(weapon_skill(10, 1, false), 13);
    EXPECT_EQ(weapon_skill(1, 10, false), 13);
    EXPECT_EQ(weapon_skill(0, 3, false), 24);
    EXPECT_EQ(weapon_skill(7, 3, false), 4);
    EXPECT_EQ(weapon_skill(1, 22, false), 5);
    EXPECT_EQ(weapon_skill(1, 23, false), 3);
    EXPECT_EQ(weapon_skill(12, 30, false), 7);
    // With no rule matching, the skill is 0.
    EXPECT_EQ(weapon_skill(1, 30, false), 0);
}

TEST(HeroProfile, AttributesDamageAndSkillsFromItems) {
    test::RulesData r;
    const CifRecord& row = r.creature(2, {10, 20, 30, 40, 50, 60});
    ItemAttributeBlock sword;
    sword.damage_min = {4, 0, 0, 0};
    sword.damage_max = {8, 0, 0, 0};
    // The three bonus arrays run in parallel, so slot 0 is effect 815 with value 5 and condition
    // 0.
    sword.bonus_effect = {815, 602, 811, 801, 0, 0, 0, 0};
    sword.bonus_value = {5, 2, 300, 3, 0, 0, 0, 0};
    sword.bonus_condition = {0, 0, 0, 0x8000, 0, 0, 0, 0};
    ItemAttributeBlock other_class = sword;
    // Condition 0x0300 keeps these bonuses from a hero of class 2. If they counted, the first
    // attribute would be 22 instead of 17 and the skill level 5 instead of 3.
    other_class.bonus_condition = {0x0300, 0x0300, 0x0300, 0x0300, 0, 0, 0, 0};
    HeroCombatInput in;
    in.hero_class = 2;
    in.level = 3;
    in.base = {10, 20, 30, 40, 50, 60};
    in.skills = {{3, 1}};
    // The null entry stands among the blocks on purpose: the profile has to skip it.
    in.item_blocks = {&sword, &other_class, nullptr};
    const CombatProfile p = hero_combat_profile(ByteView(r.data->balance.values), row, in);
    EXPECT_TRUE(p.hero_like);
    EXPECT_EQ(p.row_id, 2);
    EXPECT_EQ(p.attributes[0], 10 * 2 / 10 + 10 + 5);  // level 3 growth and the item's +5
    // Skill 3 starts at level 1 and the sword's effect 602 adds 2.
    EXPECT_EQ(p.skills, (std::vector<SkillLevel>{{3, 3}}));
    EXPECT_EQ(p.speed, 220);  // 140 + 300, limited
    EXPECT_GT(p.max_damage[0], p.min_damage[0]);
    EXPECT_GT(p.resistance[0], 0.0f);
    EXPECT_GT(p.max_life, 0);
}

// Attack = (a2 x 50 + a0 x 50) / 100 and defence = (a2 x 80 + a0 x 20) / 100 keep their
// fractions; integer division made attributes 1 and 2 give 1 and 1, and 0 and 1 an attack of 0
// that never hits.
TEST(HeroProfile, AttackAndDefenceKeepTheirFractions) {
    test::RulesData r;
    const CifRecord& row = r.creature(2, {0, 0, 0, 0, 0, 0});
    struct Case {
        std::int32_t a0, a2;
        float attack, defence;
    };
    // For 7 and 4 the attack is (4 x 50 + 7 x 50) / 100 = 5.5 and the defence (4 x 80 + 7 x 20) /
    // 100 = 4.6. Unequal pairs also catch swapped weights.
    for (const Case c : {Case{1, 2, 1.5f, 1.8f}, Case{0, 1, 0.5f, 0.8f}, Case{1, 0, 0.5f, 0.2f}, Case{3, 3, 3.0f, 3.0f},
                         Case{7, 4, 5.5f, 4.6f}}) {
        HeroCombatInput in;
        in.hero_class = 2;
        // Level 1 adds no growth, so the base attributes reach the formulas unchanged; the two
        // ASSERTs confirm this before the ratings are compared.
        in.level = 1;
        in.base = {c.a0, 0, c.a2, 0, 0, 0};
        const CombatProfile p = hero_combat_profile(ByteView(r.data->balance.values), row, in);
        ASSERT_EQ(p.attributes[0], c.a0);
        ASSERT_EQ(p.attributes[2], c.a2);
        EXPECT_FLOAT_EQ(p.attack, c.attack) << c.a0 << " " << c.a2;
        EXPECT_FLOAT_EQ(p.defence, c.defence) << c.a0 << " " << c.a2;
    }
    // A creature's profile takes the same ratings: level 1 keeps its row's attributes.
    const CifRecord& wolf = r.creature(40, {1, 0, 2, 0, 0, 0});
    const CombatProfile p = creature_combat_profile(ByteView(r.data->balance.values), wolf, 1, 0, false, {});
    // The wolf's row holds the same 1 and 2 as the first hero case, so both builders must give the
    // same ratings.
    EXPECT_FLOAT_EQ(p.attack, 1.5f);
    EXPECT_FLOAT_EQ(p.defence, 1.8f);
}

}  // namespace
}  // namespace orvane::game
