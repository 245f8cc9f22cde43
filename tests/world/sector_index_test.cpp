// Reading sectors.keyx and the sector blocks of sectors.wldx.

#include "world/sector_index.hpp"

#include <gtest/gtest.h>

#include "sample_game/byte_sink.hpp"
#include "sample_game/png_writer.hpp"
#include "sample_game/world_sector_writer.hpp"
#include "support/error_text.hpp"
#include "world/world_archives.hpp"
#include "world_fixture.hpp"

namespace orvane {
namespace {

using sample::KeyRecordSpec;

// Reads the sector key file, looks sectors up by grid position and unpacks their blocks, first
// from the sample world and then from damaged input. Opening fills the index from sectors.keyx,
// entry finds a record by its coordinates, and parse_block inflates that record's part of
// sectors.wldx and checks it. The broken cases compare whole error texts, so the order of the
// checks and the wording are both fixed here. The last test opens the index together with the
// other world archives.
TEST(SectorIndex, ReadsTheSampleWorld) {
    test::SampleWorld world;
    SectorIndex index;
    index.open(world.file("World/sectors.keyx"), world.file("World/sectors.wldx"));
    EXPECT_EQ(index.entries.size(), 9u);
    // The first word equals the number of records.
    EXPECT_EQ(index.header_words, (std::array<std::uint32_t, 6>{9, 1, 2, 3, 4, 5}));
    const SectorIndexEntry* e = index.entry(50, 50);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->record, 0);
    EXPECT_EQ(e->floor_grid_count, 3u);
    EXPECT_EQ(e->nature, 48);
    EXPECT_EQ(e->area_cue, 6560u);
    EXPECT_EQ(e->texture_set_a, 1);
    EXPECT_EQ(e->texture_set_b, 2);
    ASSERT_NE(index.entry(51, 51), nullptr);
    EXPECT_EQ(index.entry(51, 51)->record, 8);
    // (48, 50) is on the grid but has no sector; the others are off it. Without a range check
    // (100, 0) would give 100 + 100 * 0, the place of (0, 1).
    for (auto [x, y] : {std::pair{48, 50}, {-1, 0}, {100, 0}, {0, 100}}) EXPECT_EQ(index.entry(x, y), nullptr) << x;

    LoadedSector s = index.parse_block(*e);
    EXPECT_EQ(s.name, "Startlichtung");
    ASSERT_EQ(s.cells.size(), 4096u);
    // Sector 50 starts at cell 3200, so this is local cell (33, 32), index 33 + 64 * 32 = 2081.
    const CellRecord& slope = s.cells[(3233 % 64) + 64 * (3232 % 64)];
    EXPECT_EQ(slope.ground_heights, (std::array<std::int8_t, 4>{4, 8, 12, 16}));
    EXPECT_EQ(slope.floor_head, 3u);
    const CellRecord& corner = s.cells[(3243 % 64) + 64 * (3243 % 64)];
    EXPECT_EQ(corner.building_dx, -3);
    EXPECT_EQ(corner.flags, 0x01);
    ASSERT_EQ(s.floor_grid_entries.size(), 3u);
    EXPECT_EQ(s.floor_grid_entries[1].origin_x, 3240u);
    EXPECT_EQ(s.floor_grid_entries[1].width, 4);
    // Four cells of 32 bytes each.
    EXPECT_EQ(s.floor_grid_entries[2].data_length, 4u * 32u);
    // parse_block does not follow the floor chains; the list is still empty at this point.
    EXPECT_TRUE(s.floors.empty());

    LoadedSector moved = std::move(s);
    // The language leaves a moved-from string in an unspecified state, so being empty is a demand
    // on the sector's own move.
    EXPECT_TRUE(s.cells.empty());
    EXPECT_TRUE(s.name.empty());
    moved.release_block();
    EXPECT_TRUE(moved.block.empty());
    // The cells go together with the block and must not be read after release_block.
    EXPECT_TRUE(moved.cells.empty());
}

TEST(SectorIndex, BrokenKeyFilesFailWithTheirTexts) {
    test::TempDir dir;
    const std::string keyx = dir.str("sectors.keyx");
    const std::string wldx = dir.str("sectors.wldx");
    // An empty but present data file, so that each failure below comes from the key file.
    test::write_bytes(wldx, {});
    // Takes the bytes by value, so the valid file in one stays intact for the next case.
    auto with = [](std::vector<unsigned char> bytes, std::size_t at, unsigned char value) {
        bytes[at] = value;
        return bytes;
    };
    auto grown = [](std::vector<unsigned char> bytes) {
        bytes.push_back(0);
        return bytes;
    };
    const auto one = sample::keyx_file({KeyRecordSpec{}});
    // Three cases fail on the file's identity, two on a length that does not match the record
    // count, and the last on number 10000, one past 9999 for (99, 99).
    const struct {
        std::vector<unsigned char> bytes;
        std::string error;
    } cases[] = {
        {std::vector<unsigned char>(255, 0), "keine sectors.keyx (WLK v5): " + keyx},
        {with(one, 0, 'X'), "keine sectors.keyx (WLK v5): " + keyx},
        {with(one, 3, 4), "keine sectors.keyx (WLK v5): " + keyx},
        {grown(one), "sectors.keyx: Datensätze füllen die Datei nicht: " + keyx},
        {with(one, 4, 0xFF), "sectors.keyx: Datensätze füllen die Datei nicht: " + keyx},
        {sample::keyx_file({KeyRecordSpec{9999}, KeyRecordSpec{10000}}),
         "sectors.keyx: Sektorindex außerhalb des Rasters in Datensatz 1"},
    };
    for (const auto& c : cases) {
        test::write_bytes(keyx, c.bytes);
        SectorIndex index;
        EXPECT_EQ(test::error_of([&] { index.open(keyx, wldx); }), c.error);
        // A failed open leaves no data file attached and no entry to find.
        EXPECT_EQ(index.wldx, nullptr);
        EXPECT_EQ(index.entry(0, 0), nullptr);
    }

    // A file without records is valid.
    test::write_bytes(keyx, sample::keyx_file({}));
    SectorIndex empty;
    empty.open(keyx, wldx);
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(empty.entry(0, 0), nullptr);

    // A sector number is x + 100 * y: 9999 is (99, 99) and 5 is (5, 0).
    test::write_bytes(keyx, sample::keyx_file({KeyRecordSpec{9999}, KeyRecordSpec{5}, KeyRecordSpec{9999}}));
    SectorIndex edge;
    edge.open(keyx, wldx);
    ASSERT_NE(edge.entry(99, 99), nullptr);
    EXPECT_EQ(edge.entry(99, 99)->record, 2);  // a later record replaces an earlier one
    EXPECT_EQ(edge.entry(5, 0)->record, 1);
}

// One sector (1, 2) from a block, with a hook to change the packed stream and its record.
struct OneSector {
    // Declared before index, so that it is destroyed after it and the data file is closed before
    // its directory is deleted.
    test::TempDir dir;
    SectorIndex index;

    OneSector(const std::vector<unsigned char>& block, std::uint32_t grid_count,
              void (*change)(KeyRecordSpec&, std::vector<unsigned char>&) = nullptr) {
        std::vector<unsigned char> packed = sample::zlib_stream(block, sample::DeflateKind::fixed);
        KeyRecordSpec r;
        // 1 + 100 * 2, the place (1, 2).
        r.sector_number = 201;
        r.floor_grid_count = grid_count;
        r.wldx_offset = 0;
        r.packed_size = static_cast<std::uint32_t>(packed.size());
        r.unpacked_size = static_cast<std::uint32_t>(block.size());
        // Runs once the true sizes are set and before anything is written, so a hook can falsify
        // the record or the stream alone.
        if (change) change(r, packed);
        test::write_bytes(dir.path() / "sectors.wldx", packed);
        test::write_bytes(dir.path() / "sectors.keyx", sample::keyx_file({r}));
        index.open(dir.str("sectors.keyx"), dir.str("sectors.wldx"));
    }
    std::string error() {
        return test::error_of([&] { index.parse_block(*index.entry(1, 2)); });
    }
};

sample::SectorSpec sector_with_grid() {
    sample::SectorSpec s;
    // Fills the 32 bytes of the name completely, so reading has to stop without a terminating
    // zero.
    s.name = std::string(32, 'N');
    s.grids.push_back({});
    s.grids.push_back({10, 20, 2, 1, std::vector<sample::CellSpec>(2)});
    return s;
}

TEST(SectorIndex, BrokenBlocksFailWithTheSectorInTheText) {
    const std::vector<unsigned char> block = sample::sector_block_bytes(sector_with_grid());
    {
        OneSector ok(block, 2);  // the grid's data ends exactly at the block's end
        LoadedSector s = ok.index.parse_block(*ok.index.entry(1, 2));
        EXPECT_EQ(s.name, std::string(32, 'N'));
        EXPECT_EQ(s.floor_grid_entries[1].data_offset + s.floor_grid_entries[1].data_length, block.size());
    }
    std::vector<unsigned char> past = block;
    // 0x20020 is the 32-byte name plus 4096 cells of 32 bytes; grid entry 1 follows after one
    // entry of 36 bytes, with its data length at byte 20.
    past[0x20020 + 36 + 20] += 1;  // data length one byte longer
    EXPECT_EQ(OneSector(past, 2).error(), "Sektor 1,2: Lage außerhalb des Blocks");
    // 4000 entries would take 144000 bytes, where the block holds two entries and two cells.
    EXPECT_EQ(OneSector(block, 4000).error(), "Sektor 1,2: Block zu kurz");
    EXPECT_EQ(OneSector(std::vector<unsigned char>(100, 0), 0).error(), "Sektor 1,2: Block zu kurz");

    auto larger = [](KeyRecordSpec& r, std::vector<unsigned char>&) { r.unpacked_size += 5; };
    EXPECT_EQ(OneSector(block, 2, larger).error(), "Sektor 1,2: entpackt " + std::to_string(block.size()) + " statt " +
                                                       std::to_string(block.size() + 5) + " Byte");
    // A stream longer than announced names both lengths too; one far longer stops at the bound.
    auto smaller = [](KeyRecordSpec& r, std::vector<unsigned char>&) { r.unpacked_size -= 1; };
    EXPECT_EQ(OneSector(block, 2, smaller).error(), "Sektor 1,2: entpackt " + std::to_string(block.size()) + " statt " +
                                                        std::to_string(block.size() - 1) + " Byte");
    auto tiny = [](KeyRecordSpec& r, std::vector<unsigned char>&) { r.unpacked_size = 10; };
    // The block is over 131000 bytes long, so inflating stops before its full length is known and
    // the text can only give the bound.
    EXPECT_EQ(OneSector(block, 2, tiny).error(), "Sektor 1,2: entpackt mehr als 65556 statt 10 Byte");
    auto beyond = [](KeyRecordSpec& r, std::vector<unsigned char>&) { r.packed_size = 0xFFFFFFF0u; };
    OneSector far(block, 2, beyond);
    // This failure comes from the file read, so the text names the path and not the sector.
    EXPECT_EQ(far.error(), "Lesen hinter dem Dateiende: " + far.dir.str("sectors.wldx"));
    // A zlib stream ends with its Adler-32 checksum; the flipped bit leaves the packed data itself
    // intact.
    auto damaged = [](KeyRecordSpec&, std::vector<unsigned char>& packed) { packed.back() ^= 1; };
    EXPECT_EQ(OneSector(block, 2, damaged).error(), "zlib: Adler-32 stimmt nicht");
}

TEST(WorldArchives, OpensTheSampleWorldAndNamesAMissingFile) {
    test::SampleWorld world;
    install_mods(nullptr);
    {
        sample::write_sample_archives(world.dir.path() / "game");
        sample::write_sample_textures(world.dir.path() / "game");
        WorldArchives archives(world.files());
        EXPECT_EQ(archives.index.entries.size(), 9u);
        EXPECT_EQ(archives.static_archive->count, 8u);
        EXPECT_EQ(archives.floor_archive->count, 4u);
        EXPECT_EQ(archives.shadow_texture, -1);
    }
    // The archives above are closed at the end of their scope, before a file is removed.
    std::filesystem::remove(world.dir.path() / "game" / "World" / "sectors.keyx");
    EXPECT_NE(test::error_of([&] { WorldArchives a(world.files()); }).find("Spieldatei fehlt: World"),
              std::string::npos);
}

}  // namespace
}  // namespace orvane
