// A Balance.bin from a mod may hold zeros, NaN, infinities or huge numbers in any place: the item,
// hero and loot rules must still give finite, bounded results (the sanitizer build checks for
// undefined behaviour on the way).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "support/rules_data.hpp"
#include "world/hero.hpp"
#include "world/items.hpp"
#include "world/loot.hpp"

namespace orvane::game {
namespace {

constexpr std::int32_t int_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int_max = std::numeric_limits<std::int32_t>::max();

// Copies one bit pattern over each whole 4-byte step of the balance bytes, so an aligned read of a
// float or an integer meets the same word. table1 and pairs_a lie outside these bytes and get
// their extreme values in the test itself.
void fill(test::RulesData& r, std::uint32_t word) {
    for (std::size_t o = 0; o + 4 <= r.data->balance.values.size(); o += 4) {
        // memcpy writes the raw bits. Going through a float could change a NaN pattern, and a cast
        // pointer would break the aliasing rules.
        std::memcpy(r.data->balance.values.data() + o, &word, 4);
    }
}

ItemAttributeBlock rich_block() {
    ItemAttributeBlock b;
    b.id = 600;
    b.flags = 0xFFFFFFFFu;
    b.price = 0xFFFFFFFFu;
    b.sockets = {1, 2, 3, 3, 2, 1, 1, 2};
    b.damage_min = {65535, 65535, 1, 0};
    b.damage_max = {65535, 65535, 65535, 65535};
    b.attack = 32767;
    b.defense = -32768;
    b.resist = {32767, -32768, 100, 1};
    const std::uint32_t effects[] = {5, 300, 650, 805, 817, 1200, 809, 900};
    for (std::size_t i = 0; i < 8; ++i) {
        // The upper half takes 0 to 6 and starts again at 0 for the eighth effect: i = 2 gives 650
        // | 0x20000. The values alternate between both ends of the 16-bit range.
        b.bonus_effect[i] = effects[i] | (static_cast<std::uint32_t>(i % 7) << 16);
        b.bonus_value[i] = i % 2 == 0 ? 32767 : -32768;
    }
    return b;
}

HeroFileData hero_template() {
    HeroFileData h;
    h.values.hero_class = 2;
    h.values.level = 200;
    h.values.attributes = {255, 255, 255, 255, 255, 255};
    h.values.skill_ids = {2, 3, 8, 9, 10, 11, 24, 4};
    h.values.skill_levels = {255, 255, 255, 255, 255, 255, 255, 255};
    OriginalItem item;
    item.id = 1;
    item.type = 600;
    item.own_values = rich_block();
    h.items = {item};
    // The slot refers to the item by its id 1, not by its type 600, so this number has to match
    // item.id.
    h.values.equipped[13] = 1;
    return h;
}

TEST(HostileBalance, RulesStayFiniteAndBounded) {
    // Read as floats these are zeros, NaNs, infinities, the largest finite values, the smallest
    // denormal and plus or minus 2^23. Read as integers, 0x7FFFFFFF and 0x80000000 are also the
    // two ends of int32.
    const std::uint32_t words[] = {
        0x00000000, 0x7FC00000, 0xFFC00000, 0x7F800000, 0xFF800000, 0x7F7FFFFF,
        0xFF7FFFFF, 0x7FFFFFFF, 0x80000000, 0x00000001, 0x4B000000, 0xCB000000,
    };
    for (const std::uint32_t word : words) {
        SCOPED_TRACE(word);
        test::RulesData r;
        for (std::uint32_t c = 1; c <= 9; ++c) r.creature(c, {255, 255, 255, 255, 255, 255});
        r.item_type(600, 6);
        r.weapon(600, 7);
        WeaponModRecord& m = r.weapon_mod({600});
        // The blanket fill has to come first, because the next lines put usable values back into
        // three of the fields.
        m.values.fill(0xFFFFFFFFu);
        m.values[0] = 600;
        m.values[5] = 1;
        m.values[38] = 6;
        m.bonuses = {{100, 0xFFFF, 0xFFFFFFFFu, -32768, 32767, 0, -1, 0}};
        r.data->balance.table1 = {{6, {{0xFFFFFFFFu, 0, 0x7FFFFFFFu}}}};
        for (std::uint32_t i = 0; i < 18; ++i) r.data->balance.pairs_a.emplace_back(i, 0xFFFFFFFFu);
        r.data->hero_templates = {hero_template()};
        // Runs after the set-up calls, so the word has the last say in the balance bytes.
        fill(r, word);
        const ByteView b(r.data->balance.values);

        const ItemAttributeBlock block = rich_block();
        for (const std::uint32_t kind : {0u, 5u, 8u, 20u, 28u}) {
            // The results are dropped on purpose: these calls only have to finish without a
            // sanitizer report.
            for (std::int32_t grade = -1; grade <= 5; ++grade) item_value(b, block, kind, grade);
        }
        item_value_curve(b, 0xFFFFFFFFu, int_min, int_max, int_min);
        item_value_curve(b, 0xFFFFFFFFu, int_max, int_min, int_max);
        bool changed = false;
        // Strength and divisor index step past both ends of 0 to 2, and the gap from int_min to
        // int_max does not fit in an int32.
        for (std::int32_t s = -1; s <= 3; ++s) apply_restore(b, s, s, int_min, int_max, changed);

        Hero hero = Hero::from_class_template(*r.data, 2, "Mod");
        hero.add_experience(0xFFFFFFFFu);
        hero.inventory.add_gold(1);
        hero.refresh_if_changed();
        EXPECT_GE(hero.life, 0);
        // max_life may come out negative under such data. The upper bound is then 0, and 0 is the
        // only life that passes.
        EXPECT_LE(hero.life, std::max(hero.profile.max_life, 0));
        EXPECT_GE(hero.profile.speed, 100);
        EXPECT_LE(hero.profile.speed, 220);

        const LootTable table(*r.data);
        std::uint32_t seed = word;
        for (const std::int32_t level : {int_min, -1, 0, 1, 216, int_max}) {
            const ItemRoll roll = roll_item(table, seed, 600, level, 4);
            EXPECT_LE(roll.block.level, 255);
        }
        std::array<std::int32_t, 2> marks{};
        // The remainders by 3 and by 4 meet in all twelve pairs, so each level goes with both hero
        // levels. i = 0, for one, joins level int_max, hero level -9 and ability sum int_min.
        for (std::int32_t i = 0; i < 12; ++i) {
            DropRequest q;
            q.type = i % 2 == 0 ? 17 : 516;
            q.creature_class = i % 12;
            q.level = i % 3 == 0 ? int_max : i % 3 == 1 ? int_min : 9;
            q.hero_level = i % 4 == 0 ? -9 : int_max;
            q.hero_class = i % 10;
            q.exp_b = 65535;
            q.elite = i % 2 == 0;
            q.champion = i % 3 == 0;
            q.difficulty = static_cast<std::uint8_t>(i * 23);
            q.creature_id = i;
            // The request holds only a pointer, so marks has to outlive the call. All twelve
            // requests of one word share the array.
            q.loot_marks = &marks;
            q.kind28_items = i % 2 == 0 ? int_max : 0;
            q.ability_sum = i % 3 == 0 ? int_min : 5;
            const std::vector<RolledItem> drops = roll_drops(table, seed, q);
            EXPECT_LE(drops.size(), 100u);
            for (const RolledItem& d : drops) {
                if (d.code == RolledItem::code_gold) {
                    EXPECT_GE(d.gold, 1);
                }
                EXPECT_GE(d.quality, 2);
                EXPECT_LE(d.quality, 17);
            }
        }
    }
}

TEST(HostileBalance, ShortFileThrowsToTheCaller) {
    test::RulesData r;
    r.data->balance.values.resize(100);
    // Built outside the try block: the table itself has to accept 100 bytes, and only the roll may
    // throw.
    const LootTable table(*r.data);
    std::uint32_t seed = 1;
    DropRequest q;
    try {
        roll_drops(table, seed, q);
        FAIL();
    } catch (const std::out_of_range& e) {
        // Pins the exact text, compared byte by byte, so this file's encoding has to match that of
        // the message.
        EXPECT_STREQ(e.what(), "ByteView::read außerhalb des Bereichs");
    }
}

}  // namespace
}  // namespace orvane::game
