#pragma once

#include <cstdint>
#include <vector>

#include "data/image.hpp"

namespace orvane {

// A view-space vertex: the camera looks along -z, x to the right, y up. u, v repeat; r, g, b
// multiply the texel's channels (clamped to 0..1 when used).
struct SoftVertex {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;
};
static_assert(sizeof(SoftVertex) == 32);

// Projection and draw state of one call.
struct CanvasParams {
    float fx = 1.0f;  // focal factors
    float fy = 1.0f;
    float near_plane = 0.1f;             // raised to min_near_plane when smaller
    const Image* texture = nullptr;      // null or without pixels: untextured
    std::uint32_t colour = 0xFFFFFFFFu;  // the texel without a texture
    std::uint8_t alpha_reference = 0;
    bool bilinear = false;
    bool alpha_test = false;
    bool depth_write = true;
    bool cull = false;  // drop back-facing triangles
};

// A small colour and reciprocal-depth surface in memory for perspective-correct, near-clipped,
// textured and shaded triangles and depth-tested lines. depth holds 1 / (-z) of the nearest
// surface drawn (larger is nearer), 0 for nothing.
class SoftCanvas {
public:
    // The near plane never comes closer than this, so that 1 / (-z) stays finite.
    static constexpr float min_near_plane = 1.0e-4f;
    // Lines longer than this on screen are dropped whole.
    static constexpr float max_line_pixels = 8192.0f;

    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint32_t> colour;
    std::vector<float> depth;

    // Colour becomes transparent black, depth 0.
    void resize(std::int32_t w, std::int32_t h);
    void clear(std::uint32_t argb);
    // A vertical gradient from top to bottom, opaque, depth 0.
    void fill_gradient(std::uint32_t top, std::uint32_t bottom);
    // Answers the number of pixels written.
    std::int32_t draw_triangle(const CanvasParams& params, const SoftVertex& p0, const SoftVertex& p1,
                               const SoftVertex& p2);
    // Only fx, fy and the near plane of params are used. Writes no depth.
    void draw_line3d(const CanvasParams& params, float x1, float y1, float z1, float x2, float y2, float z2,
                     std::uint32_t argb);

private:
    struct Projected;
    std::int32_t raster(const CanvasParams& params, const Projected& s0, const Projected& s1, const Projected& s2);
};

// A texel of image at (u, v) with repeating coordinates, bilinear or nearest.
std::uint32_t sample_wrapped(const Image& image, float u, float v, bool bilinear);
inline std::uint32_t sample_bilinear_wrap(const Image& image, float u, float v) {
    return sample_wrapped(image, u, v, true);
}

}  // namespace orvane
