/*
 * Draws triangles and lines into a colour buffer and a depth buffer held in memory. A triangle is
 * clipped against the near plane, projected, and handed on as one or two screen triangles, which
 * are then filled pixel by pixel with depth test, texture lookup, shading and blending. Both
 * buffers are row-major with row 0 at the top and must keep the same size, so resize sets them
 * together and has to run before anything can be drawn. Depth is reciprocal, which makes 0 the
 * farthest value and lets it be interpolated linearly on screen.
 */
#include "render/soft_canvas.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

// Also rejects a pixel buffer shorter than width times height, so wrapped coordinates can index it
// without further checks.
bool has_all_pixels(const Image* image) {
    return image != nullptr && image->width > 0 && image->height > 0 &&
           image->pixels.size() >= static_cast<std::size_t>(image->width) * static_cast<std::size_t>(image->height);
}

// Keeps texel coordinates (NaN included) in a range whose integer conversion is defined.
float clamp_coord(float s) {
    // Below 2^31 with room to spare, so the x0 + 1 and y0 + 1 of the bilinear path cannot overflow
    // either.
    constexpr float limit = 1.0e9f;
    // The comparison is false for NaN, which therefore becomes -limit; std::max with swapped
    // arguments could let it through.
    s = s > -limit ? s : -limit;
    return s < limit ? s : limit;
}

// The remainder takes the sign of i, so negatives are shifted up: -1 with size 4 gives -1, then 3.
// size must be positive.
std::int32_t wrap(std::int32_t i, std::int32_t size) {
    const std::int32_t m = i % size;
    return m < 0 ? m + size : m;
}

float channel(std::uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xFFu); }

// NaN fails the first comparison and becomes 0.
float clamp01(float f) { return f > 0.0f ? (f < 1.0f ? f : 1.0f) : 0.0f; }

}  // namespace

// An image without all its pixels samples as 0, transparent black.
std::uint32_t sample_wrapped(const Image& image, float u, float v, bool bilinear) {
    if (!has_all_pixels(&image)) {
        return 0;
    }
    const std::int32_t w = image.width;
    const std::int32_t h = image.height;
    const std::size_t stride = static_cast<std::size_t>(w);
    auto texel = [&](std::int32_t x, std::int32_t y) {
        return image.pixels[static_cast<std::size_t>(wrap(y, h)) * stride + static_cast<std::size_t>(wrap(x, w))];
    };
    if (!bilinear) {
        // Floor instead of a plain cast keeps the repeat even below zero: w = 4 and u = -0.1 give
        // -0.4, then texel -1, which wraps to 3; a cast would give 0.
        const float su = std::floor(clamp_coord(static_cast<float>(w) * u));
        const float sv = std::floor(clamp_coord(static_cast<float>(h) * v));
        return texel(static_cast<std::int32_t>(su), static_cast<std::int32_t>(sv));
    }
    // Texel centres lie at +0.5, so the shift makes a centre hit one texel alone: w = 4 and u =
    // 0.125 give su = 0 and fx = 0. At u = 0, su is -0.5 and texels 3 and 0 mix half and half.
    const float su = clamp_coord(static_cast<float>(w) * u - 0.5f);
    const float sv = clamp_coord(static_cast<float>(h) * v - 0.5f);
    const float flx = std::floor(su);
    const float fly = std::floor(sv);
    const float fx = su - flx;
    const float fy = sv - fly;
    const std::int32_t x0 = static_cast<std::int32_t>(flx);
    const std::int32_t y0 = static_cast<std::int32_t>(fly);
    const std::uint32_t c00 = texel(x0, y0);
    const std::uint32_t c10 = texel(x0 + 1, y0);
    const std::uint32_t c01 = texel(x0, y0 + 1);
    const std::uint32_t c11 = texel(x0 + 1, y0 + 1);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float top = channel(c00, shift) * (1.0f - fx) + channel(c10, shift) * fx;
        const float bottom = channel(c01, shift) * (1.0f - fx) + channel(c11, shift) * fx;
        // The added 0.5 turns the truncating cast below into rounding.
        const float value = top * (1.0f - fy) + bottom * fy + 0.5f;
        out |= static_cast<std::uint32_t>(std::clamp(value, 0.0f, 255.0f)) << shift;
    }
    return out;
}

// Old contents are discarded. A negative or zero side leaves both buffers empty, which the draw
// calls test for.
void SoftCanvas::resize(std::int32_t w, std::int32_t h) {
    width = std::clamp(w, 0, 16384);
    height = std::clamp(h, 0, 16384);
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    colour.assign(count, 0u);
    depth.assign(count, 0.0f);
}

void SoftCanvas::clear(std::uint32_t argb) {
    std::fill(colour.begin(), colour.end(), argb);
    std::fill(depth.begin(), depth.end(), 0.0f);
}

void SoftCanvas::fill_gradient(std::uint32_t top, std::uint32_t bottom) {
    for (std::int32_t i = 0; i < height; ++i) {
        // A single row takes the top colour and avoids dividing by zero.
        const float t = height < 2 ? 0.0f : static_cast<float>(i) / static_cast<float>(height - 1);
        std::uint32_t c = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const float a = channel(top, shift);
            const float b = channel(bottom, shift);
            // Rounds to nearest: from 0 to 255 at t = 0.5 gives 127.5 + 0.5 = 128. The alpha of
            // both inputs is ignored.
            c |= static_cast<std::uint32_t>(static_cast<std::int32_t>((b - a) * t + a + 0.5f)) << shift;
        }
        std::fill_n(colour.begin() + static_cast<std::ptrdiff_t>(i) * width, width, c);
    }
    std::fill(depth.begin(), depth.end(), 0.0f);
}

// A vertex after projection: screen position, reciprocal depth and the attributes times it.
struct SoftCanvas::Projected {
    // Attributes times reciprocal depth vary linearly on screen, which the attributes themselves
    // do not under perspective.
    float x, y, inv, u, v, r, g, b;
};

// Only positions are checked for finite values; bad texture coordinates and colours are tamed
// later by clamp_coord and clamp01.
std::int32_t SoftCanvas::draw_triangle(const CanvasParams& params, const SoftVertex& p0, const SoftVertex& p1,
                                       const SoftVertex& p2) {
    if (colour.empty()) {
        return 0;
    }
    const SoftVertex* in[3] = {&p0, &p1, &p2};
    for (const SoftVertex* p : in) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z)) {
            return 0;
        }
    }
    // Written so that a NaN near plane also falls back to the minimum.
    const float near_plane = params.near_plane >= min_near_plane ? params.near_plane : min_near_plane;
    SoftVertex kept[4];
    int count = 0;
    // Walks the edges in order, keeping corners in front of the plane and adding a point where an
    // edge crosses it. One plane cuts a triangle into at most four corners, and their order
    // preserves the winding.
    for (int i = 0; i < 3; ++i) {
        const SoftVertex& a = *in[i];
        const SoftVertex& b = *in[(i + 1) % 3];
        const float da = -a.z - near_plane;
        const float db = -b.z - near_plane;
        if (da >= 0.0f && count < 4) {
            kept[count++] = a;
        }
        if ((da >= 0.0f) != (db >= 0.0f) && count < 4) {
            // The ends lie on different sides, so the divisor is not zero. With the plane at 0.1,
            // a.z = -0.3 and b.z = 0.1 give da = 0.2, db = -0.2 and t = 0.5, hence z = -0.1.
            const float t = da / (da - db);
            auto mix = [t](float x, float y) { return x + (y - x) * t; };
            kept[count++] = SoftVertex{mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.u, b.u),
                                       mix(a.v, b.v), mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b)};
        }
    }
    if (count < 3) {
        return 0;
    }
    Projected q[4];
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    for (int i = 0; i < count; ++i) {
        const SoftVertex& s = kept[i];
        // Crossing points land on the plane only up to rounding; never project behind it.
        const float inv = 1.0f / std::max(-s.z, near_plane);
        // Maps -1..1 to 0..width: fx = 1, x = 0.5, z = -1 and width 200 give 150. The y term is
        // subtracted because rows grow downward.
        q[i] = Projected{(params.fx * s.x * inv * 0.5f + 0.5f) * fw,
                         (0.5f - params.fy * s.y * inv * 0.5f) * fh,
                         inv,
                         s.u * inv,
                         s.v * inv,
                         s.r * inv,
                         s.g * inv,
                         s.b * inv};
    }
    std::int32_t written = raster(params, q[0], q[1], q[2]);
    if (count == 4) {
        written += raster(params, q[0], q[2], q[3]);
    }
    return written;
}

std::int32_t SoftCanvas::raster(const CanvasParams& params, const Projected& s0, const Projected& s1,
                                const Projected& s2) {
    // Twice the signed area; its sign tells the winding.
    const float area = (s1.x - s0.x) * (s2.y - s0.y) - (s2.x - s0.x) * (s1.y - s0.y);
    // The negated comparison also drops NaN, and slivers that would make the divisions by area
    // blow up.
    if (!(std::fabs(area) >= 1e-8f) || !std::isfinite(area)) {
        return 0;
    }
    // With y pointing down, (0,0), (1,0), (0,1) has area +1 and runs clockwise on screen, so that
    // winding is culled.
    if (params.cull && area > 0.0f) {
        return 0;
    }
    // The box is cut to the canvas while still in floats, so far-off corners never reach the
    // integer conversion.
    const float lo_x = std::max(std::floor(std::min({s0.x, s1.x, s2.x})), 0.0f);
    const float hi_x = std::min(std::ceil(std::max({s0.x, s1.x, s2.x})), static_cast<float>(width - 1));
    const float lo_y = std::max(std::floor(std::min({s0.y, s1.y, s2.y})), 0.0f);
    const float hi_y = std::min(std::ceil(std::max({s0.y, s1.y, s2.y})), static_cast<float>(height - 1));
    if (!(lo_x <= hi_x) || !(lo_y <= hi_y)) {
        return 0;
    }
    const std::int32_t col0 = static_cast<std::int32_t>(lo_x);
    const std::int32_t col1 = static_cast<std::int32_t>(hi_x);
    const std::int32_t row0 = static_cast<std::int32_t>(lo_y);
    const std::int32_t row1 = static_cast<std::int32_t>(hi_y);
    const Image* texture = has_all_pixels(params.texture) ? params.texture : nullptr;
    std::int32_t written = 0;
    for (std::int32_t row = row0; row <= row1; ++row) {
        const float py = static_cast<float>(row) + 0.5f;
        for (std::int32_t col = col0; col <= col1; ++col) {
            const float px = static_cast<float>(col) + 0.5f;
            // Dividing by the signed area makes the weights positive inside for either winding.
            // For (0,0), (4,0), (0,4) the area is 16, and the centre (0.5, 0.5) gets 0.75, 0.125
            // and 0.125.
            const float w0 = ((s2.x - s1.x) * (py - s1.y) - (s2.y - s1.y) * (px - s1.x)) / area;
            const float w1 = ((s0.x - s2.x) * (py - s2.y) - (s0.y - s2.y) * (px - s2.x)) / area;
            const float w2 = 1.0f - w0 - w1;
            if (!(w0 >= 0.0f && w1 >= 0.0f && w2 >= 0.0f)) {
                continue;
            }
            const std::size_t at =
                static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + static_cast<std::size_t>(col);
            const float d = w0 * s0.inv + w1 * s1.inv + w2 * s2.inv;
            // At equal depth the earlier surface stays. Requiring d above 0 protects the division
            // in attr.
            if (depth[at] >= d || !(d > 0.0f)) {
                continue;
            }
            // Dividing by d undoes the reciprocal depth. Halfway on screen between depth 1 with u
            // = 0 and depth 3 with u = 1, d is 2/3 and u is 0.25, not 0.5.
            auto attr = [&](float a0, float a1, float a2) { return (w0 * a0 + w1 * a1 + w2 * a2) / d; };
            std::uint32_t texel = params.colour;
            if (texture != nullptr) {
                texel = sample_wrapped(*texture, attr(s0.u, s1.u, s2.u), attr(s0.v, s1.v, s2.v), params.bilinear);
            }
            const std::uint32_t a = texel >> 24;
            // Rejected pixels leave before the depth write, so cut-out holes do not hide what is
            // drawn behind them later.
            if (params.alpha_test && a <= params.alpha_reference) {
                continue;
            }
            // Ordered blue, green, red to match shifts 0, 8 and 16.
            const float shade[3] = {clamp01(attr(s0.b, s1.b, s2.b)), clamp01(attr(s0.g, s1.g, s2.g)),
                                    clamp01(attr(s0.r, s1.r, s2.r))};
            const std::uint32_t dst = colour[at];
            std::uint32_t out = 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const int shift = 8 * c;
                std::uint32_t value = static_cast<std::uint32_t>(channel(texel, shift) * shade[c]);
                if (a < 255) {
                    // Value 200 with alpha 128 over 100 gives 38300 / 255 = 150. The result is
                    // stored opaque whatever the source alpha.
                    value = (value * a + ((dst >> shift) & 0xFFu) * (255 - a)) / 255;
                }
                out |= value << shift;
            }
            colour[at] = out;
            if (params.depth_write) {
                depth[at] = d;
            }
            ++written;
        }
    }
    return written;
}

void SoftCanvas::draw_line3d(const CanvasParams& params, float x1, float y1, float z1, float x2, float y2, float z2,
                             std::uint32_t argb) {
    if (colour.empty()) {
        return;
    }
    const float coords[6] = {x1, y1, z1, x2, y2, z2};
    for (float c : coords) {
        if (!std::isfinite(c)) {
            return;
        }
    }
    const float near_plane = params.near_plane >= min_near_plane ? params.near_plane : min_near_plane;
    // Lines are not clipped: one end nearer than the plane drops the whole line.
    if (!(-z1 >= near_plane && -z2 >= near_plane)) {
        return;
    }
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    const float inv1 = 1.0f / -z1;
    const float inv2 = 1.0f / -z2;
    const float sx1 = (params.fx * x1 * inv1 * 0.5f + 0.5f) * fw;
    const float sy1 = (0.5f - params.fy * y1 * inv1 * 0.5f) * fh;
    const float sx2 = (params.fx * x2 * inv2 * 0.5f + 0.5f) * fw;
    const float sy2 = (0.5f - params.fy * y2 * inv2 * 0.5f) * fh;
    const float dx = sx2 - sx1;
    const float dy = sy2 - sy1;
    const float longest = std::max(std::fabs(dx), std::fabs(dy));
    // Bounds the loop and the integer conversion below; the negated form drops NaN as well.
    if (!(std::trunc(longest) <= max_line_pixels)) {
        return;
    }
    std::int32_t n = static_cast<std::int32_t>(longest);
    // Roughly one step per pixel of the longer axis, and at least one so that t never divides by
    // zero.
    n = n < 2 ? 1 : n;
    for (std::int32_t i = 0; i <= n; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(n);
        const float cx = sx1 + t * dx;
        const float cy = sy1 + t * dy;
        // Truncation toward zero: anything above -1 lands in column 0 or beyond.
        if (!(cx > -1.0f && cx < fw && cy > -1.0f && cy < fh)) {
            continue;
        }
        const std::size_t at =
            static_cast<std::size_t>(static_cast<std::int32_t>(cy)) * static_cast<std::size_t>(width) +
            static_cast<std::size_t>(static_cast<std::int32_t>(cx));
        const float value = inv1 + (inv2 - inv1) * t;
        // The 0.1 percent margin lets a line lying on a surface show despite rounding: stored 0.5
        // against 0.4996 passes, as 0.4996 * 1.001 is just above 0.5.
        if (depth[at] > value * 1.001f) {
            continue;
        }
        colour[at] = argb;
    }
}

}  // namespace orvane
