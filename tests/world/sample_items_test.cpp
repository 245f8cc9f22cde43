// The sample game's items under the item, inventory and loot rules.

#include <gtest/gtest.h>

#include <set>

#include "data/game_data.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"
#include "world/inventory.hpp"
#include "world/loot.hpp"

namespace orvane::game {
namespace {

// Checks the sample game's item data against the slot, inventory and loot rules. The suite unpacks
// the game into a temporary directory and builds one GameData from it; both tests share that
// object and only read it. One test puts items into equipment slots by kind and then through an
// Inventory, the other rolls drops from a LootTable over 400 kills.
struct SampleItems : testing::Test {
    static void SetUpTestSuite() {
        dir = new test::TempDir;
        test::place_sample_game(dir->path() / "game");
        install_mods(nullptr);
        const GameFiles files(dir->str("game"), dir->str("no_mods"));
        data = new GameData(files, "us", [](const std::string&) { return HeroFileData{}; });
    }
    static void TearDownTestSuite() {
        // Goes before the directory that its files were read from.
        delete data;
        delete dir;
    }
    static test::TempDir* dir;
    static GameData* data;
};
test::TempDir* SampleItems::dir = nullptr;
GameData* SampleItems::data = nullptr;

TEST_F(SampleItems, EveryEquipmentSlotHasAnItem) {
    // Runs parallel to slots: type 126 fills both 6 and 7, type 127 fills 8 to 11.
    const std::uint32_t types[] = {120, 121, 122, 123, 124, 125, 126, 126, 127,
                                   127, 127, 127, 110, 100, 128, 129, 130, 131};
    const std::int32_t slots[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17};
    std::set<std::int32_t> filled;
    for (std::size_t i = 0; i < std::size(types); ++i) {
        const InventoryItem item = make_inventory_item(*data, types[i]);
        EXPECT_TRUE(slot_accepts_kind(slots[i], item)) << types[i];
        EXPECT_GT(item_value(ByteView(data->balance.values), item.attributes, item.kind, 0), 0u) << types[i];
        filled.insert(slots[i]);
    }
    EXPECT_EQ(filled.size(), 18u);
    EXPECT_TRUE(two_handed(make_inventory_item(*data, 102)));
    EXPECT_TRUE(two_handed(make_inventory_item(*data, 103)));
    EXPECT_TRUE(slot_accepts_kind(12, make_inventory_item(*data, 104)));
    EXPECT_EQ(make_inventory_item(*data, 121).size, 0x0302);
    EXPECT_EQ(item_value(ByteView(data->balance.values), make_inventory_item(*data, 140).attributes, 16, 0), 600u);
    EXPECT_EQ(restore_item_kind(make_inventory_item(*data, 5140).type_id), 1);

    HeroSheet sheet;
    sheet.hero_class = 8;
    sheet.level = 1;
    Inventory inv(8);
    // equip_cursor works on the item held on the cursor, so each item goes through the backpack to
    // the cursor first.
    ASSERT_EQ(inv.take_to_cursor(inv.add_to_backpack(make_inventory_item(*data, 128))), inventory_ok);
    EXPECT_EQ(inv.equip_cursor(14, sheet), inventory_ok);
    ASSERT_EQ(inv.take_to_cursor(inv.add_to_backpack(make_inventory_item(*data, 105))), inventory_ok);
    EXPECT_EQ(inv.equip_cursor(13, sheet), inventory_skill_missing);
    sheet.hero_class = 1;
    // The refused item is still on the cursor, so the second attempt needs no new pickup; only the
    // hero class has changed.
    EXPECT_EQ(inv.equip_cursor(13, sheet), inventory_wrong_class);
}

TEST_F(SampleItems, KillsDropGoldPotionsAndRolledItems) {
    const LootTable table(*data);
    for (const int kind : {5, 6, 8, 13, 17, 18, 19, 20, 21, 22, 23, 24, 25}) {
        EXPECT_FALSE(table.candidates(kind).empty()) << kind;
    }
    // The fixed start value makes the 400 kills repeatable.
    std::uint32_t seed = 1;
    std::array<std::int32_t, 2> marks{};
    std::set<std::int32_t> codes;
    std::set<std::uint32_t> kinds;
    int socketed = 0;
    for (int i = 0; i < 400; ++i) {
        DropRequest q;
        q.type = 1;
        q.creature_class = 1;
        q.level = 12;
        q.hero_level = 10;
        // The cycles of 4 classes, 5 difficulties and 7 champion steps share no factor, so every
        // combination occurs within 140 kills.
        q.hero_class = 1 + i % 4;
        q.difficulty = static_cast<std::uint8_t>(i % 5);
        q.champion = i % 7 == 0;
        q.creature_id = 100 + i;
        q.loot_marks = &marks;
        for (const RolledItem& d : roll_drops(table, seed, q)) {
            codes.insert(d.code);
            if (d.code == RolledItem::code_item) {
                kinds.insert(d.kind);
                socketed += d.attributes.sockets[0] != 0 ? 1 : 0;
                EXPECT_GT(d.attributes.price, 0u);
            }
        }
    }
    // Equality also fails on an unexpected code, not just on a missing one.
    EXPECT_EQ(codes, (std::set<std::int32_t>{0, 1, 2}));
    EXPECT_GE(kinds.size(), 8u);
    EXPECT_GT(socketed, 0);
}

}  // namespace
}  // namespace orvane::game
