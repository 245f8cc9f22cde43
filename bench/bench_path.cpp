// Click paths on a world-sized cell grid: find_path's A* beside a textbook A* (binary-heap open
// list, hash-map closed set) with the same costs, heuristic, tie-break and search box.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <queue>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

// The textbook search: std::priority_queue, unordered maps and sets keyed by the cell's
// index in the same box, one level.
struct TextbookResult {
    bool found = false;
    std::vector<CellPos> cells;
};

TextbookResult textbook_astar(PathGrid& g, CellPos start, CellPos goal, std::int32_t window) {
    TextbookResult out;
    const std::int32_t ox = start.x - window / 2;
    const std::int32_t oy = start.y - window / 2;
    auto index = [&](std::int32_t x, std::int32_t y) -> std::int64_t {
        if (x < ox || y < oy || x >= ox + window || y >= oy + window) return -1;
        return (x - ox) + static_cast<std::int64_t>(window) * (y - oy);
    };
    auto h = [&](std::int32_t x, std::int32_t y) {
        const std::int32_t ax = std::abs(goal.x - x);
        const std::int32_t ay = std::abs(goal.y - y);
        return 10 * std::max(ax, ay) + 4 * std::min(ax, ay);
    };
    using Entry = std::pair<std::int32_t, std::int64_t>;  // (f, index): smaller f, then smaller index
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    std::unordered_set<std::int64_t> closed;
    std::unordered_map<std::int64_t, std::int32_t> cost;
    std::unordered_map<std::int64_t, std::int64_t> parent;
    const std::int64_t s = index(start.x, start.y);
    cost[s] = 0;
    open.push({h(start.x, start.y), s});
    std::int64_t nearest = s;
    std::int32_t nearest_h = h(start.x, start.y);
    std::int64_t end = -1;
    static constexpr std::int32_t dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    while (!open.empty()) {
        const auto [f, i] = open.top();
        open.pop();
        if (!closed.insert(i).second) continue;
        const std::int32_t x = ox + static_cast<std::int32_t>(i % window);
        const std::int32_t y = oy + static_cast<std::int32_t>(i / window);
        if (h(x, y) < nearest_h) {
            nearest_h = h(x, y);
            nearest = i;
        }
        if (x == goal.x && y == goal.y) {
            end = i;
            break;
        }
        for (const auto& d : dirs) {
            const std::int32_t nx = x + d[0];
            const std::int32_t ny = y + d[1];
            const bool diagonal = d[0] != 0 && d[1] != 0;
            if (diagonal && (!g.walkable(x + d[0], y, 0) || !g.walkable(x, y + d[1], 0))) continue;
            if (!g.walkable(nx, ny, 0)) continue;
            const std::int64_t n = index(nx, ny);
            if (n < 0 || closed.count(n)) continue;
            const std::int32_t c = cost[i] + (diagonal ? 14 : 10);
            const auto known = cost.find(n);
            if (known != cost.end() && c >= known->second) continue;
            cost[n] = c;
            parent[n] = i;
            open.push({c + h(nx, ny), n});
        }
    }
    if (end < 0) {
        if (nearest == s) return out;
        end = nearest;
    }
    for (std::int64_t i = end; i != s; i = parent[i]) {
        out.cells.push_back(
            {ox + static_cast<std::int32_t>(i % window), oy + static_cast<std::int32_t>(i / window), 0});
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
        PathResult r = find_path(grid(), q[k].start, q[k].goal, click_request());
        benchmark::DoNotOptimize(r.cells.data());
        k = (k + 1) % q.size();
    }
}

void BM_textbook(benchmark::State& state) {
    const std::vector<Query> q = make_queries(200);
    std::size_t k = 0;
    for (auto _ : state) {
        const CellPos goal = moved_goal(grid(), q[k].start, q[k].goal, 25);
        TextbookResult r = textbook_astar(grid(), q[k].start, goal, 55);
        benchmark::DoNotOptimize(r.cells.data());
        k = (k + 1) % q.size();
    }
}

BENCHMARK(BM_find_path)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_textbook)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bool filtered = false;
    for (int i = 1; i < argc; ++i) filtered = filtered || std::string(argv[i]).rfind("--benchmark_filter", 0) == 0;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (filtered) return 0;

    const std::vector<Query> queries = make_queries(2000);
    std::vector<CellPos> goals;
    // Both searches must agree on the cost of every path before any figure counts.
    for (const Query& q : queries) {
        const PathResult ours = find_path(grid(), q.start, q.goal, click_request());
        const CellPos goal = moved_goal(grid(), q.start, q.goal, 25);
        if (ours.goal_moved && !ours.partial && !(ours.goal == goal)) {
            std::printf("path_check goal differs\n");
            return 1;
        }
        const TextbookResult book = textbook_astar(grid(), q.start, goal, 55);
        if (ours.found != book.found || path_cost(q.start, ours.cells) != path_cost(q.start, book.cells)) {
            std::printf("path_check cost differs at (%d, %d) -> (%d, %d): %d vs %d\n", q.start.x, q.start.y, goal.x,
                        goal.y, path_cost(q.start, ours.cells), path_cost(q.start, book.cells));
            return 1;
        }
        goals.push_back(goal);
    }
    std::vector<double> ours_ms;
    double ours_total = 0.0;
    double book_total = 0.0;
    using clock = std::chrono::steady_clock;
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < queries.size(); ++i) {
            const auto t0 = clock::now();
            PathResult r = find_path(grid(), queries[i].start, queries[i].goal, click_request());
            const auto t1 = clock::now();
            benchmark::DoNotOptimize(r.cells.data());
            TextbookResult b = textbook_astar(grid(), queries[i].start, goals[i], 55);
            const auto t2 = clock::now();
            benchmark::DoNotOptimize(b.cells.data());
            const double a = std::chrono::duration<double, std::milli>(t1 - t0).count();
            ours_ms.push_back(a);
            ours_total += a;
            book_total += std::chrono::duration<double, std::milli>(t2 - t1).count();
        }
    }
    std::nth_element(ours_ms.begin(), ours_ms.begin() + static_cast<std::ptrdiff_t>(ours_ms.size() / 2), ours_ms.end());
    std::printf("path_check %zu paths of equal cost\n", queries.size());
    std::printf("path_click_ms %.3f\n", ours_ms[ours_ms.size() / 2]);
    std::printf("path_ratio %.1f\n", book_total / ours_total);
    return 0;
}
