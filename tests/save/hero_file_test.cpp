/*
 * Builds hero files and single sections from specs with the sample writers, reads them back and
 * compares the fields or the exact error text. The whole-file tests go through parse_hero_file,
 * while others call the reader of one section directly, so that single bytes can be patched or the
 * length cut at a chosen place. The expected messages tell which check stopped the reader, so a
 * change in the order of checks shows up here as well as a changed limit. The last tests go
 * through real files in a temporary folder and also look at what is logged for files that are left
 * out.
 */
#include "savefile/hero_file.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/file_io.hpp"
#include "sample_game/hero_file_writer.hpp"
#include "sample_game/sample_parts.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

// Gives nearly every field a value of its own, so that a reader that swaps two neighbours or
// starts at a wrong byte fails in the test that compares them. Zeros stand between the equipment
// types and between the skills on purpose: the reader must keep those positions rather than close
// the gaps.
sample::HeroFileSpec full_hero() {
    sample::HeroFileSpec h;
    h.version = 4;
    h.info.level = 12;
    h.info.hero_class = 3;
    h.info.name = "Gunhild Ö";
    h.info.equipment_types = {101, 0, 102};
    h.info.flags = {9, 1, 0, 1, 0, 0};
    h.values.mark_1 = 0xFEEDF00D;
    h.values.mark_2 = 0xC0DEF00D;
    h.values.mark_3 = 0xDEADBEEF;
    h.values.equipped[0] = 21;
    h.values.equipped[18] = 22;
    h.values.hero_class = 3;
    h.values.experience = 99999;
    h.values.kept_words_1 = {1, 2, 3, 4, 5, 6};
    h.values.attributes = {11, 12, 13, 14, 15, 16};
    h.values.kept_byte_1 = 17;
    h.values.hero_byte = 18;
    h.values.skill_ids = {1, 0, 3, 0, 0, 0, 0, 8};
    h.values.skill_levels = {2, 0, 4, 0, 0, 0, 0, 9};
    h.values.kept_bytes_1 = {1, 1, 2, 3, 5, 8, 13, 21};
    h.values.kept_words_2 = {7, 8, 9};
    h.values.hero_word = 0xBEEF;
    h.values.kept_word_1 = 0x4242;
    h.values.gold = 123456;
    h.values.kept_words_3 = {6, 5, 4, 3, 2, 1};
    h.values.level = 12;
    h.values.entries = {{0x01020304, 5, 6, 7, 8, 9, 10, 11}};
    sample::ItemValuesSpec own;
    own.id = 101;
    own.price = 95;
    own.damage_max = {9, 0, 0, 0};
    // The extra sets differ from the item's own set only in the price, 1 against 95, which shows
    // whether the reader mixes up the two groups.
    sample::ItemValuesSpec extra = own;
    extra.price = 1;
    h.items = {{21, 101, 0xAB, {extra, extra}, own}, {22, 102, 0, {}, own}, {21, 100, 0, {}, own}};
    h.backpack.head = {1, 2, 3, 4};
    h.backpack.width = 16;
    h.backpack.height = 16;
    // Indexes 0 and 255 are the first and the last cell of the 16 x 16 grid, the largest that is
    // accepted.
    h.backpack.cells = {{0, 22, 5, 6, 0x01020304}, {255, 21, 0, 0, 0}};
    h.backpack.weapon_sets = {21, 0, 22, 0, 0, 0, 0, 0, 0, 0};
    h.second_container.width = 2;
    h.second_container.height = 1;
    h.second_container.cells = {{1, 22, 0, 0, 0}};
    h.second_container.with_weapon_sets = false;
    return h;
}

// Goes through the whole-file reader, so the archive's own checks run before those of the
// sections.
OriginalHero parse(const Bytes& b) { return parse_hero_file(b.data(), b.size()); }
std::string parse_error(const Bytes& b) {
    return test::error_of([&] { parse(b); });
}

// Both passes expect the same values and differ only in the packed flag, so the stored form of a
// section must not show in anything read from it.
TEST(HeroFile, ReadsEverySectionRawOrPacked) {
    for (bool packed : {false, true}) {
        sample::HeroFileSpec spec = full_hero();
        spec.packed = packed;
        const OriginalHero h = parse(sample::hero_file_bytes(spec));
        EXPECT_EQ(h.kind, "AMH");
        EXPECT_EQ(h.version, 4);
        EXPECT_EQ(h.header_words[0], 5u);  // the slot count
        ASSERT_EQ(h.sections.size(), 5u);
        EXPECT_EQ(h.sections[1].type, 199u);
        EXPECT_EQ(h.sections[1].packed, packed);
        // The fixed part of the values section is 1229 bytes. The single entry adds 22: words of 4
        // and 2 bytes, two single bytes, a word of 2 and three of 4.
        EXPECT_EQ(h.sections[1].bytes.size(), 1229u + 22u);

        EXPECT_EQ(h.info.level, 12);
        EXPECT_EQ(h.info.hero_class, 3);
        EXPECT_EQ(h.info.name, "Gunhild Ö");
        EXPECT_EQ(h.info.equipment_types, (std::vector<std::uint32_t>{101, 0, 102}));
        EXPECT_EQ(h.info.flags, (std::array<std::uint8_t, 6>{9, 1, 0, 1, 0, 0}));

        const OriginalHeroValues& v = h.values;
        EXPECT_EQ(v.mark_1, 0xFEEDF00Du);
        EXPECT_EQ(v.mark_2, 0xC0DEF00Du);
        EXPECT_EQ(v.mark_3, 0xDEADBEEFu);
        EXPECT_EQ(v.equipped[0], 21u);
        EXPECT_EQ(v.equipped[18], 22u);
        EXPECT_EQ(v.hero_class, 3);
        EXPECT_EQ(v.experience, 99999u);
        EXPECT_EQ(v.kept_words_1[5], 6);
        EXPECT_EQ(v.attributes, (std::array<std::uint8_t, 6>{11, 12, 13, 14, 15, 16}));
        EXPECT_EQ(v.kept_byte_1, 17);
        EXPECT_EQ(v.hero_byte, 18);
        EXPECT_EQ(v.skill_ids[7], 8);
        EXPECT_EQ(v.skill_levels[2], 4);
        EXPECT_EQ(v.kept_bytes_1[7], 21);
        EXPECT_EQ(v.kept_words_2[2], 9);
        EXPECT_EQ(v.hero_word, 0xBEEF);
        EXPECT_EQ(v.kept_word_1, 0x4242);
        EXPECT_EQ(v.gold, 123456u);
        EXPECT_EQ(v.kept_words_3[0], 6);
        EXPECT_EQ(v.level, 12);
        ASSERT_EQ(v.entries.size(), 1u);
        const OriginalHeroEntry& e = v.entries[0];
        EXPECT_EQ(e.word_0, 0x01020304u);
        EXPECT_EQ(e.word_4, 5);
        EXPECT_EQ(e.byte_6, 6);
        EXPECT_EQ(e.byte_7, 7);
        EXPECT_EQ(e.word_8, 8);
        EXPECT_EQ(e.word_10, 9u);
        EXPECT_EQ(e.word_14, 10u);
        EXPECT_EQ(e.word_18, 11u);

        // Two records with id 21: both are kept in section order.
        ASSERT_EQ(h.items.size(), 3u);
        EXPECT_EQ(h.items[0].id, 21u);
        EXPECT_EQ(h.items[0].type, 101u);
        EXPECT_EQ(h.items[0].item_word, 0xABu);
        ASSERT_EQ(h.items[0].extra_values.size(), 2u);
        EXPECT_EQ(h.items[0].extra_values[1].price, 1u);
        EXPECT_EQ(h.items[0].own_values.price, 95u);
        EXPECT_EQ(h.items[0].own_values.damage_max[0], 9);
        EXPECT_EQ(h.items[2].type, 100u);

        // The width and the height are the last two of the six head words, which places them at
        // bytes 8 and 10 of the block.
        EXPECT_EQ(h.backpack.head, (std::array<std::uint16_t, 6>{1, 2, 3, 4, 16, 16}));
        ASSERT_EQ(h.backpack.cells.size(), 2u);
        EXPECT_EQ(h.backpack.cells[0].index, 0u);
        EXPECT_EQ(h.backpack.cells[0].item_id, 22u);
        EXPECT_EQ(h.backpack.cells[0].byte_5, 5);
        EXPECT_EQ(h.backpack.cells[0].byte_6, 6);
        EXPECT_EQ(h.backpack.cells[0].word_8, 0x01020304u);
        EXPECT_EQ(h.backpack.cells[1].index, 255u);
        // Ten weapon set words were written, but the eight zeros among them are dropped, so a
        // position in this list is not a position in the file.
        EXPECT_EQ(h.backpack.weapon_sets, (std::vector<std::uint32_t>{21, 22}));
        ASSERT_EQ(h.second_container.cells.size(), 1u);
        EXPECT_EQ(h.second_container.cells[0].index, 1u);
        EXPECT_TRUE(h.second_container.weapon_sets.empty());  // a 4108-byte block has none
    }
}

// A file with a valid head but no known section is not an error: type 77 is kept as raw bytes and
// the parsed parts keep their empty defaults.
TEST(HeroFile, SectionsTheFileLacksStayEmpty) {
    const Bytes b = sample::container_file("AMH", 1, {{77, {1, 2, 3}, false}});
    const OriginalHero h = parse(b);
    ASSERT_EQ(h.sections.size(), 1u);
    EXPECT_EQ(h.sections[0].bytes, (std::vector<std::uint8_t>{1, 2, 3}));  // cut to the declared size
    EXPECT_EQ(h.info.level, 0);
    EXPECT_TRUE(h.info.name.empty());
    EXPECT_TRUE(h.items.empty());
    EXPECT_TRUE(h.values.entries.empty());
    EXPECT_TRUE(h.backpack.cells.empty());
}

// The second section begins right behind the first body, so the stored length of the first is the
// full 300 bytes. Only the declared size can then shorten it.
TEST(HeroFile, ARawBodyLongerThanDeclaredIsCut) {
    Bytes body(300);
    for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<unsigned char>(i);
    Bytes b = sample::container_file("AMH", 1, {{77, body, false}, {78, {}, false}});
    // A slot takes 12 bytes from byte 256 on, with the unpacked size at its byte 8. The old size
    // 300 is 0x012C, so both low bytes have to change to make it 200.
    b[256 + 8] = 200;  // the entry's unpacked size
    b[256 + 9] = 0;
    const OriginalHero h = parse(b);
    EXPECT_EQ(h.sections[0].bytes, std::vector<std::uint8_t>(body.begin(), body.begin() + 200));
}

// A name of 32 units fills its field from byte 8 up to byte 72 and leaves no room for a
// terminator, so the reader must also stop at the end of the field.
TEST(HeroFile, InfoNameAndEquipmentLimits) {
    sample::HeroInfoSpec info;
    info.name = std::string(32, 'x');
    info.equipment_types.assign(64, 7);
    Bytes b = sample::hero_info_bytes(info);
    OriginalHeroInfo read = read_hero_info(b.data(), b.size());
    EXPECT_EQ(read.name, std::string(32, 'x'));
    EXPECT_EQ(read.equipment_types.size(), 64u);

    info.name = "Ada";
    info.equipment_types.clear();
    b = sample::hero_info_bytes(info);
    // "Ada" takes units 0 to 2 and the terminator is unit 3, so this writes unit 4, at byte 16.
    b[8 + 2 * 4] = 'z';  // after the terminating unit: ignored
    EXPECT_EQ(read_hero_info(b.data(), b.size()).name, "Ada");

    // Byte 136 holds the number of equipment types, and 65 is one more than the 64 accepted above.
    // It goes back to 0 afterwards so that the two short reads fail for their length and not for
    // the count.
    b[136] = 65;
    EXPECT_EQ(test::error_of([&] { read_hero_info(b.data(), b.size()); }),
              "AMH: unplausible Zahl der Ausrüstungsplätze");
    b[136] = 0;
    EXPECT_EQ(test::error_of([&] { read_hero_info(b.data(), 242); }), "ByteView::read außerhalb des Bereichs");
    // The 70 bytes end inside the name field, which is taken as one block. That is why the message
    // names sub here and read for the 242 bytes.
    EXPECT_EQ(test::error_of([&] { read_hero_info(b.data(), 70); }), "ByteView::sub außerhalb des Bereichs");
}

// Three entries make the section 1229 + 3 * 22 = 1295 bytes. One byte less cuts the third entry,
// which fails as a block, while 1228 bytes already cut the fixed part and fail on a single field.
TEST(HeroFile, ValuesNeedTheirFieldsAndEntriesInsideTheSection) {
    sample::HeroValuesSpec values;
    values.entries.resize(3);
    const Bytes b = sample::hero_values_bytes(values);
    EXPECT_EQ(read_hero_values(b.data(), b.size()).entries.size(), 3u);
    EXPECT_EQ(test::error_of([&] { read_hero_values(b.data(), b.size() - 1); }),
              "ByteView::sub außerhalb des Bereichs");
    EXPECT_EQ(test::error_of([&] { read_hero_values(b.data(), 1228); }), "ByteView::read außerhalb des Bereichs");
}

// Items are found by scanning for their mark, so a record that fails its checks must neither raise
// an error nor end the scan. The good record behind the wrong one is still expected.
TEST(HeroFile, ItemScanSkipsRecordsThatDoNotCheckOut) {
    sample::HeroItemSpec good{5, 100, 0, {}, {}};
    sample::HeroItemSpec wrong_lead = good;
    wrong_lead.id = 6;
    wrong_lead.lead_word = 99;  // does not equal the type
    Bytes section = sample::hero_items_bytes({wrong_lead, good});
    std::vector<OriginalItem> items = scan_hero_items(section.data(), section.size());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 5u);

    // A record claiming more value sets than fit is passed over; the scan resumes one byte
    // after its mark and finds the record hidden inside it.
    Bytes inner = sample::hero_item_bytes(good);
    Bytes outer = sample::hero_item_bytes({7, 100, 0, {}, {}});
    outer[4 + 251] = 200;
    outer.insert(outer.begin() + 8, inner.begin(), inner.end());
    items = scan_hero_items(outer.data(), outer.size());
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].id, 5u);

    OriginalItem item;
    std::uint32_t next = 0;
    // The offset passed is that of the mark, which stands 4 bytes into a record. A refused record
    // is reported by the return value and not by an exception, which lets the scan go on.
    EXPECT_FALSE(read_original_item(outer.data(), outer.size(), 4, item, &next));
    EXPECT_TRUE(read_original_item(inner.data(), inner.size(), 4, item, &next));
    // On success next is the offset just behind the record, here the end of the buffer. One byte
    // less or an offset one too far must each be refused.
    EXPECT_EQ(next, inner.size());
    EXPECT_FALSE(read_original_item(inner.data(), inner.size() - 1, 4, item, &next));
    EXPECT_FALSE(read_original_item(inner.data(), inner.size(), 5, item, &next));
    EXPECT_TRUE(scan_hero_items(inner.data(), 255).empty());
}

// The limit applies to the product of the two sides: 17 * 16 = 272 is refused, whereas a width of
// 0 with a height of 40000 gives 0 cells and passes. The cell written at index 0 is then not read.
TEST(HeroFile, ContainerGridAndWeaponSets) {
    sample::HeroContainerSpec c;
    c.width = 17;
    c.height = 16;
    Bytes b = sample::hero_container_bytes(c);
    EXPECT_EQ(test::error_of([&] { read_original_container(b.data(), b.size()); }),
              "AMH: Rucksackraster größer als 256 Zellen");
    c.width = 0;
    c.height = 40000;
    c.weapon_sets = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    c.cells = {{0, 5, 0, 0, 0}};
    b = sample::hero_container_bytes(c);
    OriginalContainer read = read_original_container(b.data(), b.size());
    EXPECT_TRUE(read.cells.empty());
    EXPECT_EQ(read.weapon_sets.size(), 10u);
    // A full grid ends at byte 4108, and the sets are read only if the block holds all of them.
    // Cut to 4227 bytes it still reads, but without any set.
    EXPECT_TRUE(read_original_container(b.data(), 4227).weapon_sets.empty());
    EXPECT_EQ(test::error_of([&] { read_original_container(b.data(), 11); }), "ByteView::read außerhalb des Bereichs");
    b[8] = 4;  // a 4 x 1 grid: its cells lie beyond a 1040-byte block
    b[10] = 1;
    // The height 40000 is 0x9C40, so its high byte must be cleared too; otherwise the grid would
    // fail the size check before its cells are looked up.
    b[11] = 0;
    EXPECT_EQ(test::error_of([&] { read_original_container(b.data(), 1040); }), "ByteView::sub außerhalb des Bereichs");
}

TEST(HeroFile, NoHeroFileFailsWithItsReason) {
    sample::HeroFileSpec spec = full_hero();
    Bytes b = sample::hero_file_bytes(spec);
    // Changing the third letter turns AMH into AMS, the kind of a saved game. The archive reader
    // takes both kinds, so this refusal belongs to the hero reader.
    Bytes save = b;
    save[2] = 'S';
    EXPECT_EQ(parse_error(save), "AMH: Kennung fehlt");
    EXPECT_EQ(parse_error(Bytes(b.begin(), b.begin() + 447)), "AMH: Datei zu klein");

    // 20 * 16 = 320 cells. The error of a single section must come through the whole-file reader
    // unchanged.
    spec.backpack.width = 20;
    EXPECT_EQ(parse_error(sample::hero_file_bytes(spec)), "AMH: Rucksackraster größer als 256 Zellen");

    test::TempDir dir;
    EXPECT_EQ(test::error_of([&] { load_hero_file(dir.str("hero00.pax")); }),
              "Datei nicht lesbar: " + dir.str("hero00.pax"));
    sample::put_file(dir.path() / "hero00.pax", b);
    EXPECT_EQ(load_hero_file(dir.str("hero00.pax")).info.name, "Gunhild Ö");
}

// Classes 1 to 9 count as known, so 0 and 10 test both sides of the range. A file that cannot be
// listed is skipped with a log line, and the files after it must still appear.
TEST(HeroFileList, ListsReadableHeroesOfAKnownClass) {
    test::TempDir dir;
    auto hero = [](std::int32_t hero_class, const std::string& name) {
        sample::HeroFileSpec h;
        h.info.hero_class = hero_class;
        h.info.level = 4;
        h.info.name = name;
        h.info.equipment_types = {100, 0};
        h.info.flags = {0, 0, 1, 0, 0, 0};
        return sample::hero_file_bytes(h);
    };
    sample::put_file(dir.path() / "hero01.pax", hero(9, "Neun"));
    sample::put_file(dir.path() / "hero02.pax", hero(0, "Null"));
    sample::put_file(dir.path() / "hero03.pax", hero(10, "Zehn"));
    sample::put_file(dir.path() / "hero04.pax", {'A', 'M', 'H'});
    sample::put_file(dir.path() / "hero05.pax", hero(1, "Eins"));
    // This hero would be valid under another name, so only the number in the file name can keep it
    // off the list.
    sample::put_file(dir.path() / "hero08.pax", hero(1, "Acht"));  // only 00..07 count

    std::vector<HeroFileInfo> list;
    std::string log;
    {
        // The capture has to exist before the call that logs, and its text is copied out while it
        // is still alive.
        test::LogCapture capture(dir);
        list = list_hero_files(dir.str());
        log = capture.text();
    }
    ASSERT_EQ(list.size(), 2u);
    // The slot comes from the file name and not from the place in the list: the second hero found
    // has slot 5.
    EXPECT_EQ(list[0].slot, 1);
    EXPECT_EQ(list[0].path, join_path(dir.str(), "hero01.pax"));
    EXPECT_EQ(list[0].level, 4);
    EXPECT_EQ(list[0].hero_class, 9);
    EXPECT_EQ(list[0].name, "Neun");
    EXPECT_EQ(list[0].values, (std::vector<std::uint32_t>{100, 0}));
    EXPECT_EQ(list[0].flags, (std::array<std::uint8_t, 6>{0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(selectable_difficulties(list[0].flags), 4);
    EXPECT_EQ(list[1].slot, 5);
    const std::string folder = dir.str();
    EXPECT_NE(log.find("Heldendatei " + join_path(folder, "hero02.pax") + ": unbekannte Klasse 0\n"),
              std::string::npos);
    EXPECT_NE(log.find("Heldendatei " + join_path(folder, "hero03.pax") + ": unbekannte Klasse 10\n"),
              std::string::npos);
    EXPECT_NE(log.find("Heldendatei " + join_path(folder, "hero04.pax") + ": AMH: Datei zu klein\n"),
              std::string::npos);
    // A folder that does not exist gives an empty list rather than an error.
    EXPECT_TRUE(list_hero_files(dir.str("missing")).empty());
}

}  // namespace
}  // namespace orvane
