/*
 * Checks how item records get from pak files into a table of slots, and what later steps change in
 * them. The sample writers build the files in a temporary directory and the readers load them
 * again, so both sides have to agree on the byte layout. Reading a main file gives a table,
 * merging lays an add-on file's records over it, and linking sets weapon indexes, copies parent
 * records and, on request, repairs fields. The merge and linking tests start from tables built in
 * memory and need no main file.
 */
#include "data/item_table.hpp"

#include <gtest/gtest.h>

#include "data/weapon_table.hpp"
#include "sample_game/item_table_writer.hpp"
#include "sample_game/pak_writer.hpp"
#include "sample_game/world_table_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;
using test::error_of;

Bytes record(const sample::ItemTableRecordSpec& spec) { return sample::item_table_record_bytes(spec); }

TEST(ItemTable, ReadsPresentSlotsOfTheMainFile) {
    test::TempDir dir;
    // The numbers differ from field to field, so an accessor that picked up another field's bytes
    // would show.
    sample::ItemTableRecordSpec sword;
    sword.texture = 77;
    sword.weapon_index = 3;
    sword.resource_id = 4000;
    sword.sound_profile = 5;
    sword.category = 2;
    sword.effect_texture = 88;
    sword.name = "Kurzschwert";
    const Bytes bytes = record(sword);
    ASSERT_EQ(bytes.size(), 128u);
    const std::string path = dir.str("Items.pak");
    test::write_bytes(path, sample::items_pak_file(32768, {{4000, bytes}}));

    const ItemTable table = read_item_table(path);
    ASSERT_EQ(table.size(), 32768u);
    const ItemSlot& slot = table.at(4000);
    EXPECT_EQ(slot.present, 1);
    EXPECT_TRUE(std::equal(slot.record.begin(), slot.record.end(), bytes.begin()));
    EXPECT_EQ(slot.texture(), 77u);
    EXPECT_EQ(slot.weapon_index(), 3);
    EXPECT_EQ(slot.resource_id(), 4000u);
    EXPECT_EQ(slot.sound_profile(), 5u);
    EXPECT_EQ(slot.category(), 2);
    EXPECT_EQ(slot.effect_texture(), 88u);
    EXPECT_EQ(slot.name(), "Kurzschwert");
    EXPECT_EQ(table.at(3999).present, 0);
    // Slots run from 0 to 32767, so 32768 is the first number outside the table.
    EXPECT_EQ(error_of<std::out_of_range>([&] { table.at(32768); }), "ItemTable::at");
}

TEST(ItemTable, RejectsBadItemFiles) {
    test::TempDir dir;
    const std::string short_table = dir.str("short.pak");
    // One slot short of the 32768 that the main table needs. The count is a rule of
    // read_item_table alone: read_item_pak takes the same file.
    test::write_bytes(short_table, sample::items_pak_file(32767, {}));
    EXPECT_EQ(error_of([&] { read_item_table(short_table); }), "Items: erwartet 32768 Plätze in " + short_table);
    EXPECT_EQ(read_item_pak(short_table).size(), 32767u);  // an add-on file may have any count

    const std::string odd_size = dir.str("odd.pak");
    test::write_bytes(odd_size, sample::pak_archive_file("ITM", 5, {{0, {}}, {2, Bytes(120, 1)}}));
    EXPECT_EQ(error_of([&] { read_item_pak(odd_size); }), "Items: Satzgröße 120");

    const std::string other = dir.str("other.pak");
    test::write_bytes(other, sample::pak_archive_file("ITX", 5, {}));
    EXPECT_EQ(error_of([&] { read_item_pak(other); }), "Items: unerwartete Kennung ITX in " + other);
    // The tag is right here, but 4 in place of 5 is enough to be refused, with the same message as
    // a wrong tag.
    const std::string v4 = dir.str("v4.pak");
    test::write_bytes(v4, sample::pak_archive_file("ITM", 4, {}));
    EXPECT_EQ(error_of([&] { read_item_pak(v4); }), "Items: unerwartete Kennung ITM in " + v4);

    // A state-2 entry pointing past the end of the file fails in the read, not silently.
    const std::string beyond = dir.str("beyond.pak");
    // The entry asks for 128 bytes at offset 268, while only 64 bytes of data are supplied.
    test::write_bytes(beyond, sample::pak_raw_file("ITM", 5, {{2, 268, 128}}, Bytes(64, 0)));
    // Only the presence of an error is tested, so the wording of the read error may change.
    EXPECT_NE(error_of([&] { read_item_pak(beyond); }), "(no error)");
}

TEST(ItemTable, MergeTakesPresentRecordsWithACategoryAndShiftsTheirTextures) {
    test::TempDir dir;
    ItemTable table;
    // With 200 slots, the add-on target 200 used below is the first one outside the table.
    table.slots.resize(200);
    table.slots[50].present = 1;
    table.slots[50].record[0] = 9;

    auto addon = [](std::uint16_t target, std::uint8_t category, std::uint32_t texture, std::uint32_t effect) {
        sample::ItemTableRecordSpec r;
        r.addon_target = target;
        r.category = category;
        r.texture = texture;
        r.effect_texture = effect;
        // Not zero, so that the 0 expected at offset 112 after the merge proves that merging
        // clears this field.
        r.value_112 = 0xDEADBEEF;
        return sample::item_table_record_bytes(r);
    };
    const std::string path = dir.str("Items00.pak");
    // Of the five records, those in slots 3, 4 and 5 are taken. The merge returns 3 although only
    // table slots 20 and 21 change, because it counts records taken and slot 20 is written twice.
    test::write_bytes(path, sample::items_pak_file(6, {
                                                          {0, addon(10, 0, 1, 1)},   // category 0: skipped
                                                          {2, addon(200, 1, 1, 1)},  // target past the table
                                                          {3, addon(20, 1, 5, 0)},   // texture shifted, effect 0 kept
                                                          {4, addon(21, 1, 0, 7)},   // texture 0 kept
                                                          {5, addon(20, 4, 6, 6)},   // later record wins slot 20
                                                      }));
    // Slot 1 of the add-on file has no record (state 0) and is skipped too.
    EXPECT_EQ(table.merge(path, 1200), 3u);
    EXPECT_EQ(table.at(10).present, 0);
    EXPECT_EQ(table.at(20).present, 1);
    EXPECT_EQ(table.at(20).category(), 4);
    // The last record for slot 20 has texture 6, and 6 + 1200 = 1206. The 1205 of the earlier
    // record is gone.
    EXPECT_EQ(table.at(20).texture(), 1206u);
    EXPECT_EQ(table.at(20).effect_texture(), 1206u);
    EXPECT_EQ(table.at(20).u32(112), 0u);
    EXPECT_EQ(table.at(21).texture(), 0u);
    EXPECT_EQ(table.at(21).effect_texture(), 1207u);
    EXPECT_EQ(table.at(50).record[0], 9);  // untouched

    // In the first table the later record hides what record 3 did to slot 20. Merged alone, it
    // shows the shifted texture, 5 + 1200 = 1205, beside an effect texture of 0 that stays 0.
    ItemTable single;
    single.slots.resize(30);
    const std::string path2 = dir.str("Items01.pak");
    test::write_bytes(path2, sample::items_pak_file(1, {{0, addon(20, 1, 5, 0)}}));
    single.merge(path2, 1200);
    EXPECT_EQ(single.at(20).texture(), 1205u);
    EXPECT_EQ(single.at(20).effect_texture(), 0u);
}

WeaponRecord weapon(std::uint32_t id, std::uint32_t parent = 0) {
    WeaponRecord w;
    w.values.id = id;
    w.parent = parent;
    return w;
}

// Offset 32 holds the resource id. The first record byte serves as a marker: after linking it
// tells which slot's record ended up where. The table must already be large enough to hold slot n.
void set_slot(ItemTable& t, std::uint32_t n, std::uint32_t resource_id, std::uint8_t kind) {
    t.slots[n].present = 1;
    t.slots[n].set_u32(32, resource_id);
    t.slots[n].record[0] = kind;
}

TEST(ItemTable, LinkingSetsWeaponIndexesCopiesParentsAndRepairs) {
    ItemTable t;
    t.slots.resize(32768);
    set_slot(t, 40, 999, 1);   // wrong resource id inside 32..713
    set_slot(t, 714, 999, 1);  // outside the repaired range
    set_slot(t, 4053, 0, 1);   // gets category 6
    set_slot(t, 5000, 77, 2);  // weapon with a wrong resource id
    set_slot(t, 6000, 0, 3);   // parent of 6001
    // Offset 8 holds the texture, a second sign that 6001 received the whole record and not just
    // its first byte.
    t.slots[6000].set_u32(8, 4444);
    set_slot(t, 6001, 0, 4);   // takes 6000's record, keeps its weapon index
    set_slot(t, 7000, 0, 5);   // parent 7002 is empty but 7000 stays present
    set_slot(t, 8001, 12, 6);  // parent 8000; keeps its own resource id
    set_slot(t, 8000, 0, 7);

    WeaponTable weapons;
    // A weapon index is the position in this list: 4053 is at 1, 5000 at 2, 6001 at 3, 7000 at 5.
    // The entry at position 0 keeps these apart from the 0 of a slot without a weapon. Id 40000
    // lies beyond the 32768 slots, so linking has to skip it.
    weapons.records = {weapon(0),          weapon(4053),       weapon(5000),        weapon(6001, 6000), weapon(32352),
                       weapon(7000, 7002), weapon(8001, 8000), weapon(40000, 5000), weapon(9000, 32352)};
    link_items_and_weapons(t, weapons, true);

    // The repair replaces 999 by the slot's own number up to 713. Slot 714 is the first one past
    // that range and keeps its 999.
    EXPECT_EQ(t.at(40).resource_id(), 40u);
    EXPECT_EQ(t.at(714).resource_id(), 999u);
    EXPECT_EQ(t.at(4053).weapon_index(), 1);
    EXPECT_EQ(t.at(4053).category(), 6);
    EXPECT_EQ(t.at(5000).weapon_index(), 2);
    EXPECT_EQ(t.at(5000).resource_id(), 5000u);
    EXPECT_EQ(t.at(32352).weapon_index(), 0);  // above 32351: no link
    EXPECT_EQ(t.at(32352).present, 0);

    const ItemSlot& child = t.at(6001);
    EXPECT_EQ(child.record[0], 3);
    EXPECT_EQ(child.texture(), 4444u);
    EXPECT_EQ(child.weapon_index(), 3);
    EXPECT_EQ(child.resource_id(), 6001u);
    // 6000 is named only as a parent and has no weapon of its own, so the copy to 6001 must leave
    // its index at 0.
    EXPECT_EQ(t.at(6000).weapon_index(), 0);

    EXPECT_EQ(t.at(7000).present, 1);
    EXPECT_EQ(t.at(7000).record[0], 0);  // the empty parent's record
    EXPECT_EQ(t.at(7000).weapon_index(), 5);
    EXPECT_EQ(t.at(7000).resource_id(), 7000u);
    EXPECT_EQ(t.at(8001).record[0], 7);
    EXPECT_EQ(t.at(8001).resource_id(), 8001u);  // repaired before the copy
    EXPECT_EQ(t.at(9000).present, 0);            // parent above 32351: nothing copied

    ItemTable plain;
    // A table shorter than the main one: weapon ids 9000, 32352 and 40000 have no slot here, and
    // linking must pass over them.
    plain.slots.resize(9000);
    set_slot(plain, 40, 999, 1);
    set_slot(plain, 4053, 17, 1);
    set_slot(plain, 8000, 0, 7);
    set_slot(plain, 8001, 12, 6);
    // With false, indexes are still set and parents still copied, but the repairs are left out: 40
    // keeps 999, and 4053 keeps 17 and category 0.
    link_items_and_weapons(plain, weapons, false);
    EXPECT_EQ(plain.at(8001).record[0], 7);
    EXPECT_EQ(plain.at(8001).resource_id(), 12u);    // a copy keeps the slot's own resource id
    EXPECT_EQ(plain.at(6001).resource_id(), 6001u);  // and takes its number when it had none
    EXPECT_EQ(plain.at(40).resource_id(), 999u);
    EXPECT_EQ(plain.at(4053).resource_id(), 17u);
    EXPECT_EQ(plain.at(4053).category(), 0);
    EXPECT_EQ(plain.at(4053).weapon_index(), 1);
}

}  // namespace
}  // namespace orvane
