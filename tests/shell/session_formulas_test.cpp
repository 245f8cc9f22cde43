// The Session's arithmetic without its parts: the loading screen's progress, label and bar, and
// the aim of a dragged walk seen back on the screen.
#include "shell/session_formulas.hpp"
#include "support/world_scale.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace orvane {
namespace {

using test::cell;

TEST(SessionFormulas, LoadingProgressFollowsTheBuildPhases) {
    struct Case {
        std::int32_t phase;
        bool has_game;
        double start;
        double progress;
    };
    const Case cases[] = {
        {0, true, 0.7, 0.05}, {1, false, 0.7, 0.05}, {1, true, 0.0, 0.1},    {1, true, 0.5, 0.5},
        {1, true, 1.0, 0.9},  {2, true, 1.0, 0.954}, {2, false, 0.0, 0.954}, {3, true, 0.2, 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(loading_progress(c.phase, c.has_game, c.start), c.progress) << c.phase << " " << c.start;
    }
}

TEST(SessionFormulas, LoadingScreenShowsRowsOrTheSaveLoadStages) {
    struct Case {
        double progress;
        bool save_pending;
        bool from_game;
        const char* label;
        float bar;
    };
    const Case cases[] = {
        // A new game: the label and bar move in the table's steps.
        {0.05, false, false, "Initializing", 0.0f},
        {0.29, false, false, "Mixloader", 0.1f},
        {0.5, false, false, "Views", 0.3f},
        {0.954, false, false, "Scripts", 0.954f},
        {1.0, false, true, "Ready", 1.0f},  // without a pending save the running game does not matter
        // A save loaded from the menus: three stages.
        {0.05, true, false, "Mixloader", 0.03f},
        {0.3, true, false, "Initgame", 0.06f},
        {0.899, true, false, "Initgame", 0.06f},
        {0.9, true, false, "Loading savegame", 0.949f},
        {1.0, true, false, "Loading savegame", 0.949f},
        // A save loaded from a running game: no label, the real progress.
        {0.05, true, true, "", 0.05f},
        {0.62, true, true, "", 0.62f},
    };
    for (const Case& c : cases) {
        const LoadingDisplay shown = loading_display(c.progress, c.save_pending, c.from_game);
        EXPECT_EQ(std::string(shown.label), c.label) << c.progress << " " << c.save_pending << c.from_game;
        EXPECT_NEAR(shown.bar, c.bar, 1e-6) << c.progress << " " << c.save_pending << c.from_game;
    }
}

TEST(SessionFormulas, ADraggedWalkHeadsWhereTheCursorPointsOnScreen) {
    // Whatever the drag's direction and the zoom, the aim seen back through the projection lies in
    // the direction of the cursor from the frame's centre (also for sideways drags).
    for (const double zoom : {0.5, 1.0, 3.0}) {
        for (int degrees = 0; degrees < 360; degrees += 15) {
            const double angle = degrees * 3.14159265358979323846 / 180.0;
            const double mx = 400.0 + 150.0 * std::cos(angle);
            const double my = 300.0 + 150.0 * std::sin(angle);
            const CameraCentre aim = straight_walk_target(5000.0, 7000.0, mx, my, 800.0, 600.0, zoom);
            const double wx = aim.x - 5000.0;
            const double wy = aim.y - 7000.0;
            const double sx = (wx - wy) * 48.0 / cell;
            const double sy = (wx + wy) * 24.0 / cell;
            const double seen = std::atan2(sy, sx);
            EXPECT_NEAR(std::remainder(seen - angle, 2.0 * 3.14159265358979323846), 0.0, 1e-9)
                << degrees << " degrees at zoom " << zoom;
            // The aim lies as far on the screen as the cursor, shrunk by the projection's scale.
            EXPECT_NEAR(std::hypot(sx, sy) * zoom, 150.0 * 48.0 / cell, 1e-6) << degrees;
        }
    }
}

}  // namespace
}  // namespace orvane
