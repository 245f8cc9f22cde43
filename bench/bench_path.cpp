// Click paths on a world-sized cell grid: find_path's A* beside a textbook flat-array A* (binary
// heap, cost, parent and closed arrays over the box) with the same costs, heuristic, neighbour
// order, tie-break and search box. Both must return the same cells for every query before a
// figure is printed; path_ratio is the baseline's time over ours (above 1: ours is faster).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_cores.hpp"
#include "world/path_search.hpp"

namespace {

using namespace orvane::game;

constexpr std::int32_t side = 6400;

std::uint32_t next_random(std::uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

// One level of open and blocked cells: open ground with scattered walls, a quarter of rooms
// with doors and a maze quarter.
class BenchGrid final : public PathGrid {
public:
    BenchGrid() : blocked(static_cast<std::size_t>(side) * side, 0) {
        std::uint32_t r = 12345;
        // Scattered walls over the open half.
        for (int i = 0; i < 400000; ++i) {
            const std::int32_t x = next_random(r) % side;
            const std::int32_t y = next_random(r) % (side / 2);
            const std::int32_t len = 3 + next_random(r) % 10;
            const bool across = next_random(r) & 1;
            for (std::int32_t k = 0; k < len; ++k) set(across ? x + k : x, across ? y : y + k);
        }
        // Rooms of 8 to 23 cells with a door in two of their walls.
        for (std::int32_t ry = side / 2; ry + 24 < side; ry += 26) {
            for (std::int32_t rx = 0; rx + 24 < side / 2; rx += 26) {
                const std::int32_t w = 8 + next_random(r) % 16;
                const std::int32_t h = 8 + next_random(r) % 16;
                for (std::int32_t k = 0; k <= w; ++k) {
                    set(rx + k, ry);
                    set(rx + k, ry + h);
                }
                for (std::int32_t k = 0; k <= h; ++k) {
                    set(rx, ry + k);
                    set(rx + w, ry + k);
                }
                clear(rx + 1 + next_random(r) % (w - 1), ry);
                clear(rx + w, ry + 1 + next_random(r) % (h - 1));
            }
        }
        // A maze: every cell of a lattice of step 2 opens north or east.
        for (std::int32_t y = side / 2; y < side; ++y) {
            for (std::int32_t x = side / 2; x < side; ++x) {
                if ((x % 2) == 0 || (y % 2) == 0) set(x, y);
            }
        }
        for (std::int32_t y = side / 2 + 1; y < side; y += 2) {
            for (std::int32_t x = side / 2 + 1; x < side; x += 2) {
                if (next_random(r) & 1) {
                    clear(x, y - 1);
                } else {
                    clear(x + 1, y);
                }
            }
        }
    }

    bool open(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < side && y < side && !blocked[static_cast<std::size_t>(y) * side + x];
    }
    bool walkable(std::int32_t x, std::int32_t y, std::int32_t level) override { return level == 0 && open(x, y); }
    int cell_type(std::int32_t x, std::int32_t y, std::int32_t) override { return open(x, y) ? 0 : 1; }
    FloorStep level_change(std::int32_t, std::int32_t, std::int32_t level, bool& latch) override {
        latch = false;
        FloorStep s;
        s.level = level;
        return s;
    }

private:
    void set(std::int32_t x, std::int32_t y) {
        if (x >= 0 && y >= 0 && x < side && y < side) blocked[static_cast<std::size_t>(y) * side + x] = 1;
    }
    void clear(std::int32_t x, std::int32_t y) {
        if (x >= 0 && y >= 0 && x < side && y < side) blocked[static_cast<std::size_t>(y) * side + x] = 0;
    }
    std::vector<std::uint8_t> blocked;
};

BenchGrid& grid() {
    static BenchGrid g;
    return g;
}

// The grid as both searches see it: a PathGrid whose type the compiler cannot know. Without this,
// the baseline, compiled beside BenchGrid, would have the grid's lookups inlined while find_path
// calls them through the interface, and the figures would compare the calls, not the searches.
PathGrid& searched_grid() {
    PathGrid* g = &grid();
    benchmark::DoNotOptimize(g);
    return *g;
}

struct Query {
    CellPos start;
    CellPos goal;
};

std::vector<Query> make_queries(int count) {
    std::vector<Query> q;
    std::uint32_t r = 777;
    while (static_cast<int>(q.size()) < count) {
        const std::int32_t x = next_random(r) % side;
        const std::int32_t y = next_random(r) % side;
        if (!grid().open(x, y)) continue;
        const std::int32_t gx =
            std::clamp<std::int32_t>(x + static_cast<std::int32_t>(next_random(r) % 201) - 100, 0, side - 1);
        const std::int32_t gy =
            std::clamp<std::int32_t>(y + static_cast<std::int32_t>(next_random(r) % 201) - 100, 0, side - 1);
        q.push_back({{x, y, 0}, {gx, gy, 0}});
    }
    return q;
}

PathRequest click_request() {
    PathRequest r;
    r.straight_first = false;
    r.distance_field = false;
    return r;
}

// The goal after the intermediate move of a far goal, as find_path makes it.
CellPos moved_goal(PathGrid& g, CellPos start, CellPos goal, std::int32_t radius) {
    const std::int64_t dx = goal.x - start.x;
    const std::int64_t dy = goal.y - start.y;
    if (std::max(std::abs(dx), std::abs(dy)) <= radius) return goal;
    const double n = static_cast<double>(std::lround(std::sqrt(static_cast<double>(dx * dx + dy * dy)))) + 1.0;
    CellPos m = goal;
    for (int i = 27; i >= 2; --i) {
        m.x = static_cast<std::int32_t>(std::floor(start.x + i * static_cast<double>(dx) / n));
        m.y = static_cast<std::int32_t>(std::floor(start.y + i * static_cast<double>(dy) / n));
        if (g.walkable(m.x, m.y, std::max(goal.level, 0))) break;
    }
    return m;
}

// The baseline: a textbook A* on one level with flat arrays over the same box (cost, parent and
// closed flag per cell, filled afresh for every search) and a binary heap of (f, index) keys,
// with find_path's costs, heuristic, neighbour order and tie-break (smaller f, then smaller index).
// It asks the grid through PathGrid's virtual calls, as find_path does: see searched_grid.
struct TextbookResult {
    bool found = false;
    std::vector<CellPos> cells;
};

TextbookResult textbook_astar(PathGrid& g, CellPos start, CellPos goal, std::int32_t window) {
    TextbookResult out;
    const std::int32_t ox = start.x - window / 2;
    const std::int32_t oy = start.y - window / 2;
    auto index = [&](std::int32_t x, std::int32_t y) -> std::int32_t {
        if (x < ox || y < oy || x >= ox + window || y >= oy + window) return -1;
        return (x - ox) + window * (y - oy);
    };
    auto h = [&](std::int32_t x, std::int32_t y) {
        const std::int32_t ax = std::abs(goal.x - x);
        const std::int32_t ay = std::abs(goal.y - y);
        return 10 * std::max(ax, ay) + 4 * std::min(ax, ay);
    };
    const auto cells = static_cast<std::size_t>(window) * static_cast<std::size_t>(window);
    static std::vector<std::int32_t> cost;
    static std::vector<std::int32_t> parent;
    static std::vector<std::uint8_t> closed;
    static std::vector<std::uint64_t> open;  // a min-heap
    cost.assign(cells, -1);
    parent.assign(cells, -1);
    closed.assign(cells, 0);
    open.clear();
    // One 64-bit key per entry: f in the high half, the index in the low half.
    auto push = [&](std::int32_t f, std::int32_t i) {
        open.push_back((static_cast<std::uint64_t>(static_cast<std::uint32_t>(f)) << 32) |
                       static_cast<std::uint32_t>(i));
        std::push_heap(open.begin(), open.end(), std::greater<>());
    };
    const std::int32_t s = index(start.x, start.y);
    cost[static_cast<std::size_t>(s)] = 0;
    push(h(start.x, start.y), s);
    std::int32_t nearest = s;
    std::int32_t nearest_h = h(start.x, start.y);
    std::int32_t end = -1;
    static constexpr std::int32_t dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    while (!open.empty()) {
        std::pop_heap(open.begin(), open.end(), std::greater<>());
        const auto i = static_cast<std::int32_t>(open.back() & 0xFFFFFFFFu);
        open.pop_back();
        const auto ui = static_cast<std::size_t>(i);
        if (closed[ui]) continue;
        closed[ui] = 1;
        const std::int32_t x = ox + i % window;
        const std::int32_t y = oy + i / window;
        const std::int32_t hx = h(x, y);
        if (hx < nearest_h) {
            nearest_h = hx;
            nearest = i;
        }
        if (x == goal.x && y == goal.y) {
            end = i;
            break;
        }
        // The four straight neighbours once; the diagonals need both of theirs open.
        bool side[4];
        for (int d = 0; d < 4; ++d) side[d] = g.walkable(x + dirs[d][0], y + dirs[d][1], 0);
        for (int d = 0; d < 8; ++d) {
            const std::int32_t nx = x + dirs[d][0];
            const std::int32_t ny = y + dirs[d][1];
            if (d < 4) {
                if (!side[d]) continue;
            } else if (!side[dirs[d][0] > 0 ? 0 : 1] || !side[dirs[d][1] > 0 ? 2 : 3] || !g.walkable(nx, ny, 0)) {
                continue;
            }
            const std::int32_t n = index(nx, ny);
            if (n < 0) continue;
            const auto un = static_cast<std::size_t>(n);
            if (closed[un]) continue;
            const std::int32_t c = cost[ui] + (d < 4 ? 10 : 14);
            if (cost[un] != -1 && c >= cost[un]) continue;
            cost[un] = c;
            parent[un] = i;
            push(c + h(nx, ny), n);
        }
    }
    if (end < 0) {
        if (nearest == s) return out;
        end = nearest;
    }
    for (std::int32_t i = end; i != s; i = parent[static_cast<std::size_t>(i)]) {
        out.cells.push_back({ox + i % window, oy + i / window, 0});
    }
    std::reverse(out.cells.begin(), out.cells.end());
    out.found = true;
    return out;
}

int path_cost(CellPos start, const std::vector<CellPos>& cells) {
    int cost = 0;
    for (const CellPos& c : cells) {
        cost += (c.x != start.x && c.y != start.y) ? 14 : 10;
        start = c;
    }
    return cost;
}

void BM_find_path(benchmark::State& state) {
    const std::vector<Query> q = make_queries(200);
    std::size_t k = 0;
    for (auto _ : state) {
        PathResult r = find_path(searched_grid(), q[k].start, q[k].goal, click_request());
        benchmark::DoNotOptimize(r.cells.data());
        k = (k + 1) % q.size();
    }
}

void BM_textbook(benchmark::State& state) {
    const std::vector<Query> q = make_queries(200);
    std::size_t k = 0;
    for (auto _ : state) {
        const CellPos goal = moved_goal(grid(), q[k].start, q[k].goal, 25);
        TextbookResult r = textbook_astar(searched_grid(), q[k].start, goal, 55);
        benchmark::DoNotOptimize(r.cells.data());
        k = (k + 1) % q.size();
    }
}

BENCHMARK(BM_find_path)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_textbook)->Unit(benchmark::kMicrosecond);

}  // namespace

double median_of(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

int main(int argc, char** argv) {
    orvane::bench::print_allowed_cores();
    bool filtered = false;
    for (int i = 1; i < argc; ++i) filtered = filtered || std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (filtered) return 0;

    const std::vector<Query> queries = make_queries(2000);
    std::vector<CellPos> goals;
    // Both searches must return the same cells for every query before any figure counts.
    for (const Query& q : queries) {
        const PathResult ours = find_path(searched_grid(), q.start, q.goal, click_request());
        const CellPos goal = moved_goal(grid(), q.start, q.goal, 25);
        if (ours.goal_moved && !ours.partial && !(ours.goal == goal)) {
            std::printf("path_check goal differs\n");
            return 1;
        }
        const TextbookResult book = textbook_astar(searched_grid(), q.start, goal, 55);
        if (ours.found != book.found || ours.cells != book.cells) {
            std::printf("path_check paths differ at (%d, %d) -> (%d, %d): cost %d vs %d\n", q.start.x, q.start.y,
                        goal.x, goal.y, path_cost(q.start, ours.cells), path_cost(q.start, book.cells));
            return 1;
        }
        goals.push_back(goal);
    }
    std::vector<double> ours_ms;
    std::vector<double> book_ms;
    double ours_total = 0.0;
    double book_total = 0.0;
    using clock = std::chrono::steady_clock;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < queries.size(); ++i) {
            // Which search goes first alternates: the second finds the query's cells in the cache.
            double a = 0.0;
            double b = 0.0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool ours_now = (turn == 0) == ((i + static_cast<std::size_t>(round)) % 2 == 0);
                const auto t0 = clock::now();
                if (ours_now) {
                    PathResult r = find_path(searched_grid(), queries[i].start, queries[i].goal, click_request());
                    benchmark::DoNotOptimize(r.cells.data());
                    a = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
                } else {
                    TextbookResult r = textbook_astar(searched_grid(), queries[i].start, goals[i], 55);
                    benchmark::DoNotOptimize(r.cells.data());
                    b = std::chrono::duration<double, std::milli>(clock::now() - t0).count();
                }
            }
            ours_ms.push_back(a);
            book_ms.push_back(b);
            ours_total += a;
            book_total += b;
        }
    }
    std::printf("path_check %zu paths with the same cells\n", queries.size());
    std::printf("path_click_ms %.4f (baseline %.4f)\n", median_of(ours_ms), median_of(book_ms));
    std::printf("path_total_ms %.1f (baseline %.1f)\n", ours_total, book_total);
    std::printf("path_ratio %.3f\n", book_total / ours_total);
    return 0;
}
