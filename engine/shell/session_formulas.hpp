#pragma once
// The Session's arithmetic that needs none of its parts: the rows of the startup and loading
// screens, the camera on the hero and the aim of a dragged walk.
#include <array>
#include <cstdint>

namespace orvane {

// The rows of the startup screen and of the loading screen.
struct StartupStep {
    const char* label;
    std::int32_t percent;
};
struct LoadingStep {
    float percent;
    const char* label;
};
extern const std::array<StartupStep, 7> startup_steps;
extern const std::array<LoadingStep, 8> loading_steps;
// The loading screen's row for a progress of 0..1: the number of thresholds it reaches.
std::int32_t loading_row(double progress);

// Camera centre on a world point in world screen units, lifted by the ground height.
struct CameraCentre {
    double x = 0.0;
    double y = 0.0;
};
CameraCentre camera_on_hero(double hero_x, double hero_y, double ground_height);
// Original mode: whole-pixel centre that moves half the way each frame and jumps on far moves.
struct CameraSnap {
    bool valid = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
};
CameraCentre camera_snapped(CameraSnap& snap, double hero_x, double hero_y, double ground_height);
// The world point a drag aims the straight walk at, from the cursor's offset from the frame's centre.
CameraCentre straight_walk_target(double hero_x, double hero_y, double mouse_x, double mouse_y, double width,
                                  double height, double zoom);

// The loading screen's progress of 0..1 by build phase: the game's own start progress while it
// starts, fixed values before and after.
double loading_progress(std::int32_t phase, bool has_game, double start_progress);
// What the loading screen shows for a progress: the row's label and bar; a pending save load
// shows its own stages, or only the real progress when it was asked for from a running game.
struct LoadingDisplay {
    const char* label = "";
    float bar = 0.0f;
};
LoadingDisplay loading_display(double progress, bool save_pending, bool from_game);

}  // namespace orvane
