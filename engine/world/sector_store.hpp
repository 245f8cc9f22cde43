#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/game_files.hpp"
#include "data/record_archive.hpp"
#include "world/sector_index.hpp"

namespace orvane::game {

// One upper floor of a building: its cells over origin .. origin + size.
struct FloorGrid {
    std::int32_t origin_x = 0;
    std::int32_t origin_y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<CellRecord> cells;  // width x height, row by row
};

// A built sector, shared and immutable once built.
struct SectorData {
    SectorIndexEntry entry;
    std::string name;
    std::vector<CellRecord> cells;  // local x + 64 local y
    std::vector<FloorGridEntry> floor_grid_entries;
    std::vector<std::uint8_t> block;         // released once built
    std::vector<std::uint32_t> floor_start;  // 4097: floors of cell k are [start[k], start[k+1])
    std::vector<FloorRecord> floors;
    std::vector<std::uint32_t> static_start;  // 4097
    std::vector<StaticRecord> statics;
    std::vector<FloorGrid> floor_grids;  // one per floor-grid entry; unusable ones stay empty
    std::uint32_t approx_bytes = 0;
};

// The floor records and the static records a sector keeps at most, each; a crafted world
// cannot make one sector grow without limit.
inline constexpr std::size_t max_sector_records = 65536;

// Builds a sector from its block and the object chains of its cells.
std::shared_ptr<SectorData> build_sector_data(SectorIndex& index, RecordArchive& static_archive,
                                              RecordArchive& floor_archive, const SectorIndexEntry& entry);

// The running game's cache of built sectors; least recently used sectors outside a window go
// first. Main thread only.
class SectorStore {
public:
    struct CacheEntry {
        std::shared_ptr<const SectorData> data;
        std::uint64_t stamp = 0;
    };

    SectorStore(const GameFiles& files, std::uint32_t capacity);
    ~SectorStore();
    SectorStore(const SectorStore&) = delete;
    SectorStore& operator=(const SectorStore&) = delete;

    // The sector, built now when not cached; null outside 0..99, without an index record, or
    // when its block failed to build (logged once, remembered in failed).
    const SectorData* sector(std::int32_t x, std::int32_t y);
    const SectorData* find(std::int32_t x, std::int32_t y) const;
    bool insert(std::int32_t x, std::int32_t y, std::shared_ptr<const SectorData> data);
    // Window in sectors, bounds inclusive.
    void evict_outside(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
    std::uint64_t memory_bytes() const;

    SectorIndex index;
    std::unique_ptr<RecordArchive> static_archive;
    std::unique_ptr<RecordArchive> floor_archive;
    std::uint32_t capacity = 48;
    std::map<std::int32_t, CacheEntry> cache;  // by x + 100 y
    std::uint64_t use_clock = 1;
    std::uint64_t loads = 0;
    std::set<std::int32_t> failed;  // keys x + 100 y of sectors that could not be built
    // Called with a sector's x and y each time it enters the cache, built here or handed in.
    std::function<void(std::int32_t, std::int32_t)> on_arrival;
};

}  // namespace orvane::game
