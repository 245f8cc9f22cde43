/*
 * Builds motion records with the sample writer and reads them back, once from a file on disk and
 * otherwise straight from bytes in memory. The first test compares decoded fields and the raw copy
 * with what was written; the second covers sizes that do not fit whole records.
 */
#include "data/motion_table.hpp"

#include <gtest/gtest.h>

#include "sample_game/motion_table_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

TEST(MotionTable, DecodesTheNamedWordsAndKeepsTheRestInRaw) {
    sample::MotionRecordSpec a;
    a.head_words = {1, 2, 3, 0xFFFF};
    a.block_a = {0.5f, 1.25f, -2.0f, 4.0f};
    a.block_b = {0.1f, 0.2f, 0.3f, 4, 5, 6, 7, 8, 9};
    a.last_word = 0xBEEF;
    a.filler = 0x5A;
    sample::MotionRecordSpec b;
    b.last_word = 2;
    const Bytes first = sample::motion_record_bytes(a);
    // Stops here if the record size is off, since the raw comparison and the index 197 below rely
    // on 198 bytes.
    ASSERT_EQ(first.size(), 198u);
    test::TempDir dir;
    const std::string path = dir.str("MOTIONS.PAK");
    test::write_bytes(path, sample::motions_pak_file({first, sample::motion_record_bytes(b)}));

    const std::vector<MotionRecord> motions = read_motion_table(path);
    ASSERT_EQ(motions.size(), 2u);
    const MotionRecord& m = motions[0];
    EXPECT_EQ(m.head_words, (std::array<std::uint16_t, 4>{1, 2, 3, 0xFFFF}));
    EXPECT_EQ(m.block_a_float(0), 0.5f);
    EXPECT_EQ(m.block_a_float(1), 1.25f);
    EXPECT_EQ(m.block_a_float(3), 4.0f);
    EXPECT_EQ(m.block_b_float(2), 0.3f);
    EXPECT_EQ(m.block_b_float(8), 9.0f);
    EXPECT_EQ(m.last_word, 0xBEEF);
    EXPECT_TRUE(std::equal(m.raw.begin(), m.raw.end(), first.begin()));
    // Bytes 8 and 197, the last one, belong to no named field; they show that the filler reaches
    // raw unchanged.
    EXPECT_EQ(m.raw[8], 0x5A);
    EXPECT_EQ(m.raw[197], 0x5A);
    EXPECT_EQ(motions[1].last_word, 2);
}

TEST(MotionTable, RejectsBadFiles) {
    test::TempDir dir;
    const std::string small = dir.str("small.pak");
    test::write_bytes(small, Bytes(100, 0));
    EXPECT_EQ(test::error_of([&] { read_motion_table(small); }), "MHP: Datei zu klein");
    // One byte short of a single whole record: the records must end exactly where the file does.
    Bytes wrong = sample::motions_pak_file({Bytes(198, 0)});
    wrong.pop_back();
    EXPECT_EQ(test::error_of([&] { parse_motion_table(ByteView(wrong)); }),
              "MHP: Datensätze füllen die Datei nicht genau");
    // Zero records are valid and give an empty list, not an error.
    EXPECT_TRUE(parse_motion_table(ByteView(sample::motions_pak_file({}))).empty());
}

}  // namespace
}  // namespace orvane
