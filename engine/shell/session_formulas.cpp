/*
 * Computes the camera's centre, the aim of a dragged walk and the contents of the loading screen
 * from plain numbers. The one state that lasts between calls is the CameraSnap, which the caller
 * owns. For the loading screen, loading_progress turns the build phase into a progress, and
 * loading_display turns that into a label and a bar, using loading_row when no save is pending.
 */
#include "shell/session_formulas.hpp"
#include "data/saturate_cast.hpp"
#include "shell/world_scale.hpp"

#include <cmath>

namespace orvane {

// The percents must rise, because loading_row keeps the last row reached.
const std::array<LoadingStep, 8> loading_steps = {{
    {0.0f, "Initializing"},
    {10.0f, "Mixloader"},
    {30.0f, "Views"},
    {60.0f, "Initgame"},
    {70.0f, "Initquest"},
    {90.0f, "Openquest"},
    {95.4f, "Scripts"},
    {100.0f, "Ready"},
}};

std::int32_t loading_row(double progress) {
    // The small addition absorbs rounding: 95.4f is slightly above 95.4, so 0.954 would otherwise
    // miss the row "Scripts".
    const double v = progress * 100.0 + 0.001;
    std::int32_t row = 0;
    for (std::size_t i = 1; i < loading_steps.size(); ++i) {
        if (v >= static_cast<double>(loading_steps[i].percent)) row = static_cast<std::int32_t>(i);
    }
    return row;
}

CameraCentre camera_on_hero(double hero_x, double hero_y, double ground_height) {
    // One cell along x moves the centre 48 right and 24 down.
    return {(hero_x - hero_y) * 48.0 / cell_units,
            (hero_x + hero_y) * 24.0 / cell_units - (ground_height + 50.0) * height_scale};
}

CameraCentre camera_snapped(CameraSnap& snap, double hero_x, double hero_y, double ground_height) {
    const double fx = std::floor(hero_x);
    const double fy = std::floor(hero_y);
    const auto tx = saturate_cast<std::int32_t>(std::floor((fx - fy) * 48.0 / cell_units));
    const auto ty =
        saturate_cast<std::int32_t>(std::floor((fx + fy) * 24.0 / cell_units - ground_height * height_scale));
    // Division drops the remainder, so the camera may rest one pixel short.
    const std::int32_t hx = (tx - snap.x) / 2;
    const std::int32_t hy = (ty - snap.y) / 2;
    // A distance of 513 pixels still glides, 514 jumps.
    if (snap.valid && hx >= -256 && hx <= 256 && hy >= -256 && hy <= 256) {
        snap.x += hx;
        snap.y += hy;
    } else {
        snap.x = tx;
        snap.y = ty;
        snap.valid = true;
    }
    return {static_cast<double>(snap.x), static_cast<double>(snap.y)};
}

// The inverse of the projection: a screen offset (dx, dy) is the world offset (dx / 2 + dy, dy - dx / 2).
CameraCentre straight_walk_target(double hero_x, double hero_y, double mouse_x, double mouse_y, double width,
                                  double height, double zoom) {
    // At zoom 2, a cursor 100 pixels right of the centre gives dx 50 and the target (x + 25, y -
    // 25).
    const double dx = (mouse_x - width / 2.0) / zoom;
    const double dy = (mouse_y - height / 2.0) / zoom;
    return {hero_x + dx / 2.0 + dy, hero_y + dy - dx / 2.0};
}

double loading_progress(std::int32_t phase, bool has_game, double start_progress) {
    if (phase >= 3) return 1.0;
    if (phase == 2) return 0.954;
    // Maps the game's 0..1 to 0.1..0.9.
    if (phase == 1 && has_game) return start_progress * 0.8 + 0.1;
    return 0.05;
}

LoadingDisplay loading_display(double progress, bool save_pending, bool from_game) {
    if (!save_pending) {
        const LoadingStep& row = loading_steps[static_cast<std::size_t>(loading_row(progress))];
        return {row.label, row.percent / 100.0f};
    }
    if (from_game) return {"", static_cast<float>(progress)};
    // These bars are fixed per stage, not the progress itself.
    if (progress < 0.3) return {"Mixloader", 0.03f};
    if (progress < 0.9) return {"Initgame", 0.06f};
    return {"Loading savegame", 0.949f};
}

}  // namespace orvane
