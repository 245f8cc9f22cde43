/*
 * These tests cover how a mod's CSV rows change the game's binary tables. A column heading is
 * resolved to an offset, type and width, a cell is written there as bytes, and the record is found
 * by its number. The first tests run these steps one at a time on plain byte vectors. The later
 * ones install a mod through ModTableTree and run the creature, weapon and item tables through the
 * whole path, comparing the log as well, since a bad cell is reported and passed over without
 * stopping the load.
 */
#include "data/mod_tables.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "data/creature_table.hpp"
#include "data/item_table.hpp"
#include "data/mod_set.hpp"
#include "data/weapon_table.hpp"
#include "sample_game/creature_table_writer.hpp"
#include "sample_game/weapon_table_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ModTables, ResolvesNamedAndTypedColumns) {
    struct Case {
        const char* table;
        const char* text;
        std::uint32_t record_size;
        std::uint16_t offset;
        ModColumnType type;
        std::uint8_t width;
    };
    using T = ModColumnType;
    // Named columns belong to one table and are matched without regard to case; the form
    // type@offset works on raw offsets, in decimal or hexadecimal, so 0x2E is 46. A trailing
    // number is an index counted from 0: damping_2_4 is damping_2[4], as the creature test reads
    // it back. In a 258-byte weapon record, offset 257 is the last one that a single byte can use.
    const Case cases[] = {
        {"Creature", "SPEED_WALK", 86, 38, T::u16, 2},     {"creature", "speed_walk", 86, 38, T::u16, 2},
        {"Creature", "u16@38", 86, 38, T::u16, 2},         {"Creature", "damping_2_4", 86, 80, T::u8, 1},
        {"Creature", "bonus_target_5", 86, 53, T::u8, 1},  {"Creature", "u8@4", 86, 4, T::u8, 1},
        {"Weapon", "smith_level", 258, 257, T::u8, 1},     {"Weapon", "u8@257", 258, 257, T::u8, 1},
        {"Weapon", "bonus_effect_7", 258, 230, T::u32, 4}, {"Weapon", "preview_offset_2", 258, 24, T::f32, 4},
        {"Weapon", "name", 258, 40, T::text, 64},          {"Items", "Name", 128, 55, T::text, 32},
        {"Items", "u8@0x2E", 128, 46, T::u8, 1},           {"Items", "I32@124", 128, 124, T::i32, 4},
        {"Items", "flags_word", 128, 0, T::u32, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ModColumn column;
        std::string error;
        ASSERT_TRUE(resolve_column(c.table, c.text, c.record_size, column, error)) << error;
        EXPECT_EQ(column.offset, c.offset);
        EXPECT_EQ(column.type, c.type);
        EXPECT_EQ(column.width, c.width);
    }
    ModColumn typed;
    std::string error;
    // The column keeps its heading as written, capitals included, though the type is matched
    // without regard to case.
    ASSERT_TRUE(resolve_column("Items", "U16@3", 128, typed, error));
    EXPECT_EQ(typed.name, "U16@3");
}

TEST(ModTables, RefusesUnknownMalformedAndOutsideColumns) {
    const std::string form = ": erwartet <typ>@<offset> mit typ u8, i8, u16, i16, u32, i32, f32";
    // A field must end inside the record: u16@257 would need 257 + 2 = 259 of 258 bytes, and
    // U8@128 begins right at the end. The very large offset is reported as outside the record and
    // must not wrap round to a small valid one. Text has no typed form, so text@3 is refused as
    // malformed.
    const std::tuple<const char*, const char*, std::uint32_t, std::string> cases[] = {
        {"Items", "bogus", 128, "unbekannte Spalte bogus"},
        {"Other", "kind", 128, "unbekannte Spalte kind"},
        {"Items", "u64@3", 128, "Spalte u64@3" + form},
        {"Items", "text@3", 128, "Spalte text@3" + form},
        {"Items", "u8@", 128, "Spalte u8@" + form},
        {"Items", "u8@-1", 128, "Spalte u8@-1" + form},
        {"Items", "u8@1x", 128, "Spalte u8@1x" + form},
        {"Weapon", "u16@257", 258, "Spalte u16@257 liegt hinter dem Satzende (258 Byte)"},
        {"Items", "U8@128", 128, "Spalte U8@128 liegt hinter dem Satzende (128 Byte)"},
        {"Items", "u32@99999999999999", 128, "Spalte u32@99999999999999 liegt hinter dem Satzende (128 Byte)"},
        // A named column is checked against the record size it is used with.
        {"Weapon", "smith_level", 200, "Spalte smith_level liegt hinter dem Satzende (200 Byte)"},
    };
    for (const auto& [table, text, size, expected] : cases) {
        ModColumn column;
        column.offset = 7;
        std::string error;
        EXPECT_FALSE(resolve_column(table, text, size, column, error)) << text;
        EXPECT_EQ(error, expected);
        EXPECT_EQ(column.offset, 7);  // untouched
    }
}

TEST(ModTables, WritesValuesInTheirTypesAndRanges) {
    using T = ModColumnType;
    struct Case {
        T type;
        std::uint8_t width;
        const char* value;
        Bytes expected;  // the field's bytes, or empty for a failure
        std::string error;
    };
    float f = 1.5f;
    std::uint32_t bits;
    // The expected bytes come from the bit pattern of 1.5f itself and are listed below from the
    // lowest byte up, the order in which the record stores numbers.
    std::memcpy(&bits, &f, 4);
    // Hexadecimal input is a plain number, not a bit pattern: 0xFF is 255 and does not fit i8,
    // while -1 does and is stored as FF. Numbers are stored low byte first, so 0x1234 becomes 34
    // 12. A float must use up the whole cell, have a point and be finite; 1e50 is beyond the range
    // of a float.
    const Case cases[] = {
        {T::u8, 1, "255", {0xFF}, ""},
        {T::u8, 1, "256", {}, "256 außerhalb von 0..255"},
        {T::u8, 1, "-1", {}, "-1 außerhalb von 0..255"},
        {T::i8, 1, "-1", {0xFF}, ""},
        {T::i8, 1, "0xFF", {}, "0xFF außerhalb von -128..127"},
        {T::i8, 1, "-128", {0x80}, ""},
        {T::u16, 2, "0x1234", {0x34, 0x12}, ""},
        {T::i16, 2, "-32769", {}, "-32769 außerhalb von -32768..32767"},
        {T::u32, 4, "4294967295", {0xFF, 0xFF, 0xFF, 0xFF}, ""},
        {T::u32, 4, "4294967296", {}, "4294967296 außerhalb von 0..4294967295"},
        {T::i32, 4, "-2147483648", {0, 0, 0, 0x80}, ""},
        {T::i32, 4, "2147483648", {}, "2147483648 außerhalb von -2147483648..2147483647"},
        // A hexadecimal number past the signed 64-bit range must not come back as -1.
        {T::i32, 4, "0xFFFFFFFFFFFFFFFF", {}, "0xFFFFFFFFFFFFFFFF außerhalb von -2147483648..2147483647"},
        {T::u8, 1, "abc", {}, "keine Zahl: abc"},
        {T::u8, 1, "", {}, "keine Zahl: "},
        {T::f32,
         4,
         "1.5",
         {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 24)},
         ""},
        {T::f32,
         4,
         "+1.5",
         {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), static_cast<std::uint8_t>(bits >> 16),
          static_cast<std::uint8_t>(bits >> 24)},
         ""},
        {T::f32, 4, "", {}, "keine Kommazahl: "},
        {T::f32, 4, "1.5x", {}, "keine Kommazahl: 1.5x"},
        {T::f32, 4, "1,5", {}, "keine Kommazahl: 1,5"},
        {T::f32, 4, "1e50", {}, "keine Kommazahl: 1e50"},
        {T::f32, 4, "nan", {}, "keine Kommazahl: nan"},
        {T::f32, 4, "-NaN", {}, "keine Kommazahl: -NaN"},
        {T::f32, 4, "inf", {}, "keine Kommazahl: inf"},
        {T::f32, 4, "-infinity", {}, "keine Kommazahl: -infinity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The field starts at 2 and is at most 4 bytes wide, so a marker byte remains on either
        // side of it. A write that is too wide would change one of them, and a failed write must
        // leave the field at 0xEE as well.
        Bytes record(8, 0xEE);
        std::string error;
        const ModColumn column{"c", 2, c.type, c.width};
        const bool ok = write_cell(record, column, c.value, error);
        EXPECT_EQ(ok, !c.expected.empty());
        EXPECT_EQ(error, c.error);
        Bytes field(record.begin() + 2, record.begin() + 2 + c.width);
        EXPECT_EQ(field, c.expected.empty() ? Bytes(c.width, 0xEE) : c.expected);
        EXPECT_EQ(record[1], 0xEE);
        EXPECT_EQ(record[2 + c.width], 0xEE);
    }

    Bytes record(40, 0xEE);
    std::string error;
    // A text field of 32 bytes holds at most 31 characters and a closing zero. From offset 4 the
    // text fills bytes 4 to 34, the zero is byte 35, and byte 36 is already outside.
    EXPECT_TRUE(write_cell(record, {"name", 4, T::text, 32}, std::string(40, 'x'), error));
    EXPECT_EQ(std::string(record.begin() + 4, record.begin() + 35), std::string(31, 'x'));
    EXPECT_EQ(record[35], 0);
    EXPECT_EQ(record[36], 0xEE);
    EXPECT_TRUE(write_cell(record, {"name", 4, T::text, 32}, "ab", error));
    EXPECT_EQ(record[5], 'b');
    EXPECT_EQ(record[6], 0);
    EXPECT_EQ(record[34], 0);  // the old text is cleared

    Bytes tiny(3, 0);
    EXPECT_FALSE(write_cell(tiny, {"u32@0", 0, T::u32, 4}, "1", error));  // never past the span
    EXPECT_EQ(tiny, Bytes(3, 0));
}

TEST(ModTables, FindsTheFirstRecordWithTheNumberInsideTheFile) {
    Bytes file = sample::creature_pak_file({Bytes(86, 0), Bytes(86, 0), Bytes(86, 0)});
    // Records start after 256 bytes and are 86 long, with their number at offset 0. The second and
    // third both get number 9, and the search must return the second, at 256 + 86 = 342.
    file[256 + 86] = 9;
    file[256 + 2 * 86] = 9;
    EXPECT_EQ(find_record(file, 86, 0, 9), file.data() + 256 + 86);
    EXPECT_EQ(find_record(file, 86, 0, 0), file.data() + 256);
    EXPECT_EQ(find_record(file, 86, 0, 10), nullptr);
    file[4] = 200;  // a count past the file's records
    // Giving the second record another number leaves 9 only in the third, so the search has to
    // walk to the last record. The search for 77 then must stop at the end of the data, not at the
    // count of 200.
    file[256 + 86] = 1;
    EXPECT_EQ(find_record(file, 86, 0, 9), file.data() + 256 + 2 * 86);
    EXPECT_EQ(find_record(file, 86, 0, 77), nullptr);
    // One byte less than the 256 that come before the first record.
    Bytes tiny(255, 0);
    EXPECT_EQ(find_record(tiny, 86, 0, 0), nullptr);
}

// A game folder with one mod whose tables/ folder holds the given CSV file, installed as
// the current mod set for the object's life.
class ModTableTree {
public:
    // The file name selects the table, so "Creature.csv" holds rows for Creature. Reading the load
    // order and installing the set must come last, when the files exist.
    ModTableTree(const std::string& csv_name, const std::string& csv_text) {
        test::write_text(dir.path() / "mods" / "load_order.txt", "m1\n");
        test::write_text(dir.path() / "mods" / "m1" / "tables" / csv_name, csv_text);
        install_mods(read_load_order(dir.str("game"), dir.str("mods")));
    }
    // A destructor's body runs before its members are destroyed, so the set is taken out of use
    // while its folder still exists.
    ~ModTableTree() { install_mods(nullptr); }

    test::TempDir dir;
};

TEST(ModTables, PatchesCreatureRecordsAndLogsBadCells) {
    // An empty cell leaves its field alone, so row 2 has only the unknown column and changes
    // nothing. Row 5 has no record in the file. In row 1 the good cells are still written although
    // others fail, which makes 1 changed record.
    ModTableTree tree("Creature.csv",
                      "id,SPEED_WALK,u16@40,u32@0,u8@3,bogus,damping_2_4,flags\n"
                      "1,150,400,5,5,7,9,300\n"
                      "2,,,,,x,,\n"
                      "5,1,,,,,,\n");
    sample::CreatureRecordSpec one;
    one.id = 1;
    one.speed_walk = 10;
    one.flags = 4;
    sample::CreatureRecordSpec two;
    two.id = 2;
    const std::string path = tree.dir.str("Creature.pak");
    const Bytes original =
        sample::creature_pak_file({sample::creature_record_bytes(one), sample::creature_record_bytes(two)});
    test::write_bytes(path, original);

    // The capture starts after the tree has read its load order, so the comparison holds only
    // lines from loading the table.
    test::LogCapture log(tree.dir);
    const CreatureTable table = load_creature_table(path);
    // Named columns are handled before typed ones, whatever their order in the heading, so flags
    // is reported before u32@0. The number fills bytes 0 to 3, and u8@3 is refused because it
    // touches just the last of them.
    EXPECT_EQ(log.text(),
              "Mod-Tabelle Creature 1: unbekannte Spalte bogus\n"
              "Mod-Tabelle Creature 1.flags: 300 außerhalb von 0..255\n"
              "Mod-Tabelle Creature 1: Spalte u32@0 überschreibt die Nummer, übergangen\n"
              "Mod-Tabelle Creature 1: Spalte u8@3 überschreibt die Nummer, übergangen\n"
              "Mod-Tabelle Creature 2: unbekannte Spalte bogus\n"
              "Mod-Tabelle Creature: Nummer 5 gibt es nicht, Zeile übergangen\n"
              "Mods: 1 Sätze in Creature geändert\n");
    const CifRecord* c = table.find(1);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->speed_walk, 150);
    EXPECT_EQ(c->speed_run, 400);
    EXPECT_EQ(c->damping_2[4], 9);
    EXPECT_EQ(c->flags, 4);
    EXPECT_EQ(c->raw[38], 150);
    // The second record starts at 256 + 86 and must still match the original file byte for byte.
    EXPECT_TRUE(std::equal(table.find(2)->raw.begin(), table.find(2)->raw.end(), original.begin() + 256 + 86));
    EXPECT_EQ(table.records.size(), 2u);
}

TEST(ModTables, PatchesWeaponRecordsBeforeTheyAreParsed) {
    const std::string long_name(70, 'L');
    // This CSV is separated by semicolons, while the creature file uses commas. The name has 70
    // characters, more than the 64-byte field can take, so 63 and a closing zero remain.
    ModTableTree tree("Weapon.csv",
                      "id;name;u8@128;smith_level;price;preview_scale;u16@257\n"
                      "100;" +
                          long_name + ";1;5;500;2.5;1\n");
    sample::WeaponRecordSpec w;
    w.name = "Alt";
    w.values.id = 100;
    const std::string path = tree.dir.str("Weapon.pak");
    // The tail bytes lie outside the 258-byte records, and the marker 0x77 shows whether patching
    // reaches them.
    test::write_bytes(path, sample::weapon_pak_file({sample::weapon_record_bytes(w)}, {Bytes(64, 0x77)}));

    test::LogCapture log(tree.dir);
    const WeaponTable table = load_weapon_table(path);
    EXPECT_EQ(log.text(),
              "Mod-Tabelle Weapon 100: Spalte u16@257 liegt hinter dem Satzende (258 Byte)\n"
              "Mod-Tabelle Weapon 100: Spalte u8@128 überschreibt die Nummer, übergangen\n"
              "Mods: 1 Sätze in Weapon geändert\n");
    const WeaponRecord* r = table.find(100);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->name, std::string(63, 'L'));
    EXPECT_EQ(r->values.smith_level, 5);
    EXPECT_EQ(r->values.price, 500u);
    EXPECT_EQ(r->preview_scale, 2.5f);
    EXPECT_EQ(r->raw[136], 0xF4);  // 500 = 0x01F4
    EXPECT_EQ(r->tail[0], 0x77);   // tails are not records
}

TEST(ModTables, PatchesItemSlotsByNumber) {
    // An item's number is its slot, not a field in the record, so u32@0 is allowed here, unlike in
    // Creature. In row 12 it overwrites what kind wrote, although kind stands later in the
    // heading.
    ModTableTree tree("Items.csv",
                      "id,category,u32@0,kind,name,bogus\n"
                      "0,1,,,,\n"
                      "32768,1,,,,\n"
                      "10,6,,,Neu,\n"
                      "11,,,,,x\n"
                      "12,,0x01020304,0xAA,,\n");
    ItemTable items;
    // The slots run from 0 to 32767. Number 0 is refused although its slot exists, and 32768 is
    // the first past the end.
    items.slots.resize(32768);
    items.slots[12].present = 1;

    test::LogCapture log(tree.dir);
    // Rows 10 and 12 count. Row 11 has only an unknown column, and the other two have no valid
    // slot.
    EXPECT_EQ(apply_item_mods(items), 2u);
    Bytes no_rows = sample::creature_pak_file({});
    EXPECT_EQ(apply_creature_mods(no_rows), 0u);  // no rows: nothing logged
    // Messages come in ascending order of the item number, so 32768 is reported last although it
    // is the second row of the CSV.
    EXPECT_EQ(log.text(),
              "Mod-Tabelle Items: Nummer 0 gibt es nicht, Zeile übergangen\n"
              "Mod-Tabelle Items 11: unbekannte Spalte bogus\n"
              "Mod-Tabelle Items: Nummer 32768 gibt es nicht, Zeile übergangen\n"
              "Mods: 2 Sätze in Items geändert\n");
    EXPECT_EQ(items.at(10).present, 1);  // a row fills an empty slot
    EXPECT_EQ(items.at(10).category(), 6);
    EXPECT_EQ(items.at(10).name(), "Neu");
    EXPECT_EQ(items.at(11).present, 0);           // a row whose every cell failed changes nothing
    EXPECT_EQ(items.at(12).u32(0), 0x01020304u);  // u32@0 comes after kind and wins
}

}  // namespace
}  // namespace orvane
