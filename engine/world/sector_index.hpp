#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/file_io.hpp"
#include "data/record_archive.hpp"

namespace orvane {

// The world is 100 x 100 sectors of 64 x 64 cells.
constexpr std::int32_t sectors_per_side = 100;
constexpr std::int32_t sector_cells = 64;
constexpr std::int32_t cells_per_sector = sector_cells * sector_cells;
constexpr std::int32_t world_cells = sectors_per_side * sector_cells;

// One 32-byte cell record of a sector block or of a floor grid, copied unchanged.
struct CellRecord {
    std::uint32_t word_0 = 0;
    std::uint32_t static_head = 0;  // first Static.PAK record of the cell's object chain, 0 none
    std::uint32_t word_8 = 0;
    std::uint32_t floor_head = 0;  // first Floor.PAK record of the cell's floor chain, 0 none
    std::array<std::int8_t, 4> draw_heights{};
    std::array<std::uint8_t, 4> bytes_20{};
    std::array<std::int8_t, 4> ground_heights{};
    std::int8_t building_dx = 0;
    std::int8_t building_dy = 0;
    std::uint8_t flags = 0;  // 0x01 links floors, 0x08 blocks walking
    std::uint8_t kind = 0;   // low nibble cell type, high nibble terrain kind

    std::uint8_t cell_type() const { return kind & 0x0F; }
    std::uint8_t terrain() const { return kind >> 4; }
};
constexpr std::size_t cell_record_size = 32;

// The first 24 bytes of a 36-byte floor-grid entry.
struct FloorGridEntry {
    std::uint32_t origin_x = 0;
    std::uint32_t origin_y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t word_12 = 0;
    std::uint32_t data_offset = 0;
    std::uint32_t data_length = 0;
};
constexpr std::size_t floor_grid_entry_size = 36;
constexpr std::size_t floor_grid_table_offset = 0x20020;

// What the index keeps of one 768-byte sectors.keyx record.
struct SectorIndexEntry {
    std::int32_t record = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t word_36 = 0;
    std::array<std::uint16_t, 8> words_44{};
    std::uint32_t floor_grid_count = 0;
    std::uint32_t wldx_offset = 0;
    std::uint32_t packed_size = 0;
    std::uint32_t unpacked_size = 0;
    std::uint8_t nature = 0;
    std::uint8_t byte_704 = 0;
    std::uint32_t area_cue = 0;
    std::uint8_t texture_set_a = 0;  // animated set of cells of terrain kind 9
    std::uint8_t texture_set_b = 0;  // of the other cells
};

// A decoded sector block. Shared read-only once built.
struct LoadedSector {
    SectorIndexEntry entry;
    std::string name;
    std::vector<CellRecord> cells;  // local x + 64 local y
    std::vector<FloorGridEntry> floor_grid_entries;
    std::vector<std::uint8_t> block;
    // The per-cell object chains, filled by whoever builds on the block.
    std::vector<std::uint32_t> floor_start;
    std::vector<FloorRecord> floors;
    std::vector<std::uint32_t> static_start;
    std::vector<StaticRecord> statics;

    LoadedSector() = default;
    LoadedSector(LoadedSector&& other) noexcept;
    LoadedSector& operator=(LoadedSector&& other) noexcept;
    LoadedSector(const LoadedSector&) = delete;
    LoadedSector& operator=(const LoadedSector&) = delete;

    void release_block();
};

// sectors.keyx with the open sectors.wldx. One thread at a time: reading moves the file position.
class SectorIndex {
public:
    SectorIndex() = default;
    SectorIndex(const SectorIndex&) = delete;
    SectorIndex& operator=(const SectorIndex&) = delete;

    void open(const std::string& keyx_path, const std::string& wldx_path);
    // Null outside 0..99 or where the world has no such sector.
    const SectorIndexEntry* entry(std::int32_t x, std::int32_t y) const;
    std::vector<std::uint8_t> unpack_block(const SectorIndexEntry& entry);
    LoadedSector parse_block(const SectorIndexEntry& entry);

    std::vector<SectorIndexEntry> entries;
    std::vector<std::int32_t> grid;  // entry index by x + 100 y, -1 none
    std::array<std::uint32_t, 6> header_words{};
    std::unique_ptr<FileReader> wldx;
};

// Decodes one 32-byte cell record at offset.
CellRecord read_cell_record(ByteView bytes, std::size_t offset);

}  // namespace orvane
