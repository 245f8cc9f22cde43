#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "data/record_archive.hpp"
#include "world/sector_index.hpp"
#include "world/sector_store.hpp"

namespace orvane::game {

// Answers whether a cell holds a door: -1 no door there, 0 a closed door, 1 an open door.
// The interaction layer's trigger set implements it.
class DoorQuery {
public:
    virtual ~DoorQuery() = default;
    virtual int door_open(std::int32_t x, std::int32_t y, std::int32_t level) = 0;
};

struct BuildingRef {
    bool found = false;
    std::int32_t x = 0;  // the building's origin cell
    std::int32_t y = 0;
    std::uint32_t id = 0;  // its Static.PAK record number
    std::uint32_t flags = 0;
};

struct BuildingFloors {
    std::vector<StaticRecord> list;  // 0: the building's own record; k: its k-th upper floor
    std::int32_t sector_x = 0;
    std::int32_t sector_y = 0;
};

struct FloorStep {
    std::int32_t level = 0;
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    bool changed = false;
    BuildingRef building;
};

// One world unit per cell side.
constexpr double cell_world_size = 53.66563;

bool is_passable(const CellRecord* cell);

// The ground bilinear over two triangles per cell; h in corner order left, top, right, bottom.
double corner_height(const std::array<std::int8_t, 4>& h, double u, double v, double factor);

// Cell queries over the session's sector store; a missing sector is loaded at once. Main thread only.
class CellGrid {
public:
    explicit CellGrid(SectorStore& store);

    const CellRecord* ground_cell(std::int32_t x, std::int32_t y);
    const CellRecord* cell_at(std::int32_t x, std::int32_t y, std::int32_t level);
    bool is_walkable(std::int32_t x, std::int32_t y, std::int32_t level);
    double height_at(double wx, double wy, std::int32_t level);
    double mean_draw_height(std::int32_t x, std::int32_t y);
    BuildingRef building_at(std::int32_t x, std::int32_t y);
    const BuildingFloors& building_floors(const BuildingRef& b);
    int floor_count(const BuildingRef& b);
    const CellRecord* floor_cell(const BuildingRef& b, std::int32_t level, std::int32_t x, std::int32_t y,
                                 bool* has_floor);
    FloorStep floor_step(std::int32_t x, std::int32_t y, std::int32_t level, bool& latch);

    SectorStore* store = nullptr;
    std::map<std::uint32_t, BuildingFloors> floor_cache;
    DoorQuery* door_hook = nullptr;
};

}  // namespace orvane::game
