#pragma once

#include "world/cell_grid.hpp"

namespace orvane::test {

// One map cell in world units, for tests that place things cell by cell.
inline constexpr double cell = game::cell_world_size;

}  // namespace orvane::test
