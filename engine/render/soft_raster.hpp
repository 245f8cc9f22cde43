#pragma once

#include <cstdint>
#include <vector>

#include "render/renderer.hpp"

// Building blocks of the software renderer, shared by its rasteriser and its tests.
namespace orvane {

// One texture slot. A free slot has used false, no pixels and zero sizes.
struct SoftTexture {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint8_t format = 0;
    bool used = false;
};

// A vertex position in sixteenths of a pixel.
struct FixedPoint {
    std::int64_t x = 0;
    std::int64_t y = 0;
};

// Every channel, alpha included, to 4 bits and back: ((c * 15 + 127) / 255) * 17.
void quantize_4bit(std::uint32_t* pixels, std::size_t count);

// Bilinear sample of the texel grid at (u, v), pixel centres at +0.5; repeat or clamp.
std::uint32_t sample_bilinear(const SoftTexture& texture, float u, float v, bool repeat);
// The texel (floor(w u), floor(h v)); repeat or clamp.
std::uint32_t sample_nearest(const SoftTexture& texture, float u, float v, bool repeat);

// Larger origin, smaller far edge on each axis; the size is never below 0.
IntRect intersect_rect(const IntRect& a, const IntRect& b);

// (b - a) x (p - a): positive on the inner side of a counter-clockwise edge in screen space.
inline std::int64_t edge_function(FixedPoint a, FixedPoint b, std::int64_t px, std::int64_t py) {
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Left edges and horizontal top edges own the pixel centres that lie exactly on them.
inline bool is_top_left(FixedPoint a, FixedPoint b) { return (a.y != b.y) ? b.y < a.y : b.x > a.x; }

// Vertex coordinates beyond this many pixels from the origin are clipped away before the
// fixed-point conversion, so that the 64-bit edge products stay exact.
inline constexpr double raster_guard_band = 1048576.0;  // 2^20

}  // namespace orvane
