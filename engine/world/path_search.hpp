#pragma once

#include <cstdint>
#include <vector>

#include "world/cell_grid.hpp"
#include "world/cell_pos.hpp"

namespace orvane::game {

// What the searches ask of the cells. The world's cell grid answers through an adapter; tests
// and benchmarks give plain grids.
class PathGrid {
public:
    virtual ~PathGrid() = default;
    virtual bool walkable(std::int32_t x, std::int32_t y, std::int32_t level) = 0;
    // Low four bits of the cell record on that level; -1 without a record.
    virtual int cell_type(std::int32_t x, std::int32_t y, std::int32_t level) = 0;
    // The level change of entering the cell (stairs, building entries and exits).
    virtual FloorStep level_change(std::int32_t x, std::int32_t y, std::int32_t level, bool& latch) = 0;
};

// The cell grid of a running game as a PathGrid.
class CellGridPaths final : public PathGrid {
public:
    explicit CellGridPaths(CellGrid& g) : grid(&g) {}
    bool walkable(std::int32_t x, std::int32_t y, std::int32_t level) override;
    int cell_type(std::int32_t x, std::int32_t y, std::int32_t level) override;
    FloorStep level_change(std::int32_t x, std::int32_t y, std::int32_t level, bool& latch) override;

    CellGrid* grid;
};

struct PathRequest {
    std::int32_t window = 55;
    std::int32_t radius = 25;
    std::int32_t levels = 4;
    bool straight_first = false;
    bool distance_field = false;
    std::int32_t list_limit = 1024;
    std::int32_t size_class = 0;
};

struct PathResult {
    bool found = false;
    bool partial = false;
    bool straight = false;
    bool goal_moved = false;
    CellPos goal;
    std::vector<CellPos> cells;
    std::int32_t expanded = 0;
    std::int32_t cost = -1;

    PathResult() = default;
    PathResult(PathResult&&) noexcept = default;
    PathResult& operator=(PathResult&&) noexcept = default;
    PathResult(const PathResult&) = delete;
    PathResult& operator=(const PathResult&) = delete;
};

// The grid of the distance-field search: a box around the start on a few levels.
struct DistanceField {
    std::int32_t window = 0;
    std::int32_t half = 0;
    std::int32_t levels = 0;
    CellPos start;
    std::vector<std::int32_t> values;  // 0 untested, 1 free, 2 blocked, above 10 a distance
    std::vector<std::int32_t> links;   // the index a level jump came from, -1 otherwise

    DistanceField(std::int32_t window, std::int32_t levels, CellPos start);
    std::int32_t index(std::int32_t x, std::int32_t y, std::int32_t level) const;
    CellPos cell(std::int32_t index) const;
};

PathResult find_path(PathGrid& grid, CellPos start, CellPos goal, const PathRequest& request);
PathResult find_path(CellGrid& grid, CellPos start, CellPos goal, const PathRequest& request);

void path_to_points(const PathResult& result, CellPos start, double tx, double ty, bool snap,
                    std::vector<WorldPoint>& points, std::vector<std::int32_t>* levels, bool& cut, bool limit);
bool goal_cell_matches(const PathResult& result, double tx, double ty);
WorldPoint cell_centre(CellPos cell, bool snap);
std::int32_t creature_size_class(std::uint32_t type_number);
bool straight_line_cells(PathGrid& grid, CellPos start, CellPos goal, std::vector<CellPos>* cells);
bool straight_line_cells(CellGrid& grid, CellPos start, CellPos goal, std::vector<CellPos>* cells);

// What the A* search has done on this thread so far, for statistics and benchmarks; the searches
// never read it.
struct PathSearchCounts {
    std::uint64_t searches = 0;
    std::uint64_t cells_closed = 0;
};
const PathSearchCounts& path_search_counts();

// The cell of a world coordinate; far outside the world it saturates rather than overflow.
std::int32_t cell_of(double world);

}  // namespace orvane::game
