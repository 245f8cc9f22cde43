#pragma once

#include <cstdint>

namespace orvane {

// The isometric view: a point (sx, sy) in world screen units is drawn at
// ((sx - x) * zoom + width / 2, (sy - y) * zoom + height / 2) in frame pixels.
struct WorldCamera {
    double x = 0.0;  // centre of the view in world screen units
    double y = 0.0;
    double zoom = 1.0;  // frame pixels per world screen unit
    std::int32_t width = 0;
    std::int32_t height = 0;
};

}  // namespace orvane
