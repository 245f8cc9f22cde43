// The hero's item sink: picked-up items keep their rolled values; gold saturates and never goes
// below 0.

#include "ui/hero_item_sink.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "support/rules_data.hpp"

namespace orvane::hud {
namespace {

struct SinkFixture : testing::Test {
    test::RulesData r;
    std::unique_ptr<game::Hero> hero;
    // The callback reads the hero member when it is called, so the sink can be built here while
    // the pointer is still null; the constructor body fills it afterwards.
    HeroItemSink sink{[this] { return hero.get(); }};

    SinkFixture() {
        r.creature(2);
        r.item_type(700, 6);
        // The type's own price is 5, so the 321 on the loot below shows whether the rolled value
        // or the table value arrived.
        r.weapon(700, 0, 2, 3).values.price = 5;
        HeroFileData record;
        record.values.hero_class = 2;
        hero = std::make_unique<game::Hero>(*r.data, record, "Sammler");
        hero->inventory.set_gold(100);
    }
};

TEST_F(SinkFixture, ItemsKeepRolledValuesNameAndInserts) {
    interact::LootItem loot;
    loot.type_id = 700;
    loot.attributes.id = 700;
    loot.attributes.price = 321;
    loot.attributes.damage_max[2] = 17;
    loot.name_text = 0x1234;
    loot.inserted.resize(3);
    loot.inserted[1].price = 9;
    ASSERT_TRUE(sink.receive_item(loot));
    ASSERT_EQ(hero->inventory.items.size(), 1u);
    const game::InventoryItem& item = hero->inventory.items.begin()->second;
    EXPECT_EQ(item.attributes.price, 321u);
    EXPECT_EQ(item.attributes.damage_max[2], 17);
    EXPECT_EQ(item.name_text, 0x1234u);
    ASSERT_EQ(item.inserted.size(), 3u);
    EXPECT_EQ(item.inserted[1].price, 9u);
    EXPECT_EQ(item.kind, 6u);
    // The height is in the high byte and the width in the low one: 2 x 3 cells give 0x0302.
    EXPECT_EQ(item.size, 0x0302);
    EXPECT_EQ(hero->inventory.place_of(item.id), 1);

    interact::LootItem money;
    // Loot of this type goes into the purse, not the grid: 100 + 40 gives 140 and the item count
    // stays 1.
    money.type_id = 5133;
    money.amount = 40;
    EXPECT_TRUE(sink.receive_item(money));
    EXPECT_EQ(hero->inventory.gold, 140u);
    EXPECT_EQ(hero->inventory.items.size(), 1u);

    // One item already lies there, so 19 of these 30 calls find room and the other 11 are refused.
    for (int i = 0; i < 30; ++i) sink.receive_item(loot);  // 2 x 3 items: ten columns of two
    EXPECT_EQ(hero->inventory.items.size(), 20u);
    EXPECT_FALSE(sink.receive_item(loot));
}

TEST_F(SinkFixture, GoldSaturatesAndEmptiesThePurse) {
    struct Case {
        std::uint32_t before;
        std::int64_t amount;
        std::uint32_t after;
    };
    // The amounts are 64-bit and the purse 32-bit. Cut to 32 bits, 1 << 32 would add 0 and leave
    // 100; unclamped, 0xFFFFFFF0 + 0x100 would wrap to 0xF0. The int64 limits catch overflow in
    // the sum or in a negation.
    const Case cases[] = {
        {100, 50, 150},
        {100, 0, 100},
        {100, std::int64_t{1} << 32, 0xFFFFFFFFu},
        {0xFFFFFFF0u, 0x100, 0xFFFFFFFFu},
        {100, std::numeric_limits<std::int64_t>::max(), 0xFFFFFFFFu},
        {100, -30, 70},
        {100, -100, 0},
        {100, -101, 0},
        {0xFFFFFFFFu, -(std::int64_t{1} << 32), 0},
        {0xFFFFFFFFu, -0xFFFFFFFFll, 0},
        {100, std::numeric_limits<std::int64_t>::min(), 0},
    };
    for (const Case& c : cases) {
        hero->inventory.set_gold(c.before);
        sink.receive_gold(c.amount);
        EXPECT_EQ(hero->inventory.gold, c.after) << c.before << " + " << c.amount;
    }
}

TEST(HeroItemSink, WithoutHeroNothingHappens) {
    HeroItemSink sink([] { return static_cast<game::Hero*>(nullptr); });
    EXPECT_FALSE(sink.receive_item(interact::LootItem{}));
    sink.receive_gold(5);
    // Here the callback itself is null, where the sink above has one that returns a null hero.
    HeroItemSink empty(nullptr);
    EXPECT_FALSE(empty.receive_item(interact::LootItem{}));
}

}  // namespace
}  // namespace orvane::hud
