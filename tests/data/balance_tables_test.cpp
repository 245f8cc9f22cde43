/*
 * Writes balance and table files with the sample_game builders, reads them back and compares the
 * records, then feeds the readers damaged input. Two kinds of failure are kept apart: a count that
 * does not fit the remaining bytes, or bytes left over, raises std::runtime_error with a text
 * naming the table, while a number cut short raises std::out_of_range. Balance floats that are not
 * finite are no failure; they are replaced and logged once a run, so that record outlasts a single
 * test. The last test loads a whole sample game from disk.
 */
#include "data/balance_tables.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/balance_writer.hpp"
#include "sample_game/byte_sink.hpp"
#include "sample_game/sample_texts.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using test::error_of;

const std::string read_error = "ByteView::read außerhalb des Bereichs";

// u32 values as file bytes.
std::vector<std::uint8_t> words(std::initializer_list<std::uint32_t> list) {
    sample::ByteSink out;
    for (std::uint32_t v : list) out.u32(v);
    return out.bytes;
}

std::vector<std::uint8_t> concat(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(BalanceTables, ReadsEverySection) {
    sample::BalanceSpec spec;
    spec.values = {1, 2, 3, 4, 5};
    // The entry without triples checks that a zero count is consumed and the next section still
    // starts at the right place.
    spec.table1 = {{7, {{1, 2, 3}, {4, 5, 6}}}, {8, {}}};
    // Key 0 occurs twice with different values: the reader has to keep duplicates in file order,
    // which a map would lose.
    spec.pairs_a = {{0, 10}, {3, 30}, {0, 11}};
    spec.pairs_b = {{9, 90}};
    spec.horse_data = {{1, 2, 3, 4, 5, 6, 7, 8}};
    spec.effect_chances = {{1, 2, 3, 4}, {5, 6, 7, 8}};
    spec.weapon_skills = {{2, {20, 21}}, {3, {}}};
    sample::RegionSpec full;
    full.head = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    full.name = std::string(32, 'N');  // no NUL in the field: all 32 characters
    full.value_a = 0xA;
    full.value_b = 0xB;
    full.value_c = 0xC;
    full.value_d = 0xD;
    sample::RegionSpec short_name;
    short_name.name = "Ashen Vale";
    spec.regions = {full, short_name};

    BalanceTables t = read_balance_bin(sample::balance_bin_file(spec));
    EXPECT_EQ(t.values, (std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
    ASSERT_EQ(t.table1.size(), 2u);
    EXPECT_EQ(t.table1[0].key, 7u);
    EXPECT_EQ(t.table1[0].triples, spec.table1[0].second);
    EXPECT_TRUE(t.table1[1].triples.empty());
    EXPECT_EQ(t.pairs_a, spec.pairs_a);
    EXPECT_EQ(t.pairs_b, spec.pairs_b);
    EXPECT_EQ(t.horse_data, spec.horse_data);
    EXPECT_EQ(t.effect_chances, spec.effect_chances);
    ASSERT_EQ(t.weapon_skills.size(), 2u);
    EXPECT_EQ(t.weapon_skills[0].key, 2u);
    EXPECT_EQ(t.weapon_skills[0].values, (std::vector<std::uint32_t>{20, 21}));
    EXPECT_TRUE(t.weapon_skills[1].values.empty());
    ASSERT_EQ(t.regions.size(), 2u);
    EXPECT_EQ(t.regions[0].head[15], 16u);
    EXPECT_EQ(t.regions[0].name, std::string(32, 'N'));
    EXPECT_EQ(t.regions[0].value_a, 0xAu);
    EXPECT_EQ(t.regions[0].value_b, 0xBu);
    EXPECT_EQ(t.regions[0].value_c, 0xCu);
    EXPECT_EQ(t.regions[0].value_d, 0xDu);
    EXPECT_EQ(t.regions[1].name, "Ashen Vale");
}

TEST(BalanceTables, EmptyFileAndLeftOverBytes) {
    // The file has eight sections, each led by a 4-byte count, so 32 zero bytes are a whole file
    // with nothing in it. One byte more is left over. One byte less cuts the eighth count, which
    // shows as a range error and not as a bad count.
    const BalanceTables t = read_balance_bin(std::vector<std::uint8_t>(32, 0));
    EXPECT_TRUE(t.values.empty());
    EXPECT_TRUE(t.regions.empty());
    EXPECT_EQ(error_of<std::runtime_error>([] { read_balance_bin(std::vector<std::uint8_t>(33, 0)); }),
              "Balance.bin: 1 Bytes übrig");
    EXPECT_EQ(error_of<std::out_of_range>([] { read_balance_bin(std::vector<std::uint8_t>(31, 0)); }), read_error);
}

TEST(BalanceTables, EveryCountIsCheckedBeforeReading) {
    // k zero counts put the bad count at step k + 1.
    auto at_step = [](std::size_t zero_counts, const std::vector<std::uint8_t>& tail) {
        return concat(std::vector<std::uint8_t>(4 * zero_counts, 0), tail);
    };
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    // Each tail holds less than its count asks for. A triple takes 12 bytes, so 11 are refused; a
    // pair takes 8 and 4 are there. Entries with a list of their own are checked twice: the outer
    // count against the least an entry can take, 8 bytes for key and inner count, and then the
    // inner count against what is left. Four bytes of 1 make the HorseData count 0x01010101 =
    // 16843009.
    const std::vector<Case> cases = {
        {concat(words({5}), {1, 2, 3, 4}), "Balance.bin: Anzahl 5 passt nicht in die Datei"},
        {at_step(1, words({2, 7, 0, 0})), "Balance.bin Tabelle 1: Anzahl 2 passt nicht in die Datei"},
        {at_step(1, concat(words({1, 7, 1}), std::vector<std::uint8_t>(11, 0))),
         "Balance.bin Tabelle 1: Anzahl 1 passt nicht in die Datei"},
        {at_step(2, words({1, 0})), "Balance.bin Paare: Anzahl 1 passt nicht in die Datei"},
        {at_step(3, words({1, 0})), "Balance.bin Paare: Anzahl 1 passt nicht in die Datei"},
        {at_step(4, std::vector<std::uint8_t>(4 + 31, 1)),
         "Balance.bin HorseData: Anzahl 16843009 passt nicht in die Datei"},
        {at_step(5, words({1, 0, 0})), "Balance.bin Effektchancen: Anzahl 1 passt nicht in die Datei"},
        {at_step(6, words({1, 0})), "Balance.bin Waffenfertigkeiten: Anzahl 1 passt nicht in die Datei"},
        {at_step(6, words({1, 5, 2, 0})), "Balance.bin Waffenfertigkeiten: Anzahl 2 passt nicht in die Datei"},
        {at_step(7, concat(words({2}), std::vector<std::uint8_t>(127, 0))),
         "Balance.bin Regionen: Anzahl 2 passt nicht in die Datei"},
        // The product of a hostile count and the element size is taken in 64 bits.
        {at_step(7, concat(words({0xFFFFFFFFu}), std::vector<std::uint8_t>(64, 0))),
         "Balance.bin Regionen: Anzahl 4294967295 passt nicht in die Datei"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The type matters as well as the text: a reader that trusted the count would run into the
        // end and raise a range error that names no section.
        EXPECT_EQ(error_of<std::runtime_error>([&] { read_balance_bin(cases[i].bytes); }), cases[i].error)
            << "case " << i;
    }
}

TEST(BalanceTables, ValuesAreReadByByteOffset) {
    sample::BalanceSpec spec;
    spec.values.assign(4000, 0);
    const float scale = 1.25f;
    // The values are one block of bytes with numbers at fixed offsets, so a float is copied in
    // bytewise. 3996 is the last offset in 4000 bytes where one fits; reading at 3997 would need
    // byte 4000.
    std::memcpy(spec.values.data() + 3996, &scale, sizeof scale);
    const BalanceTables t = read_balance_bin(sample::balance_bin_file(spec));
    const ByteView values(t.values);
    EXPECT_EQ(values.read<float>(3996), 1.25f);
    EXPECT_EQ(error_of<std::out_of_range>([&] { values.read<float>(3997); }), read_error);
}

// NaN or an infinity among the floats (a mod's Balance.bin) would leave the hero standing with no
// word in the log: each is logged once with its offset and takes its default.
TEST(BalanceTables, NonFiniteFloatsTakeTheirDefaultAndAreLogged) {
    sample::BalanceSpec spec;
    spec.values.assign(4000, 0);
    // Copies 4 bytes whatever the type, so value must be a 4-byte one such as float or
    // std::int32_t.
    auto put = [&](std::size_t offset, auto value) { std::memcpy(spec.values.data() + offset, &value, 4); };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    put(1788, nan);               // the speed factor of the hero and of every attack
    put(32, -inf);                // a divisor of the rules
    put(3996, inf);               // a bonus value of the items
    put(1792, 7.5f);              // finite values stay
    put(1928, std::int32_t{-1});  // an integer, whose bits read as a float would be NaN
    test::TempDir dir;
    // The capture has to stand before the read, which writes the lines. Declared after dir, it is
    // also destroyed before it.
    test::LogCapture log(dir);
    const BalanceTables t = read_balance_bin(sample::balance_bin_file(spec));
    const ByteView values(t.values);
    // The default depends on the place: 1.25 at byte 1788, 0 at the other two.
    EXPECT_EQ(values.read<float>(1788), 1.25f);
    EXPECT_EQ(values.read<float>(32), 0.0f);
    EXPECT_EQ(values.read<float>(3996), 0.0f);
    EXPECT_EQ(values.read<float>(1792), 7.5f);
    EXPECT_EQ(values.read<std::int32_t>(1928), -1);
    // The whole log is compared, so the finite float and the integer must have left no line. The
    // lines come in order of offset, not in the order of the put calls.
    EXPECT_EQ(log.text(),
              "Balance.bin: Wert bei Byte 32 ist keine endliche Zahl (-inf), 0 genommen\n"
              "Balance.bin: Wert bei Byte 1788 ist keine endliche Zahl (nan), 1.25 genommen\n"
              "Balance.bin: Wert bei Byte 3996 ist keine endliche Zahl (inf), 0 genommen\n");

    // A block that ends inside the floats is checked as far as it goes.
    spec.values.resize(1790);
    // Only two bytes of the float at 1788 are left, so the one at 1784 is the last that can be
    // checked. The reader must neither run past the end nor refuse the file.
    const BalanceTables cut = read_balance_bin(sample::balance_bin_file(spec));
    EXPECT_EQ(cut.values.size(), 1790u);
    EXPECT_EQ(ByteView(cut.values).read<float>(1784), 0.0f);
}

// The file is read at the start and again at every game start and load: a broken value is named
// once a program run, not once a read, and a value broken another way is named again.
TEST(BalanceTables, EachNonFiniteValueIsLoggedOnceARun) {
    sample::BalanceSpec spec;
    spec.values.assign(4000, 0);
    auto put = [&](std::size_t offset, float value) { std::memcpy(spec.values.data() + offset, &value, 4); };
    // These offsets must differ from those in the test above: a value already named there in the
    // same run would stay silent here.
    put(2528, std::numeric_limits<float>::quiet_NaN());
    put(2532, std::numeric_limits<float>::infinity());
    test::TempDir dir;
    test::LogCapture log(dir);
    for (int read = 0; read < 3; ++read) {
        const BalanceTables t = read_balance_bin(sample::balance_bin_file(spec));
        // The default is put in at each read, also when the value was logged by an earlier one.
        EXPECT_EQ(ByteView(t.values).read<float>(2528), 0.0f);
        EXPECT_EQ(ByteView(t.values).read<float>(2532), 0.0f);
    }
    // Offset and kind of value together decide what counts as logged: byte 2532 goes from inf to
    // -inf and gets a new line, while the NaN still at 2528 gets none.
    put(2532, -std::numeric_limits<float>::infinity());
    read_balance_bin(sample::balance_bin_file(spec));
    EXPECT_EQ(log.text(),
              "Balance.bin: Wert bei Byte 2528 ist keine endliche Zahl (nan), 0 genommen\n"
              "Balance.bin: Wert bei Byte 2532 ist keine endliche Zahl (inf), 0 genommen\n"
              "Balance.bin: Wert bei Byte 2532 ist keine endliche Zahl (-inf), 0 genommen\n");
}

TEST(BinTables, DecodeTheirRecords) {
    EXPECT_EQ(read_world_bin(sample::world_bin_file({{1, 2, 3}, {4, 5, 6}})),
              (std::vector<std::array<std::uint32_t, 3>>{{1, 2, 3}, {4, 5, 6}}));
    EXPECT_EQ(read_world2_bin(sample::world2_bin_file({9, 8, 7})), (std::vector<std::uint8_t>{9, 8, 7}));

    sample::SetSpec unset;
    unset.numbers = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    sample::SetSpec set;
    // Zero is a value like any other; a missing one is marked by 0xCCCCCCCC, which unset carries
    // by default.
    set.value = 0;
    const std::vector<SetRecord> sets = read_sets_bin(sample::sets_bin_file({unset, set}));
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_EQ(sets[0].numbers[9], 10u);
    EXPECT_EQ(sets[0].value, 0xCCCCCCCCu);
    EXPECT_FALSE(sets[0].has_value);
    EXPECT_TRUE(sets[1].has_value);

    sample::WeaponModSpec mod;
    mod.values[0] = 100;
    mod.values[5] = 1;
    mod.values[52] = 52;
    // Bonus words: chance | condition << 16, effect, low | high << 16, no_effect, both divisors.
    mod.bonuses = {{0x00070032, 0x00020105, 0xFFFE0003, 1, 15, 0}, {0, 0, 0, 0, 0, 13}};
    const std::vector<WeaponModRecord> mods = read_wpmod_bin(sample::wpmod_bin_file({mod, {}}));
    ASSERT_EQ(mods.size(), 2u);
    EXPECT_EQ(mods[0].values, mod.values);
    ASSERT_EQ(mods[0].bonuses.size(), 2u);
    // Two 16-bit fields share a word, the first in the low half: 0x00070032 is chance 0x32 = 50
    // and condition 7. The upper half of 0xFFFE0003 is read as signed, so high is -2 and not
    // 65534.
    const WeaponModBonus& bonus = mods[0].bonuses[0];
    EXPECT_EQ(bonus.chance, 50);
    EXPECT_EQ(bonus.condition, 7);
    EXPECT_EQ(bonus.effect, 0x00020105u);
    EXPECT_EQ(bonus.low, 3);
    EXPECT_EQ(bonus.high, -2);
    EXPECT_EQ(bonus.no_effect, 1);
    EXPECT_EQ(bonus.level_divisor, 15);
    EXPECT_EQ(bonus.group_divisor, 0);
    EXPECT_EQ(mods[0].bonuses[1].group_divisor, 13);
    EXPECT_TRUE(mods[1].bonuses.empty());

    EXPECT_EQ(read_wea_bin(sample::wea_bin_file({{1, 2}, {}, {3}})),
              (std::vector<std::vector<std::uint32_t>>{{1, 2}, {}, {3}}));
    EXPECT_TRUE(read_wea_bin(std::vector<std::uint8_t>{}).empty());
    // wea.bin has no count of its lists and is read until the bytes run out. An empty file is
    // therefore valid, and four zero bytes are one list of length 0.
    EXPECT_EQ(read_wea_bin(std::vector<std::uint8_t>(4, 0)), (std::vector<std::vector<std::uint32_t>>{{}}));

    const std::uint32_t upstairs = sample::stair_cell(50, 100, 2);
    const std::vector<StairLink> stairs = read_treppe_bin(sample::treppe_bin_file({{7, upstairs}}));
    ASSERT_EQ(stairs.size(), 1u);
    EXPECT_EQ(stairs[0].from, 7u);
    // x starts at bit 0, y at bit 13 and the level at bit 26.
    EXPECT_EQ(stairs[0].to, (2u << 26) + (100u << 13) + 50u);
    // The length of this table follows from the file size, 8 bytes a record, so an empty file is
    // an empty table. The point table below works the same way with 16 bytes.
    EXPECT_TRUE(read_treppe_bin(std::vector<std::uint8_t>{}).empty());

    EXPECT_EQ(read_static_map_bin(sample::static_map_file({{1, 2, 3, 4}, {5, 6, 7, 8}})),
              (std::vector<std::array<std::uint32_t, 4>>{{1, 2, 3, 4}, {5, 6, 7, 8}}));
    EXPECT_TRUE(read_static_map_bin(sample::static_map_file({})).empty());

    const std::vector<PointRecord> points = read_point_table(sample::point_table_file({{1, 2, 3, 4}}));
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0].values, (std::array<std::uint32_t, 4>{1, 2, 3, 4}));
    EXPECT_TRUE(read_point_table(std::vector<std::uint8_t>{}).empty());

    // Rust.bin begins with a count of its lists, and each list with a count of its pairs.
    EXPECT_EQ(read_rust_bin(sample::rust_bin_file({{{1, 2}, {3, 4}}, {}})),
              (std::vector<std::vector<U32Pair>>{{{1, 2}, {3, 4}}, {}}));
}

TEST(BinTables, RejectBadFiles) {
    using Reader = std::function<void(ByteView)>;
    struct Case {
        Reader read;
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    // The mark fills bytes 0 to 3 and the count bytes 4 to 7, low byte first; the changes below
    // aim at these places.
    std::vector<std::uint8_t> bad_tag = sample::static_map_file({});
    bad_tag[3] = 1;
    std::vector<std::uint8_t> static_short = sample::static_map_file({});
    static_short.pop_back();
    std::vector<std::uint8_t> static_long = sample::static_map_file({{1, 2, 3, 4}});
    static_long.push_back(0);
    std::vector<std::uint8_t> static_huge = sample::static_map_file({});
    static_huge[4] = 0xF0;
    static_huge[5] = static_huge[6] = 0xFF;
    static_huge[7] = 0x0F;  // 0x0FFFFFF0: 16 x count wraps in 32 bits to -256
    sample::WeaponModSpec three_bonuses;
    three_bonuses.bonuses.assign(3, {});
    std::vector<std::uint8_t> wpmod_short = sample::wpmod_bin_file({three_bonuses});
    wpmod_short.pop_back();

    // The readers return different types; these wrappers drop the results so that one table can
    // hold them.
    const Reader world = [](ByteView v) { read_world_bin(v); };
    const Reader world2 = [](ByteView v) { read_world2_bin(v); };
    const Reader sets = [](ByteView v) { read_sets_bin(v); };
    const Reader wpmod = [](ByteView v) { read_wpmod_bin(v); };
    const Reader wea = [](ByteView v) { read_wea_bin(v); };
    const Reader treppe = [](ByteView v) { read_treppe_bin(v); };
    const Reader static_map = [](ByteView v) { read_static_map_bin(v); };
    const Reader points = [](ByteView v) { read_point_table(v); };
    const Reader rust = [](ByteView v) { read_rust_bin(v); };
    // A count is checked before its records are read, and left-over bytes after them. {1, 1, 2}
    // promises World.bin a record of 12 bytes and has 8; {1, 1, 2, 3, 4} has the record and 4
    // bytes more. World2.bin counts single bytes, so 5 with none behind it fails. The static map
    // has to match its size exactly, and a count whose product with 16 would wrap must still be
    // refused.
    const std::vector<Case> cases = {
        {world, words({1, 1, 2}), "World.bin: Anzahl 1 passt nicht in die Datei"},
        {world, words({1, 1, 2, 3, 4}), "World.bin: 4 Bytes übrig"},
        {world2, words({5}), "World2.bin: Anzahl 5 passt nicht in die Datei"},
        {world2, words({0, 0}), "World2.bin: 4 Bytes übrig"},
        {sets, concat(words({1}), std::vector<std::uint8_t>(111, 0)), "sets.bin: Anzahl 1 passt nicht in die Datei"},
        {sets, concat(words({0}), {0}), "sets.bin: 1 Bytes übrig"},
        {wpmod, concat(words({1}), std::vector<std::uint8_t>(215, 0)), "wpmod.bin: Anzahl 1 passt nicht in die Datei"},
        // Three bonus records need 72 bytes; one is missing.
        {wpmod, wpmod_short, "wpmod.bin Boni: Anzahl 3 passt nicht in die Datei"},
        {wpmod, concat(sample::wpmod_bin_file({}), {0, 0}), "wpmod.bin: 2 Bytes übrig"},
        {wea, words({2, 1}), "wea.bin: Anzahl 2 passt nicht in die Datei"},
        {treppe, std::vector<std::uint8_t>(12, 0), "treppe.bin: Größe kein Vielfaches von 8"},
        {static_map, bad_tag, "static10_18.bin: Kennung map fehlt"},
        {static_map, static_short, "static10_18.bin: Kennung map fehlt"},
        {static_map, static_long, "static10_18.bin: Größe passt nicht"},
        {static_map, static_huge, "static10_18.bin: Größe passt nicht"},
        {points, std::vector<std::uint8_t>(17, 0), "Punkttabelle: Größe kein Vielfaches von 16"},
        {rust, words({2, 0}), "Rust.bin: Anzahl 2 passt nicht in die Datei"},
        {rust, words({1, 1, 5}), "Rust.bin Paare: Anzahl 1 passt nicht in die Datei"},
        {rust, words({1, 0, 9}), "Rust.bin: 4 Bytes übrig"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(error_of<std::runtime_error>([&] { cases[i].read(cases[i].bytes); }), cases[i].error) << "case " << i;
    }
    // A count cut short is a range error.
    EXPECT_EQ(error_of<std::out_of_range>([&] { read_wea_bin(std::vector<std::uint8_t>{0, 0}); }), read_error);
    // Empty input fails here, though not for wea.bin, because Rust.bin must at least hold its
    // leading count.
    EXPECT_EQ(error_of<std::out_of_range>([&] { read_rust_bin(std::vector<std::uint8_t>{}); }), read_error);
}

TEST(StairCells, PackAndUnpack) {
    const StairCell c = unpack_stair_cell((2u << 26) + (100u << 13) + 50u);
    EXPECT_EQ(c.x, 50);
    EXPECT_EQ(c.y, 100);
    EXPECT_EQ(c.level, 2);
    // The packed form is signed and the builder's is unsigned; the cast makes them comparable bit
    // for bit.
    EXPECT_EQ(pack_stair_cell(50, 100, 2), static_cast<std::int32_t>(sample::stair_cell(50, 100, 2)));
    // A negative level is packed as level 0. Shifted as it is, -3 would set the top bit and pass
    // for a high level.
    EXPECT_EQ(pack_stair_cell(1, 2, -3), pack_stair_cell(1, 2, 0));
    // Level 32 and up set the top bit: the packed form compares as a negative number.
    EXPECT_LT(pack_stair_cell(0, 0, 63), 0);
    // The level is unpacked as six unsigned bits, so a set top bit gives 63 and not -1.
    EXPECT_EQ(unpack_stair_cell(0xFFFFFFFFu).level, 63);
}

TEST(BinTables, SampleGameFilesLoad) {
    test::TempDir dir;
    sample::write_sample_texts(dir.path() / "game");
    GameFiles files(dir.str("game"), dir.str("game/mods"));
    auto bytes = [&](const std::string& path) { return read_file(files.require(path)); };

    const BalanceTables balance = read_balance_bin(bytes("bin/Balance.bin"));
    // 1.0 differs from the default of this place, 1.25, which shows that the value came from the
    // file.
    EXPECT_EQ(ByteView(balance.values).read<float>(1788), 1.0f);
    EXPECT_EQ(balance.pairs_a.size(), 18u);
    EXPECT_EQ(balance.regions.at(1).name, "Ashen Vale");
    EXPECT_EQ(read_world_bin(bytes("bin/World.bin")).size(), 2u);
    EXPECT_EQ(read_world2_bin(bytes("bin/World2.bin")).size(), 4u);
    const std::vector<SetRecord> sets = read_sets_bin(bytes("bin/sets.bin"));
    ASSERT_EQ(sets.size(), 2u);
    EXPECT_TRUE(sets[0].has_value);
    EXPECT_FALSE(sets[1].has_value);
    EXPECT_EQ(read_wpmod_bin(bytes("bin/wpmod.bin")).at(0).values[5], 2u);
    EXPECT_EQ(read_wea_bin(bytes("bin/wea.bin")).size(), 2u);
    const std::vector<StairLink> stairs = read_treppe_bin(bytes("bin/treppe.bin"));
    ASSERT_EQ(stairs.size(), 2u);
    // The stairs are ordered by from as a signed number, the order in which levels from 32 up come
    // before level 0.
    EXPECT_LT(static_cast<std::int32_t>(stairs[0].from), static_cast<std::int32_t>(stairs[1].from));
    EXPECT_EQ(stairs[0].from, static_cast<std::uint32_t>(pack_stair_cell(10, 12, 0)));
    EXPECT_EQ(unpack_stair_cell(stairs[0].to).level, 1);
    EXPECT_EQ(read_static_map_bin(bytes("bin/static10_18.bin")).size(), 2u);
    EXPECT_EQ(read_point_table_file(files, "bin/merc.bin").size(), 2u);
    // The Addon table has one record where bin/merc.bin has two, so a lookup that lost the folder
    // would be noticed.
    EXPECT_EQ(read_point_table_file(files, "bin/Addon/merc.bin").size(), 1u);
    EXPECT_EQ(read_point_table_file(files, "bin/MultiStart.bin").size(), 4u);
    EXPECT_EQ(read_rust_bin(bytes("bin/Rust.bin")).size(), 1u);
    // rfind with position 0 asks whether the message begins with these words; what follows them is
    // left open.
    EXPECT_EQ(error_of<std::runtime_error>([&] {
                  read_point_table_file(files, "bin/none.bin");
              }).rfind("Spieldatei fehlt: bin/none.bin", 0),
              0u);
    // Leaves no mod set installed for tests that run later in the same process.
    install_mods(nullptr);
}

}  // namespace
}  // namespace orvane
