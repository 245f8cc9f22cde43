#pragma once

#include <cstdint>
#include <functional>

#include "render/renderer.hpp"

namespace orvane {

// One actor of a frame: the cell that orders it among the world's cells, and the deferred
// function that draws it.
struct ActorDrawItem {
    std::int32_t cell_x = 0;
    std::int32_t cell_y = 0;
    std::function<void(Renderer&)> draw;
};

}  // namespace orvane
