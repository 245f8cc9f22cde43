#pragma once

// Moves the creatures of a running game: walks along their paths at their type's speed, lets
// creatures near the hero wander by their behaviour flags, re-plans scripted walks and carries
// out the walk orders of the fights. Main thread only.

#include <cstdint>

#include "world/cell_grid.hpp"
#include "world/cell_pos.hpp"
#include "world/creature_types.hpp"
#include "world/creature_work_budget.hpp"
#include "world/population.hpp"

namespace orvane::game {

// The part of the mover a saved game keeps.
struct NpcMoverState {
    std::uint32_t seed = 0;
    double tick_01 = 0.0;
    double tick_03 = 0.0;
};

class NpcMover {
public:
    NpcMover(CellGrid& grid, CreatureTypes& types, std::uint32_t seed);

    void update(Population& population, WorldPoint hero, double dt);
    // mode 1 walks, 2 runs; search asks for the full path search instead of the straight line.
    bool walk(CreatureRecord& creature, double x, double y, std::uint8_t mode, bool search);
    void place(CreatureRecord& creature, double x, double y, std::int32_t level);

    NpcMoverState state() const { return {seed, tick_01, tick_03}; }
    void set_state(const NpcMoverState& s);

    void advance(CreatureRecord& creature, double dt);
    void wander(CreatureRecord& creature, WorldPoint hero, bool tick_03_frame);
    bool plan_to_target(CreatureRecord& creature, bool straight_first);
    double random(double a, double b);
    bool loaded(double x, double y) const;

    CellGrid* grid;
    CreatureTypes* types;
    std::uint32_t seed;
    bool original_mode = false;
    double tick_01 = 0.0;
    double tick_03 = 0.0;
    std::uint64_t ticks = 0;
    std::uint64_t wander_decisions = 0;
    std::uint64_t walks_done = 0;
    std::uint64_t walks_refused = 0;
    std::uint64_t startled_runs = 0;
    // Path searches and long walk lines, for the walks the mover plans and the fights order; a
    // period is the time between two 0.1 s ticks.
    CreatureWorkBudget work_budget;

private:
    void default_behaviour(CreatureRecord& creature);
};

}  // namespace orvane::game
