/*
 * Holds the device-independent part of rendering: display mode labels, drawing helpers that end in
 * the virtual draw_sprite and draw_triangles of the back end, and the arithmetic for fitting a
 * picture into a frame.
 */
#include "render/renderer.hpp"

#include <algorithm>

namespace orvane {

const char* display_mode_name(DisplayMode mode) {
    switch (mode) {
        case DisplayMode::window:
            return "Fenster";
        case DisplayMode::borderless:
            return "randlos";
        case DisplayMode::exclusive:
            return "exklusiv";
    }
    return "?";
}

void Renderer::fill_rect(const FloatRect& dest, std::uint32_t argb, BlendMode blend) {
    const IntRect none{};
    draw_sprite(0, &none, &dest, argb, blend);
}

void Renderer::draw_masked_triangles_fallback(TextureId id, TextureId /*mask*/, const MaskedRenderVertex* vertices,
                                              std::int32_t count, BlendMode blend, DepthMode depth) {
    if (vertices == nullptr || count < 3) {
        return;
    }
    constexpr std::int32_t batch = 96;
    RenderVertex plain[batch];
    // Drops an incomplete last triangle. As 96 is a multiple of 3, no batch splits one: 100
    // vertices are sent as 96 and 3.
    const std::int32_t whole = count / 3 * 3;
    for (std::int32_t start = 0; start < whole; start += batch) {
        const std::int32_t n = std::min(batch, whole - start);
        for (std::int32_t i = 0; i < n; ++i) {
            const MaskedRenderVertex& m = vertices[start + i];
            plain[i] = RenderVertex{m.x, m.y, m.z, m.u, m.v, m.argb};
        }
        draw_triangles(id, plain, n, blend, depth);
    }
}

IntRect fit_rect(std::int32_t src_w, std::int32_t src_h, std::int32_t dst_w, std::int32_t dst_h, bool integer) {
    if (src_w <= 0 || src_h <= 0 || dst_w <= 0 || dst_h <= 0) {
        return IntRect{};
    }
    const std::int64_t sw = src_w;
    const std::int64_t sh = src_h;
    const std::int64_t dw = dst_w;
    const std::int64_t dh = dst_h;
    std::int64_t w = 0;
    std::int64_t h = 0;
    // Cross-multiplying compares the aspect ratios without division, in 64 bits against overflow.
    // For 640 x 480 in 1920 x 1080, 691200 < 921600, so the height fills and the width is 1440.
    if (sw * dh < sh * dw) {
        h = dh;
        w = (sw * dh + sh / 2) / sh;
    } else {
        w = dw;
        h = (sh * dw + sw / 2) / sw;
    }
    if (integer) {
        // The same sizes give k = min(3, 2) = 2, hence 1280 x 960. A picture larger than the frame
        // gives 0 and keeps the fractional fit.
        const std::int64_t k = std::min(dw / sw, dh / sh);
        if (k > 0) {
            w = sw * k;
            h = sh * k;
        }
    }
    return IntRect{static_cast<std::int32_t>((dw - w) / 2), static_cast<std::int32_t>((dh - h) / 2),
                   static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)};
}

}  // namespace orvane
