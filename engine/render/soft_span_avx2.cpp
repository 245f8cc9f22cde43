#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include <immintrin.h>

#include "render/soft_span_shader.hpp"

// The eight-pixel path, built only where the build defines ORVANE_SOFT_WIDE (x86, but not
// x86-64 MinGW). The file is compiled with the library's own flags: each function carries the
// AVX2 target itself, so nothing here that other files might share (inline functions, template
// instances) assumes the processor has it. SpanShader picks the path at run time.
#define ORVANE_WIDE __attribute__((target("avx2")))

namespace orvane::soft_detail {

bool cpu_has_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

namespace {

// Eight pixels at a time in AVX2 registers, for processors that have it; lane by lane the same
// arithmetic as the scalar samplers.

ORVANE_WIDE inline __m256 clamp_texel_coord8(__m256 s) {
    return _mm256_min_ps(_mm256_max_ps(s, _mm256_set1_ps(-1.0e9f)), _mm256_set1_ps(1.0e9f));
}

// floor_to_int on coordinates that clamp_texel_coord8 has brought into range: rounding down
// first gives a whole float that converts exactly.
ORVANE_WIDE inline __m256 floor8(__m256 s) { return _mm256_round_ps(s, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC); }

ORVANE_WIDE inline __m256i clamp_index8(__m256i x, __m256i hi) {
    return _mm256_min_epi32(_mm256_max_epi32(x, _mm256_setzero_si256()), hi);
}

// Texel offsets y * w + x; both below 32768, so one 16-bit multiply-add forms the product.
ORVANE_WIDE inline __m256i texel_offset8(__m256i x, __m256i y, __m256i w) {
    return _mm256_add_epi32(_mm256_madd_epi16(y, w), x);
}

// v / 255 rounded down for any 16-bit v: (v * 0x8081) >> 23.
ORVANE_WIDE inline __m256i div255_epi16x16(__m256i v) {
    return _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Second stage of bilinear_mix8: (pairs . weights + 0x808000) >> 16 in 32-bit lanes.
ORVANE_WIDE inline __m256i bilinear_second8(__m256i pairs, __m256i weights) {
    return _mm256_srli_epi32(_mm256_add_epi32(_mm256_madd_epi16(pairs, weights), _mm256_set1_epi32(0x808000)), 16);
}

// bilinear_mix on eight pixels; wa and wb hold each pixel's weights (0..256) in 32-bit lanes.
// First stage in 16-bit lanes: top = c00 (256 - a) + c10 a = c00 256 + (c10 - c00) a fits
// 0..65280; it is kept as top - 0x8000, which fits a signed 16-bit lane and is formed modulo
// 2^16 as ((c00 ^ 0x80) << 8) + (c10 - c00) a. Second stage: pmaddwd of the pairs
// (top - 0x8000, bottom - 0x8000) with (256 - b, b) gives top (256 - b) + bottom b - 0x800000
// exactly in 32 bits, so the result is (that + 0x800000 + 0x8000) >> 16.
ORVANE_WIDE inline __m256i bilinear_mix8(__m256i c00, __m256i c10, __m256i c01, __m256i c11, __m256i wa, __m256i wb) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i flip = _mm256_set1_epi8(static_cast<char>(0x80));
    const __m256i a16 = _mm256_or_si256(wa, _mm256_slli_epi32(wa, 16));
    // Unpacking bytes to words takes pixels 0, 1 | 4, 5 (lo) and 2, 3 | 6, 7 (hi).
    const __m256i a_lo = _mm256_unpacklo_epi32(a16, a16);
    const __m256i a_hi = _mm256_unpackhi_epi32(a16, a16);
    const __m256i c00x = _mm256_xor_si256(c00, flip);
    const __m256i c01x = _mm256_xor_si256(c01, flip);
    const __m256i top_lo = _mm256_add_epi16(
        _mm256_unpacklo_epi8(zero, c00x),
        _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(c10, zero), _mm256_unpacklo_epi8(c00, zero)), a_lo));
    const __m256i top_hi = _mm256_add_epi16(
        _mm256_unpackhi_epi8(zero, c00x),
        _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(c10, zero), _mm256_unpackhi_epi8(c00, zero)), a_hi));
    const __m256i bottom_lo = _mm256_add_epi16(
        _mm256_unpacklo_epi8(zero, c01x),
        _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpacklo_epi8(c11, zero), _mm256_unpacklo_epi8(c01, zero)), a_lo));
    const __m256i bottom_hi = _mm256_add_epi16(
        _mm256_unpackhi_epi8(zero, c01x),
        _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_unpackhi_epi8(c11, zero), _mm256_unpackhi_epi8(c01, zero)), a_hi));
    // (256 - b, b) word pairs; unpacking words to pairs takes pixel 0 | 4, 1 | 5, 2 | 6, 3 | 7.
    const __m256i wpair = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), wb), _mm256_slli_epi32(wb, 16));
    const __m256i r0 = bilinear_second8(_mm256_unpacklo_epi16(top_lo, bottom_lo), _mm256_shuffle_epi32(wpair, 0x00));
    const __m256i r1 = bilinear_second8(_mm256_unpackhi_epi16(top_lo, bottom_lo), _mm256_shuffle_epi32(wpair, 0x55));
    const __m256i r2 = bilinear_second8(_mm256_unpacklo_epi16(top_hi, bottom_hi), _mm256_shuffle_epi32(wpair, 0xAA));
    const __m256i r3 = bilinear_second8(_mm256_unpackhi_epi16(top_hi, bottom_hi), _mm256_shuffle_epi32(wpair, 0xFF));
    return _mm256_packus_epi16(_mm256_packus_epi32(r0, r1), _mm256_packus_epi32(r2, r3));
}

// (texel x colour + 127) / 255 on every byte; c_lo and c_hi hold the colour bytes that meet
// the texel's low and high halves as 16-bit lanes.
ORVANE_WIDE inline __m256i modulate8_halves(__m256i frag, __m256i c_lo, __m256i c_hi) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c127 = _mm256_set1_epi16(127);
    const __m256i lo =
        div255_epi16x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(frag, zero), c_lo), c127));
    const __m256i hi =
        div255_epi16x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(frag, zero), c_hi), c127));
    return _mm256_packus_epi16(lo, hi);
}

// One colour for every pixel, its four bytes as 16-bit lanes.
ORVANE_WIDE inline __m256i modulate8(__m256i frag, __m256i colour16) {
    return modulate8_halves(frag, colour16, colour16);
}

// A colour per pixel.
ORVANE_WIDE inline __m256i modulate8_each(__m256i frag, __m256i colour) {
    const __m256i zero = _mm256_setzero_si256();
    return modulate8_halves(frag, _mm256_unpacklo_epi8(colour, zero), _mm256_unpackhi_epi8(colour, zero));
}

// (d 255 + (s - d) w + 127) / 255 in 16-bit lanes: d (255 - w) + s w + 127 stays below 65535.
ORVANE_WIDE inline __m256i blend_half8(__m256i s16, __m256i d16, __m256i w16) {
    return div255_epi16x16(_mm256_add_epi16(_mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(d16, 8), d16),
                                                             _mm256_mullo_epi16(_mm256_sub_epi16(s16, d16), w16)),
                                            _mm256_set1_epi16(127)));
}

// True when every lane of v is zero.
ORVANE_WIDE inline bool all_zero8(__m256i v) { return _mm256_testz_si256(v, v) != 0; }

// How a span's colour varies: not at all (flat), alike in red, green and blue with alpha 255
// (grey, as the world's cell light gives), or channel by channel (full).
enum class Shading { flat, grey, full };

// What picks a span's path: each kind gets a loop of its own, with only the lanes it uses
// live, so that the per-pixel work tests none of these. An untextured span is its colour.
template <bool Masked, bool Bilinear, Shading S, bool Textured = true>
struct WideKind {
    static constexpr bool textured = Textured;
    static constexpr bool masked = Masked;
    static constexpr bool bilinear = Bilinear;
    static constexpr Shading shading = S;
    static constexpr bool shaded = S != Shading::flat;
};

// The interpolation set-up of an eight-pixel block, lane by lane: where two segments meet,
// the lanes of each take their own triangle's values.
struct WideLanes {
    __m256 inv, u0, ud1, ud2, v0, vd1, vd2, z0, zd1, zd2;
    // Mask coordinates, for masked spans.
    __m256 mu0, mud1, mud2, mv0, mvd1, mvd2;
    __m256i e1, e2, step1, step2;
    // Alpha, red, green and blue, for spans whose colour varies (grey ones use red alone).
    __m256 c0[4], cd1[4], cd2[4];
};

// A texture as the lanes address it: both edges below 32768.
struct WideTexture {
    const std::uint32_t* px;
    std::int64_t texels;
    __m256 fw, fh;
    __m256i wmax, hmax, wide;
};

ORVANE_WIDE WideTexture wide_texture(const SoftTexture& tex) {
    WideTexture w;
    w.px = tex.pixels.data();
    w.texels = static_cast<std::int64_t>(tex.pixels.size());
    w.fw = _mm256_set1_ps(static_cast<float>(tex.width));
    w.fh = _mm256_set1_ps(static_cast<float>(tex.height));
    w.wmax = _mm256_set1_epi32(tex.width - 1);
    w.hmax = _mm256_set1_epi32(tex.height - 1);
    w.wide = _mm256_set1_epi32(tex.width);
    return w;
}

// What stays the same over a span, kept apart from the frame it is written to.
struct WideState {
    WideTexture tex;
    // The mask, sampled clamped with the texture's filter; its alpha, scaled by the colour's,
    // replaces the fragment's.
    WideTexture mask;
    __m256i colour16, reference;
    std::uint32_t colour_alpha;
    std::uint32_t colour;
    bool repeat, modulated, alpha_test;
    BlendMode blend;
    DepthMode depth;
};

// A segment whose edge values, at both ends and so everywhere between, fit 32-bit lanes.
bool wide_ready(const Segment& s) {
    constexpr double small = 1073741824.0;  // 2^30, as in shade
    const double last = static_cast<double>(s.n - 1);
    return std::fabs(s.e1) < small && std::fabs(s.e1 + last * s.s1) < small && std::fabs(s.e2) < small &&
           std::fabs(s.e2 + last * s.s2) < small;
}

// The segment's lanes for the block that starts at column x, which may lie before it: such
// lanes wrap around harmlessly and are never used.
template <class K>
ORVANE_WIDE __attribute__((always_inline)) inline WideLanes wide_lanes(const Segment& s, std::int32_t x) {
    const TriangleSetup& t = *s.tri;
    const __m256i ramp = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const std::uint32_t d1 = s.n > 1 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(s.s1)) : 0u;
    const std::uint32_t d2 = s.n > 1 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(s.s2)) : 0u;
    const std::uint32_t k = static_cast<std::uint32_t>(x - s.x);
    const std::uint32_t i1 = static_cast<std::uint32_t>(static_cast<std::int32_t>(s.e1)) + k * d1;
    const std::uint32_t i2 = static_cast<std::uint32_t>(static_cast<std::int32_t>(s.e2)) + k * d2;
    WideLanes l;
    l.e1 = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(i1)),
                            _mm256_mullo_epi32(ramp, _mm256_set1_epi32(static_cast<std::int32_t>(d1))));
    l.e2 = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(i2)),
                            _mm256_mullo_epi32(ramp, _mm256_set1_epi32(static_cast<std::int32_t>(d2))));
    l.step1 = _mm256_set1_epi32(static_cast<std::int32_t>(8u * d1));
    l.step2 = _mm256_set1_epi32(static_cast<std::int32_t>(8u * d2));
    l.inv = _mm256_set1_ps(t.inv_area);
    if constexpr (K::textured) {
        l.u0 = _mm256_set1_ps(t.u.a0);
        l.ud1 = _mm256_set1_ps(t.u.d1);
        l.ud2 = _mm256_set1_ps(t.u.d2);
        l.v0 = _mm256_set1_ps(t.v.a0);
        l.vd1 = _mm256_set1_ps(t.v.d1);
        l.vd2 = _mm256_set1_ps(t.v.d2);
    }
    l.z0 = _mm256_set1_ps(t.z.a0);
    l.zd1 = _mm256_set1_ps(t.z.d1);
    l.zd2 = _mm256_set1_ps(t.z.d2);
    if constexpr (K::masked) {
        l.mu0 = _mm256_set1_ps(t.mu.a0);
        l.mud1 = _mm256_set1_ps(t.mu.d1);
        l.mud2 = _mm256_set1_ps(t.mu.d2);
        l.mv0 = _mm256_set1_ps(t.mv.a0);
        l.mvd1 = _mm256_set1_ps(t.mv.d1);
        l.mvd2 = _mm256_set1_ps(t.mv.d2);
    }
    if constexpr (K::shaded) {
        for (int k = K::shading == Shading::grey ? 1 : 0; k < (K::shading == Shading::grey ? 2 : 4); ++k) {
            // A flat triangle's channel is its value plus nothing: a0 + 0 b1 + 0 b2 + 0.5
            // truncates back to it, as the chunked path's copy of the colour.
            const Attribute& c = t.channel[k];
            l.c0[k] = _mm256_set1_ps(t.flat ? channel_of(t.flat_colour, k) : c.a0);
            l.cd1[k] = _mm256_set1_ps(t.flat ? 0.0f : c.d1);
            l.cd2[k] = _mm256_set1_ps(t.flat ? 0.0f : c.d2);
        }
    }
    return l;
}

// Lanes below k from a, the rest from b.
template <class K>
ORVANE_WIDE __attribute__((always_inline)) inline WideLanes blend_lanes(const WideLanes& a, const WideLanes& b, int k) {
    const __m256i m = _mm256_cmpgt_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    const __m256 mf = _mm256_castsi256_ps(m);
    WideLanes l;
    l.inv = _mm256_blendv_ps(b.inv, a.inv, mf);
    if constexpr (K::textured) {
        l.u0 = _mm256_blendv_ps(b.u0, a.u0, mf);
        l.ud1 = _mm256_blendv_ps(b.ud1, a.ud1, mf);
        l.ud2 = _mm256_blendv_ps(b.ud2, a.ud2, mf);
        l.v0 = _mm256_blendv_ps(b.v0, a.v0, mf);
        l.vd1 = _mm256_blendv_ps(b.vd1, a.vd1, mf);
        l.vd2 = _mm256_blendv_ps(b.vd2, a.vd2, mf);
    }
    l.z0 = _mm256_blendv_ps(b.z0, a.z0, mf);
    l.zd1 = _mm256_blendv_ps(b.zd1, a.zd1, mf);
    l.zd2 = _mm256_blendv_ps(b.zd2, a.zd2, mf);
    if constexpr (K::masked) {
        l.mu0 = _mm256_blendv_ps(b.mu0, a.mu0, mf);
        l.mud1 = _mm256_blendv_ps(b.mud1, a.mud1, mf);
        l.mud2 = _mm256_blendv_ps(b.mud2, a.mud2, mf);
        l.mv0 = _mm256_blendv_ps(b.mv0, a.mv0, mf);
        l.mvd1 = _mm256_blendv_ps(b.mvd1, a.mvd1, mf);
        l.mvd2 = _mm256_blendv_ps(b.mvd2, a.mvd2, mf);
    }
    l.e1 = _mm256_blendv_epi8(b.e1, a.e1, m);
    l.e2 = _mm256_blendv_epi8(b.e2, a.e2, m);
    if constexpr (K::shaded) {
        for (int c = K::shading == Shading::grey ? 1 : 0; c < (K::shading == Shading::grey ? 2 : 4); ++c) {
            l.c0[c] = _mm256_blendv_ps(b.c0[c], a.c0[c], mf);
            l.cd1[c] = _mm256_blendv_ps(b.cd1[c], a.cd1[c], mf);
            l.cd2[c] = _mm256_blendv_ps(b.cd2[c], a.cd2[c], mf);
        }
    }
    l.step1 = b.step1;
    l.step2 = b.step2;
    return l;
}

ORVANE_WIDE __attribute__((always_inline)) inline void advance(WideLanes& l) {
    l.e1 = _mm256_add_epi32(l.e1, l.step1);
    l.e2 = _mm256_add_epi32(l.e2, l.step2);
}

// Eight texels at offsets o; run holds a0, a0 + 1, ... with a0 the first lane's offset.
// Only live lanes count; the others hold offsets inside the texture, too.
ORVANE_WIDE __attribute__((always_inline)) inline __m256i fetch8(const WideTexture& st, __m256i o, __m256i run,
                                                                 std::int32_t a0, __m256i live) {
    if (std::int64_t{a0} + 8 <= st.texels) {
        const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.px + a0));
        if (_mm256_testz_si256(_mm256_xor_si256(o, run), live) != 0) {
            return row;
        }
        const __m256i d = _mm256_sub_epi32(o, _mm256_set1_epi32(a0));
        if (_mm256_testz_si256(_mm256_and_si256(d, live), _mm256_set1_epi32(~7)) != 0) {
            return _mm256_permutevar8x32_epi32(row, d);
        }
    }
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(st.px), o, 4);
}

// A bilinear sample's texel offsets and weights (0..256), lane by lane as axis_sample and
// the clamped or repeated addressing of the scalar samplers.
struct BilinearSample {
    __m256i o00, o01, dx, wa, wb;
};

ORVANE_WIDE __attribute__((always_inline)) inline BilinearSample bilinear_sample8(const WideTexture& t, __m256 u,
                                                                                  __m256 v, bool repeat) {
    const __m256i one = _mm256_set1_epi32(1);
    const __m256 half = _mm256_set1_ps(0.5f);
    const __m256 scale = _mm256_set1_ps(256.0f);
    const __m256 su = clamp_texel_coord8(_mm256_sub_ps(_mm256_mul_ps(t.fw, u), half));
    const __m256 sv = clamp_texel_coord8(_mm256_sub_ps(_mm256_mul_ps(t.fh, v), half));
    const __m256 fx = floor8(su);
    const __m256 fy = floor8(sv);
    const __m256i ix = _mm256_cvttps_epi32(fx);
    const __m256i iy = _mm256_cvttps_epi32(fy);
    BilinearSample s;
    s.wa = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(su, fx), scale), half));
    s.wb = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(sv, fy), scale), half));
    __m256i x0, x1, y0, y1;
    if (repeat) {
        x0 = _mm256_and_si256(ix, t.wmax);
        x1 = _mm256_and_si256(_mm256_add_epi32(ix, one), t.wmax);
        y0 = _mm256_and_si256(iy, t.hmax);
        y1 = _mm256_and_si256(_mm256_add_epi32(iy, one), t.hmax);
    } else {
        x0 = clamp_index8(ix, t.wmax);
        x1 = clamp_index8(_mm256_add_epi32(ix, one), t.wmax);
        y0 = clamp_index8(iy, t.hmax);
        y1 = clamp_index8(_mm256_add_epi32(iy, one), t.hmax);
    }
    s.o00 = texel_offset8(x0, y0, t.wide);
    s.o01 = texel_offset8(x0, y1, t.wide);
    s.dx = _mm256_sub_epi32(x1, x0);
    return s;
}

// The nearest texel's offset, as nearest_index with the scalar samplers' addressing.
ORVANE_WIDE __attribute__((always_inline)) inline __m256i nearest_offset8(const WideTexture& t, __m256 u, __m256 v,
                                                                          bool repeat) {
    __m256i x = _mm256_cvttps_epi32(floor8(clamp_texel_coord8(_mm256_mul_ps(t.fw, u))));
    __m256i y = _mm256_cvttps_epi32(floor8(clamp_texel_coord8(_mm256_mul_ps(t.fh, v))));
    if (repeat) {
        x = _mm256_and_si256(x, t.wmax);
        y = _mm256_and_si256(y, t.hmax);
    } else {
        x = clamp_index8(x, t.wmax);
        y = clamp_index8(y, t.hmax);
    }
    return texel_offset8(x, y, t.wide);
}

// The four texels of a bilinear sample: whole rows where the pixels' texels follow each other,
// permuted rows where they lie within eight of the first pixel's, else gathered.
ORVANE_WIDE __attribute__((always_inline)) inline void fetch_quad8(const WideTexture& t, const BilinearSample& s,
                                                                   __m256i live, __m256i& c00, __m256i& c10,
                                                                   __m256i& c01, __m256i& c11) {
    const __m256i ramp = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i one = _mm256_set1_epi32(1);
    const std::int32_t a0 = _mm256_cvtsi256_si32(s.o00);
    const std::int32_t a1 = _mm256_cvtsi256_si32(s.o01);
    const __m256i run0 = _mm256_add_epi32(_mm256_set1_epi32(a0), ramp);
    const __m256i run1 = _mm256_add_epi32(_mm256_set1_epi32(a1), ramp);
    const __m256i o10 = _mm256_add_epi32(s.o00, s.dx);
    const __m256i o11 = _mm256_add_epi32(s.o01, s.dx);
    const __m256i apart = _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(s.o00, run0), _mm256_xor_si256(s.o01, run1)),
                                          _mm256_xor_si256(s.dx, one));
    const bool room = std::int64_t{a0} + 9 <= t.texels && std::int64_t{a1} + 9 <= t.texels;
    const __m256i d00 = _mm256_sub_epi32(s.o00, _mm256_set1_epi32(a0));
    const __m256i d10 = _mm256_sub_epi32(o10, _mm256_set1_epi32(a0));
    const __m256i d01 = _mm256_sub_epi32(s.o01, _mm256_set1_epi32(a1));
    const __m256i d11 = _mm256_sub_epi32(o11, _mm256_set1_epi32(a1));
    const __m256i spread = _mm256_or_si256(_mm256_or_si256(d00, d10), _mm256_or_si256(d01, d11));
    if (room && _mm256_testz_si256(apart, live) != 0) {
        c00 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.px + a0));
        c10 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.px + a0 + 1));
        c01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.px + a1));
        c11 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.px + a1 + 1));
    } else if (room && _mm256_testz_si256(_mm256_and_si256(spread, live), _mm256_set1_epi32(~7)) != 0) {
        const __m256i row0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.px + a0));
        const __m256i row1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(t.px + a1));
        c00 = _mm256_permutevar8x32_epi32(row0, d00);
        c10 = _mm256_permutevar8x32_epi32(row0, d10);
        c01 = _mm256_permutevar8x32_epi32(row1, d01);
        c11 = _mm256_permutevar8x32_epi32(row1, d11);
    } else {
        const int* base = reinterpret_cast<const int*>(t.px);
        c00 = _mm256_i32gather_epi32(base, s.o00, 4);
        c10 = _mm256_i32gather_epi32(base, o10, 4);
        c01 = _mm256_i32gather_epi32(base, s.o01, 4);
        c11 = _mm256_i32gather_epi32(base, o11, 4);
    }
}

// bilinear_mix's alpha byte alone, in 32-bit lanes: (bottom b + top (256 - b) + 0x8000) >> 16
// with top = c00 (256 - a) + c10 a and bottom likewise, all exact.
ORVANE_WIDE __attribute__((always_inline)) inline __m256i bilinear_alpha8(__m256i c00, __m256i c10, __m256i c01,
                                                                          __m256i c11, __m256i wa, __m256i wb) {
    const __m256i apair = _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(256), wa), _mm256_slli_epi32(wa, 16));
    const __m256i high = _mm256_set1_epi32(static_cast<std::int32_t>(0xFFFF0000u));
    // (c00, c10) and (c01, c11) alphas as 16-bit pairs.
    const __m256i top = _mm256_madd_epi16(
        _mm256_or_si256(_mm256_srli_epi32(c00, 24), _mm256_and_si256(_mm256_srli_epi32(c10, 8), high)), apair);
    const __m256i bottom = _mm256_madd_epi16(
        _mm256_or_si256(_mm256_srli_epi32(c01, 24), _mm256_and_si256(_mm256_srli_epi32(c11, 8), high)), apair);
    const __m256i sum = _mm256_add_epi32(_mm256_mullo_epi32(bottom, wb),
                                         _mm256_mullo_epi32(top, _mm256_sub_epi32(_mm256_set1_epi32(256), wb)));
    return _mm256_srli_epi32(_mm256_add_epi32(sum, _mm256_set1_epi32(0x8000)), 16);
}

// Colour channel k (0 alpha .. 3 blue) of eight pixels.
ORVANE_WIDE __attribute__((always_inline)) inline __m256i colour_channel8(const WideLanes& l, int k, __m256 b1,
                                                                          __m256 b2) {
    const __m256 c = _mm256_add_ps(_mm256_add_ps(l.c0[k], _mm256_mul_ps(l.cd1[k], b1)), _mm256_mul_ps(l.cd2[k], b2));
    const __m256 rounded = _mm256_add_ps(c, _mm256_set1_ps(0.5f));
    return _mm256_cvttps_epi32(_mm256_min_ps(_mm256_max_ps(rounded, _mm256_setzero_ps()), _mm256_set1_ps(255.0f)));
}

// Writes z where keep is set.
ORVANE_WIDE inline void store_depth8(float* zout, __m256 z, __m256i keep) {
    if (_mm256_movemask_ps(_mm256_castsi256_ps(keep)) == 0xFF) {
        _mm256_storeu_ps(zout, z);
    } else {
        _mm256_maskstore_ps(zout, keep, z);
    }
}

// valid pixels (1..8) from out (and zout in the depth buffer) on, of the lanes l.
template <class K>
ORVANE_WIDE __attribute__((always_inline)) inline void shade8(const WideState& st, const WideLanes& l,
                                                              std::uint32_t* out, float* zout, int valid) {
    const __m256i ramp = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const bool full = valid == 8;
    const __m256i live = full ? _mm256_set1_epi32(-1) : _mm256_cmpgt_epi32(_mm256_set1_epi32(valid), ramp);
    const __m256 b1 = _mm256_mul_ps(_mm256_cvtepi32_ps(l.e1), l.inv);
    const __m256 b2 = _mm256_mul_ps(_mm256_cvtepi32_ps(l.e2), l.inv);
    // Depth test first, as the chunked path: a pixel whose depth lies behind (or, for
    // less_write, at) the stored one is dropped; a NaN depth passes.
    __m256i keep = live;
    __m256 z = _mm256_setzero_ps();
    const bool writes_depth = st.depth == DepthMode::test_write || st.depth == DepthMode::less_write;
    if (st.depth != DepthMode::off) {
        z = _mm256_add_ps(_mm256_add_ps(l.z0, _mm256_mul_ps(l.zd1, b1)), _mm256_mul_ps(l.zd2, b2));
        const __m256 stored = full ? _mm256_loadu_ps(zout) : _mm256_maskload_ps(zout, live);
        __m256 fail = _mm256_cmp_ps(z, stored, _CMP_GT_OQ);
        if (st.depth == DepthMode::less_write) {
            fail = _mm256_or_ps(fail, _mm256_cmp_ps(z, stored, _CMP_EQ_OQ));
        }
        keep = _mm256_andnot_si256(_mm256_castps_si256(fail), live);
        if (all_zero8(keep)) {
            return;
        }
        // Without the alpha test every fragment that passes writes its depth, whatever its
        // colour; with it, only those the test keeps (below).
        if (writes_depth && !st.alpha_test) {
            store_depth8(zout, z, keep);
        }
    }
    __m256i mask_alpha = _mm256_setzero_si256();
    if constexpr (K::masked) {
        // The mask first: where all of it is clear, the span is clear, whatever its texture.
        const __m256 mu = _mm256_add_ps(_mm256_add_ps(l.mu0, _mm256_mul_ps(l.mud1, b1)), _mm256_mul_ps(l.mud2, b2));
        const __m256 mv = _mm256_add_ps(_mm256_add_ps(l.mv0, _mm256_mul_ps(l.mvd1, b1)), _mm256_mul_ps(l.mvd2, b2));
        if constexpr (K::bilinear) {
            const BilinearSample s = bilinear_sample8(st.mask, mu, mv, false);
            __m256i c00, c10, c01, c11;
            fetch_quad8(st.mask, s, live, c00, c10, c01, c11);
            if (st.blend != BlendMode::opaque &&
                all_zero8(_mm256_and_si256(
                    _mm256_or_si256(_mm256_or_si256(c00, c10), _mm256_or_si256(c01, c11)),
                    _mm256_and_si256(keep, _mm256_set1_epi32(static_cast<std::int32_t>(0xFF000000u)))))) {
                // Clear mask texels give alpha 0 (see the texture's clear texels below).
                return;
            }
            mask_alpha = bilinear_alpha8(c00, c10, c01, c11, s.wa, s.wb);
        } else {
            const __m256i o = nearest_offset8(st.mask, mu, mv, false);
            const std::int32_t a0 = _mm256_cvtsi256_si32(o);
            mask_alpha =
                _mm256_srli_epi32(fetch8(st.mask, o, _mm256_add_epi32(_mm256_set1_epi32(a0), ramp), a0, live), 24);
            if (st.blend != BlendMode::opaque && _mm256_testz_si256(mask_alpha, keep) != 0) {
                return;
            }
        }
    }
    __m256i frag = _mm256_set1_epi32(static_cast<std::int32_t>(st.colour));
    const __m256 u = _mm256_add_ps(_mm256_add_ps(l.u0, _mm256_mul_ps(l.ud1, b1)), _mm256_mul_ps(l.ud2, b2));
    const __m256 v = _mm256_add_ps(_mm256_add_ps(l.v0, _mm256_mul_ps(l.vd1, b1)), _mm256_mul_ps(l.vd2, b2));
    if constexpr (!K::textured) {
        // The colour alone (below).
    } else if constexpr (K::bilinear) {
        const BilinearSample s = bilinear_sample8(st.tex, u, v, st.repeat);
        if (_mm256_testz_si256(_mm256_or_si256(s.wa, s.wb), live) != 0) {
            // Every pixel on a texel centre (a sprite drawn 1:1 on whole pixels): the mix
            // with weights 0 gives c00 unchanged.
            const std::int32_t a0 = _mm256_cvtsi256_si32(s.o00);
            frag = fetch8(st.tex, s.o00, _mm256_add_epi32(_mm256_set1_epi32(a0), ramp), a0, live);
        } else {
            __m256i c00, c10, c01, c11;
            fetch_quad8(st.tex, s, live, c00, c10, c01, c11);
            if (st.blend != BlendMode::opaque && !K::masked &&
                all_zero8(_mm256_and_si256(
                    _mm256_or_si256(_mm256_or_si256(c00, c10), _mm256_or_si256(c01, c11)),
                    _mm256_and_si256(keep, _mm256_set1_epi32(static_cast<std::int32_t>(0xFF000000u)))))) {
                // Four clear texels mix to alpha 0, which blends to no change (the alpha test,
                // where on, drops them, so no depth is left to write).
                return;
            }
            frag = bilinear_mix8(c00, c10, c01, c11, s.wa, s.wb);
        }
    } else {
        const __m256i o = nearest_offset8(st.tex, u, v, st.repeat);
        const std::int32_t a0 = _mm256_cvtsi256_si32(o);
        frag = fetch8(st.tex, o, _mm256_add_epi32(_mm256_set1_epi32(a0), ramp), a0, live);
    }
    __m256i colour_alpha = _mm256_set1_epi32(static_cast<std::int32_t>(st.colour_alpha));
    if constexpr (K::shaded) {
        // Each channel as the chunked path has it: a0 + d1 b1 + d2 b2 + 0.5, clamped to 0..255
        // (NaN to 0) and truncated.
        __m256i colour;
        if constexpr (K::shading == Shading::grey) {
            // Alpha 255 + 0 b1 + 0 b2 + 0.5 truncates to 255; the other three are alike.
            const __m256i g = colour_channel8(l, 1, b1, b2);
            colour = _mm256_or_si256(_mm256_or_si256(_mm256_set1_epi32(static_cast<std::int32_t>(0xFF000000u)), g),
                                     _mm256_or_si256(_mm256_slli_epi32(g, 8), _mm256_slli_epi32(g, 16)));
        } else {
            colour = _mm256_setzero_si256();
            for (int k = 0; k < 4; ++k) {
                colour = _mm256_or_si256(colour, _mm256_slli_epi32(colour_channel8(l, k, b1, b2), 24 - 8 * k));
            }
        }
        frag = K::textured ? modulate8_each(frag, colour) : colour;
        colour_alpha = _mm256_srli_epi32(colour, 24);
    } else if (K::textured && st.modulated) {
        frag = modulate8(frag, st.colour16);
    }
    if constexpr (K::masked) {
        // The mask's alpha times the colour's replaces the fragment's: (ca m + 127) / 255,
        // which is m itself where the colour's alpha is 255, as in grey.
        __m256i a = mask_alpha;
        if constexpr (K::shading != Shading::grey) {
            const __m256i product =
                _mm256_add_epi32(_mm256_mullo_epi32(colour_alpha, mask_alpha), _mm256_set1_epi32(127));
            a = _mm256_srli_epi32(
                _mm256_add_epi32(_mm256_add_epi32(product, _mm256_set1_epi32(1)), _mm256_srli_epi32(product, 8)), 8);
        }
        frag = _mm256_or_si256(_mm256_and_si256(frag, _mm256_set1_epi32(0x00FFFFFF)), _mm256_slli_epi32(a, 24));
    }

    const __m256i opaque_alpha = _mm256_set1_epi32(static_cast<std::int32_t>(0xFF000000u));
    if (st.alpha_test) {
        keep = _mm256_and_si256(keep, _mm256_cmpgt_epi32(_mm256_srli_epi32(frag, 24), st.reference));
        if (writes_depth) {
            store_depth8(zout, z, keep);
        }
    }
    int* out_i = reinterpret_cast<int*>(out);
    __m256i* out8 = reinterpret_cast<__m256i*>(out);
    if (st.blend == BlendMode::opaque) {
        const __m256i src = _mm256_or_si256(frag, opaque_alpha);
        if (full && _mm256_movemask_epi8(keep) == -1) {
            _mm256_storeu_si256(out8, src);
        } else {
            _mm256_maskstore_epi32(out_i, keep, src);
        }
        return;
    }
    // A dropped fragment counts as alpha 0.
    const __m256i alpha = _mm256_and_si256(_mm256_srli_epi32(frag, 24), keep);
    if (all_zero8(alpha)) {
        // Nothing to blend: every pixel of the frame already has alpha 0xFF.
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c127 = _mm256_set1_epi16(127);
    // Each pixel's alpha on its red, green and blue bytes, 0 on its alpha byte.
    const __m256i spread_alpha = _mm256_and_si256(
        _mm256_shuffle_epi8(frag, _mm256_setr_epi8(3, 3, 3, -128, 7, 7, 7, -128, 11, 11, 11, -128, 15, 15, 15, -128, 3,
                                                   3, 3, -128, 7, 7, 7, -128, 11, 11, 11, -128, 15, 15, 15, -128)),
        keep);
    __m256i result;
    if (st.blend == BlendMode::alpha) {
        const __m256i src = _mm256_or_si256(frag, opaque_alpha);
        if (full && _mm256_movemask_epi8(_mm256_cmpeq_epi32(alpha, _mm256_set1_epi32(255))) == -1) {
            _mm256_storeu_si256(out8, src);
            return;
        }
        const __m256i d = full ? _mm256_loadu_si256(out8) : _mm256_maskload_epi32(out_i, live);
        // d (255 - a) + s a + 127 = d 255 + (s - d) a + 127 on every byte, the alpha byte
        // with weight 255 and source 0xFF.
        const __m256i weight = _mm256_or_si256(spread_alpha, opaque_alpha);
        const __m256i lo = blend_half8(_mm256_unpacklo_epi8(src, zero), _mm256_unpacklo_epi8(d, zero),
                                       _mm256_unpacklo_epi8(weight, zero));
        const __m256i hi = blend_half8(_mm256_unpackhi_epi8(src, zero), _mm256_unpackhi_epi8(d, zero),
                                       _mm256_unpackhi_epi8(weight, zero));
        result = _mm256_packus_epi16(lo, hi);
    } else {
        // min(255, (src a + 127) / 255 + dst) on red, green and blue.
        const __m256i d = full ? _mm256_loadu_si256(out8) : _mm256_maskload_epi32(out_i, live);
        const __m256i lo = div255_epi16x16(_mm256_add_epi16(
            _mm256_mullo_epi16(_mm256_unpacklo_epi8(frag, zero), _mm256_unpacklo_epi8(spread_alpha, zero)), c127));
        const __m256i hi = div255_epi16x16(_mm256_add_epi16(
            _mm256_mullo_epi16(_mm256_unpackhi_epi8(frag, zero), _mm256_unpackhi_epi8(spread_alpha, zero)), c127));
        result = _mm256_or_si256(_mm256_adds_epu8(_mm256_packus_epi16(lo, hi), d), opaque_alpha);
    }
    if (full) {
        _mm256_storeu_si256(out8, result);
    } else {
        _mm256_maskstore_epi32(out_i, live, result);
    }
}

// One segment a, or a followed without a gap by b, eight pixels at a time, on the path of
// kind K. The state is a local copy, so that the frame's stores leave it in registers.
template <class K>
ORVANE_WIDE void span_of_kind(const SpanShader& sh, std::int64_t row, const Segment& a, const Segment* b) {
    WideState st;
    if constexpr (K::textured) {
        st.tex = wide_texture(*sh.texture);
    }
    if constexpr (K::masked) {
        st.mask = wide_texture(*sh.mask);
    }
    const std::uint32_t flat_colour = a.tri->flat_colour;
    st.colour = flat_colour;
    st.colour_alpha = flat_colour >> 24;
    st.colour16 =
        _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<std::int32_t>(flat_colour)), _mm256_setzero_si256());
    st.reference = _mm256_set1_epi32(sh.alpha_reference);
    st.repeat = sh.repeat;
    st.modulated = flat_colour != 0xFFFFFFFFu;
    st.alpha_test = sh.alpha_test;
    st.blend = sh.blend;
    st.depth = sh.depth_mode;
    const std::size_t row_start = static_cast<std::size_t>(row) * static_cast<std::size_t>(sh.frame_width);
    std::uint32_t* dst = sh.colour + row_start;
    float* zrow = sh.depth + row_start;

    const std::int32_t split = a.x + a.n;
    const std::int32_t end = b != nullptr ? b->x + b->n : split;
    std::int32_t x = a.x;
    WideLanes la = wide_lanes<K>(a, x);
    for (; x + 8 <= split; x += 8) {
        shade8<K>(st, la, dst + x, zrow + x, 8);
        advance(la);
    }
    if (x >= end) {
        return;
    }
    if (b == nullptr) {
        shade8<K>(st, la, dst + x, zrow + x, end - x);
        return;
    }
    WideLanes lb = wide_lanes<K>(*b, x);
    if (x < split) {
        shade8<K>(st, blend_lanes<K>(la, lb, split - x), dst + x, zrow + x, std::min(8, end - x));
        x += 8;
        advance(lb);
    }
    for (; x + 8 <= end; x += 8) {
        shade8<K>(st, lb, dst + x, zrow + x, 8);
        advance(lb);
    }
    if (x < end) {
        shade8<K>(st, lb, dst + x, zrow + x, end - x);
    }
}

using SpanOfKind = void (*)(const SpanShader&, std::int64_t, const Segment&, const Segment*);

// The paths of textured spans by masked * 6 + bilinear * 3 + shading, then those of
// untextured ones by shading.
template <std::size_t... I>
constexpr std::array<SpanOfKind, sizeof...(I) + 3> span_kinds(std::index_sequence<I...>) {
    return {&span_of_kind<WideKind<(I / 6) != 0, (I / 3 % 2) != 0, static_cast<Shading>(I % 3)>>...,
            &span_of_kind<WideKind<false, false, Shading::flat, false>>,
            &span_of_kind<WideKind<false, false, Shading::grey, false>>,
            &span_of_kind<WideKind<false, false, Shading::full, false>>};
}
constexpr std::array<SpanOfKind, 15> span_paths = span_kinds(std::make_index_sequence<12>());

}  // namespace

// One segment a, or a followed without a gap by b, eight pixels at a time.
ORVANE_WIDE void SpanShader::wide_span(std::int64_t row, const Segment& a, const Segment* b, bool shaded) const {
    // A colour per pixel, interpolated from the corners (or a flat one per segment when two
    // segments of different colours meet), modulates every fragment; in grey, one channel is
    // computed for all three.
    const Shading shading = !shaded                                         ? Shading::flat
                            : a.tri->grey && (b == nullptr || b->tri->grey) ? Shading::grey
                                                                            : Shading::full;
    const std::size_t kind =
        texture == nullptr ? 12u + static_cast<std::size_t>(shading)
                           : (mask != nullptr ? 6u : 0u) + (bilinear ? 3u : 0u) + static_cast<std::size_t>(shading);
    span_paths[kind](*this, row, a, b);
}

// The segments of one row, as in run: two that meet as one span.
ORVANE_WIDE void SpanShader::run_wide(std::int64_t row, const Segment* segs, int count) const {
    if (count == 2 && wide_ready(segs[0]) && wide_ready(segs[1])) {
        // As one span: flat when both are flat in the same colour, else shaded per pixel.
        const bool shaded =
            !(segs[0].tri->flat && segs[1].tri->flat && segs[0].tri->flat_colour == segs[1].tri->flat_colour);
        if (segs[0].x + segs[0].n == segs[1].x) {
            wide_span(row, segs[0], &segs[1], shaded);
            return;
        }
        if (segs[1].x + segs[1].n == segs[0].x) {
            wide_span(row, segs[1], &segs[0], shaded);
            return;
        }
    }
    for (int i = 0; i < count; ++i) {
        if (wide_ready(segs[i])) {
            wide_span(row, segs[i], nullptr, !segs[i].tri->flat);
        } else {
            run_span(row, segs + i, 1);
        }
    }
}

}  // namespace orvane::soft_detail
