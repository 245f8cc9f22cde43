// Loot: item rolls, sockets, candidate picks and the drops of a kill, with fixed seeds.

#include "world/loot.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "support/rules_data.hpp"
#include "world/lcg.hpp"

namespace orvane::game {
namespace {

// The share of draws whose value mod m is below n: draws are 15 bits, so low remainders are a
// little more likely.
double share_below(std::int32_t n, std::int32_t m) {
    // Counts over the 32768 possible draws, so the result is exact rather than sampled. For n =
    // 300 and m = 1000 there are 32 full rounds and 768 left over: 32 x 300 + 300 = 9900 draws, a
    // share of 0.302 instead of 0.3.
    std::int64_t count = 0;
    for (std::int32_t v = 0; v < 32768; ++v) count += v % m < n ? 1 : 0;
    return static_cast<double>(count) / 32768.0;
}

// Rules data with one rollable weapon, type 600, and its single modifier. Tests change the data
// through r and mod(0), then build a LootTable over it; later changes to the values still show
// through that table, which several tests use.
struct LootFixture : testing::Test {
    test::RulesData r;

    LootFixture() {
        r.set_float(508, 100.0f);
        r.set_float(512, 100.0f);
        r.set_float(1784, 1.0f);
        r.item_type(600, 6);
        r.weapon(600, 0);
        WeaponModRecord& m = r.weapon_mod({600});
        m.values[6] = 100;  // power
        m.values[8] = 100;  // damage chance of kind 0
        m.values[38] = 1;   // weapon type
    }
    // Index 0 is the modifier the constructor makes for type 600; at() throws if a test asks for
    // one that was not added.
    WeaponModRecord& mod(std::size_t i) { return r.data->weapon_mods.at(i); }
};

TEST(LootRanges, ClampSwapAndDrawOnlyWhenNeeded) {
    std::uint32_t seed = 7;
    // A level of 0 is raised to 1, and since both bounds are then equal no draw is made: the seed
    // must still be 7.
    EXPECT_EQ(roll_level(seed, 0, 0), 1);
    EXPECT_EQ(seed, 7u);
    EXPECT_EQ(roll_range(seed, 5, 5), 5);
    EXPECT_EQ(roll_range(seed, -4, -9), 1);  // 0 and 1, one draw
    EXPECT_NE(seed, 7u);
    for (int i = 0; i < 200; ++i) {
        // The bounds come in reversed, so the roll has to swap them before it takes a width.
        const std::int32_t v = roll_range(seed, 9, 3);
        EXPECT_GE(v, 3);
        EXPECT_LE(v, 9);
        // This range holds 2^31 values, one more than an int32 can count, so a width computed in
        // 32 bits would overflow. Only the lower bound is checked because the upper one is the
        // type's own maximum.
        const std::int32_t wide = roll_range(seed, 0, std::numeric_limits<std::int32_t>::max());
        EXPECT_GE(wide, 0);
        const std::int32_t l = roll_level(seed, 4, 6);
        EXPECT_GE(l, 4);
        EXPECT_LE(l, 6);
    }
}

// Type 601 has a weapon row but no modifier: the roll reports failure, yet hands back the weapon's
// own values and the capped level without touching the seed.
TEST_F(LootFixture, UnrolledTypesKeepTheirBlock) {
    r.set_float(4380, 2.0f);
    r.item_type(601, 6);
    r.weapon(601, 0).values.price = 9;
    const LootTable table(*r.data);
    std::uint32_t seed = 1;
    const ItemRoll none = roll_item(table, seed, 601, 500, 2);
    EXPECT_FALSE(none.ok);
    EXPECT_EQ(none.level, 108);  // 216 / 2
    EXPECT_EQ(none.block.price, 9u);
    EXPECT_EQ(none.block.id, 601u);
    EXPECT_EQ(seed, 1u);

    // No row at all is set up for 4444. The block still carries the requested id, and level 3 lies
    // under the cap of 108, so it comes back as asked.
    const ItemRoll bare = roll_item(table, seed, 4444, 3, 2);
    EXPECT_FALSE(bare.ok);
    EXPECT_EQ(bare.block.id, 4444u);
    EXPECT_EQ(bare.level, 3);

    // The modifier is changed after the table was built, and the roll must see it. The value goes
    // back to 1 before the next check, so that the refusal there can only come from the item
    // record.
    mod(0).values[38] = 29;
    EXPECT_FALSE(roll_item(table, seed, 600, 3, 0).ok);
    mod(0).values[38] = 1;
    r.data->items.slots[600].record[46] = 16;
    EXPECT_FALSE(roll_item(table, seed, 600, 3, 0).ok);
}

TEST_F(LootFixture, LowLevelsRollAtTheModifiersMinimum) {
    // The minimum of 20 wins over the requested level 5.
    mod(0).values[39] = 20;  // min_level
    const LootTable table(*r.data);
    std::uint32_t seed = 3;
    const ItemRoll roll = roll_item(table, seed, 600, 5, 0);
    ASSERT_TRUE(roll.ok);
    EXPECT_EQ(roll.level, 20);
    // The block's level is the rating computed from the finished block, not the rolled level 20,
    // and the required level follows from that rating.
    EXPECT_EQ(roll.block.level, item_rating(roll.block, 100));
    EXPECT_EQ(roll.block.required_level, required_level_for(roll.block.level));
    EXPECT_EQ(roll.block.flags & 0xFF00, 1u << 8);
    // 17 is 0x11 and already contains the 0x10 bit, so the top byte has to be exactly 17.
    EXPECT_EQ(roll.block.flags >> 24, 17u | 0x10u);
}

TEST_F(LootFixture, DamageOfKindZeroAloneSpreadsAroundItsBudget) {
    r.set_float(508, 50.0f);
    r.set_float(512, 50.0f);
    // The spread of 20 is a percentage of the budget: a fifth of 10 is 2, which gives damage from
    // 8 to 12. The other kinds have no chance set, so the whole budget stays with kind 0.
    mod(0).values[6] = 19;  // B = 19 x 50 / 100 + 0.5 = 10
    mod(0).values[7] = 20;  // spread
    const LootTable table(*r.data);
    std::uint32_t seed = 11;
    const ItemRoll roll = roll_item(table, seed, 600, 1, 0);
    EXPECT_EQ(roll.block.damage_min, (std::array<std::uint16_t, 4>{8, 0, 0, 0}));
    EXPECT_EQ(roll.block.damage_max, (std::array<std::uint16_t, 4>{12, 0, 0, 0}));
}

TEST_F(LootFixture, KindThreeIsSkippedWhenKindsOneAndTwoHit) {
    for (std::size_t k = 0; k < 4; ++k) {
        // Each kind has three values starting at 8, the first being its chance. Kind 3 gets a sure
        // chance like kinds 1 and 2, so its zero damage below can only come from being skipped.
        mod(0).values[8 + 3 * k] = k == 0 ? 0 : 100;
        mod(0).values[9 + 3 * k] = 50;
        mod(0).values[10 + 3 * k] = 80;
    }
    const LootTable table(*r.data);
    // Nineteen different seeds show that the skip does not hang on one lucky draw.
    for (std::uint32_t seed0 = 1; seed0 < 20; ++seed0) {
        std::uint32_t seed = seed0;
        const ItemRoll roll = roll_item(table, seed, 600, 10, 2);
        EXPECT_GT(roll.block.damage_max[1], 0);
        EXPECT_GT(roll.block.damage_max[2], 0);
        EXPECT_EQ(roll.block.damage_min[3], 0);
        EXPECT_EQ(roll.block.damage_max[3], 0);
    }
}

TEST_F(LootFixture, OnlyTheFirstSuccessfulBonusIsWritten) {
    // The first row has a chance of 0 and never hits; the next two are sure. Effect 5 must be
    // written and effect 6 must not, even though a second slot is free.
    mod(0).bonuses = {{0, 0, 9, 5, 5, 0, 0, 0}, {100, 0, 5, 1, 2, 0, 0, 0}, {100, 0, 6, 0, 0, 0, 0, 0}};
    const LootTable table(*r.data);
    std::uint32_t seed = 5;
    const ItemRoll roll = roll_item(table, seed, 600, 31, 0);
    EXPECT_EQ(roll.block.bonus_effect[0], 5u);
    EXPECT_EQ(roll.block.bonus_condition[0], 0u);
    EXPECT_EQ(roll.block.bonus_value[0], 2);  // (31 + 9) / 20
    EXPECT_EQ(roll.block.bonus_effect[1], 0u);
    EXPECT_EQ(roll.block.bonus_value[1], 0);
}

TEST_F(LootFixture, SocketsFromTheBalanceTable) {
    r.data->balance.table1 = {
        {3, {{0xFFFFFFFFu, 0, 5}}}, {4, {{2, 0, 9}}}, {5, {}}, {5, {{0xFFFFFFFFu, 0, 50}}}, {6, {{0xFFFFFFFFu, 0, 2}}}};
    // Key 3 has a wildcard entry with 5 sockets, while key 4's only entry is for something else
    // and counts as none. Key 5 appears twice, first empty: its 8 is the second row's 50 cut down.
    // Key 9 is absent and gives 0.
    EXPECT_EQ(socket_count(r.data->balance, 3), 5);
    EXPECT_EQ(socket_count(r.data->balance, 4), 0);
    EXPECT_EQ(socket_count(r.data->balance, 5), 8);  // only eight sockets exist
    EXPECT_EQ(socket_count(r.data->balance, 9), 0);

    // The view is taken before the set_int calls and must show what they write, so they have to
    // change the buffer in place.
    const ByteView b(r.data->balance.values);
    r.set_int(4528, 1000);
    r.set_int(4532, 1000);
    std::uint32_t seed = 9;
    const std::vector<std::uint8_t> five = roll_sockets(b, seed, 5, 5, 0);
    ASSERT_EQ(five.size(), 5u);
    for (const std::uint8_t s : five) {
        EXPECT_GE(s, 1);
        EXPECT_LE(s, 2);  // difficulty 0 adds nothing to 0..2
    }
    for (const std::uint8_t s : roll_sockets(b, seed, 50, 5, 4)) EXPECT_GE(s, 2);
    EXPECT_EQ(roll_sockets(b, seed, 50, 5, 4).size(), 8u);
    // The fourth argument alone can rule sockets out, as 8 and 20 do here, and so can a count of
    // 0.
    EXPECT_TRUE(roll_sockets(b, seed, 5, 8, 0).empty());
    EXPECT_TRUE(roll_sockets(b, seed, 5, 20, 0).empty());
    EXPECT_TRUE(roll_sockets(b, seed, 0, 5, 0).empty());
    // With this chance at 0 one socket remains of the five: it governs those after the first.
    r.set_int(4532, 0);
    EXPECT_EQ(roll_sockets(b, seed, 5, 5, 0).size(), 1u);

    // Weapon type 6 has a row in table1, unlike the fixture's type 1. Only the first socket is
    // checked, because the chance of further ones is still 0.
    mod(0).values[38] = 6;
    const LootTable table(*r.data);
    const ItemRoll roll = roll_item(table, seed, 600, 10, 0);
    EXPECT_NE(roll.block.sockets[0], 0);
}

TEST_F(LootFixture, PicksRespectRarityLevelAndClass) {
    r.item_type(602, 6);
    r.weapon(602, 0).values.flags = 2;  // class 2 only
    r.weapon_mod({602}).values[38] = 1;
    r.item_type(603, 6);
    r.weapon(603, 0);
    WeaponModRecord& rare = r.weapon_mod({603});
    rare.values[38] = 1;
    rare.values[40] = 3;  // rarity
    r.item_type(604, 6);
    r.weapon(604, 0);
    r.weapon_mod({604}).values[38] = static_cast<std::uint32_t>(-1);  // kept out
    const LootTable table(*r.data);
    // Four types of kind 6 exist, but 604 is left out by its -1, which leaves three. Kinds outside
    // the table, such as 64 and -1, give an empty list.
    ASSERT_EQ(table.candidates(6).size(), 3u);
    EXPECT_TRUE(table.candidates(64).empty());
    EXPECT_TRUE(table.candidates(-1).empty());

    std::map<std::uint32_t, int> seen;
    std::uint32_t seed = 1;
    for (int i = 0; i < 300; ++i) ++seen[pick_loot_type(table, seed, 6, 4, 0, 1, true, false)];
    EXPECT_EQ(seen.size(), 1u);  // rarity 0 and usable by class 1
    EXPECT_EQ(seen.count(600), 1u);
    seen.clear();
    // Rarity 3 lets 603 in and class 2 lets 602 in, so all three candidates must turn up within
    // 300 picks.
    for (int i = 0; i < 300; ++i) ++seen[pick_loot_type(table, seed, 6, 4, 3, 2, true, false)];
    EXPECT_EQ(seen.size(), 3u);

    const std::uint32_t before = seed;
    // With no candidate the pick returns 0 and makes no draw, so the random sequence after it does
    // not shift.
    EXPECT_EQ(pick_loot_type(table, seed, 7, 4, 3, 2, false, false), 0u);
    EXPECT_EQ(seed, before);
}

struct DropFixture : LootFixture {
    DropFixture() {
        r.set_int(4584, 1);          // attempts
        r.set_float(1792, 1000.0f);  // one sure drop an attempt
        r.set_float(2476, 0.0f);     // every ratio counts as full
        for (std::uint32_t i = 0; i < 16; ++i) r.data->balance.pairs_a.emplace_back(i, 50);
        // If the three pairs were added up, 16 would weigh 2070 of 10000 beside the 8000 of the
        // qualities below it, and 17 could never be rolled.
        r.data->balance.pairs_a.emplace_back(16, 100);
        r.data->balance.pairs_a.emplace_back(16, 7);  // the last pair of a key counts
        r.data->balance.pairs_a.emplace_back(16, 100);
    }
    // A plain creature at the hero's level, with no loot marks attached. Its id 123 is what the
    // marks hold once a drop has used them.
    DropRequest request() const {
        DropRequest q;
        q.type = 5;
        q.creature_class = 1;
        q.level = 10;
        q.hero_level = 10;
        q.hero_class = 2;
        q.creature_id = 123;
        return q;
    }
};

TEST_F(DropFixture, TenThousandRollsFollowTheChances) {
    r.set_int(2228, 300);  // potion
    r.set_int(2212, 500);  // gold
    r.set_int(2220, 10);
    r.set_int(2224, 110);
    r.set_int(2204, 1000);  // weapons
    const LootTable table(*r.data);
    std::uint32_t seed = 1;
    std::array<int, 4> codes{};
    int items = 0;
    int top_quality = 0;
    std::array<std::int32_t, 2> marks{};
    DropRequest q = request();
    // The request only points at the marks, so they must outlive the calls, and they carry over
    // from one roll to the next.
    q.loot_marks = &marks;
    for (int i = 0; i < 10000; ++i) {
        const std::vector<RolledItem> drops = roll_drops(table, seed, q);
        ASSERT_EQ(drops.size(), 1u);
        const RolledItem& d = drops[0];
        ++codes[static_cast<std::size_t>(d.code)];
        if (d.code == RolledItem::code_gold) {
            EXPECT_GE(d.gold, 1);
            EXPECT_TRUE(d.type_id >= 5132 && d.type_id <= 5135);
        }
        if (d.code == RolledItem::code_potion) {
            EXPECT_NE(restore_item_kind(d.type_id), 0);
        }
        if (d.code == RolledItem::code_item) {
            ++items;
            top_quality += d.quality == 17 ? 1 : 0;
            EXPECT_EQ(d.wanted_kind, 5u);
        }
    }
    // Tolerance 0.02: more than four standard deviations at these counts.
    const double potion = share_below(300, 1000);
    // Gold is rolled only when the potion roll fails, so its chance applies to the remainder:
    // 0.698 x 0.504 = 0.351. Items get what is left, about 0.346.
    const double gold = (1 - potion) * share_below(500, 1000);
    EXPECT_NEAR(codes[2] / 10000.0, potion, 0.02);
    EXPECT_NEAR(codes[1] / 10000.0, gold, 0.02);
    EXPECT_NEAR(codes[0] / 10000.0, 1 - potion - gold, 0.02);
    EXPECT_EQ(codes[3], 0);
    // Qualities 0..15 weigh 500 each and 16 weighs 1000 of the 10000 rolls: 17 takes the rest.
    EXPECT_NEAR(static_cast<double>(top_quality) / items, 1 - share_below(8999, 10000), 0.02);
}

TEST_F(DropFixture, ThousandsOfTheDropChanceAreSureDrops) {
    r.set_float(1792, 2500.0f);
    r.set_int(2228, 1000);  // every drop a potion
    const LootTable table(*r.data);
    std::uint32_t seed = 77;
    int three = 0;
    for (int i = 0; i < 2000; ++i) {
        const std::size_t n = roll_drops(table, seed, request()).size();
        // 2500 means two sure drops and a third with a chance of 500 in 1000.
        ASSERT_TRUE(n == 2 || n == 3);
        three += n == 3 ? 1 : 0;
    }
    EXPECT_NEAR(three / 2000.0, share_below(500, 1000), 0.05);
}

TEST_F(DropFixture, ClassSixDropsOnlyPotionsAndGold) {
    r.set_float(1792, 3000.0f);
    r.set_int(2228, 400);
    // Together with the 1000 set below this makes the unique roll certain for other classes, so a
    // single unique among the 900 drops would show that class 6 is not exempt.
    r.set_float(4524, 1.0f);
    r.set_float(1784, 1000.0f);  // uniques would always come
    const LootTable table(*r.data);
    DropRequest q = request();
    q.creature_class = 6;
    std::uint32_t seed = 5;
    for (int i = 0; i < 300; ++i) {
        for (const RolledItem& d : roll_drops(table, seed, q)) {
            EXPECT_TRUE(d.code == RolledItem::code_gold || d.code == RolledItem::code_potion);
        }
    }
}

TEST_F(DropFixture, LootMarksSkipRepeatedUniquesAndJewels) {
    r.set_float(1792, 2000.0f);
    r.set_float(4524, 1.0f);
    r.set_float(1784, 1000.0f);
    r.item_type(5400, 6).set_u16(106, 1);  // on the unique list and allowed
    const LootTable table(*r.data);
    std::array<std::int32_t, 2> marks{};
    DropRequest q = request();
    q.loot_marks = &marks;
    // Gold is made sure so that the second drop, barred from the unique roll by the mark the first
    // one left, has a definite outcome.
    r.set_int(2212, 1000);
    std::uint32_t seed = 1;
    std::vector<RolledItem> drops = roll_drops(table, seed, q);
    ASSERT_EQ(drops.size(), 2u);
    EXPECT_TRUE(drops[0].code == RolledItem::code_unique || drops[0].code == RolledItem::code_potion);
    EXPECT_EQ(drops[1].code, RolledItem::code_gold);
    EXPECT_EQ(marks[0], 123);

    r.set_float(4524, 0.0f);
    r.set_int(2212, 0);
    // The marks still hold 123 from the first kill and are cleared so that the next one starts
    // fresh.
    marks = {};
    drops = roll_drops(table, seed, q);
    ASSERT_EQ(drops.size(), 2u);
    // With uniques and gold off, the first drop becomes a jewel and sets marks[1]. The second
    // finds its creature's id there and gets no wanted kind.
    EXPECT_TRUE(drops[0].wanted_kind == 8 || drops[0].wanted_kind == 20);
    EXPECT_EQ(drops[0].type_id, 1712u);  // nothing of those kinds in the table
    EXPECT_EQ(drops[0].kind, 5u);
    EXPECT_EQ(drops[1].wanted_kind, 0u);
    EXPECT_EQ(drops[1].type_id, 1712u);
    EXPECT_EQ(marks[1], 123);
}

// An elite or champion creature's unique chance is the plain chance times its own factor: with a
// sure unique chance, a factor of 0 takes every unique away from them but not from a plain
// creature, and a factor of 0.25 leaves a quarter.
TEST_F(DropFixture, EliteAndChampionScaleTheUniqueChance) {
    r.set_float(1800, 1.0f);  // their drop chance as a plain creature's
    r.set_int(2228, 0);       // no potion before the unique roll
    r.set_int(2212, 1000);    // what is not unique is gold
    r.set_float(4524, 0.5f);  // the unique chance, times 2000 (1784) is 1000: above every draw of 0..999
    r.set_float(1784, 2000.0f);
    struct Case {
        bool elite, champion;
        float factor;
        double share;  // of the drops that come from the unique roll
    };
    // The first row has factor 0 yet a share of 1, since a plain creature ignores the factor. For
    // 0.25 the chance is 0.5 x 2000 x 0.25 = 250 in 1000.
    const Case cases[] = {
        {false, false, 0.0f, 1.0}, {true, false, 0.0f, 0.0},   {false, true, 0.0f, 0.0},
        {true, true, 0.0f, 0.0},   {true, false, 0.25f, 0.25}, {false, true, 0.25f, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "elite " << c.elite << " champion " << c.champion << " factor " << c.factor);
        r.set_float(4520, c.factor);
        const LootTable table(*r.data);
        // No loot marks are set, so a unique does not keep later kills by the same creature id
        // from dropping another.
        DropRequest q = request();
        q.elite = c.elite;
        q.champion = c.champion;
        std::uint32_t seed = 11;
        int unique = 0, all = 0;
        for (int i = 0; i < 2000; ++i) {
            for (const RolledItem& d : roll_drops(table, seed, q)) {
                ++all;
                // The unique roll gives a unique item or, for a type it may not drop, a potion.
                if (d.code == RolledItem::code_unique || d.code == RolledItem::code_potion) ++unique;
            }
        }
        // Elites and champions may drop more than once per kill, so the share is taken over the
        // drops counted, not over the 2000 kills.
        ASSERT_GE(all, 2000);
        EXPECT_NEAR(static_cast<double>(unique) / all, c.share, 0.04);
    }
}

TEST_F(DropFixture, AbsurdCountsAreBounded) {
    r.set_int(4584, std::numeric_limits<std::int32_t>::max());
    r.set_float(1792, 1e9f);
    r.set_float(1800, std::numeric_limits<float>::infinity());
    r.set_int(4688, std::numeric_limits<std::int32_t>::max());
    r.set_int(4692, std::numeric_limits<std::int32_t>::max());
    r.set_int(4700, std::numeric_limits<std::int32_t>::max());
    r.set_int(4696, std::numeric_limits<std::int32_t>::max());
    r.set_int(2228, 1000);
    const LootTable table(*r.data);
    DropRequest q = request();
    q.elite = true;
    q.champion = true;
    std::uint32_t seed = 3;
    // The counts and factors, one of them infinite, would overflow if simply multiplied; the list
    // stops at 100 drops.
    EXPECT_EQ(roll_drops(table, seed, q).size(), 100u);
    // A negative number of attempts gives an empty list instead of wrapping round to a huge count.
    r.set_int(4584, -5);
    q.elite = q.champion = false;
    EXPECT_TRUE(roll_drops(table, seed, q).empty());
}

TEST(LootHelpers, GoldPotionsRatingAndRequiredLevel) {
    test::RulesData r;
    r.set_int(2220, 100);
    r.set_int(2224, 1100);
    const ByteView b(r.data->balance.values);
    std::uint32_t seed = 1;
    for (int i = 0; i < 100; ++i) {
        const std::int32_t at_one = gold_amount(b, seed, 1);  // 100 + 0..33 - 16
        EXPECT_GE(at_one, 84);
        EXPECT_LE(at_one, 117);
        EXPECT_EQ(gold_type(seed, 4), 5132u);
        const std::uint32_t potion = potion_type(seed, 3);
        EXPECT_TRUE(potion == 5138 || potion == 5137 || potion == 5139 || potion == 5141 || potion == 5140);
    }
    r.set_int(2220, -50);
    // The negative base would give a negative amount; the result is never below 1 gold.
    EXPECT_EQ(gold_amount(b, seed, 1), 1);

    ItemAttributeBlock block;
    // An empty block still rates 1, the lowest rating.
    EXPECT_EQ(item_rating(block, 0), 1);
    block.damage_max = {500, 0, 0, 0};      // no minimums: the maxima count
    EXPECT_EQ(item_rating(block, 0), 190);  // (500 - 25) x 100 / 250
    block.damage_min = {100, 0, 0, 0};
    // Once a minimum is present the mean counts: (100 + 500) / 2 = 300, where the maximum alone
    // gave 500.
    EXPECT_EQ(item_rating(block, 100), 110);  // 300, minus 25, x 0.4
    block.damage_max = {60000, 60000, 60000, 60000};
    // Four maxima of 60000 add up to 240000, far beyond 16 bits; the rating stops at 255.
    EXPECT_EQ(item_rating(block, 0), 255);
    EXPECT_EQ(required_level_for(1), 1);
    EXPECT_EQ(required_level_for(100), 78);
}

}  // namespace
}  // namespace orvane::game
