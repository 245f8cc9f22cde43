#include <cstdint>
#include <vector>

#include "sample_game/record_writer.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_textures.hpp"
#include "sample_game/world_sector_writer.hpp"

namespace orvane::sample {

namespace {

void append(std::vector<unsigned char>& out, const std::vector<unsigned char>& record) {
    out.insert(out.end(), record.begin(), record.end());
}

// Record 0 is all zero: a chain link of 0 ends the chain, so no cell starts there.
// Chains: 1 -> 2 (an oak and a wall), 3 (a flat slab), 4 (a building's placement, naming
// record 7). Record 7 is the building itself; its upper floors are 5 -> 6, whose floor-grid
// entries (byte 45) and floor heights (byte 51) refer to the sample world's start sector.
std::vector<unsigned char> static_records() {
    std::vector<unsigned char> out;
    append(out, static_record_bytes({}));
    StaticRecordSpec oak;
    oak.type = sample_oak_type;
    oak.anchor_x = 120;
    oak.anchor_y = 64;
    oak.next = 2;
    oak.floor_value = 1;
    append(out, static_record_bytes(oak));
    StaticRecordSpec wall;
    wall.type = sample_wall_type;
    wall.flags = 0x8;
    wall.anchor_x = 160;
    wall.anchor_y = 80;
    wall.floor_value = 1;
    append(out, static_record_bytes(wall));
    StaticRecordSpec slab;
    slab.type = sample_slab_type;
    slab.flags = 0x20;
    slab.anchor_x = 96;
    slab.anchor_y = 96;
    slab.overlay_params = {1, 2, 3, 0, 0};
    append(out, static_record_bytes(slab));
    StaticRecordSpec building;
    building.building_id = 7;
    building.flags = 0x10;
    append(out, static_record_bytes(building));
    StaticRecordSpec first_floor;
    first_floor.type = sample_slab_type;
    first_floor.next = 6;
    first_floor.param_45 = 1;
    append(out, static_record_bytes(first_floor));
    StaticRecordSpec second_floor;
    second_floor.type = sample_slab_type;
    second_floor.param_45 = 2;
    second_floor.param_51 = 3;
    append(out, static_record_bytes(second_floor));
    StaticRecordSpec house;
    house.building_id = 7;
    house.flags = 0x10;
    house.param_23 = 5;
    append(out, static_record_bytes(house));
    return out;
}

// Chains: 1 -> 2 (grass tiles), 3 (a floor tile with a grass tile masked over it).
std::vector<unsigned char> floor_records() {
    std::vector<unsigned char> out;
    append(out, floor_record_bytes({}));
    append(out, floor_record_bytes({0, 0, 0, 0, 2}));
    append(out, floor_record_bytes({0, 5, 0, 0, 0}));
    append(out, floor_record_bytes({0, 18, 3, 0, 0}));
    return out;
}

}  // namespace

void write_sample_world(const std::filesystem::path& game) {
    const WorldSectorFiles sectors = world_sector_files(sample_world_sectors());
    put_file(game / "World" / "sectors.wldx", sectors.wldx);
    put_file(game / "World" / "sectors.keyx", sectors.keyx);
    put_file(game / "World" / "Static.PAK", record_file("OBJ", 1, 64, static_records()));
    put_file(game / "World" / "Floor.PAK", record_file("OBJ", 1, 16, floor_records()));
}

}  // namespace orvane::sample
