/*
 * Builds weapon files from WeaponRecordSpec values and checks what the parser makes of them:
 * decoded fields, lookup by id, kept raw bytes and error texts. A file is a 256-byte head, then
 * all records of 258 bytes, then all tails of 64 bytes in the same order. Most tests parse from
 * memory; the last one goes through a file and load_weapon_table.
 */
#include "data/weapon_table.hpp"

#include <gtest/gtest.h>

#include "data/mod_set.hpp"
#include "sample_game/weapon_table_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;
using test::error_of;

// Several values sit at the limits of their types, such as -32768, 32767, 65535 and 0xFFFFFFFF, so
// a field read with the wrong width or sign does not compare equal.
sample::WeaponRecordSpec full_weapon() {
    sample::WeaponRecordSpec w;
    w.preview_scale = 1.5f;
    w.preview_rotation = {10.0f, 20.0f, 30.0f};
    w.preview_offset = {-1.0f, 0.25f, 2.0f};
    w.width = 2;
    w.height = 4;
    w.weapon_kind = 7;
    w.event_sets = {1, 2, 3, 4};
    w.set_number = 9;
    w.parent = 4000;
    w.name = "Flammenklinge";
    w.extra_values = {11, 12, 13, 14, 15, 0xFFFFFFFF};
    sample::ItemValuesSpec& v = w.values;
    v.id = 4053;
    v.flags = 0x80000001;
    v.price = 1234567;
    v.sockets = {1, 2, 3, 4, 5, 6, 7, 8};
    v.required_level = 12;
    v.required = {20, 21, 22, 23};
    v.level = 30;
    v.skill = 3;
    v.skill_level = 4;
    v.damage_min = {1, 2, 3, 4};
    v.damage_max = {100, 200, 300, 65535};
    v.attack = -5;
    v.defense = 32767;
    v.value_30 = -32768;
    v.resist = {-1, 2, -3, 4};
    v.bonus_condition = {1, 2, 3, 4, 5, 6, 7, 0xFFFF};
    // The first value has four different bytes, which makes the byte order visible: its low byte
    // D4 must come first in the record.
    v.bonus_effect = {0xA1B2C3D4, 2, 3, 4, 5, 6, 7, 0x12345678};
    v.bonus_value = {-8, -7, -6, -5, 4, 3, 2, 1};
    v.unnamed = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6};
    v.smith_level = 99;
    return w;
}

TEST(WeaponTable, DecodesEveryFieldOfRecordAndTail) {
    const Bytes record = sample::weapon_record_bytes(full_weapon());
    ASSERT_EQ(record.size(), 258u);
    Bytes tail(64);
    // The bytes run from 1 to 64, so a tail read from a shifted position differs everywhere.
    for (std::size_t i = 0; i < tail.size(); ++i) tail[i] = static_cast<unsigned char>(i + 1);
    const WeaponTable table = parse_weapon_table(ByteView(sample::weapon_pak_file({record}, {tail})));
    ASSERT_EQ(table.records.size(), 1u);
    const WeaponRecord& w = table.records[0];
    EXPECT_EQ(w.preview_scale, 1.5f);
    EXPECT_EQ(w.preview_rotation, (std::array<float, 3>{10.0f, 20.0f, 30.0f}));
    EXPECT_EQ(w.preview_offset, (std::array<float, 3>{-1.0f, 0.25f, 2.0f}));
    EXPECT_EQ(w.width, 2);
    EXPECT_EQ(w.height, 4);
    EXPECT_EQ(w.weapon_kind, 7);
    EXPECT_EQ(w.event_sets, (std::array<std::uint8_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(w.set_number, 9);
    EXPECT_EQ(w.parent, 4000u);
    EXPECT_EQ(w.name, "Flammenklinge");
    EXPECT_EQ(w.extra_values, (std::array<std::uint32_t, 6>{11, 12, 13, 14, 15, 0xFFFFFFFF}));
    const ItemAttributeBlock& v = w.values;
    EXPECT_EQ(v.id, 4053u);
    EXPECT_EQ(v.flags, 0x80000001u);
    EXPECT_EQ(v.price, 1234567u);
    EXPECT_EQ(v.sockets, (std::array<std::uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(v.required_level, 12);
    EXPECT_EQ(v.required, (std::array<std::uint8_t, 4>{20, 21, 22, 23}));
    EXPECT_EQ(v.level, 30);
    EXPECT_EQ(v.skill, 3);
    EXPECT_EQ(v.skill_level, 4);
    EXPECT_EQ(v.damage_min, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(v.damage_max, (std::array<std::uint16_t, 4>{100, 200, 300, 65535}));
    EXPECT_EQ(v.attack, -5);
    EXPECT_EQ(v.defense, 32767);
    EXPECT_EQ(v.value_30, -32768);
    EXPECT_EQ(v.resist, (std::array<std::int16_t, 4>{-1, 2, -3, 4}));
    EXPECT_EQ(v.bonus_condition, (std::array<std::uint16_t, 8>{1, 2, 3, 4, 5, 6, 7, 0xFFFF}));
    // bonus_effect_0 lies at record bytes 202..205, not 4-byte aligned on disk.
    EXPECT_EQ(record[202], 0xD4);
    EXPECT_EQ(v.bonus_effect, (std::array<std::uint32_t, 8>{0xA1B2C3D4, 2, 3, 4, 5, 6, 7, 0x12345678}));
    EXPECT_EQ(v.bonus_value, (std::array<std::int16_t, 8>{-8, -7, -6, -5, 4, 3, 2, 1}));
    EXPECT_EQ(v.unnamed, (std::array<std::uint8_t, 7>{0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6}));
    EXPECT_EQ(v.smith_level, 99);
    // Besides the decoded fields the table keeps the bytes as they were in the file, for the
    // record and for its tail.
    EXPECT_TRUE(std::equal(w.raw.begin(), w.raw.end(), record.begin()));
    EXPECT_TRUE(std::equal(w.tail.begin(), w.tail.end(), tail.begin()));
}

TEST(WeaponTable, MapsIdsToTheFirstRecordAndFindsTailsBehindAllRecords) {
    sample::WeaponRecordSpec a;
    a.name = "A";
    a.values.id = 7;
    // The copy keeps id 7. Lookup by that id must then return "A", while "B" can be reached only
    // by its index in records.
    sample::WeaponRecordSpec b = a;
    b.name = "B";
    sample::WeaponRecordSpec c;
    // The reader has to stop at the end of the 64-byte field, since there is no NUL to stop at.
    c.name = std::string(64, 'N');  // the whole field, no NUL
    c.values.id = 9;
    // Each tail has its own fill byte, so a tail handed to the wrong record shows.
    const Bytes file = sample::weapon_pak_file(
        {sample::weapon_record_bytes(a), sample::weapon_record_bytes(b), sample::weapon_record_bytes(c)},
        {Bytes(64, 0xA0), Bytes(64, 0xB0), Bytes(64, 0xC0)});
    // 322 is 258 + 64, one record with its tail. With three weapons the tail of records[1] starts
    // at 256 + 3 x 258 + 64 = 1094, not right behind its record.
    ASSERT_EQ(file.size(), 256u + 3 * 322);
    const WeaponTable table = parse_weapon_table(ByteView(file));
    ASSERT_EQ(table.records.size(), 3u);
    ASSERT_NE(table.find(7), nullptr);
    EXPECT_EQ(table.find(7)->name, "A");
    EXPECT_EQ(table.find(9)->name, std::string(64, 'N'));
    EXPECT_EQ(table.find(8), nullptr);
    EXPECT_EQ(table.records[1].tail[0], 0xB0);
    EXPECT_EQ(table.records[2].tail[63], 0xC0);

    // 967 bytes after the head are no multiple of 322. The parser refuses the file rather than
    // ignoring the extra byte.
    Bytes longer = file;
    longer.push_back(0);
    EXPECT_EQ(error_of([&] { parse_weapon_table(ByteView(longer)); }), "WPN: Datensätze füllen die Datei nicht genau");
}

// Each piece is one byte short of what its reader needs: 258 for a record, 64 for a tail and 130
// for the item values. A short record and a short tail give the same message.
TEST(WeaponTable, ShortPiecesFail) {
    const Bytes record(258, 0);
    const Bytes tail(64, 0);
    EXPECT_EQ(error_of([&] { parse_weapon_record(ByteView(record.data(), 257), ByteView(tail)); }),
              "Weapon.pak: Satz zu kurz");
    EXPECT_EQ(error_of([&] { parse_weapon_record(ByteView(record), ByteView(tail.data(), 63)); }),
              "Weapon.pak: Satz zu kurz");
    EXPECT_EQ(error_of([&] { read_item_values(ByteView(record.data(), 129)); }), "Item-Wertesatz zu kurz");
}

TEST(WeaponTable, LoadsAFileWithoutModsUnchanged) {
    test::TempDir dir;
    // load_weapon_table takes only a path, so the mods are state shared between tests. Clearing
    // them first keeps a set installed elsewhere from changing the result.
    install_mods(nullptr);
    sample::WeaponRecordSpec w;
    w.name = "Dolch";
    w.values.id = 55;
    const std::string path = dir.str("Weapon.pak");
    test::write_bytes(path, sample::weapon_pak_file({sample::weapon_record_bytes(w)}));
    const WeaponTable table = load_weapon_table(path);
    ASSERT_NE(table.find(55), nullptr);
    EXPECT_EQ(table.find(55)->name, "Dolch");
    // "(no error)" is what error_of gives when nothing is thrown. The test asks only that a
    // missing file fails, not with which words.
    EXPECT_NE(error_of([&] { load_weapon_table(dir.str("missing.pak")); }), "(no error)");
}

}  // namespace
}  // namespace orvane
