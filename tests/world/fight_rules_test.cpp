// The creature side of the combat rules: the hit roll, damage rolls, kill experience, sparing the
// hero, regeneration, creature profiles and what a hostile Balance.bin makes of them.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "support/rules_data.hpp"
#include "world/combat_rules.hpp"
#include "world/lcg.hpp"

namespace orvane::game {
namespace {

// A seed whose next draw v has v % 1001 equal to the wanted value.
std::uint32_t seed_for_draw_mod_1001(std::int32_t wanted) {
    for (std::uint32_t s = 0;; ++s) {
        std::uint32_t t = s;
        if (lcg_draw(t) % 1001 == wanted) return s;
    }
}

// Profiles whose damage rolls draw nothing: equal bounds, so the hit draw is the only one.
CombatProfile fixed_damage(float attack, float defence) {
    CombatProfile p;
    p.attack = attack;
    p.defence = defence;
    p.min_damage[0] = 5;
    p.max_damage[0] = 5;
    return p;
}

struct FightRules : testing::Test {
    test::RulesData r;
    ByteView b() const { return ByteView(r.data->balance.values); }
    FightRules() {
        r.set_float(0, 1.0f);
        r.set_float(4, 1.0f);
        for (std::size_t j = 0; j < 6; ++j) {
            for (std::size_t o : {1808, 1832, 1856, 1880, 1904}) r.set_float(o + 4 * j, 1.0f);
        }
        r.set_float(2472, 0.5f);
        r.set_float(2480, 0.9f);
        r.set_float(2476, 2.0f);
        r.set_int(2488, 100);
    }
};

TEST_F(FightRules, HitRollChanceAndTheDrawThatDecides) {
    const CombatProfile defender = fixed_damage(0, 10);
    // Attack 0 has chance 0 and still hits when the draw gives v % 1001 = 0.
    for (const auto& [draw, hit] : {std::pair{0, true}, std::pair{1, false}}) {
        std::uint32_t seed = seed_for_draw_mod_1001(draw);
        const AttackResult res = attack_roll(b(), seed, fixed_damage(0, 0), defender, {0, true, false, false});
        EXPECT_EQ(res.hit, hit) << draw;
        EXPECT_EQ(res.chance, 0.0f);
    }
    // A defence of 0 counts as a ratio of 10000.
    std::uint32_t seed = 1;
    AttackResult res = attack_roll(b(), seed, fixed_damage(50, 0), fixed_damage(0, 0), {0, true, false, false});
    EXPECT_FLOAT_EQ(res.chance, 10000.0f / 10001.0f);
    // A hit with resistance 0 counts as a ratio of 10000: 5 x (1 - 1 / 10001); armed makes one more draw.
    seed = seed_for_draw_mod_1001(0);
    std::uint32_t armed_seed = seed;
    res = attack_roll(b(), seed, fixed_damage(50, 0), fixed_damage(0, 10), {0, true, false, false});
    ASSERT_TRUE(res.hit);
    EXPECT_FLOAT_EQ(res.total, 5.0f * 10000.0f / 10001.0f);
    EXPECT_EQ(res.amount, 5);
    attack_roll(b(), armed_seed, fixed_damage(50, 0), fixed_damage(0, 10), {0, true, false, true});
    lcg_draw(seed);
    EXPECT_EQ(armed_seed, seed);
}

TEST_F(FightRules, CreatureBlowsOnTheHeroAreCapped) {
    CombatProfile creature = fixed_damage(50, 0);
    creature.level = 1;
    creature.max_damage[0] = creature.min_damage[0] = 900;  // equal bounds: no draw
    std::uint32_t seed = seed_for_draw_mod_1001(0);
    const AttackResult res = attack_roll(b(), seed, creature, fixed_damage(0, 1), {4, false, true, false});
    ASSERT_TRUE(res.hit);
    // pow((1 + 9) x 6, 1.5) x 0.32258 at difficulty 4.
    EXPECT_NEAR(res.total, std::pow(60.0, 1.5) * 0.32258, 0.01);
}

TEST_F(FightRules, DamageRollScales) {
    struct Case {
        float lo, hi, step;
    };
    for (const Case c : {Case{1.5f, 2.5f, 0.01f}, Case{150, 250, 0.1f}, Case{1500, 2500, 1}, Case{10000, 20000, 100}}) {
        CombatProfile p;
        p.min_damage[0] = c.lo;
        p.max_damage[0] = c.hi;
        bool fraction = false;
        bool finer = false;  // a roll between two multiples of ten steps
        for (std::uint32_t seed = 0; seed < 40; ++seed) {
            std::uint32_t s = seed * 7919;
            const float d = damage_roll(s, p)[0];
            EXPECT_GE(d, c.lo);
            EXPECT_LE(d, c.hi);
            const double steps = (d - c.lo) / c.step;
            EXPECT_NEAR(steps, std::round(steps), 1e-2) << d;
            fraction = fraction || d != std::floor(d);
            finer = finer || std::abs(steps / 10 - std::round(steps / 10)) > 0.05;
        }
        // Hundredths and tenths stay: an integer division would drop them.
        if (c.step < 1) {
            EXPECT_TRUE(fraction) << c.lo;
        }
        // Each scale rolls in its own step, not in one ten times as coarse: 40 rolls over a hundred
        // steps all on multiples of ten would be a chance of 1e-40.
        EXPECT_TRUE(finer) << c.lo;
    }
    CombatProfile none;
    std::uint32_t s = 3;
    EXPECT_EQ(damage_roll(s, none), (std::array<float, 4>{15, 0, 0, 0}));
}

TEST_F(FightRules, KillExperienceKeepsItsFractions) {
    KillInput k;
    k.creature_level = 20;
    k.hero_level = 20;
    k.exp_b = 10;
    EXPECT_EQ(kill_experience(b(), k), 200u);
    r.set_int(2444, 10);  // experience cap level at difficulty 0: x 10^2 / 20^2
    EXPECT_EQ(kill_experience(b(), k), 50u);
    k.champion = true;
    EXPECT_EQ(kill_experience(b(), k), 75u);
    k.champion = false;
    r.set_int(2488, 5);  // fade band 5..40: x (40 - 20 + 1) / (40 - 5 - 9)
    r.set_int(2492, 40);
    EXPECT_EQ(kill_experience(b(), k), 40u);
    k.hero_level = 60;  // far past the band: nothing left but the minimum
    EXPECT_EQ(kill_experience(b(), k), 1u);
}

TEST_F(FightRules, LevelFactorInFloatingPoint) {
    r.set_float(2480, 1.2f);
    // b <= 10: lo = (b + 6) / (b + 9); r = 11 / 10.
    EXPECT_NEAR(level_factor(b(), 2, 1), (1.1 - 0.7) / (1.2 - 0.7), 1e-6);
    EXPECT_FLOAT_EQ(level_factor(b(), 1, 5), 0.04f);
    EXPECT_FALSE(level_factor_above_floor(b(), 1, 60));
    EXPECT_TRUE(level_factor_above_floor(b(), 60, 60));
}

// The ratios of the hit roll keep their fractions: a level lead of 20 raises the exponent to
// -log2(1 - 0.6) (integer division: 1), and a damping of 25 leaves 75 % (integer division: 0).
TEST_F(FightRules, LevelLeadAndDampingInFloatingPoint) {
    CombatProfile attacker = fixed_damage(50, 0);
    attacker.level = 30;
    CombatProfile defender = fixed_damage(0, 10);
    defender.level = 10;
    defender.resistance[0] = 5;
    defender.damping[0][0] = 25;
    std::uint32_t seed = seed_for_draw_mod_1001(0);
    const AttackResult res = attack_roll(b(), seed, attacker, defender, {0, false, false, false});
    ASSERT_TRUE(res.hit);
    const double f = std::max(0.04, static_cast<double>(level_factor(b(), 10, 30)));
    const double resistance = 5.0 * (f < 1 ? 2 * f : f);
    const double e = -std::log2(1.0 - 0.6);
    const double expected = (1.0 - 1.0 / std::pow(5.0 / resistance + 1.0, e)) * 5.0 * 0.75;
    EXPECT_NEAR(res.total, expected, 1e-4);
    EXPECT_GT(res.total, 3.5f);  // neither factor fell to an integer
}

// b >= 92: lo = (b - 6) / (b + 9), a share that integer division makes 0.
TEST_F(FightRules, LevelFactorOfHighLevelsKeepsItsLowerBound) {
    r.set_float(2480, 1.2f);
    const double lo = 94.0 / 109.0;
    const double ratio = (100.0 + 9.0) / (100.0 + 9.0);
    EXPECT_NEAR(level_factor(b(), 100, 100), std::max(0.04, (ratio - lo) / (1.2 - lo)), 1e-5);
    EXPECT_FLOAT_EQ(level_factor(b(), 80, 100), 0.04f);  // r = 89 / 109 is below lo: the floor
}

TEST_F(FightRules, SparingTheHero) {
    struct Case {
        std::int32_t attacker, hero, life, out;
        bool spared;
    };
    for (const Case c : {Case{10, 5, 5, 4, true}, Case{10, 5, 90, 80, true}, Case{10, 7, 90, 500, false}}) {
        std::array<bool, 2> flags{};
        for (std::uint32_t seed : {0u, 1u, 2u, 3u}) {
            flags = {};
            std::int32_t out = 0;
            EXPECT_EQ(spare_hero(seed, c.attacker, c.hero, 500, c.life, flags, out), c.spared);
            EXPECT_EQ(out, c.out);
        }
    }
    std::array<bool, 2> flags{};
    std::uint32_t seed = 9;
    std::int32_t out = 0;
    EXPECT_TRUE(spare_hero(seed, 10, 1, 50, 40, flags, out));
    EXPECT_TRUE(spare_hero(seed, 10, 1, 50, 40, flags, out));
    EXPECT_FALSE(spare_hero(seed, 10, 1, 50, 40, flags, out));
    EXPECT_EQ(out, 50);
    EXPECT_FALSE(spare_hero(seed, 10, 1, 39, 40, flags = {}, out));  // not a lethal blow
}

TEST_F(FightRules, RegenerationAccumulates) {
    struct Case {
        std::int32_t acc, life, max, gain, left;
    };
    for (const Case c : {Case{5000, 5, 10, 1, 904}, Case{9000, 5, 10, 2, 808}, Case{4000, 5, 10, 0, 4000},
                         Case{9000, 10, 10, 0, 0}, Case{9000, 0, 10, 0, 0}}) {
        std::int32_t acc = c.acc;
        EXPECT_EQ(accumulate_regeneration(acc, 0, 0, 0.1f, c.life, c.max), c.gain);
        EXPECT_EQ(acc, c.left);
    }
    std::int32_t acc = 0;
    EXPECT_EQ(accumulate_regeneration(acc, 20, 40, 0.1f, 5, 10), 0);
    EXPECT_EQ(acc, 80);
    EXPECT_EQ(regeneration_amount(10, 1.0f, 0, false), 20);
    EXPECT_EQ(regeneration_amount(11, 1.0f, 3, true), 16);
    EXPECT_EQ(regeneration_amount(11, 1.0f, 4, true), 11);
    EXPECT_EQ(death_gold_divisor(0), 20);
    EXPECT_EQ(death_gold_divisor(4), 2);
}

TEST_F(FightRules, CreatureProfileSkillsAndLife) {
    CifRecord& row = r.creature(40);
    row.creature_class = 2;
    row.skills = {2, 8};
    for (std::size_t i = 0; i < row.skills_extra.size(); ++i) row.skills_extra[i] = static_cast<std::uint8_t>(20 + i);
    // Level 2: no skills; 36: eight, the row's first eight ids at level / 3. The profile does
    // not keep them, so the skill count shows in the skill-8 attack bonus only: check the input.
    for (std::size_t i = 0; i < 5; ++i) {
        r.set_float(736 + 8 * i, 5.0f * (i + 1));
        r.set_float(740 + 8 * i, static_cast<float>(i + 1));
    }
    r.set_float(376, 10.0f);
    r.set_float(380, 1.0f);
    r.set_float(384, 10.0f);
    const CombatProfile low = creature_combat_profile(b(), row, 2, 0, false, {});
    const CombatProfile high = creature_combat_profile(b(), row, 36, 0, false, {});
    EXPECT_FLOAT_EQ(low.attack_bonus, 1.0f);
    EXPECT_FLOAT_EQ(high.attack_bonus, 1.1f);  // skill 8 at level 12
    EXPECT_FALSE(low.hero_like);
    EXPECT_GT(low.max_damage[0], 0.0f);  // fights with its body
    // Level 1 lies below the first point of the life curve: segment 0, t = 1 + (1 / 5) x (1 - 5).
    const std::int32_t base = max_life(b(), 10, 10, 10, 10, 1, 0, true, false, 40, 2, 0);
    EXPECT_EQ(max_life(b(), 10, 10, 10, 10, 1, 0, false, false, 40, 2, 0),
              static_cast<std::int32_t>(0.2f * static_cast<float>(base)));
    for (std::size_t i = 0; i < 5; ++i) r.set_float(736 + 8 * i, 0.0f);  // no width: t = Y[s], at least 1
    EXPECT_EQ(max_life(b(), 10, 10, 10, 10, 1, 0, false, false, 40, 2, 0), base * 4);
    r.set_float(1852, 0.0f);
    EXPECT_EQ(max_life(b(), 10, 10, 10, 10, 1, 0, false, false, 40, 2, 0), 1);
}

// A creature knows 1 skill from level 3, 2 from 7, 3 from 21 and 8 from 36, taken from its row's
// 18 ids in order, each at level / 3. Skill 8 sits third (attack bonus), skill 9 eighth (defence
// bonus) and skill 2 ninth (damage bonus, never reached).
TEST_F(FightRules, CreatureSkillCountsByLevel) {
    CifRecord& row = r.creature(41);
    row.creature_class = 2;
    row.skills = {1, 20};
    row.skills_extra = {8, 21, 22, 23, 24, 9, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    for (std::size_t o : {376u, 424u, 64u}) {  // each curve: 10 % a level step
        r.set_float(o, 10.0f);
        r.set_float(o + 4, 1.0f);
        r.set_float(o + 8, 10.0f);
    }
    struct Case {
        std::int32_t level;
        bool attack, defence;
    };
    for (const Case c : {Case{2, false, false}, Case{20, false, false}, Case{21, true, false}, Case{35, true, false},
                         Case{36, true, true}, Case{90, true, true}}) {
        const CombatProfile p = creature_combat_profile(b(), row, c.level, 0, false, {});
        EXPECT_EQ(p.attack_bonus > 1.0f, c.attack) << c.level;
        EXPECT_EQ(p.defence_bonus > 1.0f, c.defence) << c.level;
        const CombatProfile without = [&] {
            CifRecord plain = row;
            plain.skills_extra[6] = 0;
            return creature_combat_profile(b(), plain, c.level, 0, false, {});
        }();
        EXPECT_FLOAT_EQ(p.damage_factor[0], without.damage_factor[0]) << c.level;  // the ninth id is never used
    }
}

TEST_F(FightRules, BandFactorAndSpawnLevels) {
    r.set_int(2044, 1);
    r.set_int(2048, 10);
    r.set_float(1964, 1.0f);
    r.set_float(1968, 2.0f);
    EXPECT_NEAR(band_factor(b(), 4), 1.0 + 3.0 / 9.0, 1e-6);
    EXPECT_DOUBLE_EQ(band_factor(b(), 10), 2.0);
    EXPECT_DOUBLE_EQ(band_factor(b(), 50), 1.0);  // band 3 is all zeros: counts as 1
    std::uint32_t seed = 5;
    EXPECT_EQ(spawn_level(b(), seed, 7, 0, 0, 0), 7);
    EXPECT_EQ(spawn_level(b(), seed, 1, 10, 20, 0), 10);
    EXPECT_EQ(spawn_level(b(), seed, 30, 10, 20, 0), 20);
    const std::int32_t varied = spawn_level_varied(b(), seed, 40, 0, 0, 0);
    EXPECT_GE(varied, 38);
    EXPECT_LE(varied, 43);
    r.set_int(2236, 3);
    EXPECT_EQ(champion_level(b(), 10, 0, 0, 0), 13);
    EXPECT_EQ(attack_rate(b(), 140, 1.0f, 1.0f), 0.0f);  // B(1788) is 0 here
    EXPECT_EQ(speed_for_item_level(140, 20, 5, 0),
              std::max(100, static_cast<std::int32_t>(140 * (14.0 / 29.0) * (14.0 / 29.0))));
    EXPECT_EQ(speed_for_item_level(140, 5, 5, 0), 140);
}

TEST(FightRulesHostile, BalanceWordsGiveFiniteResults) {
    const std::uint32_t words[] = {0x00000000, 0x7FC00000, 0xFFC00000, 0x7F800000, 0xFF800000,
                                   0x7F7FFFFF, 0xFF7FFFFF, 0x7FFFFFFF, 0x80000000, 0x4B000000};
    for (const std::uint32_t word : words) {
        SCOPED_TRACE(word);
        test::RulesData r;
        for (std::size_t o = 0; o + 4 <= r.data->balance.values.size(); o += 4) {
            std::memcpy(r.data->balance.values.data() + o, &word, 4);
        }
        const ByteView b(r.data->balance.values);
        CifRecord& row = r.creature(40, {255, 255, 255, 255, 255, 255});
        row.creature_class = 2;
        for (std::uint8_t d = 0; d <= 4; ++d) {
            const CombatProfile c = creature_combat_profile(b, row, 300, d, true, {});
            EXPECT_GE(c.max_life, 1);
            std::uint32_t seed = 17;
            const AttackResult a = attack_roll(b, seed, c, c, {d, false, true, true});
            EXPECT_GE(a.amount, a.hit ? 1 : 0);
            const AttackResult h = attack_roll(b, seed, c, c, {d, true, false, false});
            EXPECT_GE(h.amount, h.hit ? 1 : 0);
            EXPECT_GE(kill_experience(b, {300, 1, 65535, 65535, d, true}), 1u);
            EXPECT_GE(spawn_level(b, seed, 200, 1, 300, d), 1);
            EXPECT_GE(spawn_level_varied(b, seed, 200, 1, 300, d), 1);
            EXPECT_GE(champion_level(b, 200, 1, 300, d), 1);
            champion_roll(b, seed);
            const double f = band_factor(b, 50);
            EXPECT_TRUE(std::isfinite(f) && f > 0);
            std::int32_t acc = 0;
            EXPECT_GE(accumulate_regeneration(acc, regeneration_amount(2147483647, 1e30f, d, true),
                                              regeneration_rate(b, 0), 0.1f, 1, 2147483647),
                      0);
        }
    }
}

}  // namespace
}  // namespace orvane::game
