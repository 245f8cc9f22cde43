/*
 * Tests three readers of game tables: ItemDrawTable, MixArchive and IsoArchive. The sample writers
 * make the bytes, a TempDir holds the file, and the constructor under test reads it in one go, so
 * errors come from the constructor. Damaged files are changed copies of good ones. Some messages
 * come from the reader's own checks, others from ByteView or ByteReader when a read would leave
 * its range.
 */
#include "data/world_tables.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sample_game/byte_sink.hpp"
#include "sample_game/world_table_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using test::error_of;

using sample::put_u32;

// Only slots 3 and 7 of 10 are filled. The table still has 10 entries, so the index is the slot
// number, and present_count tells how many are real.
TEST(ItemDrawTable, TakesTheDrawFieldsOfPresentSlots) {
    test::TempDir dir;
    sample::ItemRecordSpec tree;
    tree.kind = 3;
    tree.item_class = 1;
    tree.subclass = 2;
    tree.byte3 = 0x80;
    tree.mini_atlas = 0x01020304;
    tree.sprite = 42;
    tree.name = "Eiche";
    tree.shadow_cell = 0xBEEF;
    tree.shadow_x = -5;
    tree.shadow_y = 7;
    tree.shadow_shape = 1;
    tree.shadow_size = 300;
    sample::ItemRecordSpec long_name;
    long_name.name = std::string(40, 'N');  // fills all 32 bytes, no NUL
    std::string path = dir.str("Items.pak");
    test::write_bytes(path, sample::items_pak_file(
                                10, {{3, sample::item_record_bytes(tree)}, {7, sample::item_record_bytes(long_name)}}));

    ItemDrawTable table(path);
    ASSERT_EQ(table.entries.size(), 10u);
    EXPECT_EQ(table.present_count, 2u);
    const ItemDrawEntry& e = table.entry(3);
    EXPECT_EQ(e.present, 1);
    // The first four bytes of the record read as one little-endian word: kind 03, class 01,
    // subclass 02 and byte3 80 give 0x80020103.
    EXPECT_EQ(e.flags_word, 0x80020103u);
    EXPECT_EQ(e.kind, 3);
    EXPECT_EQ(e.mini_atlas, 0x01020304u);
    EXPECT_EQ(e.sprite, 42u);
    EXPECT_EQ(e.shadow_cell, 0xBEEF);
    EXPECT_EQ(e.shadow_x, -5);
    EXPECT_EQ(e.shadow_y, 7);
    EXPECT_EQ(e.shadow_shape, 1);
    EXPECT_EQ(e.shadow_size, 300);
    EXPECT_EQ(e.name, "Eiche");
    EXPECT_EQ(table.entry(7).name, std::string(32, 'N'));
    EXPECT_EQ(table.entry(4).present, 0);
    // 10 is the first number past the table. Instead of throwing, entry hands out an empty one, so
    // callers may look up a number from a map without checking it first.
    for (std::uint32_t outside : {10u, 0xFFFFFFFFu}) {
        const ItemDrawEntry& none = table.entry(outside);
        EXPECT_EQ(none.present, 0);
        EXPECT_EQ(none.flags_word, 0u);
        EXPECT_EQ(none.sprite, 0u);
        EXPECT_TRUE(none.name.empty());
    }
}

TEST(ItemDrawTable, Errors) {
    test::TempDir dir;
    std::vector<unsigned char> good = sample::items_pak_file(2, {{1, sample::item_record_bytes({})}});
    std::vector<unsigned char> version = good;
    // Byte 3 is the version, which is tested together with the tag: another version is refused as
    // not being such a file at all.
    version[3] = 4;
    std::vector<unsigned char> cut = good;
    // Cuts the last byte off the only record, so taking the full record leaves the file's range.
    cut.pop_back();
    std::string wrong = dir.str("v4.pak"), short_record = dir.str("cut.pak");
    test::write_bytes(wrong, version);
    test::write_bytes(short_record, cut);
    EXPECT_EQ(error_of([&] { ItemDrawTable t(wrong); }), "keine ITM-Datei: " + wrong);
    EXPECT_EQ(error_of([&] { ItemDrawTable t(short_record); }), "ByteView::sub außerhalb des Bereichs");
}

// A sprite is a 16-byte head and 64 bytes per frame, so this one takes 16 + 2 x 64 = 144 bytes.
// The texture coordinates are exact in binary, which lets the test compare floats with EXPECT_EQ.
sample::MixSpriteSpec two_frames() {
    sample::MixSpriteSpec s;
    s.bounds = {-10, -20, 30, 40};
    s.frames.push_back({7, -4, -8, 4, 0, 0.0f, 0.25f, 0.5f, 1.0f});
    s.frames.push_back({9, 1, 2, 3, 4, 0.125f, 0.0f, 1.0f, 0.75f});
    return s;
}

TEST(MixArchive, ReadsSpritesAndFramesSkippingEntryZero) {
    test::TempDir dir;
    sample::MixSpriteSpec single;
    single.frames.push_back({11, -1, -1, 1, 1});
    // Entry 0 holds a head whose size does not match: it is never read.
    std::vector<unsigned char> bad_zero = sample::mix_sprite_bytes(two_frames());
    bad_zero.pop_back();
    std::string path = dir.str("mixed.pak");
    test::write_bytes(path, sample::mixed_pak_file({bad_zero, sample::mix_sprite_bytes(two_frames()),
                                                    sample::mix_sprite_bytes({}), sample::mix_sprite_bytes(single)}));

    MixArchive mix(path);
    ASSERT_EQ(mix.sprites.size(), 4u);
    // All frames lie in one list, and a sprite names its part by first_frame and frame_count:
    // sprite 1 has frames 0 and 1, sprite 2 none, sprite 3 frame 2. Entry 0 adds no frames but
    // keeps its place, so sprite numbers match entry numbers.
    ASSERT_EQ(mix.frames.size(), 3u);
    EXPECT_EQ(mix.sprites[0].frame_count, 0u);
    EXPECT_EQ(mix.sprites[0].bounds, (std::array<std::int16_t, 4>{}));
    EXPECT_EQ(mix.sprites[1].bounds, (std::array<std::int16_t, 4>{-10, -20, 30, 40}));
    EXPECT_EQ(mix.sprites[1].first_frame, 0u);
    EXPECT_EQ(mix.sprites[1].frame_count, 2u);
    EXPECT_EQ(mix.sprites[2].frame_count, 0u);
    EXPECT_EQ(mix.sprites[3].first_frame, 2u);
    EXPECT_EQ(mix.sprites[3].frame_count, 1u);
    const MixFrame& f = mix.frames[0];
    EXPECT_EQ(f.texture, 7u);
    EXPECT_EQ(f.left, -4);
    EXPECT_EQ(f.top, -8);
    EXPECT_EQ(f.right, 4);
    EXPECT_EQ(f.bottom, 0);
    EXPECT_EQ(f.tex_u0, 0.0f);
    EXPECT_EQ(f.tex_v0, 0.25f);
    EXPECT_EQ(f.tex_u1, 0.5f);
    EXPECT_EQ(f.tex_v1, 1.0f);
    EXPECT_EQ(mix.frames[1].tex_u0, 0.125f);
    EXPECT_EQ(mix.frames[2].texture, 11u);
}

TEST(MixArchive, SizeMustMatchTheFrames) {
    test::TempDir dir;
    std::vector<unsigned char> good = sample::mixed_pak_file({{}, sample::mix_sprite_bytes(two_frames())});
    // Directory entries take 12 bytes each behind the 256-byte head, and the size lies 8 bytes
    // into an entry. This is the size of entry 1.
    ASSERT_EQ(good[256 + 12 + 8], 144);
    struct Case {
        std::uint32_t size;
        std::string error;
    };
    // 143 stays inside the file but does not fit two frames. 145 runs past the end of the file, as
    // the sprite is the last thing in it. 12 ends inside the 16-byte head, and 3 is too short even
    // for the frame count.
    const Case cases[] = {
        {143, "mixed.pak: Sprite 1 passt nicht zur Eintragsgröße"},
        {145, "ByteView::sub außerhalb des Bereichs"},
        {12, "ByteReader::skip außerhalb des Bereichs"},
        {3, "ByteView::read außerhalb des Bereichs"},
    };
    for (const Case& c : cases) {
        std::vector<unsigned char> b = good;
        put_u32(b, 256 + 12 + 8, c.size);
        // The path differs from case to case, but the message says "mixed.pak" for each, so that
        // name is fixed text and not taken from the path.
        std::string path = dir.str("mixed" + std::to_string(c.size) + ".pak");
        test::write_bytes(path, b);
        EXPECT_EQ(error_of([&] { MixArchive m(path); }), c.error) << c.size;
    }
    // A frame count whose size would pass 32 bits does not wrap into a match.
    std::vector<unsigned char> huge = good;
    put_u32(huge, huge.size() - 144, 0x04000000);  // 16 + 64 x 2^26 = 2^32 + 16
    put_u32(huge, 256 + 12 + 8, 16);
    std::string path = dir.str("huge.pak");
    // Leaves just the 16-byte head of the sprite, 144 - 128. The entry now lies fully inside the
    // file, so the failure has to come from comparing the count with the size.
    huge.resize(huge.size() - 128);
    test::write_bytes(path, huge);
    EXPECT_EQ(error_of([&] { MixArchive m(path); }), "mixed.pak: Sprite 1 passt nicht zur Eintragsgröße");
}

// Tiles come in groups of 18 that share name and texture, with the variant counting from 0 to 17.
// Tile 19 is in group 19 / 18 = 1 with variant 1 and texture 101.
std::vector<std::vector<unsigned char>> regular_tiles(std::uint32_t groups) {
    std::vector<std::vector<unsigned char>> tiles;
    for (std::uint32_t i = 0; i < groups * 18; ++i) {
        tiles.push_back(sample::tile_record_bytes("gruppe" + std::to_string(i / 18), 100 + i / 18, i % 18));
    }
    return tiles;
}

TEST(IsoArchive, CountsIrregularTilesAndAcceptsThem) {
    test::TempDir dir;
    std::vector<std::vector<unsigned char>> tiles = regular_tiles(2);
    tiles[19] = sample::tile_record_bytes("anders", 101, 1);                      // name differs
    tiles[5] = sample::tile_record_bytes("gruppe0", 100, 9);                      // wrong index
    tiles[30] = sample::tile_record_bytes("gruppe1", 101, 12, 0, 65535);          // odd trailing value
    tiles.push_back(sample::tile_record_bytes(std::string(40, 'z'), 555, 0, 1));  // first of group 3
    std::string path = dir.str("tiles.pak");
    test::write_bytes(path, sample::tiles_pak_file(tiles));

    IsoArchive iso(path);
    ASSERT_EQ(iso.tiles.size(), 37u);
    // A group takes its name from its first tile, so "anders" in tile 19 does not appear. The 40
    // letters of the last name are cut to the 32-byte field.
    EXPECT_EQ(iso.group_names, (std::vector<std::string>{"gruppe0", "gruppe1", std::string(32, 'z')}));
    // Tile 5 has the wrong variant, tile 19 the wrong name, and tiles 30 and 36 carry values after
    // the variant that are not the usual ones. Irregular tiles are counted but kept as stored.
    EXPECT_EQ(iso.odd_variant_count, 1u);
    EXPECT_EQ(iso.odd_group_count, 1u);
    EXPECT_EQ(iso.odd_param_count, 2u);
    EXPECT_EQ(iso.tile(0).texture, 100u);
    EXPECT_EQ(iso.tile(19).texture, 101u);
    EXPECT_EQ(iso.tile(19).variant, 1);
    EXPECT_EQ(iso.tile(35).variant, 17);
    EXPECT_EQ(iso.tile(36).texture, 555u);
    // Unlike ItemDrawTable::entry, a number past the end throws here; 36 is the last valid one.
    EXPECT_THROW(iso.tile(37), std::out_of_range);

    // A texture change inside a group counts too.
    tiles = regular_tiles(1);
    tiles[4] = sample::tile_record_bytes("gruppe0", 999, 4);
    test::write_bytes(path, sample::tiles_pak_file(tiles));
    EXPECT_EQ(IsoArchive(path).odd_group_count, 2u);  // tile 4 and tile 5 differ from the one before
}

TEST(IsoArchive, Errors) {
    test::TempDir dir;
    std::vector<unsigned char> good = sample::tiles_pak_file(regular_tiles(1));
    std::vector<unsigned char> tag = good;
    // A wrong tag is reported with the path, while the file cut short below fails in ByteView,
    // whose message names no file.
    tag[0] = 'X';
    std::vector<unsigned char> cut = good;
    cut.pop_back();
    std::string wrong = dir.str("tag.pak"), short_tile = dir.str("cut.pak");
    test::write_bytes(wrong, tag);
    test::write_bytes(short_tile, cut);
    EXPECT_EQ(error_of([&] { IsoArchive t(wrong); }), "keine ISO-Datei: " + wrong);
    EXPECT_EQ(error_of([&] { IsoArchive t(short_tile); }), "ByteView::sub außerhalb des Bereichs");
}

}  // namespace
}  // namespace orvane
