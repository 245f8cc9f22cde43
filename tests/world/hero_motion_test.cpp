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
