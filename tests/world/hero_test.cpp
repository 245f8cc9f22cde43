// The hero: building from templates and hero records, experience, life and restoring.

#include "world/hero.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "support/rules_data.hpp"
#include "support/temp_dir.hpp"

namespace orvane::game {
namespace {

// The id is also written into the price and the type into own_values.id, so a test can tell from
// the finished inventory item which record it came from: id 11 gives price 11 and the word
// 0x8000000B.
OriginalItem record_item(std::uint32_t id, std::uint32_t type) {
    OriginalItem item;
    item.id = id;
    item.type = type;
    item.item_word = 0x80000000u | id;
    item.own_values.id = type;
    item.own_values.price = id;
    return item;
}

// The four items each take another way into the hero: 11 and 12 are worn, 13 lies in the backpack
// cells, and 14 is named only by a weapon set. Tests change single fields of this record, so their
// expected numbers rest on the values here.
HeroFileData hero_record(std::int32_t hero_class) {
    HeroFileData h;
    h.values.hero_class = hero_class;
    h.values.level = 1;
    h.values.gold = 50;
    h.values.attributes = {1, 2, 3, 4, 5, 6};
    h.values.skill_ids = {3, 0, 5, 7, 0, 0, 0, 0};
    h.values.skill_levels = {1, 0, 2, 1, 0, 0, 0, 0};
    h.values.hero_byte = 4;
    h.values.hero_word = 6;
    h.values.entries = {{1, 2, 3, 0, 0, 0, 0, 0}};
    h.items = {record_item(11, 301), record_item(12, 302), record_item(13, 303), record_item(14, 301)};
    // These two entries become the two inserted values that item 11 must show in the inventory.
    h.items[0].extra_values.resize(2);
    h.values.equipped[0] = 11;
    h.values.equipped[18] = 12;
    h.values.equipped[5] = 99;  // names no item
    h.backpack.head[4] = 8;     // width
    // The first number is the cell position, counted row by row: with width 8, 10 is column 2 of
    // row 1. The second is the item id.
    h.backpack.cells = {{10, 13, 0, 0, 0}};
    // 14 is held nowhere else and needs a place in the grid, while 11 is already worn and must not
    // be added twice.
    h.backpack.weapon_sets = {14, 11};
    return h;
}

struct HeroFixture : testing::Test {
    test::RulesData r;

    HeroFixture() {
        // Rows exist for classes 1 to 9, so a missing row has to be made by erasing one.
        for (std::uint32_t c = 1; c <= 9; ++c) r.creature(c);
        r.item_type(301, 17);
        r.item_type(302, 20);
        r.item_type(303, 6);
    }
};

TEST_F(HeroFixture, FromTemplateClassSevenUsesClassSixButStaysSeven) {
    r.data->hero_templates = {hero_record(6), hero_record(2)};
    // Sets the class 6 template apart from the class 2 one, whose byte stays 4: the 9 attribute
    // points below can only come from this template.
    r.data->hero_templates[0].values.hero_byte = 9;
    Hero hero = Hero::from_class_template(*r.data, 7, "Sieben");
    EXPECT_EQ(hero.name, "Sieben");
    EXPECT_EQ(hero.stats.hero_class, 7u);
    EXPECT_EQ(hero.inventory.hero_class, 7);
    EXPECT_EQ(hero.attribute_points, 9);
    EXPECT_EQ(hero.skill_points, 6);
    EXPECT_EQ(hero.inventory.gold, 0u);
    EXPECT_EQ(hero.stats.gold, 0u);
    // Only the template is borrowed from class 6; the creature row is looked up under 7.
    EXPECT_EQ(hero.creature_row, r.data->creatures.find(7));
    EXPECT_EQ(hero.inventory.item(14), nullptr);  // no weapon sets from a template
    EXPECT_NE(hero.inventory.item(13), nullptr);
    EXPECT_GT(hero.profile.max_life, 0);
    EXPECT_EQ(hero.life, hero.profile.max_life);
    // The change count is already marked as seen, so a fresh hero has no recompute pending.
    EXPECT_EQ(hero.changes_seen, hero.inventory.changes);

    try {
        // Class 3 has a creature row but no template here. Afterwards the template is added and
        // the row erased, so each message is reached by its own cause alone.
        Hero::from_class_template(*r.data, 3, "x");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Keine Heldenvorlage für Klasse 3");
    }
    r.data->hero_templates.push_back(hero_record(3));
    r.data->creatures.by_id.erase(3);
    try {
        Hero::from_class_template(*r.data, 3, "x");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Kein Creature.pak-Satz für Klasse 3");
    }
}

TEST_F(HeroFixture, FromRecordFillsSlotsBackpackAndWeaponSets) {
    HeroFileData record = hero_record(2);
    record.backpack.head[4] = 0;  // width 0 counts as 1
    // With the width counted as 1, position 3 is column 0 of row 3; dividing by the stored 0 would
    // be undefined.
    record.backpack.cells = {{3, 13, 0, 0, 0}};
    const Hero hero(*r.data, record, "Björn");
    EXPECT_EQ(hero.inventory.equipped(0), 11u);
    EXPECT_EQ(hero.inventory.equipped(18), 12u);
    EXPECT_EQ(hero.inventory.equipped(5), 0u);
    const PlacedItem* p = hero.inventory.grid.find(13);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 0);
    EXPECT_EQ(p->y, 3);
    EXPECT_NE(hero.inventory.grid.find(14), nullptr);  // weapon set item not yet held
    // 11 and 12 worn, 13 from the cells and 14 from the weapon set; the set's second mention of 11
    // adds nothing.
    EXPECT_EQ(hero.inventory.items.size(), 4u);

    const InventoryItem* helmet = hero.inventory.item(11);
    ASSERT_NE(helmet, nullptr);
    EXPECT_EQ(helmet->kind, 17u);
    EXPECT_EQ(helmet->name_text, 0x8000000Bu);
    EXPECT_EQ(helmet->inserted.size(), 2u);
    EXPECT_EQ(helmet->attributes.price, 11u);

    EXPECT_EQ(hero.inventory.gold, 50u);
    EXPECT_EQ(hero.stats.points, (Attributes{1, 2, 3, 4, 5, 6}));
    // Empty skill slots with id 0 are skipped and the order is kept, so eight slots shrink to
    // three pairs.
    EXPECT_EQ(hero.stats.skills, (std::vector<SkillLevel>{{3, 1}, {5, 2}, {7, 1}}));
    EXPECT_EQ(hero.stats.slot_types[0], 301u);
    EXPECT_EQ(hero.stats.slot_types[18], 302u);
    // Only the two worn items count here; 13 and 14 in the backpack add no block.
    EXPECT_EQ(hero.stats.item_blocks.size(), 2u);
    EXPECT_EQ(hero.abilities.size(), 1u);
    EXPECT_EQ(hero.sheet().hero_class, 2);
    EXPECT_EQ(hero.sheet().attributes, hero.profile.attributes);
}

TEST_F(HeroFixture, WeaponSetWithoutRoomIsLogged) {
    test::TempDir dir;
    // The capture has to be in place before the hero is built, because the message is written by
    // the constructor.
    test::LogCapture log(dir);
    HeroFileData record = hero_record(2);
    r.item_type(304, 6);
    record.items.push_back(record_item(15, 304));
    record.backpack.head[4] = 20;
    // Drops item 13 from the cells, as it would lie in the way of the items placed below.
    record.backpack.cells.clear();
    // Fill the grid with 2 x 3 body armour, leaving no place for the last one.
    r.data->items.slots[304].record[46] = 6;
    // Ten items to a row of width 20, in three rows: item 0 starts at position 0, item 10 at 60
    // (row 3) and item 29 at 138 (column 18, row 6). Together they cover 20 x 9 cells.
    for (std::uint32_t i = 0; i < 30; ++i) {
        record.items.push_back(record_item(100 + i, 304));
        record.backpack.cells.push_back({(i % 10) * 2 + (i / 10) * 3 * 20, 100 + i, 0, 0, 0});
    }
    record.backpack.weapon_sets = {15};
    const Hero hero(*r.data, record, "Voll");
    // A full backpack does not stop the hero from being built; the item is left out and only the
    // log tells of it.
    EXPECT_EQ(hero.inventory.item(15), nullptr);
    EXPECT_NE(log.text().find("Held: kein Platz im Rucksack für Gegenstand 304 eines Waffensatzes"), std::string::npos);
}

TEST_F(HeroFixture, ExperienceRaisesLevelsAndPoints) {
    Hero hero(*r.data, hero_record(2), "Stufe");
    // Life is lowered first so that the refill on a level-up shows; experience without a new level
    // leaves it at 1.
    hero.set_life(1);
    hero.add_experience(299);
    EXPECT_EQ(hero.stats.level, 1);
    EXPECT_EQ(hero.life, 1);
    // Brings the total to 1200. Two levels give one attribute point each and, with three skills
    // known, two skill points each.
    hero.add_experience(1200 - 299);  // levels 2 and 3 at once
    EXPECT_EQ(hero.stats.level, 3);
    EXPECT_EQ(hero.stats.effective_level, 3);
    EXPECT_EQ(hero.attribute_points, 4 + 2);
    EXPECT_EQ(hero.skill_points, 6 + 4);  // three skills: 2 a level
    EXPECT_EQ(hero.profile.level, 3);
    EXPECT_EQ(hero.life, hero.profile.max_life);

    // A 32-bit sum would wrap from 1200 to 1199 and then 1198. Experience has to stop at its upper
    // limit instead, with the level at 216.
    hero.add_experience(0xFFFFFFFFu);
    hero.add_experience(0xFFFFFFFFu);
    EXPECT_EQ(hero.stats.experience, 2586931599u);
    EXPECT_EQ(hero.stats.level, 216);
}

TEST_F(HeroFixture, LifeLimitsAndRecomputeOnChange) {
    Hero hero(*r.data, hero_record(2), "Leben");
    const std::int32_t top = hero.profile.max_life;
    hero.set_life(-5);
    EXPECT_EQ(hero.life, 0);
    hero.set_life(top + 100);
    EXPECT_EQ(hero.life, top);

    EXPECT_FALSE(hero.refresh_if_changed());
    // Lifting the worn helmet off slot 0 changes the inventory; the stats follow at the next
    // refresh, which reports true once and then false until something else changes.
    hero.inventory.take_to_cursor(11);
    EXPECT_TRUE(hero.refresh_if_changed());
    EXPECT_FALSE(hero.refresh_if_changed());
    EXPECT_EQ(hero.stats.slot_types[0], 0u);
    EXPECT_EQ(hero.stats.item_blocks.size(), 1u);
    // Gold counts as a change too: the record's 50 plus 5 reach the stats through the refresh.
    hero.inventory.add_gold(5);
    EXPECT_TRUE(hero.refresh_if_changed());
    EXPECT_EQ(hero.stats.gold, 55u);
}

TEST_F(HeroFixture, RecomputeWeighsTheWeaponInHand) {
    r.item_type(310, 5);
    r.weapon(310, 7).values.flags = 3u << 8;
    HeroFileData record = hero_record(2);
    record.items.push_back(record_item(20, 310));
    record.items.back().own_values.damage_min[0] = 4;
    record.items.back().own_values.damage_max[0] = 8;
    record.values.equipped[13] = 20;
    const Hero hero(*r.data, record, "Bogen");
    // The weapon's own damage runs from 4 to 8, so the profile must keep a real spread above zero.
    // Only order and sign are checked, not the computed amounts.
    EXPECT_GT(hero.profile.max_damage[0], hero.profile.min_damage[0]);
    EXPECT_GT(hero.profile.min_damage[0], 0.0f);
}

TEST_F(HeroFixture, RestoreTakesTheWholeSnapshot) {
    Hero hero(*r.data, hero_record(2), "Alt");
    const Hero other(*r.data, hero_record(2), "Neu");
    HeroSnapshot s;
    // These stats still carry the gold of 50 and the worn items of the other hero, which differ
    // from the snapshot's inventory. After restoring, the inventory's gold of 99 must win.
    s.stats = other.stats;
    s.stats.level = s.stats.effective_level = 5;
    s.abilities = {{}, {}};
    s.attribute_points = 11;
    s.skill_points = 12;
    // Far above the hero's maximum, so restoring has to cut it down to the recomputed max_life.
    s.life = 1 << 30;
    s.inventory = Inventory(2);
    InventorySnapshot items;
    items.gold = 99;
    InventoryItem ring;
    ring.id = 0x50000;
    ring.kind = 8;
    items.equipped.push_back({9, ring});
    // Checked before going on, since the later checks on slot 9 and the gold mean nothing if the
    // inventory was refused.
    ASSERT_TRUE(s.inventory.restore(items));
    hero.restore(std::move(s));
    EXPECT_EQ(hero.stats.level, 5);
    EXPECT_EQ(hero.profile.level, 5);
    EXPECT_EQ(hero.abilities.size(), 2u);
    EXPECT_EQ(hero.attribute_points, 11);
    EXPECT_EQ(hero.skill_points, 12);
    EXPECT_EQ(hero.inventory.equipped(9), 0x50000u);
    // The old inventory is replaced, not merged: the helmet worn before the restore is gone.
    EXPECT_EQ(hero.inventory.item(11), nullptr);
    EXPECT_EQ(hero.stats.gold, 99u);
    EXPECT_EQ(hero.life, hero.profile.max_life);
}

}  // namespace
}  // namespace orvane::game
