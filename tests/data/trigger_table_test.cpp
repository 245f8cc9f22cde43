/*
 * Checks the reader of the trigger table on files made by sample::triggers_pak_file, once from
 * disk and otherwise from memory. The count lies at byte 4, the directory offset at 260 and its
 * size at 264, and the 16-byte entries start at 268. Rejected files are copies of one good file
 * with single bytes or words changed.
 */
#include "data/trigger_table.hpp"

#include <gtest/gtest.h>

#include "sample_game/byte_sink.hpp"
#include "sample_game/trigger_table_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

using sample::put_u32;

// Three entries of 16 bytes give the directory size 48. An entry counts as used as soon as
// something in it is not zero, so the third one is used with key 0.
TEST(TriggerTable, ReadsHeadAndEntries) {
    test::TempDir dir;
    const std::string path = dir.str("Triggers.PAK");
    test::write_bytes(
        path, sample::triggers_pak_file(0xCAFE, {{0x11223344, {1, 2, 3, 4}, 0x55667788}, {}, {0, {0, 0, 0, 0}, 1}}));
    const TriggerTable t = read_trigger_table(path);
    EXPECT_EQ(t.head_value, 0xCAFEu);
    EXPECT_EQ(t.dir_offset, 268u);
    EXPECT_EQ(t.dir_size, 48u);
    ASSERT_EQ(t.entries.size(), 3u);
    EXPECT_EQ(t.entries[0].key, 0x11223344u);
    EXPECT_EQ(t.entries[0].words, (std::array<std::uint16_t, 4>{1, 2, 3, 4}));
    EXPECT_EQ(t.entries[0].value, 0x55667788u);
    EXPECT_TRUE(t.entries[0].used);
    EXPECT_FALSE(t.entries[1].used);
    EXPECT_TRUE(t.entries[2].used);  // only the last byte is set

    // A table without entries is valid and gives an empty list, not an error.
    EXPECT_TRUE(parse_trigger_table(ByteView(sample::triggers_pak_file(0, {}))).entries.empty());
}

TEST(TriggerTable, RejectsBadFiles) {
    const Bytes good = sample::triggers_pak_file(0, {{1, {}, 2}, {3, {}, 4}});
    auto changed = [&](std::size_t at, std::uint32_t v) {
        Bytes b = good;
        put_u32(b, at, v);
        return b;
    };
    Bytes v2 = good;
    v2[3] = 2;
    Bytes other_tag = good;
    other_tag[2] = 'X';
    const std::string not_trg = "Triggers.PAK: keine TRG-v1-Datei";
    const std::string mismatch = "Triggers.PAK: Verzeichniseintrag passt nicht zur Anzahl";
    const std::pair<Bytes, std::string> cases[] = {
        {Bytes(good.begin(), good.begin() + 267), not_trg},
        {v2, not_trg},
        {other_tag, not_trg},
        {changed(264, 48), mismatch},           // N = 2, dir_size 48
        {changed(260, 269), mismatch},          // last entry one byte past the end
        {changed(260, 0xFFFFFFF0u), mismatch},  // offset + size wraps around 32 bits
        {changed(4, 0x10000000u), mismatch},    // count too large even before the size check
    };
    for (const auto& [bytes, error] : cases) {
        EXPECT_EQ(test::error_of([&] { parse_trigger_table(ByteView(bytes)); }), error);
    }
    // A product cut to 32 bits would agree with the stored size 0, so only a wider product or a
    // limit on the count can catch this file.
    Bytes huge = changed(4, 0x10000000u);
    put_u32(huge, 264, 0);  // 16 x 0x10000000 is 0 in 32 bits
    EXPECT_EQ(test::error_of([&] { parse_trigger_table(ByteView(huge)); }), mismatch);
}

}  // namespace
}  // namespace orvane
