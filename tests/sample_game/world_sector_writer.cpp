/*
 * Builds a test world as two byte arrays: packed sector blocks in wldx and an index of fixed-size
 * records in keyx. A SectorSpec becomes a block, the block is compressed, and add_sector appends
 * it while noting its offset and sizes in a record. The index is written last, once the records
 * are complete. The remaining helpers fill SectorSpecs with terrain, walls, water and a building,
 * addressing cells by world coordinates. world_sector_files packs a given list, while
 * mod_world_files fills a 100 x 100 map around the sample sectors.
 */
#include "sample_game/world_sector_writer.hpp"

#include <algorithm>

#include "sample_game/byte_sink.hpp"
#include "sample_game/png_writer.hpp"

namespace orvane::sample {

std::vector<unsigned char> cell_record_bytes(const CellSpec& c) {
    ByteSink out;
    out.u32(c.word_0);
    out.u32(c.static_head);
    out.u32(c.word_8);
    out.u32(c.floor_head);
    // The cast keeps the bit pattern of a negative height: -48 is written as 208.
    for (std::int8_t h : c.draw_heights) out.u8(static_cast<std::uint8_t>(h));
    for (std::uint8_t b : c.bytes_20) out.u8(b);
    for (std::int8_t h : c.ground_heights) out.u8(static_cast<std::uint8_t>(h));
    out.u8(static_cast<std::uint8_t>(c.building_dx));
    out.u8(static_cast<std::uint8_t>(c.building_dy));
    out.u8(c.flags);
    out.u8(c.kind);
    return out.bytes;
}

// Layout: a 32-byte name, 4096 cells of 32 bytes, one 36-byte entry per grid, then the cells of
// the grids in entry order.
std::vector<unsigned char> sector_block_bytes(const SectorSpec& s) {
    ByteSink out;
    out.text(s.name, 32);
    // The cell table has a fixed length: missing cells become default ones and cells past 4096 are
    // left out.
    for (std::size_t k = 0; k < 4096; ++k) out.append(cell_record_bytes(k < s.cells.size() ? s.cells[k] : CellSpec{}));
    // Offset in the block of the first grid's cells, behind the whole entry table. It must be
    // taken before entries are written, as out.size() grows with them. With three grids: 32 +
    // 131072 + 108 = 131212.
    std::size_t data_at = out.size() + 36 * s.grids.size();
    std::vector<unsigned char> data;
    for (const FloorGridSpec& g : s.grids) {
        const std::size_t length = 32 * g.cells.size();
        out.u32(g.origin_x);
        out.u32(g.origin_y);
        out.u16(g.width);
        out.u16(g.height);
        out.u32(0);
        // An empty grid gets offset 0 as well as length 0. In the start sector entry 0 is empty,
        // entry 1 has 512 bytes at 131212 and entry 2 has 128 bytes at 131724.
        out.u32(static_cast<std::uint32_t>(length == 0 ? 0 : data_at));
        out.u32(static_cast<std::uint32_t>(length));
        out.zeros(12);
        // Cells are collected apart, because the entries of later grids still have to go out
        // first. The width and height written above are not checked against the number of cells.
        for (const CellSpec& c : g.cells) {
            const std::vector<unsigned char> bytes = cell_record_bytes(c);
            data.insert(data.end(), bytes.begin(), bytes.end());
        }
        data_at += length;
    }
    out.append(data);
    return out.bytes;
}

std::vector<unsigned char> key_record_bytes(const KeyRecordSpec& r) {
    ByteSink out;
    // The full record is laid down first, so the writes at fixed offsets below stay within it and
    // untouched bytes remain 0.
    out.zeros(768);
    out.put_u32_at(32, r.sector_number);
    out.put_u32_at(36, r.word_36);
    out.put_u32_at(108, r.floor_grid_count);
    out.put_u32_at(236, r.wldx_offset);
    out.put_u32_at(240, r.packed_size);
    out.put_u32_at(264, r.unpacked_size);
    out.bytes[472] = r.nature;
    out.put_u32_at(728, r.area_cue);
    out.bytes[736] = r.texture_set_a;
    out.bytes[737] = r.texture_set_b;
    return out.bytes;
}

std::vector<unsigned char> keyx_file(const std::vector<KeyRecordSpec>& records) {
    ByteSink out;
    out.text("WLK", 3);
    out.u8(5);
    out.u32(static_cast<std::uint32_t>(records.size()));
    for (std::uint32_t w = 1; w <= 5; ++w) out.u32(w);
    // Pads the 28 header bytes to 256, so record i starts at 256 + 768 * i.
    out.zeros(256 - out.size());
    for (const KeyRecordSpec& r : records) out.append(key_record_bytes(r));
    return out.bytes;
}

namespace {

// Appends one sector's packed block to the world file and its record to the key file's list.
void add_sector(WorldSectorFiles& files, std::vector<KeyRecordSpec>& records, const SectorSpec& s,
                const std::vector<unsigned char>& block, const std::vector<unsigned char>& packed) {
    KeyRecordSpec r;
    // The start sector (50, 50) gets number 5050.
    r.sector_number = s.x + 100 * s.y;
    r.word_36 = s.word_36;
    r.floor_grid_count = static_cast<std::uint32_t>(s.grids.size());
    // Read before the insert below, while the size of wldx is still the position where this block
    // will begin.
    r.wldx_offset = static_cast<std::uint32_t>(files.wldx.size());
    r.packed_size = static_cast<std::uint32_t>(packed.size());
    r.unpacked_size = static_cast<std::uint32_t>(block.size());
    r.nature = s.nature;
    r.area_cue = s.area_cue;
    r.texture_set_a = s.texture_set_a;
    r.texture_set_b = s.texture_set_b;
    records.push_back(r);
    files.wldx.insert(files.wldx.end(), packed.begin(), packed.end());
}

}  // namespace

WorldSectorFiles world_sector_files(const std::vector<SectorSpec>& sectors) {
    WorldSectorFiles files;
    std::vector<KeyRecordSpec> records;
    for (const SectorSpec& s : sectors) {
        const std::vector<unsigned char> block = sector_block_bytes(s);
        add_sector(files, records, s, block, zlib_stream(block, DeflateKind::fixed));
    }
    files.keyx = keyx_file(records);
    return files;
}

namespace {

// Maps world cell coordinates to the sector's own table: (3233, 3232) is local (33, 32), index 33
// + 64 * 32 = 2081. Coordinates must not be negative. The sector itself is not checked, so a cell
// of another sector would silently land on the same local position here.
CellSpec& cell(SectorSpec& s, std::int32_t x, std::int32_t y) {
    return s.cells[static_cast<std::size_t>(x % 64 + 64 * (y % 64))];
}

std::array<std::int8_t, 4> flat(std::int8_t h) { return {h, h, h, h}; }

// Every ground cell is lit, so that a world picture shows its ground.
constexpr std::array<std::uint8_t, 4> corner_lights = {200, 220, 240, 220};

SectorSpec start_sector() {
    SectorSpec s;
    s.x = 50;
    s.y = 50;
    s.name = "Startlichtung";
    // A wood: its area music and, taking turns with it, the wood's ambience.
    s.nature = 48;
    s.area_cue = 6560;
    s.texture_set_a = 1;
    s.texture_set_b = 2;
    // The base values go on every cell first; the special cells below then overwrite single fields
    // and keep the rest.
    for (CellSpec& c : s.cells) {
        c.floor_head = 1;
        c.ground_heights = flat(2);
        c.draw_heights = flat(1);
        c.bytes_20 = corner_lights;
    }
    CellSpec& slope = cell(s, 3233, 3232);
    slope.ground_heights = {4, 8, 12, 16};
    slope.draw_heights = {2, 4, 6, 8};
    slope.floor_head = 3;
    cell(s, 3234, 3232).static_head = 1;
    for (std::int32_t x = 3220; x < 3230; ++x) cell(s, x, 3250).kind = 0x01;
    cell(s, 3237, 3232).flags = 0x08;

    // The building: origin (3240, 3240); its cells link the ground with the floors.
    for (std::int32_t y = 3240; y < 3244; ++y) {
        for (std::int32_t x = 3240; x < 3244; ++x) {
            CellSpec& c = cell(s, x, y);
            // Steps from this cell back to the origin: (3242, 3241) stores -2 and -1, the origin
            // itself 0 and 0.
            c.building_dx = static_cast<std::int8_t>(3240 - x);
            c.building_dy = static_cast<std::int8_t>(3240 - y);
            c.flags = 0x01;
        }
    }
    cell(s, 3240, 3240).static_head = 4;
    cell(s, 3241, 3240).kind = 0x09;  // stairs up from the ground
    cell(s, 3242, 3240).kind = 0x02;  // a pillar below a floor cell

    s.grids.push_back({});  // entry 0 is never a floor
    FloorGridSpec first{3240, 3240, 4, 4, std::vector<CellSpec>(16)};
    for (CellSpec& c : first.cells) c.ground_heights = flat(10);
    // Grid cells are indexed from the grid's own origin, x + width * y, so this is index 5.
    first.cells[1 + 4 * 1].kind = 0x05;  // (3241, 3241): one level up
    first.cells[1 + 4 * 1].building_dx = 1;
    first.cells[0 + 4 * 3].kind = 0x01;  // (3240, 3243) blocks on the first floor
    first.cells[3 + 4 * 3].kind = 0x0A;  // (3243, 3243) down to the ground
    // push_back stores a copy, so changes to first must come before it. The order of the pushes
    // sets the grid numbers 1 and 2.
    s.grids.push_back(first);
    FloorGridSpec second{3241, 3241, 2, 2, std::vector<CellSpec>(4)};
    for (CellSpec& c : second.cells) c.ground_heights = flat(20);
    s.grids.push_back(second);
    return s;
}

SectorSpec plain_sector(std::uint32_t x, std::uint32_t y, const std::string& name, std::uint8_t terrain) {
    SectorSpec s;
    s.x = x;
    s.y = y;
    s.name = name;
    s.texture_set_a = 3;
    s.texture_set_b = 2;
    for (CellSpec& c : s.cells) {
        c.floor_head = 3;
        // Gives each column of the sample world its own height: 1, 2 and 3 for x = 49, 50 and 51.
        // For x = 0 it is -48, which still fits the signed byte.
        c.ground_heights = flat(static_cast<std::int8_t>(x - 48));
        // The terrain takes the upper four bits and leaves the lower four at 0: terrain 9 gives
        // 0x90.
        c.kind = static_cast<std::uint8_t>(terrain << 4);
        c.bytes_20 = corner_lights;
    }
    return s;
}

// A walled yard: walls of blocking cells around (x0..x1, y0..y1) with a gap in the south wall
// at door_x, the way in.
void walled_yard(SectorSpec& s, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                 std::int32_t door_x) {
    for (std::int32_t x = x0; x <= x1; ++x) {
        cell(s, x, y0).kind = 0x01;
        if (x != door_x) cell(s, x, y1).kind = 0x01;
    }
    // These side walls include the corners, so door_x must lie strictly between x0 and x1 or this
    // loop closes the gap again.
    for (std::int32_t y = y0; y <= y1; ++y) {
        cell(s, x0, y).kind = 0x01;
        cell(s, x1, y).kind = 0x01;
    }
}

// Water: cells that block walking (flag 0x08) with the water terrain kind 9.
void pond(SectorSpec& s, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) {
            CellSpec& c = cell(s, x, y);
            c.flags = 0x08;
            c.kind = 0x90;
        }
    }
}

SectorSpec west_yard() {
    SectorSpec s = plain_sector(49, 50, "Westhof", 0);
    walled_yard(s, 3170, 3220, 3185, 3240, 3177);
    return s;
}

SectorSpec north_wall() {
    SectorSpec s = plain_sector(50, 49, "Nordmauer", 0);
    // A long wall with one gate at x = 3230.
    for (std::int32_t x = 3205; x < 3260; ++x) {
        if (x != 3230) cell(s, x, 3180).kind = 0x01;
    }
    return s;
}

SectorSpec lake_shore() {
    SectorSpec s = plain_sector(51, 51, "Seeufer", 9);
    // The sector's cells already have kind 0x90 from terrain 9, so the pond differs from its shore
    // only by the flag.
    pond(s, 3280, 3280, 3300, 3295);
    return s;
}

}  // namespace

std::vector<SectorSpec> sample_world_sectors() {
    // The lake shore stays last: tests damage the last block of sectors.wldx.
    return {start_sector(),
            plain_sector(51, 50, "Ostwiese", 0),
            plain_sector(50, 51, "Suedhang", 0),
            plain_sector(49, 49, "Nordwestwald", 0),
            north_wall(),
            plain_sector(51, 49, "Nordostheide", 0),
            west_yard(),
            plain_sector(49, 51, "Suedwestmoor", 0),
            lake_shore()};
}

WorldSectorFiles mod_world_files() {
    WorldSectorFiles files;
    std::vector<KeyRecordSpec> records;
    const std::vector<SectorSpec> sample = sample_world_sectors();
    const SectorSpec meadow = plain_sector(0, 0, "Weite", 0);
    const std::vector<unsigned char> meadow_block = sector_block_bytes(meadow);
    // Packed once and reused for 9991 sectors, which saves compressing the same block again each
    // time.
    const std::vector<unsigned char> meadow_packed = zlib_stream(meadow_block, DeflateKind::fixed);
    // With y outside and x inside, record i describes sector number i, unlike the sample world's
    // own order.
    for (std::uint32_t y = 0; y < 100; ++y) {
        for (std::uint32_t x = 0; x < 100; ++x) {
            const auto own =
                std::find_if(sample.begin(), sample.end(), [&](const SectorSpec& s) { return s.x == x && s.y == y; });
            if (own != sample.end()) {
                const std::vector<unsigned char> block = sector_block_bytes(*own);
                add_sector(files, records, *own, block, zlib_stream(block, DeflateKind::fixed));
            } else {
                // Only the position changes. The record then matches the shared block, whose cells
                // keep the height made for x = 0.
                SectorSpec at = meadow;
                at.x = x;
                at.y = y;
                add_sector(files, records, at, meadow_block, meadow_packed);
            }
        }
    }
    files.keyx = keyx_file(records);
    return files;
}

}  // namespace orvane::sample
