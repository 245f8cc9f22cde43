/*
 * Fits a virtual layout into a window with one scale and centring offsets, both settled in the
 * constructor, which to_window and to_virtual then only read.
 */
#include "render/virtual_screen.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

VirtualScreen::VirtualScreen(std::int32_t ww, std::int32_t wh, std::int32_t vw, std::int32_t vh, bool integer,
                             float max_scale)
    : virtual_width(vw < 1 ? 1024 : vw), virtual_height(vh < 1 ? 768 : vh), window_width(ww), window_height(wh) {
    float s = std::min(static_cast<float>(ww) / static_cast<float>(virtual_width),
                       static_cast<float>(wh) / static_cast<float>(virtual_height));
    if (max_scale > 0.0f && max_scale < s) s = max_scale;
    if (integer && s >= 1.0f) {
        // Rounds to nearest: 2560 x 1440 over 1024 x 768 gives 1.875, hence 2. The height of 1536
        // is within the tenth allowed, and offset_y becomes -48.
        float r = std::floor(s + 0.5f);
        const float t = std::floor(s);
        // A rounded-up factor may overshoot the window by up to a tenth.
        const bool fits =
            ww * 1.1 >= static_cast<double>(virtual_width) * r && wh * 1.1 >= static_cast<double>(virtual_height) * r;
        // Rounding up must not pass a maximum the user set.
        const bool capped = max_scale > 0.0f && r > max_scale;
        if (!(r > t) || !fits || capped) r = t;
        // A whole factor that shrinks the layout by more than a quarter is dropped: 1920 x 1080
        // gives 1.40625, and 1 is below 1.0547, so the fraction stays.
        if (r >= 0.75f * s) s = r;
    }
    // An empty window would give 0, by which to_virtual divides.
    if (!(s > 0.0f)) s = 1.0f;
    scale = s;
    offset_x = (static_cast<float>(ww) - static_cast<float>(virtual_width) * s) * 0.5f;
    offset_y = (static_cast<float>(wh) - static_cast<float>(virtual_height) * s) * 0.5f;
}

FloatRect VirtualScreen::to_window(const FloatRect& rect, std::uint8_t anchor) const {
    if (anchor > 8) anchor = 4;
    // Column and row as 0, 1 or 2 half-extents: anchor 5 is the right edge at middle height.
    const float c = static_cast<float>(anchor % 3);
    const float r = static_cast<float>(anchor / 3);
    FloatRect out;
    out.x =
        (rect.x - static_cast<float>(virtual_width) * c * 0.5f) * scale + static_cast<float>(window_width) * c * 0.5f;
    out.y =
        (rect.y - static_cast<float>(virtual_height) * r * 0.5f) * scale + static_cast<float>(window_height) * r * 0.5f;
    out.w = rect.w * scale;
    out.h = rect.h * scale;
    return out;
}

VirtualPoint VirtualScreen::to_virtual(float x, float y) const {
    return VirtualPoint{(x - offset_x) / scale, (y - offset_y) / scale};
}

}  // namespace orvane
