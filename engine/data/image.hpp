#pragma once

#include <cstdint>
#include <vector>

namespace orvane {

// The engine's one picture type: rows top-down, each pixel ARGB with alpha in the top byte.
// An empty picture has width 0, height 0 and no pixels. Moved, not copied, between users.
struct Image {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;

    bool empty() const { return pixels.empty(); }
};

}  // namespace orvane
