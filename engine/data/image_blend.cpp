/*
 * Blends ARGB pixels in integer arithmetic, singly or as a scaled picture. The scaled draw clips
 * the target rectangle first, then maps each remaining target pixel back to a source pixel and
 * passes the pair to blend_over.
 */
#include "data/image_blend.hpp"

#include <algorithm>
#include <cstddef>

namespace orvane {

std::uint32_t blend_over(std::uint32_t dest, std::uint32_t src) {
    std::uint32_t a = src >> 24;
    if (a == 255) return src;
    if (a == 0) return dest;
    std::uint32_t inv = 255 - a;
    auto channel = [&](int shift) {
        std::uint32_t s = (src >> shift) & 0xFF;
        std::uint32_t d = (dest >> shift) & 0xFF;
        // Division truncates. White at alpha 128 over opaque black gives 255 * 128 / 255 = 128 per
        // channel, and the alpha stays 255.
        return ((s * a + d * inv) / 255) << shift;
    };
    std::uint32_t alpha = a + (dest >> 24) * inv / 255;
    return (alpha << 24) | channel(16) | channel(8) | channel(0);
}

void blend_image_scaled(Image& dest, const Image& src, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height) {
    if (src.pixels.empty() || width <= 0 || height <= 0) return;
    // Only the rows and columns that land inside dest are visited, however large the target.
    const std::int64_t i_end = std::min<std::int64_t>(height, std::int64_t{dest.height} - y);
    // With x = -3 the first three columns are skipped, yet k still counts from the rectangle's own
    // left edge, so clipping does not shift the scaling.
    const std::int64_t k_begin = std::max<std::int64_t>(0, -std::int64_t{x});
    const std::int64_t k_end = std::min<std::int64_t>(width, std::int64_t{dest.width} - x);
    for (std::int64_t i = std::max<std::int64_t>(0, -std::int64_t{y}); i < i_end; ++i) {
        const std::int64_t dy = std::int64_t{y} + i;
        const std::int64_t sy = i * src.height / height;
        for (std::int64_t k = k_begin; k < k_end; ++k) {
            const std::int64_t dx = std::int64_t{x} + k;
            // As k stays below width, sx stays below src.width. Four source columns over eight
            // target columns give 0, 0, 1, 1, 2, 2, 3, 3.
            const std::int64_t sx = k * src.width / width;
            std::uint32_t& d = dest.pixels[static_cast<std::size_t>(dy * dest.width + dx)];
            d = blend_over(d, src.pixels[static_cast<std::size_t>(sy * src.width + sx)]);
        }
    }
}

}  // namespace orvane
