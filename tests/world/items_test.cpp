// Item rules: making items, backpack sizes, requirement and class checks, potions and prices.

#include "world/items.hpp"

#include <gtest/gtest.h>

#include "support/rules_data.hpp"

namespace orvane::game {
namespace {

TEST(MakeInventoryItem, TakesKindWeaponKindSizeAndBlock) {
    test::RulesData r;
    r.item_type(300, 5);
    // The numbers are weapon kind 3, width 2 and height 4, which gives the size word 0x0402.
    r.weapon(300, 3, 2, 4).values.price = 77;
    r.item_type(301, 18);

    const InventoryItem sword = make_inventory_item(*r.data, 300);
    EXPECT_EQ(sword.id, 0u);
    EXPECT_EQ(sword.kind, 5u);
    EXPECT_EQ(sword.weapon_kind, 3u);
    EXPECT_EQ(sword.size, 0x0402);
    EXPECT_EQ(sword.attributes.price, 77u);

    ItemAttributeBlock own;
    own.id = 300;
    own.price = 5;
    // A block of the item's own replaces the one from the weapon record, so the price is 5 and not
    // 77.
    EXPECT_EQ(make_inventory_item(*r.data, 300, &own).attributes.price, 5u);

    // Type 301 has no weapon record: its size then follows from kind 18, and its block carries
    // little more than the type id.
    const InventoryItem boots = make_inventory_item(*r.data, 301);
    EXPECT_EQ(boots.weapon_kind, 0u);
    EXPECT_EQ(boots.size, 0x0202);
    EXPECT_EQ(boots.attributes.id, 301u);

    // A type outside the tables still gives a usable item with kind 0 and one cell, and it keeps
    // its id.
    const InventoryItem beyond = make_inventory_item(*r.data, 100000);
    EXPECT_EQ(beyond.kind, 0u);
    EXPECT_EQ(beyond.size, 0x0101);
    EXPECT_EQ(beyond.attributes.id, 100000u);
}

TEST(ItemSizeWord, FollowsTypeRecordAndKind) {
    WeaponRecord sized;
    sized.width = 2;
    sized.height = 3;
    WeaponRecord unsized;
    // The height stays at its default. Such a record is ignored as a whole: the result is the 1 x
    // 3 default of kind 5, not a width of 2.
    unsized.width = 2;
    struct Case {
        std::uint32_t type;
        std::uint32_t kind;
        const WeaponRecord* record;
        std::uint16_t size;
    };
    // The type goes before the record, and the record before the kind: 4007 stays 2 x 2 although
    // its record says 2 x 3. Types 1766 and 1767 mark the upper end of a range of weapons that are
    // 4 high.
    const Case cases[] = {
        {4007, 5, &sized, 0x0202},  {10, 5, &sized, 0x0302},    {10, 5, &unsized, 0x0301}, {1715, 5, nullptr, 0x0401},
        {1766, 5, nullptr, 0x0401}, {1767, 5, nullptr, 0x0301}, {10, 6, nullptr, 0x0302},  {10, 13, nullptr, 0x0302},
        {10, 16, nullptr, 0x0201},  {10, 17, nullptr, 0x0202},  {10, 23, nullptr, 0x0202}, {10, 19, nullptr, 0x0102},
        {10, 24, nullptr, 0x0102},  {10, 8, nullptr, 0x0101},   {10, 0, nullptr, 0x0101},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(item_size_word(c.type, c.kind, c.record), c.size) << c.type << " kind " << c.kind;
    }
}

TEST(CheckRequirements, ChecksClassLevelAttributesAndSkillInOrder) {
    HeroSheet sheet;
    sheet.hero_class = 9;
    sheet.level = 10;
    // Six different values make a mixed-up index visible. The second minimum of 22 passes against
    // attribute 2 (22) but would fail against attribute 1 (21).
    sheet.attributes = {20, 21, 22, 23, 24, 25};
    // Each pair is skill id and level. Skill 4 is listed twice and its last entry counts, so level
    // 5 is reached.
    sheet.skills = {{4, 3}, {7, 0}, {4, 5}};

    struct Case {
        const char* what;
        void (*set)(ItemAttributeBlock&);
        std::int32_t result;
    };
    // The results are 0 for allowed, 1 for class, 2 for level, 3 for attribute and 4 for skill;
    // the first failing check decides. Bit 0x40 refuses the hero even with all class bits set.
    const Case cases[] = {
        {"nothing required", [](ItemAttributeBlock&) {}, 0},
        {"all classes", [](ItemAttributeBlock& b) { b.flags = 0xC0003F; }, 0},
        {"class 9 bit", [](ItemAttributeBlock& b) { b.flags = 0x800000; }, 0},
        {"other classes", [](ItemAttributeBlock& b) { b.flags = 0x3F; }, 1},
        {"no class at all", [](ItemAttributeBlock& b) { b.flags = 0xC0003F | 0x40; }, 1},
        {"level", [](ItemAttributeBlock& b) { b.required_level = 11; }, 2},
        {"level reached", [](ItemAttributeBlock& b) { b.required_level = 10; }, 0},
        {"class before level", [](ItemAttributeBlock& b) { b.flags = 1, b.required_level = 11; }, 1},
        {"attribute 0", [](ItemAttributeBlock& b) { b.required[0] = 21; }, 3},
        {"second minimum reads attribute 2", [](ItemAttributeBlock& b) { b.required[1] = 22; }, 0},
        {"second minimum above attribute 2", [](ItemAttributeBlock& b) { b.required[1] = 23; }, 3},
        {"third minimum reads attribute 5", [](ItemAttributeBlock& b) { b.required[2] = 26; }, 3},
        {"fourth minimum reads attribute 1", [](ItemAttributeBlock& b) { b.required[3] = 21; }, 0},
        {"skill at its last entry's level", [](ItemAttributeBlock& b) { b.skill = 4, b.skill_level = 5; }, 0},
        {"skill above", [](ItemAttributeBlock& b) { b.skill = 4, b.skill_level = 6; }, 4},
        {"skill held at level 0", [](ItemAttributeBlock& b) { b.skill = 7; }, 4},
        {"skill missing", [](ItemAttributeBlock& b) { b.skill = 9; }, 4},
    };
    for (const Case& c : cases) {
        ItemAttributeBlock b;
        c.set(b);
        EXPECT_EQ(check_requirements(b, sheet), c.result) << c.what;
    }

    ItemAttributeBlock only_class_6;
    only_class_6.flags = 32;
    sheet.hero_class = 7;  // shares the bit of class 6
    EXPECT_EQ(check_requirements(only_class_6, sheet), 0);
}

TEST(EquipRequirements, WeaponClassRulesAndResultCodes) {
    // The arguments are class, weapon kind and item type.
    EXPECT_FALSE(class_can_use_item(2, 1, 1802));
    EXPECT_FALSE(class_can_use_item(8, 4, 10));
    EXPECT_FALSE(class_can_use_item(8, 12, 10));
    EXPECT_FALSE(class_can_use_item(9, 7, 10));
    EXPECT_TRUE(class_can_use_item(9, 12, 10));
    EXPECT_TRUE(class_can_use_item(2, 3, 10));
    EXPECT_TRUE(class_can_use_item(8, 3, 10));
    EXPECT_FALSE(class_can_use_item(1, 3, 10));
    EXPECT_EQ(class_bit(7), class_bit(6));
    // Numbers outside the classes have no bit, so 0 and 10 match no class mask.
    EXPECT_EQ(class_bit(0), 0u);
    EXPECT_EQ(class_bit(10), 0u);

    HeroSheet sheet;
    sheet.hero_class = 1;
    sheet.level = 1;
    InventoryItem bow;
    bow.kind = 5;
    bow.weapon_kind = 3;
    EXPECT_EQ(check_equip_requirements(bow, sheet), inventory_wrong_class);
    bow.kind = 6;  // the class rule is for weapons only
    EXPECT_EQ(check_equip_requirements(bow, sheet), inventory_ok);
    bow.attributes.required_level = 2;
    EXPECT_EQ(check_equip_requirements(bow, sheet), inventory_level_too_low);
    // Each requirement is cleared before the next one is set, because the earlier check would
    // otherwise hide the later one.
    bow.attributes.required_level = 0;
    bow.attributes.required[0] = 1;
    EXPECT_EQ(check_equip_requirements(bow, sheet), inventory_attribute_too_low);
    bow.attributes.required[0] = 0;
    bow.attributes.skill = 3;
    EXPECT_EQ(check_equip_requirements(bow, sheet), inventory_skill_missing);
    // The skill requirement stays in place here: a mask without class 1 has to win over the
    // missing skill.
    bow.attributes.flags = 2;
    EXPECT_EQ(check_equip_requirements(bow, sheet), inventory_wrong_class);
    EXPECT_STREQ(inventory_result_text(inventory_area_taken), "Fläche belegt");
    // Codes without a text, negative ones included, give "?" instead of an index past the table.
    EXPECT_STREQ(inventory_result_text(11), "?");
    EXPECT_STREQ(inventory_result_text(-1), "?");
}

TEST(RestoringPotions, KindsStrengthsAndPercent) {
    EXPECT_EQ(restore_item_kind(3999), 1);
    EXPECT_EQ(restore_item_kind(5168), 2);
    EXPECT_EQ(restore_item_kind(5061), 3);
    EXPECT_EQ(restore_item_kind(5144), 4);
    EXPECT_EQ(restore_item_kind(5172), 5);
    EXPECT_EQ(restore_item_kind(5065), 0);
    EXPECT_EQ(restore_item_strength(5140), 2);
    EXPECT_EQ(restore_item_strength(5145), 1);
    EXPECT_EQ(restore_item_strength(5171), 0);
    // An unknown type has strength -1, while restore_item_kind answers 0 for one.
    EXPECT_EQ(restore_item_strength(5137), -1);

    test::RulesData r;
    // The view reads the bytes in place, so the values set below are seen through it. The vector
    // must not be resized while it is in use.
    const ByteView b(r.data->balance.values);
    r.set_int(4592, 100);  // strength 0
    r.set_int(4596, 300);  // strength 1
    r.set_int(4600, 50);   // strength 2
    r.set_int(4604, 1);    // divisor 0: below 2 counts as 1
    r.set_int(4608, 2);
    EXPECT_EQ(restore_percent(b, 0, 0), 100);
    EXPECT_EQ(restore_percent(b, 1, 0), 100);  // at most 100
    // Strength 2 gives 50, divisor index 1 gives 2, so 50 / 2 = 25 percent.
    EXPECT_EQ(restore_percent(b, 2, 1), 25);
    EXPECT_EQ(restore_percent(b, -1, 0), 0);
    EXPECT_EQ(restore_percent(b, 0, 3), 0);

    bool changed = false;
    // 50 percent of 100 is added to the life: 90 + 50 stops at 100, and 10 + 50 gives 60.
    EXPECT_EQ(apply_restore(b, 2, 0, 90, 100, changed), 100);
    EXPECT_TRUE(changed);
    EXPECT_EQ(apply_restore(b, 2, 0, 10, 100, changed), 60);
    EXPECT_EQ(apply_restore(b, 2, 0, 100, 100, changed), 100);
    // The flag is written on each call. It was still true from the call before and has to go back
    // to false when life is already full.
    EXPECT_FALSE(changed);
    // A potion of unknown strength leaves life as it is instead of reading another value.
    EXPECT_EQ(apply_restore(b, -1, 0, 10, 100, changed), 10);
    EXPECT_FALSE(changed);
    // Adding the full maximum to this life would overflow an int32, yet the result has to stop at
    // the maximum.
    EXPECT_EQ(apply_restore(b, 0, 0, 0x7FFFFFF0, 0x7FFFFFFF, changed), 0x7FFFFFFF);
}

// Sets up a balance in which the plain weapon is worth 30: the mean damage of 2 and 4 is 3, times
// weight 1 and factor 10. r has to be declared before b, because b looks into its bytes.
struct ItemValue : testing::Test {
    test::RulesData r;
    ByteView b{r.data->balance.values};
    ItemAttributeBlock block;

    void SetUp() override {
        r.set_float(712, 1.0f);   // weight of damage kind 0
        r.set_float(520, 10.0f);  // linear damage term
        r.set_float(4588, 1.0f);
        block.price = 7;
        block.damage_min[0] = 2;
        block.damage_max[0] = 4;  // D = 3, v = 30
    }
};

TEST_F(ItemValue, FixedPricesAndFallback) {
    ItemAttributeBlock plain;
    plain.price = 0;
    // Kind 16 without a price of its own costs a fixed 600; any other price is taken as it stands.
    EXPECT_EQ(item_value(b, plain, 16, 0), 600u);
    plain.price = 12;
    EXPECT_EQ(item_value(b, plain, 16, 0), 12u);
    EXPECT_EQ(item_value(b, block, 9, 0), 7u);
    ItemAttributeBlock money = block;
    // This type keeps its own price of 7 even as a weapon, where the same block would otherwise be
    // worth 30.
    money.id = 5133;
    EXPECT_EQ(item_value(b, money, 5, 0), 7u);
    EXPECT_EQ(item_value(b, plain, 5, 0), 12u);  // a computed 0 gives the own price
    EXPECT_EQ(item_value(b, block, 28, 0), 7u);  // 30 / 50 rounds to 0
}

TEST_F(ItemValue, GradesSocketsBonusesAndScale) {
    EXPECT_EQ(item_value(b, block, 5, 0), 30u);
    struct Case {
        std::uint32_t kind;
        std::uint32_t grade;
        int sockets;
        std::uint32_t value;
    };
    // Each socket adds a tenth and the result is cut to a whole number every time: 45 becomes
    // 49.5, so 49, then 53.9, so 53. Cutting only at the end would give 54.
    const Case cases[] = {
        {5, 4, 0, 45},                  // (4 / 8 + 1) x 30
        {8, 4, 0, 90},                  // (4 / 2 + 1) x 30 for rings
        {20, 1, 0, 45},                 // and amulets
        {5, 0, 1, 33},  {5, 4, 2, 53},  // 45, 49, 53
    };
    for (const Case& c : cases) {
        ItemAttributeBlock v = block;
        // The grade sits in the flags from bit 16 upwards.
        v.flags = c.grade << 16;
        for (int i = 0; i < c.sockets; ++i) v.sockets[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
        v.sockets[7] = 4;  // not a socket kind
        EXPECT_EQ(item_value(b, v, c.kind, 0), c.value) << c.kind << " grade " << c.grade;
    }

    ItemAttributeBlock added = block;
    r.set_float(540, 2.0f);  // group 0 worth per point
    // Effect 5 adds 10 points x 2.0 = 20 to the base value of 30.
    added.bonus_effect[3] = 5;
    added.bonus_value[3] = 10;
    added.bonus_effect[4] = 845;  // skipped
    added.bonus_value[4] = 100;
    EXPECT_EQ(item_value(b, added, 5, 0), 50u);

    ItemAttributeBlock multiplied = block;
    // Effect 900 uses the group that starts at byte 4276, so entries 3, 4 and 5 lie at 4288, 4292
    // and 4296.
    r.set_float(4288, 100.0f);  // effect 900: B3, B4, B5
    r.set_float(4292, 5.0f);
    r.set_float(4296, 3.0f);
    multiplied.bonus_effect[0] = 900 | (1u << 16);
    multiplied.bonus_value[0] = 10;
    EXPECT_EQ(item_value(b, multiplied, 5, 0), 36u);  // M = 1 + floor(2) / 10
    // The same share of 2 is multiplied by 3 before the division by 10: 1 + 6 / 10 = 1.6, and 30 x
    // 1.6 = 48.
    EXPECT_EQ(item_value(b, multiplied, 8, 0), 48u);  // rings weigh with B5: M = 1.6
    EXPECT_EQ(item_value(b, multiplied, 5, 3), 33u);  // grade index 3 halves the share: M = 1.1

    // A factor on the final value: 30 x 1.5 = 45. It is changed last because it would shift all
    // the results above.
    r.set_float(4588, 1.5f);
    EXPECT_EQ(item_value(b, block, 5, 0), 45u);
}

TEST_F(ItemValue, PriceCurve) {
    r.set_float(2296, 20.0f);
    EXPECT_EQ(item_value_curve(b, 100, 0, 0, 1), 18);  // f = 186, L = 20
    EXPECT_EQ(item_value_curve(b, 100, 0, 0, 0), 18);  // a level below 1 counts as 1
    // With L at 0 the curve has to answer 0 instead of dividing by it.
    r.set_float(2296, 0.0f);
    EXPECT_EQ(item_value_curve(b, 0, 0, 0, 1), 0);
    EXPECT_EQ(item_value_curve(b, 100, 0, 0, 1), 0);  // L = 0
}

TEST(BonusBalance, OffsetsByEffectGroup) {
    test::RulesData r;
    const ByteView b(r.data->balance.values);
    // Entries are 4 bytes wide, so the + 8 reaches entry 2. The four shared groups start 24 bytes
    // apart, room for six floats.
    r.set_float(4204 + 8, 1.0f);
    r.set_float(4228 + 8, 2.0f);
    r.set_float(4252 + 8, 3.0f);
    r.set_float(4276 + 8, 4.0f);
    // Effect 805 has a row of its own, found from its number: 805 x 24 - 16676 = 2644, so entry 2
    // lies at byte 2652. Effects 300 and 870 share the group at 4276.
    r.set_float(805 * 24 - 16676 + 8, 5.0f);
    EXPECT_EQ(bonus_balance(b, 199, 2), 1.0f);
    EXPECT_EQ(bonus_balance(b, 1000, 2), 2.0f);
    EXPECT_EQ(bonus_balance(b, 799, 2), 3.0f);
    EXPECT_EQ(bonus_balance(b, 300, 2), 4.0f);
    EXPECT_EQ(bonus_balance(b, 870, 2), 4.0f);
    EXPECT_EQ(bonus_balance(b, 805, 2), 5.0f);
}

}  // namespace
}  // namespace orvane::game
