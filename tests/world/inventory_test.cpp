// The hero's belongings: gold, ids, the backpack grid, the cursor, equipping and snapshots.

#include "world/inventory.hpp"

#include <gtest/gtest.h>

namespace orvane::game {
namespace {

// The size word holds the height in its high byte and the width in its low byte: 0x0302 is 2 wide
// and 3 high. The id is left alone, since the inventory hands one out when the item is placed.
InventoryItem item_of(std::uint32_t kind, std::uint16_t size = 0x0101, std::uint32_t weapon_kind = 0,
                      std::uint32_t type = 500) {
    InventoryItem item;
    item.type_id = type;
    item.kind = kind;
    item.size = size;
    item.weapon_kind = weapon_kind;
    item.attributes.id = type;
    return item;
}

HeroSheet sheet_of(std::int32_t hero_class) {
    HeroSheet s;
    s.hero_class = hero_class;
    s.level = 1;
    return s;
}

TEST(InventoryGold, SaturatesAndNeverGoesBelowZero) {
    Inventory inv(1);
    inv.set_gold(0xFFFFFFFEu);
    // add_gold returns true when the sum hit the ceiling, not when it worked: 0xFFFFFFFE + 1 still
    // fits, the next coin does not. spend_gold is the other way round and returns true on success.
    EXPECT_FALSE(inv.add_gold(1));
    EXPECT_TRUE(inv.add_gold(1));
    EXPECT_EQ(inv.gold, 0xFFFFFFFFu);
    EXPECT_EQ(inv.changes, 3u);  // a saturated add still counts as a change

    inv.set_gold(10);
    const std::uint32_t changes = inv.changes;
    EXPECT_FALSE(inv.spend_gold(11));
    EXPECT_EQ(inv.gold, 10u);
    // A refused payment must leave the change counter alone as well as the gold.
    EXPECT_EQ(inv.changes, changes);
    EXPECT_TRUE(inv.spend_gold(10));
    EXPECT_EQ(inv.gold, 0u);
}

TEST(InventoryIds, SkipTakenIdsAndZeroAndWrapFromTheTop) {
    Inventory inv(1);
    InventoryItem a = item_of(6);
    a.id = 0x10001;
    // The id 0x10001 is free here, so the item keeps it and the counter has to step over it:
    // 0x10000, then 0x10002.
    inv.add_to_backpack(a);
    EXPECT_EQ(inv.new_item_id(), 0x10000u);
    EXPECT_EQ(inv.new_item_id(), 0x10002u);

    inv.next_id = 0xFFFFFFFFu;
    EXPECT_EQ(inv.new_item_id(), 0xFFFFFFFFu);
    // 0x10000 comes out a second time because no item holds it. An id counts as taken only while
    // an item in the inventory carries it.
    EXPECT_EQ(inv.new_item_id(), 0x10000u);  // 0 is never handed out
    // Puts the counter itself on 0, a value that wrapping does not reach.
    inv.next_id = 0;
    EXPECT_NE(inv.new_item_id(), 0u);

    // An item whose id is taken gets a new one; a failed placing uses none up.
    Inventory other(1);
    InventoryItem twin = item_of(6);
    twin.id = 0x10000;
    // The inventory is empty, so twin keeps its own id and next_id does not move. The last call
    // finds 0x10000 taken and gets 0x10001.
    EXPECT_EQ(other.put_at(twin, 0, 0), 0x10000u);
    EXPECT_EQ(other.put_at(twin, 0, 0), 0u);
    EXPECT_EQ(other.next_id, 0x10000u);
    EXPECT_EQ(other.put_at(twin, 1, 0), 0x10001u);
}

TEST(InventoryGrid, PlacesColumnByColumnWithinTheEdges) {
    InventoryGrid g(20, 8);
    EXPECT_TRUE(g.place(1, 0, 0, 0x0101));
    // The search runs down a column before it moves right, so with (0, 0) taken it answers (0, 1).
    // It reserves nothing, which is why the taller item gets the same answer.
    const FreePlace p = g.find_free(0x0101);
    EXPECT_TRUE(p.found);
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 1);
    const FreePlace tall = g.find_free(0x0302);
    EXPECT_EQ(tall.x, 0);
    EXPECT_EQ(tall.y, 1);

    EXPECT_TRUE(g.area_free(19, 7, 0x0101, 0));
    // Two wide from column 19 would need column 20. The next check is three high from row 6 and
    // would need row 8.
    EXPECT_FALSE(g.area_free(19, 7, 0x0102, 0));
    EXPECT_FALSE(g.area_free(18, 6, 0x0301, 0));
    EXPECT_FALSE(g.area_free(-1, 0, 0x0101, 0));
    // A size with height 0 or width 0 is refused, otherwise it would cover no cell and fit
    // anywhere.
    EXPECT_FALSE(g.area_free(0, 1, 0x0001, 0));
    EXPECT_FALSE(g.find_free(0x0100).found);
    // Id 0 marks an empty cell, so it cannot be placed.
    EXPECT_FALSE(g.place(0, 5, 5, 0x0101));
    EXPECT_FALSE(g.place(1, 5, 5, 0x0101));  // already placed
    EXPECT_TRUE(g.place(2, 18, 5, 0x0302));
    EXPECT_EQ(g.at(19, 7), 2u);
    // Outside the grid at() answers 0, just as for an empty cell. Whether a place lies inside has
    // to be asked of area_free.
    EXPECT_EQ(g.at(20, 7), 0u);
    // The last argument names an id whose own cells count as free; 0 excuses none. Item 2 covers
    // columns 18 to 19 and rows 5 to 7, so it may be put back where it lies.
    EXPECT_TRUE(g.area_free(18, 5, 0x0302, 2));
    EXPECT_TRUE(g.remove(2));
    EXPECT_FALSE(g.remove(2));
    EXPECT_EQ(g.at(19, 7), 0u);

    // A negative column count becomes 0, which leaves a grid without any place.
    InventoryGrid empty(-3, 4);
    EXPECT_EQ(empty.columns, 0);
    EXPECT_FALSE(empty.find_free(0x0101).found);
}

TEST(InventoryBackpack, FillsUpAndRefusesWhenFull) {
    Inventory inv(1);
    EXPECT_NE(inv.add_to_backpack(item_of(6, 0x0302)), 0u);
    const PlacedItem* first = inv.grid.find(0x10000);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 0);
    EXPECT_EQ(first->y, 0);
    // Column by column: the next 2 x 3 item goes below the first, not beside it.
    inv.add_to_backpack(item_of(6, 0x0302));
    EXPECT_EQ(inv.grid.find(0x10001)->y, 3);
    for (int i = 0; i < 200; ++i) inv.add_to_backpack(item_of(8));
    // The grid has 20 x 8 = 160 cells and the two 2 x 3 items cover 12, so 148 of the 200
    // single-cell items fit and the rest are refused.
    EXPECT_EQ(inv.items.size(), 2u + 160u - 12u);
    const InventorySnapshot before = inv.snapshot();
    EXPECT_EQ(inv.add_to_backpack(item_of(8)), 0u);
    // A refused add must not use up an id.
    EXPECT_EQ(inv.next_id, before.next_id);
    EXPECT_EQ(inv.items.size(), before.backpack.size());
}

TEST(InventoryCursor, TakesDropsAndSwaps) {
    Inventory inv(1);
    const std::uint32_t a = inv.put_at(item_of(8), 0, 0);
    const std::uint32_t b = inv.put_at(item_of(8), 1, 0);
    const std::uint32_t tall = inv.put_in_slot(item_of(6, 0x0302), 1);
    // Starts at a value that is no id here, so the later comparison with b shows that the call
    // wrote it.
    std::uint32_t under = 9;
    EXPECT_EQ(inv.cursor_placement_at(0, 0, under), inventory_cursor_empty);
    EXPECT_EQ(inv.take_to_cursor(0x99999), inventory_not_found);
    EXPECT_EQ(inv.take_to_cursor(tall), inventory_ok);
    // place_of answers 3 for the cursor, 1 for the backpack and 0 for an id the inventory does not
    // hold.
    EXPECT_EQ(inv.place_of(tall), 3);
    EXPECT_EQ(inv.equipped(1), 0u);
    EXPECT_EQ(inv.take_to_cursor(a), inventory_cursor_busy);

    // Over both small items: refused, nothing moves.
    const InventorySnapshot before = inv.snapshot();
    // From (0, 0) the 2 x 3 item would cover a and b, and the cursor can take only one item in
    // exchange.
    EXPECT_EQ(inv.drop_cursor_at(0, 0), inventory_area_taken);
    EXPECT_EQ(inv.snapshot().backpack.size(), before.backpack.size());
    EXPECT_EQ(inv.cursor, tall);
    EXPECT_EQ(inv.drop_cursor_at(19, 0), inventory_area_taken);  // past the right edge
    EXPECT_EQ(inv.drop_cursor_at(0, -1), inventory_area_taken);

    // Over one item: the item comes onto the cursor.
    EXPECT_EQ(inv.cursor_placement_at(1, 0, under), inventory_ok);
    EXPECT_EQ(under, b);
    EXPECT_EQ(inv.drop_cursor_at(1, 0), inventory_ok);
    EXPECT_EQ(inv.cursor, b);
    EXPECT_EQ(inv.grid.at(2, 2), tall);
    EXPECT_EQ(inv.place_of(b), 3);
    EXPECT_EQ(inv.cursor_to_backpack(), inventory_ok);
    EXPECT_EQ(inv.place_of(b), 1);
    EXPECT_EQ(inv.cursor_to_backpack(), inventory_cursor_empty);
}

TEST(InventorySlots, DependOnClassAndKind) {
    struct Case {
        std::int32_t slot;
        std::int32_t hero_class;
        bool exists;
    };
    // Each row gives slot, class and whether the slot exists. Slot 12 exists even for the unknown
    // class 12, while slot 5 is missing for class 0; 19 and -1 lie outside the 19 slots.
    const Case cases[] = {{0, 1, true},  {18, 9, true},  {4, 1, false},  {17, 1, true},  {4, 2, true},  {16, 2, true},
                          {7, 3, true},  {15, 5, false}, {14, 8, true},  {14, 4, false}, {5, 8, false}, {16, 7, true},
                          {10, 9, true}, {5, 0, false},  {12, 12, true}, {19, 1, false}, {-1, 1, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(slot_exists_for_class(c.slot, c.hero_class), c.exists) << c.slot << " class " << c.hero_class;
    }
    EXPECT_TRUE(slot_accepts_kind(12, item_of(13)));
    // Slot 12 takes more than kind 13: weapons of weapon kind 14 and the single type 5632 go there
    // too. Slot 13 in turn refuses weapon kind 12 and type 5633, although both items are of the
    // weapon kind 5.
    EXPECT_TRUE(slot_accepts_kind(12, item_of(5, 0x0301, 14)));
    EXPECT_TRUE(slot_accepts_kind(12, item_of(7, 0x0101, 0, 5632)));
    EXPECT_FALSE(slot_accepts_kind(13, item_of(5, 0x0301, 12)));
    EXPECT_FALSE(slot_accepts_kind(13, item_of(5, 0x0301, 1, 5633)));
    EXPECT_TRUE(slot_accepts_kind(13, item_of(5, 0x0301, 1)));
    EXPECT_TRUE(slot_accepts_kind(7, item_of(20)));
    EXPECT_FALSE(slot_accepts_kind(18, item_of(8)));
    // Type 4070 is two-handed by its type alone, whatever its weapon kind; otherwise the weapon
    // kind decides.
    EXPECT_TRUE(two_handed(item_of(5, 0x0301, 0, 4070)));
    EXPECT_TRUE(two_handed(item_of(5, 0x0301, 7)));
    EXPECT_FALSE(two_handed(item_of(5, 0x0301, 1)));

    Inventory inv(1);
    const InventoryItem ring = item_of(8);
    EXPECT_EQ(inv.slot_for(ring), 8);
    inv.put_in_slot(ring, 8);
    EXPECT_EQ(inv.slot_for(ring), 9);
    inv.put_in_slot(ring, 9);
    // With both ring slots full the answer goes back to 8, the slot whose ring would be swapped
    // out.
    EXPECT_EQ(inv.slot_for(ring), 8);
    EXPECT_EQ(inv.slot_for(item_of(24)), -1);  // class 1 has no gloves
    EXPECT_FALSE(inv.slot_accepts(18, ring));
    // put_in_slot does not swap: a filled slot gives 0, as does a slot number out of range.
    EXPECT_EQ(inv.put_in_slot(ring, 8), 0u);
    EXPECT_EQ(inv.put_in_slot(ring, 19), 0u);
    EXPECT_NE(inv.put_in_slot(ring, 18), 0u);  // templates may fill the hidden slot
}

TEST(InventoryEquip, FromTheCursorWithTheTwoHandedRule) {
    Inventory inv(2);
    const std::uint32_t shield = inv.put_in_slot(item_of(13, 0x0302), 12);
    // The loop fills all 160 cells. After one removal the axe takes the gap and then moves to the
    // cursor, which leaves a single free cell.
    for (int i = 0; i < 160; ++i) inv.add_to_backpack(item_of(8));
    const std::uint32_t first = inv.grid.at(0, 0);
    inv.remove(first);
    const std::uint32_t axe = inv.put_at(item_of(5, 0x0101, 2), 0, 0);
    ASSERT_EQ(inv.take_to_cursor(axe), inventory_ok);

    // The two-handed axe would push the 2 x 3 shield into the backpack, where one cell is free.
    // The move has to fail as a whole: shield, slot 13 and cursor stay as they were.
    EXPECT_EQ(inv.equip_cursor(13, sheet_of(2)), inventory_no_room);
    EXPECT_EQ(inv.equipped(12), shield);
    EXPECT_EQ(inv.equipped(13), 0u);
    EXPECT_EQ(inv.cursor, axe);
    EXPECT_EQ(inv.equip_cursor(12, sheet_of(2)), inventory_wrong_slot);
    EXPECT_EQ(inv.equip_cursor(18, sheet_of(2)), inventory_wrong_slot);

    // With room the shield goes to the backpack.
    for (int x = 0; x < 2; ++x) {
        // Clears columns 0 and 1 down to row 2, just the area of the shield. Cell (0, 0) is empty
        // already, so remove gets 0 there and has nothing to do.
        for (int y = 0; y < 3; ++y) inv.remove(inv.grid.at(x, y));
    }
    // Read after the removals, so that the later comparison sees only the change made by
    // equipping.
    const std::uint32_t changes = inv.changes;
    EXPECT_EQ(inv.equip_cursor(13, sheet_of(2)), inventory_ok);
    EXPECT_EQ(inv.equipped(13), axe);
    EXPECT_EQ(inv.equipped(12), 0u);
    EXPECT_EQ(inv.place_of(shield), 1);
    EXPECT_EQ(inv.cursor, 0u);
    EXPECT_GT(inv.changes, changes);

    InventoryItem picky = item_of(17);
    picky.attributes.required_level = 5;
    // put_in_slot does not check requirements, so the helmet gets in. Equipping from the cursor
    // does check them and refuses level 1 against 5.
    ASSERT_EQ(inv.take_to_cursor(inv.put_in_slot(picky, 0)), inventory_ok);
    EXPECT_EQ(inv.equip_cursor(0, sheet_of(2)), inventory_level_too_low);
}

TEST(InventoryEquip, FromTheBackpackSwapsWithTheSlot) {
    Inventory inv(1);
    const std::uint32_t old_helmet = inv.put_in_slot(item_of(17, 0x0202), 0);
    const std::uint32_t helmet = inv.put_at(item_of(17, 0x0202), 4, 2);
    // The helmet leaves (4, 2) before the old one is placed, so the old one can take exactly that
    // spot.
    EXPECT_EQ(inv.equip_from_backpack(helmet, sheet_of(1)), inventory_ok);
    EXPECT_EQ(inv.equipped(0), helmet);
    const PlacedItem* p = inv.grid.find(old_helmet);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->x, 4);
    EXPECT_EQ(p->y, 2);

    // A bigger former item that does not fit there goes to the first free place.
    const std::uint32_t small = inv.put_at(item_of(17, 0x0101), 0, 0);
    // This ring blocks the swap place: the 2 x 2 helmet from (0, 0) would also need (1, 0). The
    // search by columns then finds (0, 1).
    inv.put_at(item_of(8), 1, 0);
    EXPECT_EQ(inv.equip_from_backpack(small, sheet_of(1)), inventory_ok);
    EXPECT_EQ(inv.grid.find(helmet)->x, 0);
    EXPECT_EQ(inv.grid.find(helmet)->y, 1);

    EXPECT_EQ(inv.equip_from_backpack(0x12345, sheet_of(1)), inventory_not_found);
    EXPECT_EQ(inv.equip_from_backpack(small, sheet_of(1)), inventory_not_found);  // not in the backpack
    const std::uint32_t gloves = inv.put_at(item_of(24, 0x0102), 10, 0);
    EXPECT_EQ(inv.equip_from_backpack(gloves, sheet_of(1)), inventory_wrong_slot);

    EXPECT_EQ(inv.unequip_to_backpack(0), inventory_ok);
    EXPECT_EQ(inv.unequip_to_backpack(0), inventory_not_found);
    // A slot number out of range gives the same result as an empty slot.
    EXPECT_EQ(inv.unequip_to_backpack(19), inventory_not_found);
    std::array<std::uint32_t, 19> types{};
    inv.put_in_slot(item_of(20, 0x0101, 0, 777), 7);
    inv.equipped_types(types);
    EXPECT_EQ(types[7], 777u);
    EXPECT_EQ(types[0], 0u);
    // Empty slots are left out here, while equipped_types keeps one entry per slot and writes 0
    // for them.
    EXPECT_EQ(inv.equipped_blocks().size(), 1u);
}

TEST(InventorySnapshot, RoundTripsAndRefusesBrokenSnapshots) {
    Inventory inv(3);
    inv.set_gold(1234);
    inv.put_at(item_of(6, 0x0302), 3, 2);
    inv.put_in_slot(item_of(8), 10);
    inv.put_in_slot(item_of(20), 18);
    inv.take_to_cursor(inv.put_at(item_of(17), 9, 0));
    // Far above the ids used so far, so the restored counter must come from the snapshot and
    // cannot be worked out from the items.
    inv.next_id = 0x20000;
    const InventorySnapshot s = inv.snapshot();
    ASSERT_EQ(s.backpack.size(), 1u);
    ASSERT_EQ(s.equipped.size(), 2u);
    EXPECT_TRUE(s.has_cursor_item);

    Inventory copy(3);
    ASSERT_TRUE(copy.restore(s));
    EXPECT_EQ(copy.gold, 1234u);
    EXPECT_EQ(copy.next_id, 0x20000u);
    EXPECT_EQ(copy.grid.placed, inv.grid.placed);
    EXPECT_EQ(copy.slots, inv.slots);
    EXPECT_EQ(copy.cursor, inv.cursor);
    // One item in the backpack, two worn and one on the cursor.
    EXPECT_EQ(copy.items.size(), 4u);

    InventorySnapshot overlap = s;
    overlap.backpack.push_back(overlap.backpack.front());
    overlap.backpack.back().item.id = 0x30000;
    // The original covers columns 3 and 4, the copy columns 4 and 5, so they collide in column 4.
    // The fresh id makes sure that the overlap is the only fault.
    overlap.backpack.back().x = 4;
    EXPECT_FALSE(copy.restore(overlap));
    EXPECT_EQ(copy.gold, 1234u);
    // A failed restore does not bring back the former contents: items, grid, slots and cursor are
    // all empty afterwards. A caller who wants to keep them has to take a snapshot first.
    EXPECT_TRUE(copy.items.empty());
    EXPECT_TRUE(copy.grid.placed.empty());
    EXPECT_EQ(copy.grid.at(3, 2), 0u);
    EXPECT_EQ(copy.slots, (std::array<std::uint32_t, 19>{}));
    EXPECT_EQ(copy.cursor, 0u);

    InventorySnapshot twice = s;
    twice.equipped[1].item.id = twice.equipped[0].item.id;  // an id held twice
    EXPECT_FALSE(copy.restore(twice));
    InventorySnapshot same_slot = s;
    same_slot.equipped[1].slot = same_slot.equipped[0].slot;
    EXPECT_FALSE(copy.restore(same_slot));
    InventorySnapshot bad_slot = s;
    bad_slot.equipped[0].slot = 19;
    EXPECT_FALSE(copy.restore(bad_slot));
    InventorySnapshot cursor_twice = s;
    // Ids have to be unique across backpack, slots and cursor together, not just within one of
    // them.
    cursor_twice.cursor_item.id = s.backpack[0].item.id;
    EXPECT_FALSE(copy.restore(cursor_twice));
    InventorySnapshot no_id = s;
    no_id.backpack[0].item.id = 0;
    EXPECT_FALSE(copy.restore(no_id));
    // An empty snapshot is valid, and a failed restore does not stop a later one.
    EXPECT_TRUE(copy.restore(InventorySnapshot{}));
}

TEST(InventoryRemove, TakesItFromEveryPlace) {
    Inventory inv(1);
    const std::uint32_t ring = inv.put_in_slot(item_of(8), 8);
    InventoryItem out;
    // The removed item is handed out through the pointer with its id still set. The pointer may be
    // left out, as in the second call.
    EXPECT_TRUE(inv.remove(ring, &out));
    EXPECT_EQ(out.id, ring);
    EXPECT_EQ(inv.equipped(8), 0u);
    EXPECT_EQ(inv.place_of(ring), 0);
    EXPECT_FALSE(inv.remove(ring));
}

}  // namespace
}  // namespace orvane::game
