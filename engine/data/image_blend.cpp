#include "data/image_blend.hpp"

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
        return ((s * a + d * inv) / 255) << shift;
    };
    std::uint32_t alpha = a + (dest >> 24) * inv / 255;
    return (alpha << 24) | channel(16) | channel(8) | channel(0);
}

void blend_image_scaled(Image& dest, const Image& src, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height) {
    if (src.pixels.empty() || width <= 0 || height <= 0) return;
    for (std::int64_t i = 0; i < height; ++i) {
        std::int64_t dy = static_cast<std::int64_t>(y) + i;
        if (dy < 0 || dy >= dest.height) continue;
        std::int64_t sy = i * src.height / height;
        for (std::int64_t k = 0; k < width; ++k) {
            std::int64_t dx = static_cast<std::int64_t>(x) + k;
            if (dx < 0 || dx >= dest.width) continue;
            std::int64_t sx = k * src.width / width;
            std::uint32_t& d = dest.pixels[static_cast<std::size_t>(dy * dest.width + dx)];
            d = blend_over(d, src.pixels[static_cast<std::size_t>(sy * src.width + sx)]);
        }
    }
}

}  // namespace orvane
