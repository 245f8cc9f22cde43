#include "world/path_search.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "world/saturate_cast.hpp"

namespace orvane::game {

namespace {

bool is_stair(int type) { return type >= 5 && type <= 8; }

bool is_level_changer(int type, std::int32_t level) {
    return is_stair(type) || (type == 9 && level == 0) || (type == 10 && level == 1);
}

// One step from c to its neighbour n, following stairs and floors; false when n is not walkable.
bool path_step(PathGrid& grid, const CellPos& c, std::int32_t nx, std::int32_t ny, CellPos& reached) {
    if (!grid.walkable(nx, ny, c.level)) return false;
    bool latch = is_stair(grid.cell_type(c.x, c.y, c.level));
    const FloorStep s = grid.level_change(nx, ny, c.level, latch);
    if (s.changed) {
        reached = CellPos{nx + s.dx, ny + s.dy, s.level};
    } else {
        reached = CellPos{nx, ny, c.level};
    }
    return true;
}

// The integer line walker of the distance-field search. The differences are 64-bit: the
// caller's own goal may lie anywhere in the int32 range.
struct LineStepper {
    std::int32_t x, y;
    std::int64_t adx, ady;
    std::int32_t sx, sy;
    std::int64_t steps, err;

    LineStepper(CellPos a, CellPos b)
        : x(a.x),
          y(a.y),
          adx(std::abs(std::int64_t{b.x} - a.x)),
          ady(std::abs(std::int64_t{b.y} - a.y)),
          sx(b.x < a.x ? -1 : 1),
          sy(b.y < a.y ? -1 : 1),
          steps(std::max(adx, ady)),
          err(steps / 2) {}

    void step() {
        if (err < adx) {
            err += ady;
            x += sx;
        }
        if (err >= adx) {
            err -= adx;
            y += sy;
        }
    }
};

std::int32_t heuristic(std::int32_t x, std::int32_t y, std::int32_t gx, std::int32_t gy) {
    const std::int32_t ax = std::abs(gx - x);
    const std::int32_t ay = std::abs(gy - y);
    return 10 * std::max(ax, ay) + 4 * std::min(ax, ay);
}

// What the A* search keeps of one cell of its box and of the border of one cell around it, packed
// into 16 bytes so that the cells a search reaches stay in the nearest cache. Two stamps mark
// what belongs to the running search, so a search touches only the cells it reaches: `known` the
// grid's answers for the cell (asked once however many neighbours look at it), `seen` the
// search's own cost and parent.
struct AStarCell {
    std::uint16_t known;
    std::uint16_t seen;
    std::int32_t cost;    // closed_cost once the cell is closed
    std::int32_t parent;  // cell index
    std::uint8_t open;    // the grid's walkable
    std::uint8_t steps;   // what a step onto the cell reaches, two bits for each latch (StepKind)
};
static_assert(sizeof(AStarCell) == 16);

enum StepKind : std::uint8_t { step_unknown = 0, step_stays = 1, step_outside = 2, step_moves = 3 };

// The cost of a closed cell: no new cost is ever smaller, so one comparison refuses both.
constexpr std::int32_t closed_cost = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t no_cost = std::numeric_limits<std::int32_t>::max();

// A 4-ary min-heap of keys. A node's four children share a cache line, and the heap is half as
// deep as a binary one.
class KeyHeap {
public:
    void clear() { keys.clear(); }
    bool empty() const { return keys.empty(); }
    std::uint64_t top() const { return keys[0]; }
    void push(std::uint64_t key) {
        std::size_t i = keys.size();
        keys.push_back(key);
        while (i > 0) {
            const std::size_t up = (i - 1) / 4;
            if (keys[up] <= key) break;
            keys[i] = keys[up];
            i = up;
        }
        keys[i] = key;
    }
    std::uint64_t pop() {
        const std::uint64_t top = keys[0];
        const std::uint64_t last = keys.back();
        keys.pop_back();
        const std::size_t n = keys.size();
        const std::uint64_t* k = keys.data();
        std::size_t i = 0;
        for (;;) {
            const std::size_t first = 4 * i + 1;
            std::size_t best;
            if (first + 4 <= n) {
                // The smallest of four without a branch to mispredict.
                const std::size_t a = k[first + 1] < k[first] ? first + 1 : first;
                const std::size_t b = k[first + 3] < k[first + 2] ? first + 3 : first + 2;
                best = k[b] < k[a] ? b : a;
            } else {
                if (first >= n) break;
                best = first;
                for (std::size_t c = first + 1; c < n; ++c) best = k[c] < k[best] ? c : best;
            }
            if (last <= k[best]) break;
            keys[i] = k[best];
            i = best;
        }
        if (n > 0) keys[i] = last;
        return top;
    }

private:
    std::vector<std::uint64_t> keys;
};

// A set of small integers (cell indexes or bucket numbers) in two levels of bits: the smallest
// member is found with two bit scans.
class BitSet {
public:
    void reset(std::size_t size) {
        const std::size_t words = (size + 63) / 64;
        if (bits.size() < words) {
            bits.assign(words, 0);
            summary.assign((words + 63) / 64, 0);
        } else if (count > 0) {
            for (std::size_t s = 0; s < summary.size(); ++s) {
                for (std::uint64_t m = summary[s]; m != 0; m &= m - 1) {
                    bits[64 * s + static_cast<std::size_t>(std::countr_zero(m))] = 0;
                }
                summary[s] = 0;
            }
        }
        count = 0;
        lowest = 0;
    }
    bool empty() const { return count == 0; }
    // Adds a value that is not a member.
    void insert(std::uint32_t v) {
        const std::uint32_t word = v / 64;
        bits[word] |= std::uint64_t{1} << (v % 64);
        summary[word / 64] |= std::uint64_t{1} << (word % 64);
        lowest = std::min(lowest, word / 64);
        ++count;
    }
    // The smallest member; the set must not be empty.
    std::uint32_t smallest() {
        while (summary[lowest] == 0) ++lowest;
        const auto word = static_cast<std::uint32_t>(64 * lowest + std::countr_zero(summary[lowest]));
        return 64 * word + static_cast<std::uint32_t>(std::countr_zero(bits[word]));
    }
    void erase_smallest() {
        const std::uint32_t word = smallest() / 64;
        bits[word] &= bits[word] - 1;
        if (bits[word] == 0) summary[lowest] &= summary[lowest] - 1;
        --count;
    }

private:
    std::vector<std::uint64_t> bits;
    std::vector<std::uint64_t> summary;  // one bit a word of bits that is not zero
    std::uint32_t lowest = 0;            // no summary word below this one is set
    std::size_t count = 0;
};

// The open list of (f, index) keys, smallest first, in three parts by f:
// - the current f (that of the key taken last): a bit set over the cell indexes;
// - a higher f within a range above the search's first f: one unordered bucket an f, moved into
//   the bit set when its f becomes the current one;
// - any other f (beyond the range, or below the current one, which only a level change can give):
//   a heap.
// Every bucketed key is above the current f, so the next key is the smaller of the bit set's
// smallest and the heap's top; when the bit set runs empty, the lowest of the buckets and the heap
// gives the next f. Keys are unique (a cell is pushed again only with a smaller f), so they leave
// in key order. f rises by small steps, so almost every key takes the two cheap paths.
class OpenList {
public:
    static constexpr std::uint32_t bucket_count = 4096;

    void reset(std::size_t cells) {
        current_cells.reset(cells);
        if (buckets.size() < bucket_count) buckets.resize(bucket_count);
        while (!filled.empty()) {
            buckets[filled.smallest()].clear();
            filled.erase_smallest();
        }
        filled.reset(bucket_count);
        heap.clear();
        started = false;
    }
    bool empty() const { return current_cells.empty() && filled.empty() && heap.empty(); }
    void push(std::uint32_t f, std::uint32_t index) {
        if (!started) {
            // The first key sets the buckets' range and the current f.
            started = true;
            base = f;
            current = f;
        }
        if (f == current) {
            current_cells.insert(index);
        } else if (f > current && f - base < bucket_count) {
            std::vector<std::uint32_t>& b = buckets[f - base];
            if (b.empty()) filled.insert(f - base);
            b.push_back(index);
        } else {
            heap.push(std::uint64_t{f} << 32 | index);
        }
    }
    std::uint64_t pop() {
        if (current_cells.empty()) {
            // The lowest f waiting becomes the current one; its bucket moves into the bit set.
            const std::uint64_t bucket_f =
                filled.empty() ? std::numeric_limits<std::uint64_t>::max() : std::uint64_t{base} + filled.smallest();
            if (!heap.empty() && (heap.top() >> 32) < bucket_f) {
                const std::uint64_t key = heap.pop();
                current = static_cast<std::uint32_t>(key >> 32);
                return key;
            }
            current = static_cast<std::uint32_t>(bucket_f);
            std::vector<std::uint32_t>& b = buckets[current - base];
            for (std::uint32_t index : b) current_cells.insert(index);
            b.clear();
            filled.erase_smallest();
        }
        const std::uint64_t key = std::uint64_t{current} << 32 | current_cells.smallest();
        if (!heap.empty() && heap.top() < key) return heap.pop();
        current_cells.erase_smallest();
        return key;
    }

private:
    BitSet current_cells;
    std::vector<std::vector<std::uint32_t>> buckets;  // by f - base
    BitSet filled;                                    // the buckets that are not empty
    KeyHeap heap;
    std::uint32_t base = 0;
    std::uint32_t current = 0;
    bool started = false;
};

struct AStarWork {
    std::vector<AStarCell> cells;
    // By cell and latch, the cell reached where a step onto a cell moves (stairs, floors).
    std::vector<std::uint32_t> moved_to;
    OpenList open;
    std::uint16_t current = 0;

    void begin(std::size_t count) {
        if (cells.size() < count) {
            cells.assign(count, AStarCell{});
            moved_to.assign(2 * count, 0);
            current = 0;
        }
        if (++current == 0) {
            for (AStarCell& c : cells) c.known = c.seen = 0;
            current = 1;
        }
        open.reset(count);
    }
};

// The box of the search with a border of one cell, so that every cell the search asks the grid
// about has an index. Inside the box, indexes keep the order of the box's own index (level, then
// y, then x), which the open list's tie-break relies on.
struct AStarBox {
    std::int32_t ox, oy;  // the box's first cell
    std::int32_t w;       // the box's side
    std::int32_t levels;
    std::uint32_t row;    // w + 2
    std::uint32_t plane;  // row * row

    std::int64_t index_in_box(std::int64_t x, std::int64_t y, std::int64_t level) const {
        const std::int64_t lx = x - ox;
        const std::int64_t ly = y - oy;
        if (lx < 0 || lx >= w || ly < 0 || ly >= w || level < 0 || level >= levels) return -1;
        return (lx + 1) + row * ((ly + 1) + static_cast<std::int64_t>(row) * level);
    }
    CellPos cell(std::uint32_t i) const {
        // Most searches stay on the ground level: one division instead of two.
        const std::uint32_t level = i < plane ? 0 : i / plane;
        const std::uint32_t rest = i - level * plane;
        const std::uint32_t ly = rest / row;
        const std::uint32_t lx = rest - ly * row;
        return CellPos{ox + static_cast<std::int32_t>(lx) - 1, oy + static_cast<std::int32_t>(ly) - 1,
                       static_cast<std::int32_t>(level)};
    }
};

// The neighbours in the order they are tried: four straight, then four diagonal.
constexpr std::int32_t astar_dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};

thread_local PathSearchCounts counts;

void astar(PathGrid& grid, CellPos start, CellPos goal, const PathRequest& req, PathResult& r) {
    const std::int32_t w = req.window;
    if (w <= 0 || req.levels <= 0) return;
    // Every index, with the border, must fit the open list's 32 bits.
    const std::int64_t row = static_cast<std::int64_t>(w) + 2;
    if (row * row > std::numeric_limits<std::int32_t>::max() / req.levels) return;
    const AStarBox box{start.x - w / 2,
                       start.y - w / 2,
                       w,
                       req.levels,
                       static_cast<std::uint32_t>(row),
                       static_cast<std::uint32_t>(row * row)};
    const std::int64_t s = box.index_in_box(start.x, start.y, start.level);
    if (s < 0) return;

    thread_local AStarWork work;
    work.begin(static_cast<std::size_t>(box.plane) * static_cast<std::size_t>(req.levels));
    AStarCell* const cells = work.cells.data();
    std::uint32_t* const moved_to = work.moved_to.data();
    const std::uint16_t stamp = work.current;
    OpenList& open = work.open;
    const auto si = static_cast<std::uint32_t>(s);
    cells[si].seen = stamp;
    cells[si].cost = 0;
    std::int32_t nearest_h = heuristic(start.x, start.y, goal.x, goal.y);
    std::uint32_t nearest = si;
    std::int64_t reached_goal = -1;
    open.push(static_cast<std::uint32_t>(nearest_h), si);

    while (!open.empty()) {
        const auto i = static_cast<std::uint32_t>(open.pop() & 0xFFFFFFFFu);
        AStarCell& ci = cells[i];
        if (ci.cost == closed_cost) continue;
        const std::int32_t g = ci.cost;
        ci.cost = closed_cost;
        ++r.expanded;
        const CellPos c = box.cell(i);
        const std::int32_t h = heuristic(c.x, c.y, goal.x, goal.y);
        if (h < nearest_h) {
            nearest_h = h;
            nearest = i;
        }
        if (c.x == goal.x && c.y == goal.y && (goal.level < 0 || goal.level == c.level)) {
            reached_goal = i;
            break;
        }
        const int latch_in = is_stair(grid.cell_type(c.x, c.y, c.level)) ? 1 : 0;

        // Whether the neighbour in direction D is walkable, asked of the grid once a search.
        auto open_at = [&]<int D>() {
            AStarCell& n = cells[i + astar_dirs[D][0] + static_cast<std::int32_t>(box.row) * astar_dirs[D][1]];
            if (n.known != stamp) {
                n.known = stamp;
                n.open = grid.walkable(c.x + astar_dirs[D][0], c.y + astar_dirs[D][1], c.level) ? 1 : 0;
                n.steps = 0;
            }
            return n.open != 0;
        };
        // The step onto the walkable neighbour in direction D.
        auto step_to = [&]<int D>() {
            const std::int32_t nx = c.x + astar_dirs[D][0];
            const std::int32_t ny = c.y + astar_dirs[D][1];
            const std::uint32_t next = i + astar_dirs[D][0] + static_cast<std::int32_t>(box.row) * astar_dirs[D][1];
            // The cell the step reaches, following stairs and floors.
            AStarCell& nb = cells[next];
            const int shift = 2 * latch_in;
            auto kind = static_cast<StepKind>((nb.steps >> shift) & 3);
            if (kind == step_unknown) {
                bool latch = latch_in != 0;
                const FloorStep step = grid.level_change(nx, ny, c.level, latch);
                const std::int64_t at = step.changed
                                            ? box.index_in_box(static_cast<std::int64_t>(nx) + step.dx,
                                                               static_cast<std::int64_t>(ny) + step.dy, step.level)
                                            : box.index_in_box(nx, ny, c.level);
                kind = at < 0 ? step_outside : at == next ? step_stays : step_moves;
                if (kind == step_moves)
                    moved_to[2 * next + static_cast<std::uint32_t>(latch_in)] = static_cast<std::uint32_t>(at);
                nb.steps = static_cast<std::uint8_t>(nb.steps | (kind << shift));
            }
            if (kind == step_outside) return;
            const std::uint32_t u =
                kind == step_stays ? next : moved_to[2 * next + static_cast<std::uint32_t>(latch_in)];
            AStarCell& cu = cells[u];
            const std::int32_t nc = g + (D < 4 ? 10 : 14);
            // A closed cell refuses every cost; a cell not seen yet takes any.
            const std::int32_t known_cost = cu.seen == stamp ? cu.cost : no_cost;
            if (nc >= known_cost) return;
            cu.seen = stamp;
            cu.cost = nc;
            cu.parent = static_cast<std::int32_t>(i);
            // A step that changes nothing stays beside the cell; only a level change moves it.
            const CellPos n = u == next ? CellPos{nx, ny, c.level} : box.cell(u);
            open.push(static_cast<std::uint32_t>(nc + heuristic(n.x, n.y, goal.x, goal.y)), u);
        };
        const bool plus_x = open_at.operator()<0>();
        const bool minus_x = open_at.operator()<1>();
        const bool plus_y = open_at.operator()<2>();
        const bool minus_y = open_at.operator()<3>();
        if (plus_x) step_to.operator()<0>();
        if (minus_x) step_to.operator()<1>();
        if (plus_y) step_to.operator()<2>();
        if (minus_y) step_to.operator()<3>();
        // A diagonal needs both straight neighbours beside it walkable.
        if (plus_x && plus_y && open_at.operator()<4>()) step_to.operator()<4>();
        if (plus_x && minus_y && open_at.operator()<5>()) step_to.operator()<5>();
        if (minus_x && plus_y && open_at.operator()<6>()) step_to.operator()<6>();
        if (minus_x && minus_y && open_at.operator()<7>()) step_to.operator()<7>();
    }
    ++counts.searches;
    counts.cells_closed += static_cast<std::uint64_t>(r.expanded);
    std::int64_t end = reached_goal;
    if (end < 0) {
        if (nearest == si) return;
        r.partial = true;
        r.goal = box.cell(nearest);
        end = nearest;
    }
    for (auto i = static_cast<std::uint32_t>(end); i != si; i = static_cast<std::uint32_t>(cells[i].parent)) {
        r.cells.push_back(box.cell(i));
    }
    std::reverse(r.cells.begin(), r.cells.end());
    r.found = true;
}

// ---- the distance-field search ----

bool area_check(PathGrid& grid, DistanceField& f, std::int32_t a, std::int32_t b, std::int32_t k, std::int32_t c,
                std::int32_t d) {
    bool ok = true;
    const std::int32_t level = f.start.level;
    for (std::int32_t i = -k; i <= k; ++i) {
        for (std::int32_t j = -k; j <= k; ++j) {
            const std::int32_t idx = f.index(a + i, b + j, level);
            if (idx < 0 || f.values[static_cast<std::size_t>(idx)] != 0) continue;
            const std::int32_t tx = a + i + c;
            const std::int32_t ty = b + j + d;
            if (is_level_changer(grid.cell_type(tx, ty, level), level)) continue;
            if (grid.walkable(tx, ty, level)) {
                f.values[static_cast<std::size_t>(idx)] = 1;
            } else {
                f.values[static_cast<std::size_t>(idx)] = 2;
                ok = false;
            }
        }
    }
    return ok;
}

bool direct_line(PathGrid& grid, DistanceField& f, CellPos goal, const PathRequest& req, std::vector<CellPos>& cells) {
    const CellPos start = f.start;
    LineStepper line(start, goal);
    CellPos p = start;
    std::int32_t good = 0;
    std::int32_t taken = 0;
    const std::int32_t k = req.size_class;
    if (p.x == goal.x && p.y == goal.y) return false;
    for (;;) {
        const std::int32_t px = p.x;
        const std::int32_t py = p.y;
        line.step();
        const bool diagonal = line.x != px && line.y != py;
        if (diagonal || good == 0) {
            const bool a = area_check(grid, f, line.x, line.y - line.sy, k, 0, py - line.y + line.sy);
            const bool b = area_check(grid, f, line.x - line.sx, line.y, k, px - line.x + line.sx, 0);
            if (!a || !b) {
                line.x -= line.sx;
                line.y -= line.sy;
                line.err += line.adx - line.ady;
                break;
            }
            ++good;
        }
        p.x = line.x;
        p.y = line.y;
        if (!req.straight_first) break;
        if (!area_check(grid, f, p.x, p.y, k, 0, 0) || !grid.walkable(p.x, p.y, start.level)) break;
        ++good;
        ++taken;
        cells.push_back(CellPos{p.x, p.y, start.level});
        if (taken >= line.steps || (good > 5 && good >= (2 * line.steps) / 3)) {
            while (taken < line.steps) {
                line.step();
                cells.push_back(CellPos{line.x, line.y, start.level});
                ++taken;
            }
            return true;
        }
        if (p.x == goal.x && p.y == goal.y) return false;
    }
    // The walk failed: mark the cells ahead and around the start for the field to grow over.
    while (good < 4 && !(p.x == goal.x && p.y == goal.y && start.level == goal.level)) {
        line.step();
        ++good;
        p.x = line.x;
        p.y = line.y;
        area_check(grid, f, p.x, p.y, 1, 0, 0);
    }
    area_check(grid, f, start.x, start.y, 2, 0, 0);
    return false;
}

int grow_field(PathGrid& grid, DistanceField& f, CellPos goal, const PathRequest& req, std::int32_t& out,
               std::int32_t& counter) {
    const CellPos start = f.start;
    const std::int32_t gi = f.index(goal.x, goal.y, goal.level);
    bool goal_blocked = false;
    if (grid.walkable(goal.x, goal.y, goal.level)) {
        if (gi >= 0) f.values[static_cast<std::size_t>(gi)] = 1;
    } else {
        goal_blocked = true;
        static constexpr std::int32_t around[8][2] = {{0, -1},  {1, 0},  {0, 1}, {-1, 0},
                                                      {-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        bool any = false;
        for (const auto& a : around) {
            const CellPos n{goal.x + a[0], goal.y + a[1], goal.level};
            if (n == start) return 2;
            const bool open = grid.walkable(n.x, n.y, n.level);
            any = any || open;
            const std::int32_t ni = f.index(n.x, n.y, n.level);
            if (ni >= 0) f.values[static_cast<std::size_t>(ni)] = open ? 1 : 2;
        }
        if (!any && gi >= 0) f.values[static_cast<std::size_t>(gi)] = 1;
    }
    const bool levels_equal = start.level == goal.level;
    const std::int32_t si = f.index(start.x, start.y, start.level);
    if (si < 0) return 0;
    f.values[static_cast<std::size_t>(si)] = 15000;
    std::vector<std::pair<std::int32_t, std::int32_t>> current{{si, 0}};
    std::vector<std::pair<std::int32_t, std::int32_t>> next;
    const auto limit = static_cast<std::size_t>(std::max(req.list_limit, 0));
    const std::int32_t k = req.size_class;
    static constexpr std::int32_t steps[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (;;) {
        next.clear();
        for (const auto& [cell, delay] : current) {
            if (delay > 0) {
                if (next.size() < limit) next.emplace_back(cell, delay - 1);
                continue;
            }
            const CellPos c = f.cell(cell);
            const std::int32_t ddy = goal.y - c.y;
            const std::int32_t ddx = goal.x - c.x;
            int preferred;
            if (ddy > 0 && ddy >= std::abs(ddx)) {
                preferred = 2;
            } else if (ddy < 0 && -ddy >= std::abs(ddx)) {
                preferred = 0;
            } else {
                preferred = c.x >= goal.x ? 3 : 1;
            }
            for (int dir = 0; dir < 4; ++dir) {
                const CellPos n{c.x + steps[dir][0], c.y + steps[dir][1], c.level};
                const std::int32_t ni = f.index(n.x, n.y, n.level);
                if (ni < 0) continue;
                std::int32_t& nv = f.values[static_cast<std::size_t>(ni)];
                if (nv == 0) {
                    if (!grid.walkable(n.x, n.y, n.level)) {
                        nv = 2;
                        continue;
                    }
                    bool clear = true;
                    for (std::int32_t i = -k; i <= k && clear; ++i) {
                        for (std::int32_t j = -k; j <= k && clear; ++j) {
                            if (i != 0 && j != 0 && !grid.walkable(n.x + i, n.y + j, n.level)) clear = false;
                        }
                    }
                    if (!clear) {
                        nv = 2;
                        continue;
                    }
                    nv = 1;
                }
                std::int32_t target = ni;
                bool jump = false;
                if (!levels_equal && nv != 2 && is_level_changer(grid.cell_type(n.x, n.y, n.level), n.level)) {
                    bool latch = false;
                    const FloorStep s = grid.level_change(n.x, n.y, n.level, latch);
                    if (s.changed) {
                        const CellPos m{n.x + s.dx, n.y + s.dy, s.level};
                        const std::int32_t mi = f.index(m.x, m.y, m.level);
                        const bool fits = mi >= 0 && m.level != c.level && m.level != start.level &&
                                          f.values[static_cast<std::size_t>(mi)] <= 2 &&
                                          std::abs(m.level - goal.level) <= std::abs(c.level - goal.level);
                        if (!fits) {
                            nv = 2;
                            continue;
                        }
                        f.values[static_cast<std::size_t>(mi)] = 1;
                        target = mi;
                        jump = true;
                    }
                }
                const std::int32_t cost = dir == preferred ? 1 : (dir == (preferred + 2) % 4 ? 6 : 3);
                const std::int32_t value = f.values[static_cast<std::size_t>(cell)] - cost;
                std::int32_t& tv = f.values[static_cast<std::size_t>(target)];
                if (!(tv == 1 || (tv > 10 && tv < value))) continue;
                tv = value;
                f.links[static_cast<std::size_t>(target)] = jump ? cell : -1;
                ++counter;
                if (next.size() >= limit) return 0;
                next.emplace_back(target, cost);
                const CellPos t = f.cell(target);
                if ((t.level == goal.level && t.x == goal.x && t.y == goal.y) ||
                    (goal_blocked && std::abs(t.x - goal.x) <= 1 && std::abs(t.y - goal.y) <= 1)) {
                    out = target;
                    return 1;
                }
            }
        }
        current.swap(next);
        if (current.empty()) return 0;
    }
}

bool descend_field(const DistanceField& f, std::int32_t reached, std::vector<CellPos>& cells) {
    struct Entry {
        std::int32_t cell;
        int dir;
        bool jump;
    };
    std::vector<Entry> route{{reached, 8, false}};
    const std::int32_t si = f.index(f.start.x, f.start.y, f.start.level);
    static constexpr std::int32_t steps[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    std::int32_t cur = reached;
    while (cur != si) {
        if (route.size() >= 190) return false;
        const std::int32_t link = f.links[static_cast<std::size_t>(cur)];
        if (link >= 0) {
            route.back().jump = true;
            route.push_back({link, 8, false});
            cur = link;
            continue;
        }
        const CellPos c = f.cell(cur);
        const std::int32_t v = f.values[static_cast<std::size_t>(cur)];
        std::int32_t best = -1;
        int best_dir = 0;
        std::int32_t best_gain = 0;
        for (int dir = 0; dir < 4; ++dir) {
            const std::int32_t ni = f.index(c.x + steps[dir][0], c.y + steps[dir][1], c.level);
            if (ni < 0) continue;
            const std::int32_t nv = f.values[static_cast<std::size_t>(ni)];
            if (nv <= 10) continue;
            if (nv - v > best_gain) {
                best_gain = nv - v;
                best = ni;
                best_dir = dir;
            }
        }
        if (best < 0) return false;
        route.push_back({best, best_dir, false});
        cur = best;
    }
    // Two right-angled steps become one diagonal where the corner cell lies inside the field.
    for (std::size_t e = route.size() - 1; e >= 1; --e) {
        const Entry& a = route[e - 1];
        const Entry& b = route[e];
        if (a.jump || b.jump || a.dir > 3 || b.dir > 3 || (a.dir % 2) == (b.dir % 2)) continue;
        const CellPos bc = f.cell(b.cell);
        const std::int32_t corner = f.index(bc.x - steps[a.dir][0], bc.y - steps[a.dir][1], bc.level);
        if (corner < 0 || f.values[static_cast<std::size_t>(corner)] <= 10) continue;
        route[e - 1] = Entry{b.cell, 4, false};
        route.erase(route.begin() + static_cast<std::ptrdiff_t>(e));
    }
    cells.clear();
    for (std::size_t i = route.size() - 1; i-- > 0;) cells.push_back(f.cell(route[i].cell));
    return true;
}

void distance_field_path(PathGrid& grid, CellPos start, CellPos goal, CellPos own_goal, const PathRequest& req,
                         PathResult& r) {
    if (goal.level < 0) goal.level = start.level;
    DistanceField field(req.window, req.levels, start);
    if (direct_line(grid, field, goal, req, r.cells)) {
        r.found = true;
        r.straight = true;
        return;
    }
    r.cells.clear();
    std::int32_t reached = -1;
    const int grown = grow_field(grid, field, goal, req, reached, r.expanded);
    if (grown == 2) {
        r.found = true;
        r.goal = start;
        return;
    }
    if (grown == 1 && descend_field(field, reached, r.cells)) {
        r.found = true;
        r.cost = 15000 - field.values[static_cast<std::size_t>(reached)];
        r.goal = r.cells.empty() ? start : r.cells.back();
        return;
    }
    // Fall-back: the free stretch of the line towards the caller's goal, and a field to its end.
    r.cells.clear();
    LineStepper line(start, own_goal);
    const auto most = static_cast<std::int32_t>(std::min<std::int64_t>(14, line.steps));
    bool taken = false;
    CellPos last = start;
    for (std::int32_t i = 0; i < most; ++i) {
        LineStepper ahead = line;
        ahead.step();
        if ((ahead.x == own_goal.x && ahead.y == own_goal.y) || !grid.walkable(ahead.x, ahead.y, start.level)) break;
        line = ahead;
        last = CellPos{line.x, line.y, start.level};
        taken = true;
    }
    if (!taken) return;
    DistanceField second(req.window, req.levels, start);
    PathRequest plain = req;
    plain.size_class = 0;
    reached = -1;
    if (grow_field(grid, second, last, plain, reached, r.expanded) == 1 && descend_field(second, reached, r.cells)) {
        r.found = true;
        r.partial = true;
        r.goal = last;
        r.cost = 15000 - second.values[static_cast<std::size_t>(reached)];
    } else {
        r.cells.clear();
    }
}

}  // namespace

const PathSearchCounts& path_search_counts() { return counts; }

bool CellGridPaths::walkable(std::int32_t x, std::int32_t y, std::int32_t level) {
    return grid->is_walkable(x, y, level);
}

int CellGridPaths::cell_type(std::int32_t x, std::int32_t y, std::int32_t level) {
    const CellRecord* c = grid->cell_at(x, y, level);
    return c ? c->cell_type() : -1;
}

FloorStep CellGridPaths::level_change(std::int32_t x, std::int32_t y, std::int32_t level, bool& latch) {
    return grid->floor_step(x, y, level, latch);
}

DistanceField::DistanceField(std::int32_t w, std::int32_t l, CellPos s)
    : window(std::max(w, 0)), half(std::max(w, 0) / 2), levels(std::max(l, 0)), start(s) {
    const auto n =
        static_cast<std::size_t>(window) * static_cast<std::size_t>(window) * static_cast<std::size_t>(levels);
    values.assign(n, 0);
    links.assign(n, -1);
}

std::int32_t DistanceField::index(std::int32_t x, std::int32_t y, std::int32_t level) const {
    const std::int64_t lx = static_cast<std::int64_t>(x) - start.x + half;
    const std::int64_t ly = static_cast<std::int64_t>(y) - start.y + half;
    if (lx < 0 || lx >= window || ly < 0 || ly >= window || level < 0 || level >= levels) return -1;
    return static_cast<std::int32_t>(lx + window * (ly + static_cast<std::int64_t>(window) * level));
}

CellPos DistanceField::cell(std::int32_t i) const {
    const std::int32_t plane = window * window;
    const std::int32_t rest = i % plane;
    return CellPos{start.x - half + rest % window, start.y - half + rest / window, i / plane};
}

std::int32_t cell_of(double world) {
    const double c = std::floor(world / cell_world_size);
    if (!(c > -1e9)) return -1000000000;
    if (c > 1e9) return 1000000000;
    return static_cast<std::int32_t>(c);
}

PathResult find_path(PathGrid& grid, CellPos start, CellPos goal, const PathRequest& req) {
    PathResult r;
    const CellPos own_goal = goal;
    const std::int64_t dx = static_cast<std::int64_t>(goal.x) - start.x;
    const std::int64_t dy = static_cast<std::int64_t>(goal.y) - start.y;
    if (std::max(std::abs(dx), std::abs(dy)) > req.radius) {
        // In double: the squares of two int32 differences overflow 64 bits.
        const double n = static_cast<double>(saturate_round<std::int64_t>(
                             std::hypot(static_cast<double>(dx), static_cast<double>(dy)))) +
                         1.0;
        const std::int32_t level = std::max(goal.level, 0);
        CellPos moved = goal;
        for (int i = 27; i >= 2; --i) {
            const double fx = start.x + i * static_cast<double>(dx) / n;
            const double fy = start.y + i * static_cast<double>(dy) / n;
            moved.x = static_cast<std::int32_t>(req.distance_field ? std::trunc(fx) : std::floor(fx));
            moved.y = static_cast<std::int32_t>(req.distance_field ? std::trunc(fy) : std::floor(fy));
            if (grid.walkable(moved.x, moved.y, level)) break;
        }
        goal = moved;
        r.goal_moved = true;
    }
    r.goal = goal;
    if (goal.x == start.x && goal.y == start.y && (goal.level < 0 || goal.level == start.level)) {
        r.found = true;
        return r;
    }
    if (req.distance_field) {
        distance_field_path(grid, start, goal, own_goal, req, r);
        return r;
    }
    if (req.straight_first && straight_line_cells(grid, start, goal, &r.cells)) {
        r.found = true;
        r.straight = true;
        return r;
    }
    r.cells.clear();
    astar(grid, start, goal, req, r);
    return r;
}

PathResult find_path(CellGrid& grid, CellPos start, CellPos goal, const PathRequest& req) {
    CellGridPaths paths(grid);
    return find_path(paths, start, goal, req);
}

bool straight_line_cells(PathGrid& grid, CellPos start, CellPos goal, std::vector<CellPos>* cells) {
    const std::int32_t dx = goal.x - start.x;
    const std::int32_t dy = goal.y - start.y;
    const std::int32_t sx = (dx > 0) - (dx < 0);
    const std::int32_t sy = (dy > 0) - (dy < 0);
    const std::int32_t adx = std::abs(dx);
    const std::int32_t ady = std::abs(dy);
    const bool x_major = adx >= ady;
    const std::int32_t major = std::max(adx, ady);
    const std::int32_t minor = std::min(adx, ady);
    std::int32_t err = major / 2;
    CellPos c = start;
    for (std::int32_t i = 0; i < major; ++i) {
        err -= minor;
        CellPos n = c;
        bool diagonal = false;
        if (err < 0) {
            err += major;
            n.x += sx;
            n.y += sy;
            diagonal = true;
        } else if (x_major) {
            n.x += sx;
        } else {
            n.y += sy;
        }
        if (diagonal && (!grid.walkable(n.x, c.y, c.level) || !grid.walkable(c.x, n.y, c.level))) return false;
        CellPos reached;
        if (!path_step(grid, c, n.x, n.y, reached)) return false;
        if (reached.x != n.x || reached.y != n.y) return false;
        c = reached;
        if (cells) cells->push_back(c);
    }
    return c.x == goal.x && c.y == goal.y && (goal.level < 0 || goal.level == c.level);
}

bool straight_line_cells(CellGrid& grid, CellPos start, CellPos goal, std::vector<CellPos>* cells) {
    CellGridPaths paths(grid);
    return straight_line_cells(paths, start, goal, cells);
}

bool goal_cell_matches(const PathResult& r, double tx, double ty) {
    if (r.goal_moved || r.partial) return false;
    return r.goal.x == cell_of(tx) && r.goal.y == cell_of(ty);
}

WorldPoint cell_centre(CellPos c, bool snap) {
    WorldPoint p{(c.x + 0.5) * cell_world_size, (c.y + 0.5) * cell_world_size};
    if (snap) {
        p.x = std::floor(p.x);
        p.y = std::floor(p.y);
    }
    return p;
}

void path_to_points(const PathResult& r, CellPos start, double tx, double ty, bool snap,
                    std::vector<WorldPoint>& points, std::vector<std::int32_t>* levels, bool& cut, bool limit) {
    points.clear();
    if (levels) levels->clear();
    cut = false;
    const bool exact = goal_cell_matches(r, tx, ty);
    if (r.straight) {
        points.push_back(exact ? WorldPoint{tx, ty} : cell_centre(r.goal, snap));
        if (levels) levels->push_back(r.cells.empty() ? start.level : r.cells.back().level);
        return;
    }
    for (std::size_t i = 0; i < r.cells.size(); ++i) {
        if (snap && limit && points.size() == 12) {
            cut = true;
            break;
        }
        const CellPos& c = r.cells[i];
        WorldPoint p = cell_centre(c, snap);
        if (i + 1 == r.cells.size()) {
            if (exact) p = WorldPoint{tx, ty};
        } else if (snap) {
            const CellPos& n = r.cells[i + 1];
            const std::int32_t dx = n.x - c.x;
            const std::int32_t dy = n.y - c.y;
            if (std::abs(dx) == 1 && std::abs(dy) == 1 && n.level == c.level) {
                p.x += 14.0 * dx;
                p.y += 14.0 * dy;
            }
        }
        points.push_back(p);
        if (levels) levels->push_back(c.level);
    }
    if (points.empty() && exact) {
        points.push_back(WorldPoint{tx, ty});
        if (levels) levels->push_back(start.level);
    }
}

std::int32_t creature_size_class(std::uint32_t t) {
    switch (t) {
        case 35:
        case 39:
        case 40:
        case 49:
        case 51:
        case 54:
        case 56:
        case 57:
        case 58:
        case 59:
        case 77:
        case 96:
        case 97:
        case 98:
            return 1;
        case 52:
        case 53:
        case 55:
        case 74:
        case 88:
        case 100:
        case 101:
        case 102:
        case 103:
            return 2;
        default:
            return 0;
    }
}

}  // namespace orvane::game
