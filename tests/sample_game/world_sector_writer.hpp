#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// A 32-byte cell record of a sector block or floor grid.
struct CellSpec {
    std::uint32_t word_0 = 0;
    std::uint32_t static_head = 0;
    std::uint32_t word_8 = 0;
    std::uint32_t floor_head = 0;
    std::array<std::int8_t, 4> draw_heights{};
    std::array<std::uint8_t, 4> bytes_20{};
    std::array<std::int8_t, 4> ground_heights{};
    std::int8_t building_dx = 0;
    std::int8_t building_dy = 0;
    std::uint8_t flags = 0;
    std::uint8_t kind = 0;
};
std::vector<unsigned char> cell_record_bytes(const CellSpec& c);

// A floor grid: its 36-byte entry and its cells, written after the entry table.
struct FloorGridSpec {
    std::uint32_t origin_x = 0;
    std::uint32_t origin_y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::vector<CellSpec> cells;  // width x height, row by row
};

// One sector: its inflated block and the fields of its sectors.keyx record.
struct SectorSpec {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::string name;
    std::vector<CellSpec> cells = std::vector<CellSpec>(4096);  // local x + 64 local y
    std::vector<FloorGridSpec> grids;                           // entry 0 first (never used as a floor)
    std::uint32_t word_36 = 0;
    std::uint8_t nature = 0;
    std::uint32_t area_cue = 0;
    std::uint8_t texture_set_a = 0;
    std::uint8_t texture_set_b = 0;
};
std::vector<unsigned char> sector_block_bytes(const SectorSpec& s);

// The fields of a 768-byte sectors.keyx record; the others are 0.
struct KeyRecordSpec {
    std::uint32_t sector_number = 0;  // x + 100 y
    std::uint32_t word_36 = 0;
    std::uint32_t floor_grid_count = 0;
    std::uint32_t wldx_offset = 0;
    std::uint32_t packed_size = 0;
    std::uint32_t unpacked_size = 0;
    std::uint8_t nature = 0;
    std::uint32_t area_cue = 0;
    std::uint8_t texture_set_a = 0;
    std::uint8_t texture_set_b = 0;
};
std::vector<unsigned char> key_record_bytes(const KeyRecordSpec& r);
// "WLK" version 5, the count, five more header words (1..5), then the records.
std::vector<unsigned char> keyx_file(const std::vector<KeyRecordSpec>& records);

struct WorldSectorFiles {
    std::vector<unsigned char> keyx;
    std::vector<unsigned char> wldx;
};
// Packs each block as a zlib stream into wldx, in order, with its index record.
WorldSectorFiles world_sector_files(const std::vector<SectorSpec>& sectors);

// The sample world: the 3 x 3 sectors (49..51, 49..51) around the start cell, every cell lit
// (corner lights 200, 220, 240, 220). Sector (49, 50) holds a walled yard (3170..3185,
// 3220..3240) with its way in at (3177, 3240); sector (50, 49) a wall along y = 3180 from
// x = 3205 to 3259 with a gate at x = 3230; sector (51, 51) a pond of blocked water cells
// (3280..3300, 3280..3295).
// In sector (50, 50): an oak and a wall on cell (3234, 3232) (Static.PAK chain 1 -> 2);
// grass floors (Floor.PAK chain 1 -> 2) on every cell, floor slabs (chain 3) on (3233, 3232);
// a row of blocking cells (type 1) at y = 3250, x = 3220..3229, and a cell with flag 0x08 at
// (3237, 3232); a sloped cell (3233, 3232) with ground heights {4, 8, 12, 16} and draw
// heights {2, 4, 6, 8}; the building of Static.PAK record 7 on the cells (3240..3243,
// 3240..3243) with its origin (3240, 3240) holding record 4; its two upper floors are the
// sector's floor grids 1 (4 x 4 at (3240, 3240), ground heights 10) and 2 (2 x 2 at
// (3241, 3241), ground heights 20, floor height 3). Sector (51, 51) has terrain kind 9.
constexpr std::int32_t sample_start_cell_x = 3232;
constexpr std::int32_t sample_start_cell_y = 3232;
std::vector<SectorSpec> sample_world_sectors();

// A mod's own world of 100 x 100 sectors: the sample world's nine where they are, a plain lit
// meadow on every other one (one packed block, written once for each).
WorldSectorFiles mod_world_files();

}  // namespace orvane::sample
