// The sector cache: building sectors, on-demand loads, inserts and eviction.

#include "world/sector_store.hpp"

#include <gtest/gtest.h>

#include <set>

#include "sample_game/record_writer.hpp"
#include "sample_game/world_sector_writer.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "world/cell_grid.hpp"
#include "world_fixture.hpp"

namespace orvane::game {
namespace {

// Tests how sectors are loaded, cached, evicted and kept within bounds. sector loads a missing
// sector, joins its cells with their floor and object records and caches it under x + 100 * y,
// while find only looks into the cache. A cache hit takes the stamp from use_clock, and
// evict_outside uses the stamps to choose what to drop. Damaged sectors and endless record chains
// are written as small files, to show that a load ends with a usable sector or a remembered
// failure.
constexpr std::size_t local(std::int32_t x, std::int32_t y) { return static_cast<std::size_t>(x % 64 + 64 * (y % 64)); }

TEST(SectorStore, BuildsTheSampleSectorsOnDemand) {
    test::SampleWorld world;
    SectorStore store(world.files(), 48);
    EXPECT_EQ(store.sector(100, 0), nullptr);
    EXPECT_EQ(store.sector(0, -1), nullptr);
    EXPECT_EQ(store.sector(48, 50), nullptr);
    // Positions off the grid or without a sector do not count as loads.
    EXPECT_EQ(store.loads, 0u);
    EXPECT_EQ(store.find(50, 50), nullptr);

    const SectorData* s = store.sector(50, 50);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(store.loads, 1u);
    EXPECT_EQ(s->name, "Startlichtung");
    // The unpacked block is released once the sector is built.
    EXPECT_TRUE(s->block.empty());
    // One more than the cells: the records of cell k run from static_start[k] up to static_start[k
    // + 1], and the last cell needs an end too.
    ASSERT_EQ(s->static_start.size(), 4097u);
    // Local cell (34, 32), index 34 + 64 * 32 = 2082.
    const std::size_t k = local(3234, 3232);
    ASSERT_EQ(s->static_start[k + 1] - s->static_start[k], 2u);
    EXPECT_EQ(s->statics[s->static_start[k]].type, sample::sample_oak_type);
    EXPECT_EQ(s->statics[s->static_start[k] + 1].type, sample::sample_wall_type);
    const std::size_t slope = local(3233, 3232);
    EXPECT_EQ(s->floor_start[slope + 1] - s->floor_start[slope], 1u);  // chain 3
    EXPECT_EQ(s->floors[s->floor_start[slope]].second_tile, 3u);
    // 8191 records, one less than two for each cell; the slope has just one.
    EXPECT_EQ(s->floor_start[4096], 2u * 4096u - 1u);
    ASSERT_EQ(s->floor_grids.size(), 3u);
    EXPECT_TRUE(s->floor_grids[0].cells.empty());
    EXPECT_EQ(s->floor_grids[1].cells.size(), 16u);
    EXPECT_EQ(s->floor_grids[2].origin_x, 3241);
    // The last term counts the grid cells: 16 in grid 1 and 4 in grid 2.
    EXPECT_EQ(s->approx_bytes, 192u + 40u * 4096u + 20u * s->floors.size() + 52u * s->statics.size() + 32u * 20u);

    store.use_clock = 9;
    EXPECT_EQ(store.sector(50, 50), s);
    EXPECT_EQ(store.loads, 1u);
    // The hit renewed the stamp without a load. The key is 50 + 100 * 50.
    EXPECT_EQ(store.cache.at(5050).stamp, 9u);
    EXPECT_EQ(store.find(50, 50), s);
    EXPECT_EQ(store.memory_bytes(), s->approx_bytes);

    auto other = std::make_shared<SectorData>();
    EXPECT_TRUE(store.insert(51, 50, other));
    // insert does not replace: a taken place keeps its sector, whether inserted or loaded, and a
    // null sector is not stored.
    EXPECT_FALSE(store.insert(51, 50, std::make_shared<SectorData>()));
    EXPECT_EQ(store.find(51, 50), other.get());
    EXPECT_FALSE(store.insert(50, 50, std::make_shared<SectorData>()));
    EXPECT_FALSE(store.insert(1, 1, nullptr));
    EXPECT_EQ(store.cache.size(), 2u);
}

TEST(SectorStore, EvictsTheOldestOutsideTheWindow) {
    test::SampleWorld world;
    SectorStore store(world.files(), 48);
    // 50 sectors in the rectangle (0..9, 0..4), three more stamped outside it.
    for (std::int32_t y = 0; y < 5; ++y)
        for (std::int32_t x = 0; x < 10; ++x) store.insert(x, y, std::make_shared<SectorData>());
    // Two over the capacity of 48, yet sectors inside the window are kept.
    store.evict_outside(0, 0, 9, 4);
    EXPECT_EQ(store.cache.size(), 50u);  // nothing lies outside

    store.cache.at(3).stamp = 7;        // (3, 0)
    store.cache.at(104).stamp = 5;      // (4, 1)
    store.cache.at(2 + 400).stamp = 5;  // (2, 4)
    for (auto& [key, e] : store.cache)
        if (key != 3 && key != 104 && key != 402) e.stamp = 2;
    // One sector too many, so exactly one is dropped.
    store.capacity = 49;
    store.evict_outside(0, 1, 9, 3);  // rows 0 and 4 lie outside; their oldest have stamp 2
    EXPECT_EQ(store.cache.size(), 49u);
    EXPECT_EQ(store.cache.count(0), 0u);  // the smallest stamp, smallest key

    store.capacity = 48;
    for (auto& [key, e] : store.cache) e.stamp = 10;
    store.cache.at(3).stamp = 7;
    store.cache.at(104).stamp = 5;
    store.cache.at(402).stamp = 5;
    store.evict_outside(0, 0, 9, 4);
    EXPECT_EQ(store.cache.size(), 49u);  // all inside
    // Stamp 5 is the oldest and is shared by keys 104 and 402; the smaller key goes first.
    store.evict_outside(5, 2, 9, 3);     // (4, 1), (2, 4) and (3, 0) lie outside, with others at 10
    EXPECT_EQ(store.cache.size(), 48u);
    EXPECT_EQ(store.cache.count(104), 0u);
    EXPECT_EQ(store.cache.count(402), 1u);
    store.capacity = 47;
    // Now 402 with stamp 5 goes before 3 with stamp 7.
    store.evict_outside(5, 2, 9, 3);
    EXPECT_EQ(store.cache.count(402), 0u);
    EXPECT_EQ(store.cache.count(3), 1u);
}

TEST(SectorStore, LoopingChainsAndUnusableGridsStayBounded) {
    test::TempDir dir;
    install_mods(nullptr);
    sample::SectorSpec s;
    s.x = 1;
    // Floor record 1 names itself as the next one.
    s.cells[0].floor_head = 1;
    s.cells[1].static_head = 1;
    s.cells[2].floor_head = 9;   // past the archive
    s.cells[3].static_head = 2;  // 2 -> 3 -> 2
    s.grids.push_back({});
    s.grids.push_back({5, 5, 0, 3, {}});                                // width 0
    s.grids.push_back({5, 5, 1, 1, std::vector<sample::CellSpec>(1)});  // usable
    s.grids.push_back({5, 5, 2, 1, std::vector<sample::CellSpec>(1)});  // its cells would end past the block
    const sample::WorldSectorFiles files = sample::world_sector_files({s});
    test::write_bytes(dir.path() / "World" / "sectors.keyx", files.keyx);
    test::write_bytes(dir.path() / "World" / "sectors.wldx", files.wldx);
    // A default record takes number 0, so the loop below adds numbers 1 to 3.
    std::vector<unsigned char> statics = sample::static_record_bytes({});
    for (std::uint32_t next : {1u, 3u, 2u}) {  // records 1 (to itself), 2 and 3
        sample::StaticRecordSpec r;
        r.next = next;
        for (unsigned char b : sample::static_record_bytes(r)) statics.push_back(b);
    }
    std::vector<unsigned char> floors = sample::floor_record_bytes({});
    for (unsigned char b : sample::floor_record_bytes({0, 0, 0, 0, 1})) floors.push_back(b);
    test::write_bytes(dir.path() / "World" / "Static.PAK", sample::record_file("OBJ", 1, 64, statics));
    test::write_bytes(dir.path() / "World" / "Floor.PAK", sample::record_file("OBJ", 1, 16, floors));

    {  // the open store holds sectors.wldx, which Windows will not let us replace
        SectorStore store(GameFiles(dir.str(), dir.str("no_mods")), 48);
        const SectorData* d = store.sector(1, 0);
        ASSERT_NE(d, nullptr);
        // A chain ends at the first record number it repeats.
        EXPECT_EQ(d->floor_start[1] - d->floor_start[0], 1u);
        // Cells 1, 2 and 3 in turn: a self-loop gives one record, a head past the archive none,
        // and 2 -> 3 -> 2 gives two.
        EXPECT_EQ(d->static_start[2] - d->static_start[1], 1u);
        EXPECT_EQ(d->floor_start[3] - d->floor_start[2], 0u);
        EXPECT_EQ(d->static_start[4] - d->static_start[3], 2u);
        EXPECT_TRUE(d->floor_grids[1].cells.empty());
        EXPECT_EQ(d->floor_grids[2].cells.size(), 1u);
        EXPECT_TRUE(d->floor_grids[3].cells.empty());
        // The file says width 2; the build resets it, so that no lookup can reach cells that are
        // not there.
        EXPECT_EQ(d->floor_grids[3].width, 0);
    }

    // A damaged block makes the sector absent: logged once, remembered, never thrown.
    std::vector<unsigned char> broken = files.wldx;
    // The file holds one packed stream, so its last byte belongs to that stream's checksum.
    broken.back() ^= 1;
    test::write_bytes(dir.path() / "World" / "sectors.wldx", broken);
    SectorStore damaged(GameFiles(dir.str(), dir.str("no_mods")), 48);
    CellGrid grid(damaged);
    // Set up before the first access, because the sector is read on demand and logs at that
    // moment.
    test::LogCapture log(dir);
    EXPECT_EQ(damaged.sector(1, 0), nullptr);
    EXPECT_EQ(damaged.sector(1, 0), nullptr);
    // Cell 70 is 64 + 6, in sector (1, 0). The grid meets the same absent sector and answers with
    // null, not walkable and height 0.
    EXPECT_EQ(grid.ground_cell(70, 5), nullptr);
    EXPECT_FALSE(grid.is_walkable(70, 5, 0));
    EXPECT_EQ(grid.height_at(70 * cell_world_size, 5 * cell_world_size, 0), 0.0);
    EXPECT_EQ(log.text(), "Sektor 1,0: zlib: Adler-32 stimmt nicht\n");
    EXPECT_TRUE(damaged.cache.empty());
    EXPECT_EQ(damaged.failed, (std::set<std::int32_t>{1}));
    // Only successful loads are counted; the remembered key 1 prevents another attempt and a
    // second log line.
    EXPECT_EQ(damaged.loads, 0u);
}

TEST(SectorStore, OneSectorKeepsABoundedNumberOfRecords) {
    test::TempDir dir;
    install_mods(nullptr);
    // Every cell starts the same chain of 4096 distinct records, which then loops: 16.7 million
    // records without a bound.
    sample::SectorSpec s;
    for (sample::CellSpec& c : s.cells) c.static_head = 1;
    const sample::WorldSectorFiles files = sample::world_sector_files({s});
    test::write_bytes(dir.path() / "World" / "sectors.keyx", files.keyx);
    test::write_bytes(dir.path() / "World" / "sectors.wldx", files.wldx);
    std::vector<unsigned char> statics = sample::static_record_bytes({});
    for (std::uint32_t i = 1; i <= 4096; ++i) {
        sample::StaticRecordSpec r;
        // Record 4096 leads back to 1, so each chain has 4096 different records before it repeats.
        r.next = i < 4096 ? i + 1 : 1;
        for (unsigned char b : sample::static_record_bytes(r)) statics.push_back(b);
    }
    test::write_bytes(dir.path() / "World" / "Static.PAK", sample::record_file("OBJ", 1, 64, statics));
    test::write_bytes(dir.path() / "World" / "Floor.PAK",
                      sample::record_file("OBJ", 1, 16, sample::floor_record_bytes({})));

    SectorStore store(GameFiles(dir.str(), dir.str("no_mods")), 48);
    test::LogCapture log(dir);
    const SectorData* d = store.sector(0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->statics.size(), max_sector_records);
    // 16 * 4096 = 65536, so cells 0 to 15 use up the bound.
    EXPECT_EQ(d->static_start[16], 65536u);  // sixteen whole chains, then nothing
    // Equal start values give the cells from 16 on empty ranges, so they can still be read like
    // any other.
    EXPECT_EQ(d->static_start[4096], 65536u);
    EXPECT_EQ(log.text(), "Sektor 0,0: mehr als 65536 Boden- oder Objektdatensätze, der Rest bleibt weg\n");
}

}  // namespace
}  // namespace orvane::game
