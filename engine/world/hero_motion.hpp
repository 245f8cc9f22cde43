/*
 * Declares the hero's walker and the conversions between screen and cells used for picking.
 * walk_to and walk_straight set a path, and update has to be called with the elapsed time to move
 * along it and advance the animation. plan, advance, enter_cell and clear_path are the steps that
 * these calls are built from.
 */
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "render/world_camera.hpp"
#include "world/cell_grid.hpp"
#include "world/cell_pos.hpp"
#include "world/path_search.hpp"

namespace orvane::game {

// The values double as animation modes, where 0 means the standing animation.
enum WalkMode : std::uint8_t { walk_standing = 0, walk_walking = 1, walk_running = 2 };

// What the walker keeps of its last plan.
struct LastPlan {
    bool found = false;
    bool partial = false;
    bool straight = false;
    bool goal_moved = false;
    CellPos goal;
    std::vector<CellPos> cells;
    std::int32_t expanded = 0;
    // Stays at -1 until the first search.
    std::int32_t cost = -1;
};

// The hero's walker: position, path, level changes and animation times. Main thread only.
class HeroMotion {
public:
    HeroMotion(CellGrid& grid, double run_speed, double walk_speed, double move_anim_rate, double idle_anim_rate,
               bool original_mode);

    void place_at(CellPos cell);
    bool walk_to(double x, double y, std::int32_t level, std::uint8_t mode);
    void walk_straight(double x, double y, std::uint8_t mode);
    void end_straight_walk();
    void stop();
    void face(double dx, double dy);
    void update(double dt);
    double ground_height();
    std::uint16_t floor_mask(std::uint32_t building) const;

    bool plan(double tx, double ty, std::int32_t level, bool straight_first);
    void advance(double step);
    void enter_cell(std::int32_t old_x, std::int32_t old_y, std::int32_t old_level);
    void clear_path();

    // Not owned; the grid must outlive the walker.
    CellGrid* grid;
    double run_speed;
    double walk_speed;
    double move_anim_rate;
    double idle_anim_rate;
    bool original_mode;
    double x = 0.0;
    double y = 0.0;
    std::int32_t level = 0;
    bool stair_latch = false;
    double facing_x = 1.0;
    double facing_y = 1.0;
    std::uint8_t walk_mode = walk_standing;
    std::vector<WorldPoint> path;
    // The next point to reach; equal to the path's size once all points are passed.
    std::uint32_t path_index = 0;
    double anim_phase = 0.0;
    double distance_walked = 0.0;
    std::uint32_t building = 0;
    // Runs along the path points and can be ahead of x and y while the cell in front is blocked.
    double walker_x = 0.0;
    double walker_y = 0.0;
    double target_x = 0.0;
    double target_y = 0.0;
    // The target is kept after planning so that update can search again for it.
    std::int32_t target_level = -1;
    double plan_origin_x = 0.0;
    double plan_origin_y = 0.0;
    // Seconds walked since the last successful plan.
    double since_plan = 0.0;
    double tick = 0.0;
    bool multi_point_plan = false;
    // The path stops short of the target, so a further search follows near its end.
    bool partial_path = false;
    bool straight_walk = false;
    // Time left in which the walking animation is still shown after a stop.
    double idle_time = 0.0;
    std::uint8_t anim_mode = 0;
    std::uint8_t last_walk_mode = 2;
    std::uint8_t prev_anim_mode = 0;
    double prev_anim_phase = 0.0;
    // Counts down from blend_time while the previous animation fades out.
    double blend_left = 0.0;
    double blend_time = 0.0;
    LastPlan last_result;
    // One bit per floor, keyed by building id; floor_mask reads a missing entry as 1.
    std::map<std::uint32_t, std::uint16_t> floor_masks;
    std::vector<CellPos> entered_cells;

private:
    void stop_with_pause();
};

bool pick_cell(CellGrid& grid, const WorldCamera& camera, double sx, double sy, std::int32_t level, CellPos& out);
void cell_to_screen(CellGrid& grid, const WorldCamera& camera, std::int32_t cx, std::int32_t cy, double& sx,
                    double& sy);
void screen_to_world(const WorldCamera& camera, double sx, double sy, CellPos picked, double& x, double& y);
double whole_seconds_at_least_one(std::int32_t milliseconds);

}  // namespace orvane::game
