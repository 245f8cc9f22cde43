#include "shell/session.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/world_scale.hpp"

namespace orvane {
namespace {

using test::cell;

TEST(SessionLoading, ProgressPicksTheRowWhoseThresholdItReaches) {
    struct Case {
        double progress;
        std::int32_t row;
    };
    const Case cases[] = {{0.0, 0}, {0.05, 0}, {0.0999, 0}, {0.1, 1},   {0.29, 1}, {0.3, 2}, {0.6, 3},
                          {0.7, 4}, {0.9, 5},  {0.9539, 5}, {0.954, 6}, {0.99, 6}, {1.0, 7}, {1.2, 7}};
    for (const Case& c : cases) EXPECT_EQ(loading_row(c.progress), c.row) << c.progress;
    EXPECT_STREQ(loading_steps[6].label, "Scripts");
    EXPECT_FLOAT_EQ(loading_steps[6].percent, 95.4f);
}

TEST(SessionLoading, StartupShowsSevenRowsUpToReady) {
    ASSERT_EQ(startup_steps.size(), 7u);
    const std::int32_t percents[] = {0, 30, 50, 60, 70, 80, 100};
    for (std::size_t i = 0; i < startup_steps.size(); ++i) EXPECT_EQ(startup_steps[i].percent, percents[i]);
    EXPECT_STREQ(startup_steps[0].label, "");
    EXPECT_STREQ(startup_steps[6].label, "Ready");
}

TEST(SessionCamera, FollowsTheHeroLiftedAboveTheGround) {
    // A hero on the diagonal x = y sits on the screen's centre line.
    const CameraCentre on_diagonal = camera_on_hero(100 * cell, 100 * cell, 0.0);
    EXPECT_DOUBLE_EQ(on_diagonal.x, 0.0);
    EXPECT_NEAR(on_diagonal.y, 200 * 24.0 - 50.0 * 1.92 * 0.8944271909999159, 1e-9);
    // One cell along x moves the centre 48 right and 24 down; ground raises the view.
    const CameraCentre step = camera_on_hero(101 * cell, 100 * cell, 0.0);
    EXPECT_NEAR(step.x - on_diagonal.x, 48.0, 1e-9);
    EXPECT_NEAR(step.y - on_diagonal.y, 24.0, 1e-9);
    const CameraCentre raised = camera_on_hero(100 * cell, 100 * cell, 10.0);
    EXPECT_NEAR(on_diagonal.y - raised.y, 10.0 * 1.92 * 0.8944271909999159, 1e-9);
}

TEST(SessionCamera, OriginalModeEasesHalfWayAndJumpsOnFarMoves) {
    CameraSnap snap;
    const CameraCentre first = camera_snapped(snap, 0.0, 0.0, 0.0);
    EXPECT_TRUE(snap.valid);
    EXPECT_EQ(first.x, 0.0);
    EXPECT_EQ(first.y, 0.0);

    // 40 cells along x: the target lies 1920 pixels right, more than two half steps of 256: a jump.
    const CameraCentre jump = camera_snapped(snap, 40 * cell, 0.0, 0.0);
    EXPECT_EQ(jump.x, std::floor(std::floor(40 * cell) * 48.0 / cell));

    // Two cells further: half the remaining distance each frame, whole pixels only.
    const double target = std::floor(std::floor(42 * cell) * 48.0 / cell);
    const CameraCentre half = camera_snapped(snap, 42 * cell, 0.0, 0.0);
    EXPECT_EQ(half.x, jump.x + std::trunc((target - jump.x) / 2));
    EXPECT_EQ(half.x, std::floor(half.x));
    const CameraCentre next = camera_snapped(snap, 42 * cell, 0.0, 0.0);
    EXPECT_GT(next.x, half.x);
    EXPECT_LE(next.x, target);
}

TEST(SessionCamera, StraightWalkAimsAlongTheDragOnScreen) {
    // Straight up on screen is the world's (-1, -1) diagonal; right is (+1, -1).
    struct Case {
        double mx, my, dx, dy;
    };
    const Case cases[] = {{400, 200, -100, -100}, {600, 300, 100, -100}, {400, 400, 100, 100}, {200, 300, -100, 100}};
    for (const Case& c : cases) {
        const CameraCentre t = straight_walk_target(1000, 1000, c.mx, c.my, 800, 600, 1.0);
        EXPECT_DOUBLE_EQ(t.x - 1000, c.dx) << c.mx << "," << c.my;
        EXPECT_DOUBLE_EQ(t.y - 1000, c.dy) << c.mx << "," << c.my;
    }
    // Zoom shrinks the world distance of the same drag.
    const CameraCentre zoomed = straight_walk_target(0, 0, 600, 300, 800, 600, 2.0);
    EXPECT_DOUBLE_EQ(zoomed.x, 50.0);
}

}  // namespace
}  // namespace orvane
