#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive/script_step.hpp"
#include "world/population.hpp"

namespace orvane {

// Cell edge in world units.
inline constexpr double cell_size = 53.66563;
// A spawn step makes at most this many creatures, so that a huge count cannot stall the frame.
inline constexpr std::int32_t max_spawn_count = 1000;

// What the flow script's game steps use of a running game. The in-game frame implements it over its
// hero motion, camera, creature AI, cell grid, population, network session, save slots and state trace.
class GameStepHost {
public:
    virtual ~GameStepHost() = default;

    // HeroMotion::walk_to the world point on the level (-1: the hero's) with the gait; true when a path was found.
    virtual bool walk_to(double x, double y, std::int32_t level, std::int32_t gait) = 0;
    // Stops following the hero and centres the camera there.
    virtual void set_camera_centre(double x, double y) = 0;
    virtual void follow_hero() = 0;
    virtual void set_zoom(double zoom) = 0;
    // NetSession::send_chat.
    virtual void send_chat(const std::string& text) = 0;
    // False while the game has no CreatureAi; the two calls after it are then not made.
    virtual bool has_creature_ai() const = 0;
    virtual std::uint32_t nearest_enemy(double range) = 0;
    virtual bool set_hero_target_held(std::uint32_t id) = 0;
    virtual std::int32_t hero_level() const = 0;
    // CellGrid::is_walkable.
    virtual bool is_walkable(std::int32_t x, std::int32_t y, std::int32_t level) const = 0;
    // Population::add_creature: a script creature of the type at the world point, which is also its spawn point.
    virtual void add_creature(std::int32_t type, double x, double y, std::int32_t level) = 0;
    // Session::teleport: places the hero on the cell and level and lets the camera follow; the walker's level.
    virtual std::int32_t teleport(std::int32_t x, std::int32_t y, std::int32_t level) = 0;
    // SaveSlots::save with the game and its interaction state.
    virtual void save(std::int32_t slot, const std::string& name) = 0;
    // Session::load_slot.
    virtual void load_slot(std::int32_t slot) = 0;
    // StateTrace::open and StateTrace::close.
    virtual bool trace_open(const std::string& path, std::int32_t creature_type) = 0;
    virtual void trace_close() = 0;
    // The interaction layer: talk to the living creature of the name, use the object of the name,
    // press a button of the shown dialog. False when refused or there is no game.
    virtual bool talk(const std::string&) { return false; }
    virtual bool use(const std::string&) { return false; }
    virtual bool answer(std::int32_t) { return false; }
};

// The creature a spawn step makes: hostile, with behaviour 1 set, at home where it was made, so
// that it hunts the hero and goes back to its spawn point, not to the world's corner.
game::CreatureRecord spawned_creature(std::int32_t type, double x, double y, std::int32_t level);

// Carries out this frame's game steps in order; other kinds are ignored.
void run_game_steps(const std::vector<flow::ScriptStep>& steps, GameStepHost& host);

// A step value as a whole number, truncated toward zero and held to the 32-bit range.
std::int32_t whole_number(double value);

// atoi without overflow: leading whitespace, a sign and digits; 0 when there are none; held to the 32-bit range.
std::int32_t leading_int(const std::string& text);

}  // namespace orvane
