#pragma once

#include <cstdint>

namespace orvane::game {

// A cell of the 6400 x 6400 grid on a level (0 ground, 1 and more building floors).
struct CellPos {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;

    bool operator==(const CellPos&) const = default;
};

// A point in world units.
struct WorldPoint {
    double x = 0.0;
    double y = 0.0;

    bool operator==(const WorldPoint&) const = default;
};

}  // namespace orvane::game
