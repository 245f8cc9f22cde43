/*
 * Answers what lies at a world cell: its record, whether it can be walked on, its height, its
 * building and the floors above. Queries start from the ground cell, whose offsets lead to the
 * building's origin cell and the static record there. From that record the chain of upper floors
 * is read once and cached by building id. Level 0 is the ground and level n is entry n of that
 * list. Returned cell pointers point into the store's sector data and are not owned by the caller.
 */
#include "world/cell_grid.hpp"

#include <cmath>
#include <cstdlib>
#include <exception>

#include "data/log.hpp"

namespace orvane::game {

namespace {

// Also ends a chain of floor records that loops back on itself.
constexpr std::size_t max_upper_floors = 16;

bool in_world(std::int32_t x, std::int32_t y) { return x >= 0 && x < world_cells && y >= 0 && y < world_cells; }

// Row by row within the sector. The coordinates must not be negative, as % would give a negative
// index; callers check in_world first.
std::size_t local_index(std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(x % sector_cells + sector_cells * (y % sector_cells));
}

}  // namespace

bool is_passable(const CellRecord* cell) {
    if (!cell) return false;
    const std::uint8_t t = cell->cell_type();
    return t != 1 && t != 2 && (cell->flags & 0x08) == 0;
}

// Splits the cell into four triangles that meet at the mean height in the middle. Corner (0, 0) is
// h[1], (1, 0) is h[2], (1, 1) is h[3] and (0, 1) is h[0]. With heights 0, 0, 4, 0 the mean is 1;
// at u 1, v 0.5 both weights are 0.5, giving 1 + 1.5 - 0.5 = 2, halfway between h[2] and h[3].
double corner_height(const std::array<std::int8_t, 4>& h, double u, double v, double factor) {
    const double e = (static_cast<double>(h[0]) + h[1] + h[2] + h[3]) / 4.0;
    const double p = u - v;
    const double q = u + v - 1.0;
    const double across = (p >= 0 ? h[2] : h[0]) - e;
    const double along = (q >= 0 ? h[3] : h[1]) - e;
    return (e + std::abs(p) * across + std::abs(q) * along) * factor;
}

CellGrid::CellGrid(SectorStore& s) : store(&s) {}

const CellRecord* CellGrid::ground_cell(std::int32_t x, std::int32_t y) {
    if (!in_world(x, y)) return nullptr;
    const SectorData* s = store->sector(x / sector_cells, y / sector_cells);
    if (!s) return nullptr;
    return &s->cells[local_index(x, y)];
}

const CellRecord* CellGrid::cell_at(std::int32_t x, std::int32_t y, std::int32_t level) {
    if (level <= 0) return ground_cell(x, y);
    const BuildingRef b = building_at(x, y);
    if (b.found) {
        bool has = false;
        const CellRecord* c = floor_cell(b, level, x, y, &has);
        // A floor that exists but does not reach this cell returns null, which is not passable.
        // The ground is used only where the building has no such floor.
        if (has) return c;
    }
    return ground_cell(x, y);
}

bool CellGrid::is_walkable(std::int32_t x, std::int32_t y, std::int32_t level) {
    if (!is_passable(cell_at(x, y, level))) return false;
    if (!door_hook) return true;
    const int r = door_hook->door_open(x, y, level);
    // A negative answer leaves the cell walkable, as does 1; any other value blocks it.
    return r < 0 || r == 1;
}

double CellGrid::height_at(double wx, double wy, std::int32_t level) {
    const double fx = wx / cell_world_size;
    const double fy = wy / cell_world_size;
    const double fcx = std::floor(fx);
    const double fcy = std::floor(fy);
    // A point far outside the world has no cell; keep the conversion to int defined.
    if (!(fcx >= 0 && fcx < world_cells && fcy >= 0 && fcy < world_cells)) return 0.0;
    const auto cx = static_cast<std::int32_t>(fcx);
    const auto cy = static_cast<std::int32_t>(fcy);
    const double u = fx - fcx;
    const double v = fy - fcy;
    double extra = 0.0;
    if (level >= 1) {
        const BuildingRef b = building_at(cx, cy);
        if (b.found) {
            bool has = false;
            const CellRecord* c = floor_cell(b, level, cx, cy, &has);
            if (has && level >= 2) {
                // Level 1 adds nothing. A floor_height of 3 on level 2 adds 84. The index is valid
                // because floor_cell has already found this level in the list.
                extra = building_floors(b).list[static_cast<std::size_t>(level)].floor_height * 28.0;
            }
            // Outside the floor's grid the ground corners are used below, still raised by the
            // floor's extra height.
            if (c) return corner_height(c->ground_heights, u, v, 2.5) + extra;
        }
    }
    const CellRecord* g = ground_cell(cx, cy);
    if (!g) return extra;
    return corner_height(g->ground_heights, u, v, 2.5) + extra;
}

double CellGrid::mean_draw_height(std::int32_t x, std::int32_t y) {
    const CellRecord* g = ground_cell(x, y);
    if (!g) return 0.0;
    return (static_cast<double>(g->draw_heights[0]) + g->draw_heights[1] + g->draw_heights[2] + g->draw_heights[3]) /
           4.0;
}

BuildingRef CellGrid::building_at(std::int32_t x, std::int32_t y) {
    BuildingRef r;
    const CellRecord* g = ground_cell(x, y);
    if (!g) return r;
    // A cell at (10, 7) with offsets -2 and -1 belongs to the building whose origin is (8, 6).
    const std::int32_t ox = x + g->building_dx;
    const std::int32_t oy = y + g->building_dy;
    if (!in_world(ox, oy)) return r;
    const SectorData* s = store->sector(ox / sector_cells, oy / sector_cells);
    if (!s) return r;
    const std::size_t k = local_index(ox, oy);
    // The statics of cell k run from static_start[k] up to static_start[k + 1]. The first one with
    // flag 0x10 is the building.
    for (std::uint32_t i = s->static_start[k]; i < s->static_start[k + 1]; ++i) {
        const StaticRecord& st = s->statics[i];
        if (st.flags & 0x10) {
            return BuildingRef{true, ox, oy, st.object_id, st.flags};
        }
    }
    return r;
}

const BuildingFloors& CellGrid::building_floors(const BuildingRef& b) {
    auto it = floor_cache.find(b.id);
    if (it != floor_cache.end()) return it->second;
    BuildingFloors f;
    // Queries never throw: a record Static.PAK does not hold ends the chain (a missing
    // building record leaves a building without upper floors).
    RecordArchive& archive = *store->static_archive;
    auto read = [&](std::uint32_t number, StaticRecord& out) {
        if (number >= archive.count) return false;
        try {
            out = archive.static_record(number);
            return true;
        } catch (const std::exception& e) {
            log_line(LogLevel::error, "Gebäude %u: %s", b.id, e.what());
            return false;
        }
    };
    // Slot 0 is the building's own record, added before reading so that it exists even when the
    // read fails. This keeps list index and level equal.
    f.list.emplace_back();
    // first_floor is the first upper floor's record, next the following one.
    std::uint32_t c = read(b.id, f.list.front()) ? f.list.front().first_floor : 0;
    StaticRecord floor;
    while (c != 0 && c != 0xCDCDCDCDu && f.list.size() - 1 < max_upper_floors && read(c, floor)) {
        f.list.push_back(floor);
        c = floor.next;
    }
    f.sector_x = b.x / sector_cells;
    f.sector_y = b.y / sector_cells;
    // A chain cut short by a failed read is cached as well, so the error is not logged again on
    // each query.
    return floor_cache.emplace(b.id, std::move(f)).first->second;
}

int CellGrid::floor_count(const BuildingRef& b) {
    if (!b.found) return 0;
    return static_cast<int>(building_floors(b).list.size()) - 1;
}

const CellRecord* CellGrid::floor_cell(const BuildingRef& b, std::int32_t level, std::int32_t x, std::int32_t y,
                                       bool* has_floor) {
    // has_floor separates two kinds of null: false means there is no such floor, true means the
    // floor exists but the cell lies outside its grid.
    if (has_floor) *has_floor = false;
    if (!b.found || level < 1) return nullptr;
    const BuildingFloors& f = building_floors(b);
    if (static_cast<std::size_t>(level) >= f.list.size()) return nullptr;
    // The grids are kept in the sector of the building's origin, even when the asked cell lies in
    // a neighbouring one.
    const SectorData* s = store->sector(f.sector_x, f.sector_y);
    if (!s) return nullptr;
    const std::uint32_t g = f.list[static_cast<std::size_t>(level)].floor_grid;
    if (g == 0 || g >= s->floor_grids.size()) return nullptr;
    if (has_floor) *has_floor = true;
    const FloorGrid& grid = s->floor_grids[g];
    // 64-bit differences cannot overflow, whatever origin the grid holds.
    const std::int64_t a = static_cast<std::int64_t>(x) - grid.origin_x;
    const std::int64_t c = static_cast<std::int64_t>(y) - grid.origin_y;
    if (a < 0 || a >= grid.width || c < 0 || c >= grid.height) return nullptr;
    return &grid.cells[static_cast<std::size_t>(a + c * grid.width)];
}

FloorStep CellGrid::floor_step(std::int32_t x, std::int32_t y, std::int32_t level, bool& latch) {
    FloorStep r;
    r.level = level;
    const CellRecord* g = ground_cell(x, y);
    if (!g) return r;
    const bool link = (g->flags & 0x01) != 0;
    // Leaving the linked cells drops the actor to the ground and frees the latch.
    if (level > 0 && !link) {
        r.level = 0;
        r.changed = true;
        latch = false;
        return r;
    }
    const BuildingRef b = building_at(x, y);
    const CellRecord* c = level > 0 ? cell_at(x, y, level) : g;
    if (!c) c = g;
    const std::uint8_t t = c->cell_type();
    if (t >= 5 && t <= 8) {
        // The latch lets a stair act once. Without it, an actor arriving on another stair cell
        // would be moved again on the next call; only a cell that is no stair, or leaving the
        // building, frees it.
        if (!latch && level > 0 && b.found) {
            const std::int32_t d = t == 5 ? 1 : t == 6 ? -1 : t == 7 ? 2 : -2;
            const std::int32_t n = level + d;
            // From level 1, type 8 gives -1, which ends on the ground like 0.
            if (n <= 0) {
                r.level = 0;
                r.changed = true;
                latch = true;
            } else if (floor_count(b) >= n) {
                r.level = n;
                // On a stair cell the building offsets are handed to the caller as the shift that
                // goes with the new level.
                r.dx = c->building_dx;
                r.dy = c->building_dy;
                r.changed = true;
                latch = true;
            }
        }
    } else {
        latch = false;
    }
    if (t == 9 && link && level == 0 && b.found) {
        if (floor_count(b) >= 1) {
            r.level = 1;
            r.changed = true;
        }
    } else if (t == 10 && level > 0) {
        r.level = 0;
        r.changed = true;
        return r;
    } else if ((t == 1 || t == 2) && level == 0 && link && b.found) {
        bool has = false;
        const CellRecord* f = floor_cell(b, 1, x, y, &has);
        // A cell blocked on the ground but passable on floor 1 lifts the actor to that floor.
        if (is_passable(f) && has) {
            r.level = 1;
            r.changed = true;
        }
    }
    if (r.level > 0) r.building = b;
    return r;
}

}  // namespace orvane::game
