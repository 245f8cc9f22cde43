#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "render/renderer.hpp"
#include "render/soft_raster.hpp"

// Span shading of the software renderer: shared by its rasteriser (soft_renderer.cpp), its
// span samplers (soft_span_samplers.cpp) and one file per instruction-set width
// (soft_span_scalar.cpp, soft_span_sse2.cpp, soft_span_avx2.cpp). The build defines
// ORVANE_SOFT_WIDE where the AVX2 file is part of it.
namespace orvane::soft_detail {

// x / 255 rounded down, exact for x below 65535 (every product + 127 used here stays below).
inline std::uint32_t div255(std::uint32_t x) { return (x + 1 + (x >> 8)) >> 8; }

inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Keeps texel coordinates (NaN included) in a range whose integer conversion is defined.
inline float clamp_texel_coord(float s) {
    constexpr float limit = 1.0e9f;
    s = s > -limit ? s : -limit;
    return s < limit ? s : limit;
}

inline std::int32_t floor_to_int(float s) {
    std::int32_t i = static_cast<std::int32_t>(s);
    return i - (s < static_cast<float>(i) ? 1 : 0);
}

inline std::int32_t wrap_index(std::int32_t i, std::int32_t size) {
    std::int32_t m = i % size;
    return m < 0 ? m + size : m;
}

inline std::int32_t clamp_index(std::int32_t i, std::int32_t size) { return i < 0 ? 0 : (i >= size ? size - 1 : i); }

inline bool is_pow2(std::int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

inline std::uint32_t bilinear_mix(std::uint32_t c00, std::uint32_t c10, std::uint32_t c01, std::uint32_t c11,
                                  std::uint32_t a, std::uint32_t b) {
    const std::uint32_t na = 256 - a;
    const std::uint32_t nb = 256 - b;
    std::uint32_t out = 0;
    for (std::uint32_t shift = 0; shift < 32; shift += 8) {
        const std::uint32_t top = ((c00 >> shift) & 0xFFu) * na + ((c10 >> shift) & 0xFFu) * a;
        const std::uint32_t bottom = ((c01 >> shift) & 0xFFu) * na + ((c11 >> shift) & 0xFFu) * a;
        out |= ((bottom * b + top * nb + 0x8000u) >> 16) << shift;
    }
    return out;
}

// Texel position and weight along one axis: floor(size * t - 0.5) and its fraction in 1/256.
struct AxisSample {
    std::int32_t i0;
    std::int32_t weight;
};

inline AxisSample axis_sample(std::int32_t size, float t) {
    const float s = clamp_texel_coord(static_cast<float>(size) * t - 0.5f);
    const std::int32_t i0 = floor_to_int(s);
    const float frac = s - static_cast<float>(i0);
    return AxisSample{i0, static_cast<std::int32_t>(frac * 256.0f + 0.5f)};
}

inline std::int32_t nearest_index(std::int32_t size, float t) {
    return floor_to_int(clamp_texel_coord(static_cast<float>(size) * t));
}

inline constexpr int chunk = 64;

// 0, 1, 2, ...: pixel offsets within a chunk as doubles.
struct ChunkSteps {
    alignas(16) double value[chunk];
    constexpr ChunkSteps() : value() {
        for (int i = 0; i < chunk; ++i) {
            value[i] = i;
        }
    }
};
inline constexpr ChunkSteps chunk_step_table;
inline constexpr const double* chunk_steps = chunk_step_table.value;

// Per-pixel texture lookups for one chunk of a span; the same arithmetic as the scalar samplers.
void sample_chunk(const SoftTexture& tex, const float* u, const float* v, int n, bool bilinear, bool repeat,
                  std::uint32_t* out);

// One triangle's interpolation set-up: attribute a at a pixel is a0 + d1 b1 + d2 b2.
struct Attribute {
    float a0 = 0.0f;
    float d1 = 0.0f;
    float d2 = 0.0f;
    void set(float v0, float v1, float v2) {
        a0 = v0;
        d1 = v1 - v0;
        d2 = v2 - v0;
    }
    void fill(const float* b1, const float* b2, int n, float* out) const {
        for (int i = 0; i < n; ++i) {
            out[i] = a0 + d1 * b1[i] + d2 * b2[i];
        }
    }
};

inline float channel_of(std::uint32_t argb, int c) { return static_cast<float>((argb >> (24 - 8 * c)) & 0xFFu); }

// A vertex on its way into the rasteriser; the position is double so that guard-band clipping
// loses nothing before the fixed-point conversion.
struct RasterVertex {
    double x = 0.0;
    double y = 0.0;
    float z = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    float mask_u = 0.0f;
    float mask_v = 0.0f;
    std::uint32_t argb = 0xFFFFFFFFu;
};

// A triangle in 28.4 fixed point, ready for the row loop. Edges e0 = (p1, p2), e1 = (p2, p0)
// and e2 = (p0, p1); e1 and e2 are the weights of p1 and p2.
struct TriangleSetup {
    std::int64_t col0 = 0, col1 = -1, row0 = 0, row1 = -1;
    std::int64_t row_value[3] = {};  // edge values at the centre of (col0, row0)
    std::int64_t step_x[3] = {};
    std::int64_t step_y[3] = {};
    std::int64_t threshold[3] = {};  // inside when value >= threshold
    bool per_row[3] = {};
    std::int64_t fixed_lo = 0, fixed_hi = -1;  // column bounds, relative to col0, of edges parallel to the columns
    float inv_area = 0.0f;
    Attribute z, u, v, mu, mv;
    Attribute channel[4];  // alpha, red, green, blue
    bool flat = true;
    std::uint32_t flat_colour = 0xFFFFFFFFu;
    // Red, green and blue alike and alpha 255 at every pixel, as the world's cell light gives.
    bool grey = false;

    // Row walk: the edge values at col0 of the current row and, for edges that bound each row
    // differently, floor((value - threshold) / |step_x|) with its remainder, stepped without
    // dividing.
    std::int64_t row = 0;
    std::int64_t value[3] = {};
    std::int64_t quotient[3] = {}, remainder[3] = {}, divisor[3] = {}, quotient_step[3] = {}, remainder_step[3] = {};
};

// Pixels x .. x + n - 1 of a row belonging to one triangle; e1 and e2 are its edge values at
// the first pixel, exact integers below 2^53, stepped by s1 and s2.
struct Segment {
    const TriangleSetup* tri = nullptr;
    std::int32_t x = 0;
    std::int32_t n = 0;
    double e1 = 0.0, s1 = 0.0, e2 = 0.0, s2 = 0.0;
};

// Fixed-point set-up of a triangle within the clip rectangle; false when it covers no pixel.
bool setup_triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, const IntRect& clip,
                    bool textured, bool masked, TriangleSetup& t);
// The triangle's pixels in its next row, which must be the given one; false when there are none.
bool next_span(TriangleSetup& t, std::int64_t row, Segment& seg);

#if defined(ORVANE_SOFT_WIDE)
// Whether the processor runs AVX2 instructions.
bool cpu_has_avx2();
#endif

// The per-pixel steps for the frame, the textures and the draw state of one call.
struct SpanShader {
    std::uint32_t* colour = nullptr;
    float* depth = nullptr;
    std::int32_t frame_width = 0;
    const SoftTexture* texture = nullptr;
    const SoftTexture* mask = nullptr;
    bool bilinear = true;
    bool repeat = false;
    bool alpha_test = false;
    std::uint8_t alpha_reference = 64;
    BlendMode blend = BlendMode::opaque;
    DepthMode depth_mode = DepthMode::off;
    // run_fused may draw: a texture of at most 32767 x 32767 (repeated only at powers of two),
    // no mask, no depth; and a blended span.
    bool fused = false;
    // run_wide may draw (as for run_fused, blended or not, flat or shaded, with or without
    // depth, and with a mask of at most 32767 x 32767; or untextured without a mask), and the
    // processor has AVX2.
    bool wide = false;

    // The segments of one row, in drawing order. Two that meet are shaded as one span; they
    // never share a pixel, so the result equals drawing them one after the other.
    void run(std::int64_t row, const Segment* segs, int count) const {
#if defined(ORVANE_SOFT_WIDE)
        if (wide) {
            run_wide(row, segs, count);
            return;
        }
#endif
#if defined(__SSE2__)
        if (fused) {
            for (int i = 0; i < count; ++i) {
                if (!run_fused(row, segs[i])) {
                    run_span(row, segs + i, 1);
                }
            }
            return;
        }
#endif
        if (count == 2 && segs[0].x + segs[0].n == segs[1].x) {
            run_span(row, segs, 2);
        } else if (count == 2 && segs[1].x + segs[1].n == segs[0].x) {
            const Segment swapped[2] = {segs[1], segs[0]};
            run_span(row, swapped, 2);
        } else {
            for (int i = 0; i < count; ++i) {
                run_span(row, segs + i, 1);
            }
        }
    }

#if defined(ORVANE_SOFT_WIDE)
    // Eight pixels at a time in AVX2 registers (soft_span_avx2.cpp): the segments of one row,
    // as in run, and one segment or two that meet.
    __attribute__((target("avx2"))) void run_wide(std::int64_t row, const Segment* segs, int count) const;
    __attribute__((target("avx2"))) void wide_span(std::int64_t row, const Segment& a, const Segment* b,
                                                   bool shaded) const;
#endif

#if defined(__SSE2__)
    // One segment of a flat-coloured triangle, four pixels at a time (soft_span_sse2.cpp); false
    // when the segment's edge values need the double path.
    bool run_fused(std::int64_t row, const Segment& s) const;
#if defined(__x86_64__) || defined(__i386__)
    __attribute__((target("avx"))) bool run_fused_vex(std::int64_t row, const Segment& s) const;
#endif
    bool run_fused_body(std::int64_t row, const Segment& s) const;
#endif

    // The chunked path for every draw state (soft_span_scalar.cpp): segments that follow each
    // other without a gap.
    void run_span(std::int64_t row, const Segment* segs, int count) const;
    void shade(std::uint32_t* dst, float* zbuf, int n, std::int32_t x, const Segment* segs, int count, bool flat) const;
    static void blend_alpha(std::uint32_t* frag, const std::uint8_t* keep, int n, std::uint32_t* dst);
    static void modulate(std::uint32_t* frag, const std::uint32_t* col, int n);
};

}  // namespace orvane::soft_detail
