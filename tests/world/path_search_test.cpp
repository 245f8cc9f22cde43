// Path search on small drawn maps: A*, the straight line, the distance field and the points
// the walkers follow.

#include "world/path_search.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <queue>
#include <string>
#include <utility>
#include <vector>

namespace orvane::game {
namespace {

// A map drawn in text, one string a row, one list of rows a level: '.' open, '#' blocked, 'S'
// the start and 'G' the goal (both open), 'X' a blocked goal, '>' a stair up and '<' a stair down (open cells that
// change the level once per stair, like the world's stair types 5 and 6).
class AsciiGrid final : public PathGrid {
public:
    static constexpr std::int32_t origin = 1000;

    explicit AsciiGrid(std::vector<std::vector<std::string>> levels) : maps(std::move(levels)) {}
    explicit AsciiGrid(std::vector<std::string> ground) : maps{std::move(ground)} {}

    char at(std::int32_t x, std::int32_t y, std::int32_t level) const {
        x -= origin;
        y -= origin;
        if (level < 0 || level >= static_cast<std::int32_t>(maps.size())) return '#';
        const auto& rows = maps[static_cast<std::size_t>(level)];
        if (y < 0 || y >= static_cast<std::int32_t>(rows.size())) return '#';
        const std::string& row = rows[static_cast<std::size_t>(y)];
        if (x < 0 || x >= static_cast<std::int32_t>(row.size())) return '#';
        return row[static_cast<std::size_t>(x)];
    }
    CellPos find(char c) const {
        for (std::size_t l = 0; l < maps.size(); ++l) {
            for (std::size_t y = 0; y < maps[l].size(); ++y) {
                const auto x = maps[l][y].find(c);
                if (x != std::string::npos) {
                    return {origin + static_cast<std::int32_t>(x), origin + static_cast<std::int32_t>(y),
                            static_cast<std::int32_t>(l)};
                }
            }
        }
        return {-1, -1, -1};
    }
    bool walkable(std::int32_t x, std::int32_t y, std::int32_t level) override {
        const char c = at(x, y, level);
        return c != '#' && c != 'X';
    }
    int cell_type(std::int32_t x, std::int32_t y, std::int32_t level) override {
        const char c = at(x, y, level);
        return c == '>' ? 5 : c == '<' ? 6 : c == '#' ? 1 : 0;
    }
    FloorStep level_change(std::int32_t x, std::int32_t y, std::int32_t level, bool& latch) override {
        FloorStep s;
        s.level = level;
        const int t = cell_type(x, y, level);
        if (t != 5 && t != 6) {
            latch = false;
            return s;
        }
        if (!latch) {
            s.level = level + (t == 5 ? 1 : -1);
            s.changed = true;
            latch = true;
        }
        return s;
    }

    std::vector<std::vector<std::string>> maps;
};

// The cheapest cost from start to goal with the A* moves (10 straight, 14 diagonal, no corner
// cutting), by plain Dijkstra on one level; -1 when unreachable.
int cheapest(AsciiGrid& g, CellPos s, CellPos goal) {
    std::map<std::pair<int, int>, int> best;
    using Item = std::pair<int, std::pair<int, int>>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    open.push({0, {s.x, s.y}});
    while (!open.empty()) {
        auto [c, p] = open.top();
        open.pop();
        if (best.count(p)) continue;
        best[p] = c;
        if (p.first == goal.x && p.second == goal.y) return c;
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -1; dy <= 1; ++dy) {
                if (!dx && !dy) continue;
                const int nx = p.first + dx;
                const int ny = p.second + dy;
                if (!g.walkable(nx, ny, s.level)) continue;
                if (dx && dy &&
                    (!g.walkable(p.first + dx, p.second, s.level) || !g.walkable(p.first, p.second + dy, s.level)))
                    continue;
                open.push({c + (dx && dy ? 14 : 10), {nx, ny}});
            }
        }
    }
    return -1;
}

int path_cost(CellPos start, const std::vector<CellPos>& cells) {
    int cost = 0;
    CellPos p = start;
    for (const CellPos& c : cells) {
        cost += (c.x != p.x && c.y != p.y) ? 14 : 10;
        p = c;
    }
    return cost;
}

// Every step moves to a neighbour (or stays for a level change) onto an open cell.
void expect_connected(AsciiGrid& g, CellPos start, const std::vector<CellPos>& cells) {
    CellPos p = start;
    for (const CellPos& c : cells) {
        EXPECT_LE(std::abs(c.x - p.x), 1) << c.x << "," << c.y;
        EXPECT_LE(std::abs(c.y - p.y), 1) << c.x << "," << c.y;
        EXPECT_TRUE(g.walkable(c.x, c.y, c.level))
            << c.x - AsciiGrid::origin << "," << c.y - AsciiGrid::origin << " level " << c.level;
        p = c;
    }
}

struct MapCase {
    const char* name;
    std::vector<std::vector<std::string>> levels;
    bool found;
    bool partial;
    char end;  // the cell the path ends on ('G' or a marked 'E' drawn as open)
};

class FindPathMaps : public testing::TestWithParam<MapCase> {};

PathRequest astar_request() {
    PathRequest r;
    r.straight_first = false;
    return r;
}

TEST_P(FindPathMaps, AStarFindsTheCheapestPathOrTheNearestCell) {
    const MapCase& m = GetParam();
    AsciiGrid g(m.levels);
    const CellPos s = g.find('S');
    CellPos goal = g.find('G');
    const PathResult r = find_path(g, s, goal, astar_request());
    ASSERT_EQ(r.found, m.found);
    EXPECT_EQ(r.partial, m.partial);
    if (!m.found) return;
    const CellPos end = g.find(m.end);
    ASSERT_FALSE(r.cells.empty());
    EXPECT_EQ(r.cells.back(), end);
    expect_connected(g, s, r.cells);
    if (m.partial) {
        EXPECT_EQ(r.goal, end);
    }
    if (s.level == end.level && m.levels.size() == 1) {
        EXPECT_EQ(path_cost(s, r.cells), cheapest(g, s, end));
    }
}

TEST_P(FindPathMaps, DistanceFieldReachesTheSameEnd) {
    const MapCase& m = GetParam();
    AsciiGrid g(m.levels);
    const CellPos s = g.find('S');
    PathRequest req;
    req.distance_field = true;
    req.straight_first = true;
    const PathResult r = find_path(g, s, g.find('G'), req);
    if (!m.found) {
        EXPECT_FALSE(r.found && !r.partial);
        return;
    }
    ASSERT_TRUE(r.found);
    ASSERT_FALSE(r.cells.empty());
    expect_connected(g, s, r.cells);
    if (!m.partial) {
        EXPECT_EQ(r.cells.back(), g.find(m.end));
        EXPECT_FALSE(r.partial);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Maps, FindPathMaps, testing::Values(
    MapCase{"maze", {{
        "S.#.......",
        ".##.####..",
        "....#..#.#",
        "###.#.##..",
        "....#....#",
        ".####.##..",
        ".......#.G"}}, true, false, 'G'},
    MapCase{"blocked_diagonal", {{
        "S#",
        "#G"}}, false, false, 'G'},
    MapCase{"pocket", {{
        "..........",
        "..#####...",
        "..#...#...",
        "..#.G.#...",
        "..#...#...",
        "..##.##...",
        "..........",
        "....S....."}}, true, false, 'G'},
    MapCase{"unreachable", {{
        "S.........",
        "......E...",
        "....#####.",
        "....##G##.",
        "....#####."}}, true, true, 'E'},
    MapCase{"stairs", {
        {"....#...S",
         "....#.>..",
         "....#....",
         "#####....",
         "#########"},
        {"#########",
         "#........",
         "#.....#..",
         "#.G...#..",
         "#########"}}, true, false, 'G'}),
    [](const testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });
// clang-format on

TEST(FindPath, EqualCostsExpandTheSmallerIndexFirst) {
    AsciiGrid g(std::vector<std::string>{"S..", "..G"});
    const PathResult r = find_path(g, g.find('S'), g.find('G'), astar_request());
    ASSERT_TRUE(r.found);
    ASSERT_EQ(r.cells.size(), 2u);
    // (1, 0) and (1, 1) both give f 24; (1, 0) has the smaller index and becomes the parent.
    EXPECT_EQ(r.cells[0], (CellPos{AsciiGrid::origin + 1, AsciiGrid::origin, 0}));
}

// A seeded random map of several levels: walls, and stairs that move a step up or down a level
// and shift it sideways (as a building's floors lie offset from the ground), entries and exits.
class RandomLevels final : public PathGrid {
public:
    static constexpr std::int32_t origin = 2000;

    RandomLevels(std::uint32_t seed, int side, int levels, int wall_percent, int stair_permille)
        : side_(side), levels_(levels), seed_(seed) {
        const auto cells = static_cast<std::size_t>(side * side * levels);
        wall_.resize(cells);
        type_.resize(cells);
        shift_.resize(cells);
        for (std::size_t i = 0; i < cells; ++i) {
            type_[i] = static_cast<int>(next() % 1000) < stair_permille ? static_cast<int>(5 + next() % 6) : 0;
            wall_[i] = type_[i] == 0 && static_cast<int>(next() % 100) < wall_percent;
            shift_[i] = {static_cast<int>(next() % 7) - 3, static_cast<int>(next() % 7) - 3};
        }
    }
    CellPos random_cell(int margin) {
        return {origin - margin + static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(side_ + 2 * margin)),
                origin - margin + static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(side_ + 2 * margin)),
                static_cast<std::int32_t>(next() % static_cast<std::uint32_t>(levels_))};
    }
    bool walkable(std::int32_t x, std::int32_t y, std::int32_t level) override {
        const int i = at(x, y, level);
        return i >= 0 && !wall_[static_cast<std::size_t>(i)];
    }
    int cell_type(std::int32_t x, std::int32_t y, std::int32_t level) override {
        const int i = at(x, y, level);
        return i < 0 ? -1 : type_[static_cast<std::size_t>(i)];
    }
    FloorStep level_change(std::int32_t x, std::int32_t y, std::int32_t level, bool& latch) override {
        FloorStep s;
        s.level = level;
        const int i = at(x, y, level);
        if (i < 0) return s;
        const int t = type_[static_cast<std::size_t>(i)];
        const auto [dx, dy] = shift_[static_cast<std::size_t>(i)];
        if (t >= 5 && t <= 8) {
            if (!latch) {
                s = FloorStep{level + (t == 5 ? 1 : t == 6 ? -1 : t == 7 ? 2 : -2), dx, dy, true, {}};
                latch = true;
            }
        } else {
            latch = false;
        }
        if (t == 9 && level == 0) s = FloorStep{1, dx, 0, true, {}};
        if (t == 10 && level > 0) s = FloorStep{0, 0, dy, true, {}};
        return s;
    }

private:
    std::uint32_t next() {
        seed_ = seed_ * 1664525u + 1013904223u;
        return seed_ >> 8;
    }
    int at(std::int32_t x, std::int32_t y, std::int32_t level) const {
        x -= origin;
        y -= origin;
        if (x < 0 || y < 0 || x >= side_ || y >= side_ || level < 0 || level >= levels_) return -1;
        return (level * side_ + y) * side_ + x;
    }

    int side_;
    int levels_;
    std::uint32_t seed_;
    std::vector<bool> wall_;
    std::vector<int> type_;
    std::vector<std::pair<int, int>> shift_;
};

// The A* search step by step as the algorithm reads, with a plain binary heap of (f, index) pairs
// and arrays over the box: what find_path's A* must return, cell for cell and count for count.
PathResult reference_astar(PathGrid& g, CellPos start, CellPos goal, std::int32_t w, std::int32_t levels) {
    PathResult r;
    r.goal = goal;
    const std::int32_t ox = start.x - w / 2;
    const std::int32_t oy = start.y - w / 2;
    auto index = [&](CellPos c) -> std::int64_t {
        const std::int64_t lx = std::int64_t{c.x} - ox;
        const std::int64_t ly = std::int64_t{c.y} - oy;
        if (lx < 0 || lx >= w || ly < 0 || ly >= w || c.level < 0 || c.level >= levels) return -1;
        return lx + w * (ly + std::int64_t{w} * c.level);
    };
    auto cell = [&](std::int64_t i) {
        return CellPos{ox + static_cast<std::int32_t>(i % w), oy + static_cast<std::int32_t>(i / w % w),
                       static_cast<std::int32_t>(i / (std::int64_t{w} * w))};
    };
    auto h = [&](CellPos c) {
        const std::int32_t ax = std::abs(goal.x - c.x);
        const std::int32_t ay = std::abs(goal.y - c.y);
        return 10 * std::max(ax, ay) + 4 * std::min(ax, ay);
    };
    const std::int64_t s = index(start);
    if (s < 0) return r;
    const auto cells = static_cast<std::size_t>(std::int64_t{w} * w * levels);
    std::vector<std::int32_t> cost(cells, -1);
    std::vector<std::int64_t> parent(cells, -1);
    std::vector<bool> closed(cells, false);
    using Entry = std::pair<std::int32_t, std::int64_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
    cost[static_cast<std::size_t>(s)] = 0;
    open.push({h(start), s});
    std::int64_t nearest = s;
    std::int32_t nearest_h = h(start);
    std::int64_t end = -1;
    const int dirs[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    while (!open.empty()) {
        const std::int64_t i = open.top().second;
        open.pop();
        if (closed[static_cast<std::size_t>(i)]) continue;
        closed[static_cast<std::size_t>(i)] = true;
        ++r.expanded;
        const CellPos c = cell(i);
        if (h(c) < nearest_h) {
            nearest_h = h(c);
            nearest = i;
        }
        if (c.x == goal.x && c.y == goal.y && (goal.level < 0 || goal.level == c.level)) {
            end = i;
            break;
        }
        for (const auto& d : dirs) {
            const bool diagonal = d[0] != 0 && d[1] != 0;
            if (diagonal && (!g.walkable(c.x + d[0], c.y, c.level) || !g.walkable(c.x, c.y + d[1], c.level))) continue;
            if (!g.walkable(c.x + d[0], c.y + d[1], c.level)) continue;
            const int t = g.cell_type(c.x, c.y, c.level);
            bool latch = t >= 5 && t <= 8;
            const FloorStep step = g.level_change(c.x + d[0], c.y + d[1], c.level, latch);
            const CellPos n = step.changed ? CellPos{c.x + d[0] + step.dx, c.y + d[1] + step.dy, step.level}
                                           : CellPos{c.x + d[0], c.y + d[1], c.level};
            const std::int64_t ni = index(n);
            if (ni < 0 || closed[static_cast<std::size_t>(ni)]) continue;
            const std::int32_t nc = cost[static_cast<std::size_t>(i)] + (diagonal ? 14 : 10);
            if (cost[static_cast<std::size_t>(ni)] != -1 && nc >= cost[static_cast<std::size_t>(ni)]) continue;
            cost[static_cast<std::size_t>(ni)] = nc;
            parent[static_cast<std::size_t>(ni)] = i;
            open.push({nc + h(n), ni});
        }
    }
    if (end < 0) {
        if (nearest == s) return r;
        r.partial = true;
        r.goal = cell(nearest);
        end = nearest;
    }
    for (std::int64_t i = end; i != s; i = parent[static_cast<std::size_t>(i)]) r.cells.push_back(cell(i));
    std::reverse(r.cells.begin(), r.cells.end());
    r.found = true;
    return r;
}

// find_path's A* takes its cells in the same order as the reference: the same cells, the same
// count of closed cells, the same partial ends, on random maps where stairs, entries and exits
// move the search between levels and sideways (where a step can lower the estimate), in boxes
// from 1 to 55 cells.
TEST(FindPath, AStarClosesTheCellsOfTheReferenceSearch) {
    struct Case {
        std::uint32_t seed;
        int side;
        int levels;
        int walls;   // percent
        int stairs;  // per mille
        std::int32_t window;
        std::int32_t box_levels;
    };
    const Case cases[] = {
        {1, 60, 1, 25, 0, 55, 4},  {2, 60, 1, 40, 0, 55, 4},  {3, 40, 4, 20, 40, 55, 4}, {4, 40, 4, 10, 80, 55, 4},
        {5, 30, 3, 30, 60, 11, 2}, {6, 20, 2, 15, 100, 3, 4}, {7, 20, 2, 0, 50, 1, 1},   {8, 70, 4, 35, 20, 55, 3},
    };
    int partial = 0;
    int climbed = 0;
    for (const Case& c : cases) {
        RandomLevels g(c.seed, c.side, c.levels, c.walls, c.stairs);
        PathRequest req = astar_request();
        req.window = c.window;
        req.levels = c.box_levels;
        req.radius = 1000;  // no intermediate goal: the reference searches the goal as given
        for (int q = 0; q < 40; ++q) {
            const CellPos s = g.random_cell(0);
            CellPos goal = g.random_cell(5);
            if (q % 4 == 0) goal.level = -1;
            const PathResult ours = find_path(g, s, goal, req);
            if (goal.x == s.x && goal.y == s.y && (goal.level < 0 || goal.level == s.level)) continue;
            const PathResult ref = reference_astar(g, s, goal, c.window, c.box_levels);
            SCOPED_TRACE(testing::Message() << "seed " << c.seed << " query " << q);
            ASSERT_EQ(ours.found, ref.found);
            EXPECT_EQ(ours.partial, ref.partial);
            EXPECT_EQ(ours.goal, ref.goal);
            EXPECT_EQ(ours.expanded, ref.expanded);
            ASSERT_EQ(ours.cells, ref.cells);
            partial += ref.partial ? 1 : 0;
            for (const CellPos& p : ref.cells) {
                if (p.level != s.level) {
                    ++climbed;
                    break;
                }
            }
        }
    }
    // The maps reach what the table claims: partial ends and paths over other levels.
    EXPECT_GT(partial, 20);
    EXPECT_GT(climbed, 20);
}

// A PathGrid that counts the questions a search asks about each cell.
class CountingGrid final : public PathGrid {
public:
    explicit CountingGrid(PathGrid& g) : inner(g) {}
    bool walkable(std::int32_t x, std::int32_t y, std::int32_t level) override {
        ++walkable_asks[{x, y, level, 0}];
        return inner.walkable(x, y, level);
    }
    int cell_type(std::int32_t x, std::int32_t y, std::int32_t level) override { return inner.cell_type(x, y, level); }
    FloorStep level_change(std::int32_t x, std::int32_t y, std::int32_t level, bool& latch) override {
        ++level_change_asks[{x, y, level, latch ? 1 : 0}];
        return inner.level_change(x, y, level, latch);
    }
    static int most(const std::map<std::array<std::int32_t, 4>, int>& asks) {
        int m = 0;
        for (const auto& [cell, n] : asks) m = std::max(m, n);
        return m;
    }

    PathGrid& inner;
    std::map<std::array<std::int32_t, 4>, int> walkable_asks;
    std::map<std::array<std::int32_t, 4>, int> level_change_asks;  // by the latch the step starts with
};

// The world's walkable test can ask a door script; A* asks the grid about a cell once, however
// many of its neighbours the search closes.
TEST(FindPath, AStarAsksTheGridOnceACell) {
    RandomLevels map(11, 40, 4, 20, 40);
    PathRequest req = astar_request();
    req.radius = 1000;  // the goal as given: moving it onto the line asks the grid too
    for (int q = 0; q < 20; ++q) {
        CountingGrid g(map);
        const PathResult r = find_path(g, map.random_cell(0), map.random_cell(5), req);
        SCOPED_TRACE(testing::Message() << "query " << q << ", " << r.expanded << " cells closed");
        EXPECT_LE(CountingGrid::most(g.walkable_asks), 1);
        EXPECT_LE(CountingGrid::most(g.level_change_asks), 1);
    }
}

TEST(FindPath, FarGoalMovesOntoTheLine) {
    AsciiGrid g(std::vector<std::string>{std::string(40, '.')});
    const CellPos s{AsciiGrid::origin, AsciiGrid::origin, 0};
    const CellPos goal{AsciiGrid::origin + 30, AsciiGrid::origin, 0};
    for (bool field : {false, true}) {
        PathRequest req;
        req.distance_field = field;
        req.straight_first = true;
        const PathResult r = find_path(g, s, goal, req);
        ASSERT_TRUE(r.found);
        EXPECT_TRUE(r.goal_moved);
        EXPECT_EQ(r.goal.x, AsciiGrid::origin + 26);  // i = 27 of n = 31: 26.1, floored
        EXPECT_TRUE(r.straight);
        EXPECT_EQ(r.cells.back().x, AsciiGrid::origin + 26);
    }
}

// A goal across the whole int32 range (a script's teleport target, say): the distance is taken
// without squaring 64-bit differences, and the goal still moves onto the line near the start.
TEST(FindPath, GoalAcrossTheWholeRangeMovesOntoTheLine) {
    AsciiGrid g(std::vector<std::string>{"S"});
    const std::int32_t low = std::numeric_limits<std::int32_t>::min() + 5000;
    const std::int32_t high = std::numeric_limits<std::int32_t>::max() - 5;
    for (bool field : {false, true}) {
        PathRequest req;
        req.distance_field = field;
        const PathResult r = find_path(g, CellPos{low, low, 0}, CellPos{high, high, 0}, req);
        EXPECT_TRUE(r.goal_moved);
        EXPECT_FALSE(r.found);
        // Nothing is walkable out there: the last try, i = 2, lies 2 / sqrt(2) cells along each
        // axis, rounded down (A*) or toward zero (distance field) at these negative coordinates.
        EXPECT_EQ(r.goal.x, field ? low + 2 : low + 1);
        EXPECT_EQ(r.goal.y, field ? low + 2 : low + 1);
    }
}

// A serpentine of n corridors 20 cells long (inside the field's window), S at the top left and
// G at its end.
std::vector<std::string> serpentine(int corridors) {
    std::vector<std::string> rows;
    for (int i = 0; i < corridors; ++i) {
        rows.push_back(std::string(20, '.'));
        if (i + 1 < corridors) rows.push_back(i % 2 == 0 ? std::string(19, '#') + "." : "." + std::string(19, '#'));
    }
    rows.front()[0] = 'S';
    rows.back()[corridors % 2 == 1 ? 19 : 0] = 'G';
    return rows;
}

// 16 x 16 open cells with a wall across the middle and a gap at its right end; S top left,
// G bottom left: the field's frontier grows wide before it finds the gap.
std::vector<std::string> walled_field() {
    std::vector<std::string> rows(16, std::string(16, '.'));
    rows[8] = std::string(15, '#') + ".";
    rows[0][0] = 'S';
    rows[15][0] = 'G';
    return rows;
}

// The distance field's limits: a blocked goal is reached beside it; a creature of size class 1
// needs its diagonal neighbours open; the field's list limit and the 190-entry route cap stop
// the search, which then takes at most the free stretch of the line towards the goal.
TEST(FindPath, DistanceFieldGoalSizeAndLimits) {
    struct Case {
        const char* name;
        std::vector<std::string> map;
        std::int32_t size_class;
        std::int32_t list_limit;
        bool reaches_goal;  // the route ends on G, or beside it when G is drawn blocked ('X')
    };
    const Case cases[] = {
        {"blocked goal", {"S.....", "......", "...X..", "......"}, 0, 1024, true},
        {"narrow gap, small creature", {"S....", "####.", "G...."}, 0, 1024, true},
        {"narrow gap, large creature", {"S....", "####.", "G...."}, 1, 1024, false},
        {"short serpentine", serpentine(4), 0, 1024, true},
        {"open field behind a wall", walled_field(), 0, 1024, true},
        {"the same beyond the list limit", walled_field(), 0, 8, false},
        {"serpentine beyond 190 route entries", serpentine(11), 0, 1024, false},
    };
    for (const Case& c : cases) {
        AsciiGrid g(c.map);
        const CellPos s = g.find('S');
        CellPos goal = g.find('G');
        const bool blocked = goal.x < 0;
        if (blocked) goal = g.find('X');
        PathRequest req;
        req.distance_field = true;
        req.size_class = c.size_class;
        req.list_limit = c.list_limit;
        const PathResult r = find_path(g, s, goal, req);
        expect_connected(g, s, r.cells);
        EXPECT_LE(r.cells.size(), 190u) << c.name;
        const CellPos end = r.cells.empty() ? s : r.cells.back();
        const bool at_goal = blocked ? std::max(std::abs(end.x - goal.x), std::abs(end.y - goal.y)) == 1
                                     : (end.x == goal.x && end.y == goal.y);
        EXPECT_EQ(at_goal, c.reaches_goal)
            << c.name << ": ends at " << end.x - AsciiGrid::origin << "," << end.y - AsciiGrid::origin;
        if (!c.reaches_goal) {
            EXPECT_LE(r.cells.size(), 14u) << c.name;  // the line's free stretch at most
        }
    }
}

TEST(FindPath, SameCellIsFoundWithoutSearch) {
    AsciiGrid g(std::vector<std::string>{"S"});
    const CellPos s = g.find('S');
    const PathResult r = find_path(g, s, s, astar_request());
    EXPECT_TRUE(r.found);
    EXPECT_TRUE(r.cells.empty());
    EXPECT_EQ(r.expanded, 0);
}

TEST(FindPath, StartOutsideTheLevelsFindsNothing) {
    AsciiGrid g(std::vector<std::string>{"S.G"});
    CellPos s = g.find('S');
    s.level = 4;
    EXPECT_FALSE(find_path(g, s, g.find('G'), astar_request()).found);
}

TEST(FindPath, StraightLineNeverSqueezesThroughACorner) {
    AsciiGrid g(std::vector<std::string>{"S#.", "#..", "..G"});
    EXPECT_FALSE(straight_line_cells(g, g.find('S'), g.find('G'), nullptr));
    AsciiGrid open(std::vector<std::string>{"S..", "...", "..G"});
    std::vector<CellPos> cells;
    EXPECT_TRUE(straight_line_cells(open, open.find('S'), open.find('G'), &cells));
    EXPECT_EQ(cells.size(), 2u);
}

TEST(PathToPoints, TwentyCellsGiveTwelvePointsAndCut) {
    PathResult r;
    r.found = true;
    for (int i = 1; i <= 20; ++i) r.cells.push_back({100 + i, 100, 0});
    r.goal = r.cells.back();
    std::vector<WorldPoint> points;
    std::vector<std::int32_t> levels;
    bool cut = false;
    path_to_points(r, {100, 100, 0}, 0, 0, true, points, &levels, cut, true);
    EXPECT_EQ(points.size(), 12u);
    EXPECT_EQ(levels.size(), 12u);
    EXPECT_TRUE(cut);
    EXPECT_EQ(points[0].x, std::floor(101.5 * cell_world_size));
    path_to_points(r, {100, 100, 0}, 0, 0, false, points, nullptr, cut, true);
    EXPECT_EQ(points.size(), 20u);
    EXPECT_FALSE(cut);
}

TEST(PathToPoints, ExactTargetEndsTheStraightPath) {
    PathResult r;
    r.found = r.straight = true;
    r.goal = {10, 10, 0};
    r.cells = {{10, 10, 0}};
    std::vector<WorldPoint> points;
    bool cut = false;
    const double tx = 10.25 * cell_world_size;
    path_to_points(r, {9, 10, 0}, tx, tx, false, points, nullptr, cut, true);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(points[0], (WorldPoint{tx, tx}));
    r.goal_moved = true;
    path_to_points(r, {9, 10, 0}, tx, tx, false, points, nullptr, cut, true);
    EXPECT_EQ(points[0], cell_centre({10, 10, 0}, false));
}

TEST(CreatureSizeClass, Table) {
    EXPECT_EQ(creature_size_class(77), 1);
    EXPECT_EQ(creature_size_class(88), 2);
    EXPECT_EQ(creature_size_class(0), 0);
}

}  // namespace
}  // namespace orvane::game
