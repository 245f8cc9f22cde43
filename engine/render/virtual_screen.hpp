#pragma once

#include <cstdint>

#include "render/renderer.hpp"

namespace orvane {

struct VirtualPoint {
    float x = 0.0f;
    float y = 0.0f;
};

// The anchor that pins the centre of the virtual screen to the centre of the window.
inline constexpr std::uint8_t anchor_centre = 4;

// The 1024 x 768 GUI layout mapped onto the frame with one uniform scale. Anchors 0..8 run row
// by row (top left, top centre, ..., bottom right); each pins the same point of the virtual
// screen to the matching point of the window. Any other anchor counts as 4, the centre.
class VirtualScreen {
public:
    VirtualScreen() : VirtualScreen(1024, 768, 1024, 768, false, 0.0f) {}
    // integer snaps scales of 1 and more to a whole factor when that stays close; max_scale > 0
    // caps the scale. Virtual sizes below 1 become 1024 and 768.
    VirtualScreen(std::int32_t window_width, std::int32_t window_height, std::int32_t virtual_width,
                  std::int32_t virtual_height, bool integer, float max_scale);

    FloatRect to_window(const FloatRect& rect, std::uint8_t anchor) const;
    // Inverts the centre anchor.
    VirtualPoint to_virtual(float x, float y) const;

    std::int32_t virtual_width = 1024;
    std::int32_t virtual_height = 768;
    std::int32_t window_width = 1024;
    std::int32_t window_height = 768;
    float scale = 1.0f;
    float offset_x = 0.0f;
    float offset_y = 0.0f;
};

}  // namespace orvane
