#pragma once
// The world-to-screen scales the Session's parts share.
#include "world/cell_grid.hpp"

namespace orvane {

// One map cell in world units.
inline constexpr double cell_units = game::cell_world_size;
// Ground height to world screen units: the projection's vertical scale.
inline constexpr double height_scale = 1.92 * 0.8944271909999159;

}  // namespace orvane
