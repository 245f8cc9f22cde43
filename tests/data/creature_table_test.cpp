/*
 * Builds creature records from a spec, wraps them in table files in memory or on disk, and checks
 * that parsing gives the same values back. Each record takes 86 bytes. The bonus kinds and targets
 * are interleaved on disk but come back as separate arrays, and the raw bytes stay available
 * beside the decoded fields. Lookup by id returns a pointer, which is null for an unknown id.
 */
#include "data/creature_table.hpp"

#include <gtest/gtest.h>

#include "data/mod_set.hpp"
#include "sample_game/creature_table_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;
using test::error_of;

TEST(CreatureTable, DecodesEveryFieldAndSplitsTheBonusPairs) {
    sample::CreatureRecordSpec c;
    // Four different bytes, so a wrong byte order would change the id.
    c.id = 0x01020304;
    c.creature_class = 5;
    c.byte_5 = 0xB5;
    c.flags = 0x81;
    c.byte_7 = 0xB7;
    c.exp_a = 1000;
    c.exp_b = 65535;
    c.base = {1, 2, 3, 4, 5, 6};
    c.bytes_18 = {0x18, 0x19};
    c.skills = {7, 8};
    for (std::size_t i = 0; i < 16; ++i) c.skills_extra[i] = static_cast<std::uint8_t>(100 + i);
    c.speed_walk = 140;
    c.speed_run = 320;
    c.bonus_kind = {10, 11, 12, 13, 14, 15};
    c.bonus_target = {20, 21, 22, 23, 24, 25};
    c.bonus_value = {30, 31, 32, 33, 34, 35};
    c.bonus_class = {40, 41, 42, 43, 44, 45};
    for (std::size_t g = 0; g < 4; ++g) {
        // Each cell gets its own value: group 2, entry 4 is 50 + 20 + 4 = 74, the byte expected at
        // offset 80 below.
        for (std::size_t e = 0; e < 5; ++e) c.damping[g][e] = static_cast<std::uint8_t>(50 + 10 * g + e);
    }
    const Bytes record = sample::creature_record_bytes(c);
    ASSERT_EQ(record.size(), 86u);
    EXPECT_EQ(record[42], 10);  // pairs on disk: kind, target, kind, target ...
    EXPECT_EQ(record[43], 20);
    EXPECT_EQ(record[80], 74);  // damping_2_4

    // The file bytes are a temporary that is gone after this statement, so the table must hold
    // copies for the checks below to work.
    const CreatureTable table = parse_creature_table(ByteView(sample::creature_pak_file({record})));
    ASSERT_EQ(table.records.size(), 1u);
    const CifRecord& r = table.records[0];
    EXPECT_EQ(r.id, 0x01020304u);
    EXPECT_EQ(r.creature_class, 5);
    EXPECT_EQ(r.byte_5, 0xB5);
    EXPECT_EQ(r.flags, 0x81);
    EXPECT_EQ(r.byte_7, 0xB7);
    EXPECT_EQ(r.exp_a, 1000);
    EXPECT_EQ(r.exp_b, 65535);
    EXPECT_EQ(r.base, c.base);
    EXPECT_EQ(r.bytes_18, c.bytes_18);
    EXPECT_EQ(r.skills, c.skills);
    EXPECT_EQ(r.skills_extra, c.skills_extra);
    EXPECT_EQ(r.speed_walk, 140);
    EXPECT_EQ(r.speed_run, 320);
    EXPECT_EQ(r.bonus_kind, c.bonus_kind);
    EXPECT_EQ(r.bonus_target, c.bonus_target);
    EXPECT_EQ(r.bonus_value, c.bonus_value);
    EXPECT_EQ(r.bonus_class, c.bonus_class);
    EXPECT_EQ(r.damping_0, c.damping[0]);
    EXPECT_EQ(r.damping_1, c.damping[1]);
    EXPECT_EQ(r.damping_2, c.damping[2]);
    EXPECT_EQ(r.damping_3, c.damping[3]);
    EXPECT_TRUE(std::equal(r.raw.begin(), r.raw.end(), record.begin()));
}

TEST(CreatureTable, FirstRecordWinsADuplicateIdAndBadHeadersFail) {
    sample::CreatureRecordSpec a;
    a.id = 3;
    a.speed_walk = 1;
    // The copy keeps id 3, so only speed_walk tells the two records apart.
    sample::CreatureRecordSpec b = a;
    b.speed_walk = 2;
    const CreatureTable table = parse_creature_table(
        ByteView(sample::creature_pak_file({sample::creature_record_bytes(a), sample::creature_record_bytes(b)})));
    // The duplicate is kept in records; only the lookup passes over it.
    EXPECT_EQ(table.records.size(), 2u);
    ASSERT_NE(table.find(3), nullptr);
    EXPECT_EQ(table.find(3)->speed_walk, 1);
    EXPECT_EQ(table.find(4), nullptr);

    Bytes v1 = sample::creature_pak_file({});
    // Byte 3 holds the version that the message shows as v1.
    v1[3] = 1;
    EXPECT_EQ(error_of([&] { parse_creature_table(ByteView(v1)); }), "CIF: unerwartete Kennung CIF v1");
    EXPECT_EQ(error_of<std::out_of_range>([&] { decode_cif_record(ByteView(Bytes(85, 0))); }),
              "ByteView::sub außerhalb des Bereichs");
}

TEST(CreatureTable, LoadsAFileWithoutModsUnchanged) {
    test::TempDir dir;
    // The mod set is shared by the whole process, so one left by an earlier test could change the
    // loaded file.
    install_mods(nullptr);
    sample::CreatureRecordSpec c;
    c.id = 12;
    c.speed_run = 300;
    const std::string path = dir.str("Creature.pak");
    test::write_bytes(path, sample::creature_pak_file({sample::creature_record_bytes(c)}));
    const CreatureTable table = load_creature_table(path);
    ASSERT_NE(table.find(12), nullptr);
    EXPECT_EQ(table.find(12)->speed_run, 300);
}

}  // namespace
}  // namespace orvane
