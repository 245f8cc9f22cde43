// The hero's walker on the sample world: placing, straight walks, the frame cap, floors and
// picking cells from the screen.

#include "world/hero_motion.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "world_fixture.hpp"

namespace orvane::game {
namespace {

struct WalkerFixture : testing::Test {
    test::SampleWorld world;
    SectorStore store{world.files(), 48};
    CellGrid grid{store};
    HeroMotion hero{grid, 296, 115, 1.65, 1.25, false};
};

TEST_F(WalkerFixture, PlacingOnAFloorNeedsABuildingWithThatFloor) {
    hero.place_at({3241, 3241, 1});
    EXPECT_EQ(hero.level, 1);
    EXPECT_NE(hero.building, 0u);
    EXPECT_EQ(hero.floor_mask(hero.building), 2);
    EXPECT_EQ(hero.floor_mask(12345), 1);  // never entered
    hero.place_at({3232, 3232, 2});        // no building there
    EXPECT_EQ(hero.level, 0);
    EXPECT_EQ(hero.building, 0u);
    EXPECT_DOUBLE_EQ(hero.x, 3232.5 * cell_world_size);
}

TEST_F(WalkerFixture, StraightWalkOfHalfAUnitStopsOnlyAWalkingHero) {
    hero.place_at({3232, 3232, 0});
    hero.walk_straight(hero.x + 0.5, hero.y, walk_walking);
    EXPECT_EQ(hero.walk_mode, walk_standing);
    EXPECT_EQ(hero.idle_time, 0.0);
    hero.walk_straight(hero.x + 500, hero.y, walk_walking);
    EXPECT_TRUE(hero.straight_walk);
    EXPECT_EQ(hero.walk_mode, walk_walking);
    hero.walk_straight(hero.x + 0.5, hero.y, walk_walking);
    EXPECT_EQ(hero.walk_mode, walk_standing);
    EXPECT_DOUBLE_EQ(hero.idle_time, 0.1);
}

TEST_F(WalkerFixture, ALongFrameMovesOnlyThreeTenthsOfASecond) {
    hero.place_at({3232, 3232, 0});
    const double x0 = hero.x;
    ASSERT_TRUE(hero.walk_to(x0 + 20 * cell_world_size, hero.y, 0, walk_running));
    hero.update(1.0);
    EXPECT_NEAR(hero.x - x0, 0.3 * 296, 1e-6);
    EXPECT_EQ(hero.anim_mode, walk_running);
}

// Original mode plans a path walk again every half second (checked on the 0.1 s tick); the
// default mode keeps its plan. Starting to move cross-fades over 0.125 / (move rate / idle rate)
// seconds, at most 0.2; coming to rest over 0.15.
TEST_F(WalkerFixture, OriginalModeReplansAndMotionsCrossFade) {
    struct Case {
        bool original;
        double move_rate;
        int replans_lo, replans_hi;
        double fade;
    };
    for (const Case c : {Case{false, 1.65, 0, 0, 0.125 / (1.65 / 1.25)}, Case{true, 1.65, 3, 4, 0.125 / (1.65 / 1.25)},
                         Case{false, 0.5, 0, 0, 0.2}}) {
        HeroMotion h{grid, 296, 115, c.move_rate, 1.25, c.original};
        h.place_at({3232, 3232, 0});
        ASSERT_TRUE(h.walk_to(h.x + 20 * cell_world_size, h.y, 0, walk_walking));
        h.update(0.05);
        EXPECT_DOUBLE_EQ(h.blend_time, c.fade) << c.move_rate;
        int replans = 0;
        double last = h.since_plan;
        for (int i = 0; i < 40; ++i) {  // two seconds
            h.update(0.05);
            if (h.since_plan < last) ++replans;
            last = h.since_plan;
        }
        EXPECT_EQ(h.walk_mode, walk_walking);
        EXPECT_GE(replans, c.replans_lo) << c.original;
        EXPECT_LE(replans, c.replans_hi) << c.original;
        h.stop();
        for (int i = 0; i < 40 && h.anim_mode != 0; ++i) h.update(0.05);
        EXPECT_EQ(h.anim_mode, 0);
        EXPECT_DOUBLE_EQ(h.blend_time, 0.15);
    }
}

// The cells entered since the last look are kept for the interaction layer, at most 64 of them.
TEST_F(WalkerFixture, EnteredCellsAreCappedAtSixtyFour) {
    hero.place_at({3232, 3232, 0});
    const double x0 = hero.x;
    for (int leg = 0; leg < 4; ++leg) {  // 20 cells east, back, east, back: 80 cells entered
        ASSERT_TRUE(hero.walk_to(x0 + (leg % 2 == 0 ? 20 : 0) * cell_world_size, hero.y, 0, walk_running));
        for (int i = 0; i < 300 && hero.walk_mode != walk_standing; ++i) hero.update(1.0 / 30.0);
        ASSERT_EQ(cell_of(hero.x), leg % 2 == 0 ? 3252 : 3232) << leg;
    }
    ASSERT_EQ(hero.entered_cells.size(), 64u);
    EXPECT_EQ(hero.entered_cells.front(), (CellPos{3233, 3232, 0}));
    EXPECT_EQ(hero.entered_cells[19], (CellPos{3252, 3232, 0}));
    EXPECT_EQ(hero.entered_cells[20], (CellPos{3251, 3232, 0}));
}

TEST_F(WalkerFixture, BlockedCellsAreWalkedAround) {
    // The row of blocking cells at y = 3250 from x = 3220 to 3229.
    hero.place_at({3225, 3247, 0});
    const WorldPoint goal = cell_centre({3225, 3253, 0}, false);
    ASSERT_TRUE(hero.walk_to(goal.x, goal.y, 0, walk_running));
    EXPECT_FALSE(hero.last_result.straight);
    for (const CellPos& c : hero.last_result.cells) EXPECT_TRUE(grid.is_walkable(c.x, c.y, 0));
    for (int i = 0; i < 300 && hero.walk_mode != walk_standing; ++i) hero.update(1.0 / 30.0);
    EXPECT_EQ(cell_of(hero.x), 3225);
    EXPECT_EQ(cell_of(hero.y), 3253);
}

// In original mode a tick also re-plans before the half second is up: on a cut path with fewer
// than two points left, and on a searched path whose first point, already passed, lay within
// 100 units of where the plan was made. The default mode never re-plans.
TEST_F(WalkerFixture, TicksReplanCutPathsAndShortFirstSteps) {
    struct Case {
        const char* what;
        bool original, partial;
        std::uint32_t left;  // points left on the path, 0 for all
        double first_step;   // distance of the first point from the plan's origin, 0 to keep it
        bool replans;
    };
    const Case cases[] = {
        {"cut, one left", true, true, 1, 0, true},
        {"cut, two left", true, true, 2, 0, false},
        {"whole, one left", true, false, 1, 0, false},
        {"first point 99 away", true, false, 0, 99, true},
        {"first point 100 away", true, false, 0, 100, false},
        {"default mode", false, true, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HeroMotion h{grid, 296, 115, 1.65, 1.25, c.original};
        h.place_at({3225, 3240, 0});
        // Around the blocking row at y = 3250: a searched path of more than twelve cells.
        const WorldPoint goal = cell_centre({3225, 3262, 0}, false);
        ASSERT_TRUE(h.walk_to(goal.x, goal.y, 0, walk_running));
        ASSERT_FALSE(h.last_result.straight);
        ASSERT_GE(h.path.size(), 4u);
        if (c.original) {
            ASSERT_TRUE(h.partial_path);
            ASSERT_TRUE(h.multi_point_plan);
        }
        h.partial_path = c.partial;
        h.multi_point_plan = c.original;
        h.path_index = c.left > 0 ? static_cast<std::uint32_t>(h.path.size()) - c.left : 1;
        if (c.first_step > 0) h.path[0] = WorldPoint{h.plan_origin_x + c.first_step, h.plan_origin_y};
        h.since_plan = 0.2;
        h.tick = 0.0;
        h.update(0.1);
        EXPECT_EQ(h.walk_mode, walk_running);
        EXPECT_NEAR(h.since_plan, c.replans ? 0.1 : 0.3, 1e-9);
        if (c.replans) {
            EXPECT_LE(h.path_index, 1u);
        }
    }
}

// A stair that moves the hero to another floor shifts it by whole cells and drops the path: in
// original mode the walker plans again at once and walks on to the goal upstairs; in the default
// mode it stands on the shifted cell.
TEST_F(WalkerFixture, AShiftingStairDropsThePathAndOriginalModeReplans) {
    for (const bool original : {true, false}) {
        SCOPED_TRACE(original);
        HeroMotion h{grid, 296, 115, 1.65, 1.25, original};
        h.place_at({3240, 3241, 1});
        ASSERT_EQ(h.level, 1);
        // Through the stair at (3241, 3241) on the first floor, which leads up and one cell east.
        ASSERT_TRUE(h.walk_to(3242.5 * cell_world_size, 3242.5 * cell_world_size, 2, walk_walking));
        int frame = 0;
        while (h.level == 1 && h.walk_mode != walk_standing && frame++ < 100) h.update(0.02);
        ASSERT_EQ(h.level, 2);
        EXPECT_EQ(cell_of(h.x), 3242);
        EXPECT_EQ(cell_of(h.y), 3241);
        EXPECT_EQ(h.floor_mask(h.building), 4);
        EXPECT_DOUBLE_EQ(h.walker_x, h.x);
        if (original) {
            EXPECT_EQ(h.walk_mode, walk_walking);
            EXPECT_FALSE(h.path.empty());
            EXPECT_EQ(h.since_plan, 0.0);  // planned in the frame that shifted
            for (int i = 0; i < 100 && h.walk_mode != walk_standing; ++i) h.update(0.02);
            EXPECT_EQ((CellPos{cell_of(h.x), cell_of(h.y), h.level}), (CellPos{3242, 3242, 2}));
        } else {
            EXPECT_EQ(h.walk_mode, walk_standing);
            EXPECT_TRUE(h.path.empty());
            EXPECT_FALSE(h.partial_path);
        }
    }
}

// A straight walk that meets a blocked cell ends on the free cell beside it that lies most in
// the walking direction (the first on a tie), or, when none beside it is free, on the last free
// point of the line.
TEST_F(WalkerFixture, StraightWalksStepAsideAtBlockedCells) {
    struct Case {
        const char* what;
        double x, y;    // start, in cells
        double dx, dy;  // direction
        CellPos end;
        bool centre;  // the end is the centre of that cell
    };
    const Case cases[] = {
        // The row of blocking cells at y = 3250 from x = 3220 to 3229.
        {"south, a little east", 3225.5, 3249.5, 0.1, 1, {3226, 3249, 0}, true},
        {"south, a little west", 3225.5, 3249.5, -0.1, 1, {3224, 3249, 0}, true},
        {"due south: the first", 3225.5, 3249.5, 0, 1, {3226, 3249, 0}, true},
        {"diagonal: the first", 3220 - 0.02, 3250 - 0.02, 1, 1, {3220, 3249, 0}, true},
        {"diagonal, steeper", 3220 - 0.02, 3250 - 0.02, 1, 1.2, {3219, 3250, 0}, true},
        // The west yard's north-west inner corner: both cells beside the corner are wall.
        {"into a corner", 3171.5, 3221.5, -1, -1, {3171, 3221, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hero.place_at({static_cast<std::int32_t>(c.x), static_cast<std::int32_t>(c.y), 0});
        hero.x = c.x * cell_world_size;
        hero.y = c.y * cell_world_size;
        hero.walk_straight(hero.x + c.dx * 200, hero.y + c.dy * 200, walk_running);
        ASSERT_TRUE(hero.straight_walk);
        ASSERT_EQ(hero.path.size(), 1u);
        const WorldPoint end = hero.path[0];
        EXPECT_EQ((CellPos{cell_of(end.x), cell_of(end.y), 0}), c.end);
        const WorldPoint centre = cell_centre(c.end, false);
        EXPECT_EQ(end.x == centre.x && end.y == centre.y, c.centre);
        for (int i = 0; i < 60 && hero.walk_mode != walk_standing; ++i) hero.update(0.02);
        EXPECT_EQ((CellPos{cell_of(hero.x), cell_of(hero.y), 0}), c.end);
    }
}

TEST_F(WalkerFixture, PicksTheCellUnderTheScreenCentre) {
    const WorldCamera cam{(3232.0 - 3232.0) * 48.0, (3232.0 + 3232.0) * 24.0 + 24.0 - 1.0, 1.0, 640, 480};
    CellPos c;
    ASSERT_TRUE(pick_cell(grid, cam, 320, 480 / 2.0, 0, c));
    EXPECT_EQ(c, (CellPos{3232, 3232, 0}));
    double sx = 0;
    double sy = 0;
    cell_to_screen(grid, cam, 3232, 3232, sx, sy);
    EXPECT_DOUBLE_EQ(sx, 320);
    EXPECT_DOUBLE_EQ(sy, 240);
    EXPECT_EQ(whole_seconds_at_least_one(0), 1.0);
    EXPECT_EQ(whole_seconds_at_least_one(2500), 2.0);
}

// Under the pointer the preferred floor wins, then the ground, then the first floor; outside a
// building a preferred upper floor falls back to the ground.
TEST_F(WalkerFixture, PickedCellTakesThePreferredFloorFirst) {
    const WorldCamera cam{(3241.0 - 3241.0) * 48.0, (3241.0 + 3241.0) * 24.0, 1.0, 640, 480};
    struct Case {
        std::int32_t x, y, preferred, level;
    };
    for (const Case c : {Case{3241, 3241, 1, 1}, Case{3241, 3241, 0, 0}, Case{3232, 3232, 1, 0}}) {
        double sx = 0, sy = 0;
        cell_to_screen(grid, cam, c.x, c.y, sx, sy);
        CellPos picked;
        ASSERT_TRUE(pick_cell(grid, cam, sx, sy, c.preferred, picked)) << c.x << " " << c.preferred;
        EXPECT_EQ(picked, (CellPos{c.x, c.y, c.level})) << c.x << " " << c.preferred;
    }
}

// A click's world point: on the ground floor of the clicked cell it is the exact point rounded
// down to whole units; on another cell or an upper floor it is the cell's centre, rounded down.
TEST(ScreenToWorld, SnapsToThePointOrTheCellCentre) {
    const WorldCamera cam{0.0, 0.0, 1.0, 0, 0};
    const double wx = 173467.1724431;  // cell 3232.37
    const double wy = 173471.4656935;  // cell 3232.45
    const double sx = (wx - wy) / cell_world_size * 48.0;
    const double sy = (wx + wy) / cell_world_size * 24.0;
    struct Case {
        CellPos cell;
        double x, y;
    };
    const Case cases[] = {
        {{3232, 3232, 0}, 173467.0, 173471.0},  // its own cell: the point
        {{3233, 3232, 0}, std::floor(3233.5 * cell_world_size), std::floor(3232.5 * cell_world_size)},  // another
        {{3232, 3232, 1}, std::floor(3232.5 * cell_world_size), std::floor(3232.5 * cell_world_size)},  // upstairs
    };
    for (const Case& c : cases) {
        double x = 0, y = 0;
        screen_to_world(cam, sx, sy, c.cell, x, y);
        EXPECT_DOUBLE_EQ(x, c.x) << c.cell.x << " " << c.cell.level;
        EXPECT_DOUBLE_EQ(y, c.y) << c.cell.x << " " << c.cell.level;
    }
}

}  // namespace
}  // namespace orvane::game
