#pragma once

#include <cstdint>

namespace orvane {

struct LaunchArgs;
class GameFiles;

// The game preview's own switches.
struct GamePreviewOptions {
    std::int32_t template_number = 1;
    bool has_cell = false;  // -cell with two numbers inside the world
    std::int32_t cell_x = 0;
    std::int32_t cell_y = 0;
    bool has_floor = false;  // -floor inside the world's levels
    std::int32_t floor = 0;
    bool draw_hero = true;
    bool draw_creatures = true;  // the creatures the start's sectors place
    std::int32_t slots = 1024;
    bool stream = true;
    double linear = 1e9;
    bool has_zoom = false;
    double zoom = 1.0;  // at least 0.25, no upper bound
    bool has_script = false;
    const char* script = nullptr;
    bool fixed_step = false;  // after -script, -fixed-step and -realtime
    bool script_input = false;
};

// Reads the switches of the command line; out-of-world cells and levels are logged and dropped,
// a zoom that is not a finite number is ignored.
GamePreviewOptions game_preview_options();

// Whether a cell and level lie inside the world (x, y 0..6399, level 0..15).
bool game_preview_cell_valid(std::int32_t x, std::int32_t y, std::int32_t level);

// The "game" preview view: the world with the walking hero and the creatures its start's sectors
// place, through the renderer, without menus.
int run_game_preview(LaunchArgs& args, GameFiles& files);

}  // namespace orvane
