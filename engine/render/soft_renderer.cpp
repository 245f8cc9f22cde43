#include "render/soft_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The eight-pixel path is compiled for AVX2 and chosen at run time. x86-64 MinGW GCC does not
// realign the stack for 256-bit spills, so that target keeps the four-pixel path.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && !(defined(__MINGW64__) && defined(__x86_64__))
#include <immintrin.h>
#define ORVANE_SOFT_WIDE 1
#define ORVANE_WIDE __attribute__((target("avx2")))
#endif

#include "data/log.hpp"

namespace orvane {

namespace {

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

constexpr int chunk = 64;

// 0, 1, 2, ...: pixel offsets within a chunk as doubles.
struct ChunkSteps {
    alignas(16) double value[chunk];
    constexpr ChunkSteps() : value() {
        for (int i = 0; i < chunk; ++i) {
            value[i] = i;
        }
    }
};
constexpr ChunkSteps chunk_step_table;
constexpr const double* chunk_steps = chunk_step_table.value;

// bilinear_mix over a chunk. All four channels of a pixel are treated alike, so the pixels are
// handled as bytes: the first-stage sums (at most 255 x 256) fit 16 bits, and the loop
// vectorises into 16-bit lanes.
void bilinear_mix_chunk(const std::uint32_t* c00, const std::uint32_t* c10, const std::uint32_t* c01,
                        const std::uint32_t* c11, const std::uint32_t* wa, const std::uint32_t* wb, int n,
                        std::uint32_t* out) {
    alignas(16) std::uint16_t a[4 * chunk], b[4 * chunk], nb[4 * chunk];
    constexpr std::uint64_t ones = 0x0001000100010001ull;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t ra = wa[i] * ones;
        const std::uint64_t rb = wb[i] * ones;
        const std::uint64_t rnb = 256 * ones - rb;
        std::memcpy(a + 4 * i, &ra, sizeof ra);
        std::memcpy(b + 4 * i, &rb, sizeof rb);
        std::memcpy(nb + 4 * i, &rnb, sizeof rnb);
    }
    const unsigned char* p00 = reinterpret_cast<const unsigned char*>(c00);
    const unsigned char* p10 = reinterpret_cast<const unsigned char*>(c10);
    const unsigned char* p01 = reinterpret_cast<const unsigned char*>(c01);
    const unsigned char* p11 = reinterpret_cast<const unsigned char*>(c11);
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    const int m = 4 * n;
    for (int k = 0; k < m; ++k) {
        // c0 (256 - a) + c1 a = c0 256 + (c1 - c0) a, exact modulo 2^16 as the sum fits.
        const std::uint16_t top = static_cast<std::uint16_t>((p00[k] << 8) + (p10[k] - p00[k]) * a[k]);
        const std::uint16_t bottom = static_cast<std::uint16_t>((p01[k] << 8) + (p11[k] - p01[k]) * a[k]);
        // (bottom b + top (256 - b) + 0x8000) >> 16 with both split into high and low bytes:
        // each partial sum fits 16 bits, and so does the total, as the result is at most 255.
        const std::uint16_t high = static_cast<std::uint16_t>((bottom >> 8) * b[k] + (top >> 8) * nb[k]);
        const std::uint16_t low = static_cast<std::uint16_t>((bottom & 0xFF) * b[k] + (top & 0xFF) * nb[k]);
        o[k] = static_cast<unsigned char>(static_cast<std::uint16_t>(high + (low >> 8) + 128) >> 8);
    }
}

// Per-pixel texture lookups for one chunk of a span; the same arithmetic as the scalar samplers.
void sample_chunk(const SoftTexture& tex, const float* u, const float* v, int n, bool bilinear, bool repeat,
                  std::uint32_t* out) {
    const std::int32_t w = tex.width;
    const std::int32_t h = tex.height;
    const std::uint32_t* px = tex.pixels.data();
    const bool pow2 = is_pow2(w) && is_pow2(h);
    alignas(16) std::int32_t x0[chunk], x1[chunk], y0[chunk], y1[chunk];
    if (!bilinear) {
        for (int i = 0; i < n; ++i) {
            x0[i] = nearest_index(w, u[i]);
            y0[i] = nearest_index(h, v[i]);
        }
        if (!repeat) {
            for (int i = 0; i < n; ++i) {
                x0[i] = std::min(std::max(x0[i], 0), w - 1);
                y0[i] = std::min(std::max(y0[i], 0), h - 1);
            }
        } else if (pow2) {
            for (int i = 0; i < n; ++i) {
                x0[i] &= w - 1;
                y0[i] &= h - 1;
            }
        } else {
            for (int i = 0; i < n; ++i) {
                x0[i] = wrap_index(x0[i], w);
                y0[i] = wrap_index(y0[i], h);
            }
        }
        for (int i = 0; i < n; ++i) {
            out[i] =
                px[static_cast<std::size_t>(y0[i]) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x0[i])];
        }
        return;
    }
    alignas(16) std::uint32_t wa[chunk], wb[chunk];
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    for (int i = 0; i < n; ++i) {
        const float su = clamp_texel_coord(fw * u[i] - 0.5f);
        const float sv = clamp_texel_coord(fh * v[i] - 0.5f);
        std::int32_t ix = static_cast<std::int32_t>(su);
        ix -= (su < static_cast<float>(ix)) ? 1 : 0;
        std::int32_t iy = static_cast<std::int32_t>(sv);
        iy -= (sv < static_cast<float>(iy)) ? 1 : 0;
        wa[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>((su - static_cast<float>(ix)) * 256.0f + 0.5f));
        wb[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>((sv - static_cast<float>(iy)) * 256.0f + 0.5f));
        x0[i] = ix;
        y0[i] = iy;
    }
    if (!repeat) {
        for (int i = 0; i < n; ++i) {
            const std::int32_t ix = x0[i];
            const std::int32_t iy = y0[i];
            x0[i] = std::min(std::max(ix, 0), w - 1);
            x1[i] = std::min(std::max(ix + 1, 0), w - 1);
            y0[i] = std::min(std::max(iy, 0), h - 1);
            y1[i] = std::min(std::max(iy + 1, 0), h - 1);
        }
    } else if (pow2) {
        for (int i = 0; i < n; ++i) {
            const std::int32_t ix = x0[i];
            const std::int32_t iy = y0[i];
            x0[i] = ix & (w - 1);
            x1[i] = (ix + 1) & (w - 1);
            y0[i] = iy & (h - 1);
            y1[i] = (iy + 1) & (h - 1);
        }
    } else {
        for (int i = 0; i < n; ++i) {
            const std::int32_t ix = x0[i];
            const std::int32_t iy = y0[i];
            x0[i] = wrap_index(ix, w);
            x1[i] = wrap_index(ix + 1, w);
            y0[i] = wrap_index(iy, h);
            y1[i] = wrap_index(iy + 1, h);
        }
    }
    const std::size_t stride = static_cast<std::size_t>(w);
    std::uint32_t partial = 0;
    for (int i = 0; i < n; ++i) {
        partial |= (wa[i] | wb[i]) & 0xFFu;
    }
    if (partial == 0) {
        // Every pixel sits on a texel centre (a sprite drawn 1:1 on whole pixels): with weights
        // of 0 or 256 the mix gives one of the four texels unchanged.
        for (int i = 0; i < n; ++i) {
            const std::int32_t x = wa[i] != 0 ? x1[i] : x0[i];
            const std::int32_t y = wb[i] != 0 ? y1[i] : y0[i];
            out[i] = px[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x)];
        }
        return;
    }
    alignas(16) std::uint32_t c00[chunk], c10[chunk], c01[chunk], c11[chunk];
    for (int i = 0; i < n; ++i) {
        const std::uint32_t* r0 = px + static_cast<std::size_t>(y0[i]) * stride;
        const std::uint32_t* r1 = px + static_cast<std::size_t>(y1[i]) * stride;
        c00[i] = r0[x0[i]];
        c10[i] = r0[x1[i]];
        c01[i] = r1[x0[i]];
        c11[i] = r1[x1[i]];
    }
    bilinear_mix_chunk(c00, c10, c01, c11, wa, wb, n, out);
}

#if defined(__SSE2__)
// Four pixels at a time in SSE2 registers, lane by lane the same arithmetic as the scalar
// samplers and the chunked loops above.

inline __m128i select_si128(__m128i mask, __m128i a, __m128i b) {
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// To 0..hi.
inline __m128i clamp_index4(__m128i x, __m128i hi) {
    x = _mm_andnot_si128(_mm_cmplt_epi32(x, _mm_setzero_si128()), x);
    return select_si128(_mm_cmpgt_epi32(x, hi), hi, x);
}

// clamp_texel_coord: maxps and minps answer their second operand for NaN, as the scalar form does.
inline __m128 clamp_texel_coord4(__m128 s) {
    return _mm_min_ps(_mm_max_ps(s, _mm_set1_ps(-1.0e9f)), _mm_set1_ps(1.0e9f));
}

inline __m128i floor_to_int4(__m128 s) {
    const __m128i i = _mm_cvttps_epi32(s);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(s, _mm_cvtepi32_ps(i))));
}

// Per-pixel values 0..256 (32-bit lanes) spread over the four 16-bit channel lanes of pixels
// 0 and 1 (lo) and 2 and 3 (hi).
inline void spread_weight4(__m128i w, __m128i& lo, __m128i& hi) {
    const __m128i p = _mm_packs_epi32(w, w);
    const __m128i d = _mm_unpacklo_epi16(p, p);
    lo = _mm_unpacklo_epi32(d, d);
    hi = _mm_unpackhi_epi32(d, d);
}

// bilinear_mix on two pixels in 16-bit lanes (see bilinear_mix_chunk for why each sum fits).
inline __m128i bilinear_mix_half(__m128i c00, __m128i c10, __m128i c01, __m128i c11, __m128i a, __m128i b, __m128i nb) {
    const __m128i ff = _mm_set1_epi16(0xFF);
    const __m128i top = _mm_add_epi16(_mm_slli_epi16(c00, 8), _mm_mullo_epi16(_mm_sub_epi16(c10, c00), a));
    const __m128i bottom = _mm_add_epi16(_mm_slli_epi16(c01, 8), _mm_mullo_epi16(_mm_sub_epi16(c11, c01), a));
    const __m128i high =
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(bottom, 8), b), _mm_mullo_epi16(_mm_srli_epi16(top, 8), nb));
    const __m128i low =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(bottom, ff), b), _mm_mullo_epi16(_mm_and_si128(top, ff), nb));
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(high, _mm_srli_epi16(low, 8)), _mm_set1_epi16(128)), 8);
}

// (v + 1 + (v >> 8)) >> 8 in 16-bit lanes: v / 255 rounded down for v below 65535.
inline __m128i div255_epi16(__m128i v) {
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
}

// (texel x colour + 127) / 255 on every byte; colour holds the colour's four bytes as 16-bit lanes, twice.
inline __m128i modulate4(__m128i frag, __m128i colour) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c127 = _mm_set1_epi16(127);
    const __m128i lo = div255_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(frag, zero), colour), c127));
    const __m128i hi = div255_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(frag, zero), colour), c127));
    return _mm_packus_epi16(lo, hi);
}

// Texel offsets y * w + x; both below 32768, so one 16-bit multiply-add forms the product.
inline __m128i texel_offset4(__m128i x, __m128i y, __m128i w) { return _mm_add_epi32(_mm_madd_epi16(y, w), x); }

#endif

#if defined(ORVANE_SOFT_WIDE)
// Eight pixels at a time in AVX2 registers, for processors that have it; lane by lane the same
// arithmetic as the scalar samplers.

bool cpu_has_avx2() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return yes;
}

ORVANE_WIDE inline __m256 clamp_texel_coord8(__m256 s) {
    return _mm256_min_ps(_mm256_max_ps(s, _mm256_set1_ps(-1.0e9f)), _mm256_set1_ps(1.0e9f));
}

ORVANE_WIDE inline __m256i floor_to_int8(__m256 s) {
    const __m256i i = _mm256_cvttps_epi32(s);
    return _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(s, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
}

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

// (texel x colour + 127) / 255 on every byte; colour holds the colour's four bytes as 16-bit lanes.
ORVANE_WIDE inline __m256i modulate8(__m256i frag, __m256i colour) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i c127 = _mm256_set1_epi16(127);
    const __m256i lo =
        div255_epi16x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(frag, zero), colour), c127));
    const __m256i hi =
        div255_epi16x16(_mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(frag, zero), colour), c127));
    return _mm256_packus_epi16(lo, hi);
}

// (d 255 + (s - d) w + 127) / 255 in 16-bit lanes: d (255 - w) + s w + 127 stays below 65535.
ORVANE_WIDE inline __m256i blend_half8(__m256i s16, __m256i d16, __m256i w16) {
    return div255_epi16x16(_mm256_add_epi16(_mm256_add_epi16(_mm256_sub_epi16(_mm256_slli_epi16(d16, 8), d16),
                                                             _mm256_mullo_epi16(_mm256_sub_epi16(s16, d16), w16)),
                                            _mm256_set1_epi16(127)));
}

// True when every lane of v is zero.
ORVANE_WIDE inline bool all_zero8(__m256i v) { return _mm256_testz_si256(v, v) != 0; }

#endif

}  // namespace

// Span shading, named so that SoftRenderer can hand its state to it.
namespace soft_detail {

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

bool setup_triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, const IntRect& clip,
                    bool textured, bool masked, TriangleSetup& t) {
    const RasterVertex* p[3] = {&a, &b, &c};
    FixedPoint f[3];
    for (int k = 0; k < 3; ++k) {
        f[k] = FixedPoint{std::llround(p[k]->x * 16.0), std::llround(p[k]->y * 16.0)};
    }
    std::int64_t area = (f[2].y - f[0].y) * (f[1].x - f[0].x) - (f[1].y - f[0].y) * (f[2].x - f[0].x);
    if (area == 0) {
        return false;
    }
    if (area < 0) {
        std::swap(f[1], f[2]);
        std::swap(p[1], p[2]);
        area = -area;
    }
    const std::int64_t min_x = std::min({f[0].x, f[1].x, f[2].x});
    const std::int64_t max_x = std::max({f[0].x, f[1].x, f[2].x});
    const std::int64_t min_y = std::min({f[0].y, f[1].y, f[2].y});
    const std::int64_t max_y = std::max({f[0].y, f[1].y, f[2].y});
    t.col0 = std::max<std::int64_t>(floor_div(min_x + 7, 16), clip.x);
    t.col1 = std::min<std::int64_t>(floor_div(max_x - 8, 16), std::int64_t{clip.x} + clip.w - 1);
    t.row0 = std::max<std::int64_t>(floor_div(min_y + 7, 16), clip.y);
    t.row1 = std::min<std::int64_t>(floor_div(max_y - 8, 16), std::int64_t{clip.y} + clip.h - 1);
    if (t.col0 > t.col1 || t.row0 > t.row1) {
        return false;
    }
    const FixedPoint ea[3] = {f[1], f[2], f[0]};
    const FixedPoint eb[3] = {f[2], f[0], f[1]};
    const std::int64_t px0 = t.col0 * 16 + 8;
    const std::int64_t py0 = t.row0 * 16 + 8;
    t.fixed_lo = 0;
    t.fixed_hi = t.col1 - t.col0;
    for (int k = 0; k < 3; ++k) {
        t.row_value[k] = edge_function(ea[k], eb[k], px0, py0);
        t.step_x[k] = (ea[k].y - eb[k].y) * 16;
        t.step_y[k] = (eb[k].x - ea[k].x) * 16;
        t.threshold[k] = is_top_left(ea[k], eb[k]) ? 0 : 1;
        t.per_row[k] = t.step_x[k] != 0 && t.step_y[k] != 0;
        if (t.step_y[k] == 0 && t.step_x[k] != 0) {
            // Columns i with value + i step >= threshold, the same on every row.
            const std::int64_t s = t.step_x[k];
            const std::int64_t e = t.row_value[k] - t.threshold[k];
            if (s > 0) {
                t.fixed_lo = std::max(t.fixed_lo, -floor_div(e, s));
            } else {
                t.fixed_hi = std::min(t.fixed_hi, floor_div(e, -s));
            }
        }
    }
    if (t.fixed_lo > t.fixed_hi) {
        return false;
    }
    t.row = t.row0;
    for (int k = 0; k < 3; ++k) {
        t.value[k] = t.row_value[k];
        if (t.per_row[k]) {
            const std::int64_t d = t.step_x[k] > 0 ? t.step_x[k] : -t.step_x[k];
            const std::int64_t e = t.value[k] - t.threshold[k];
            t.divisor[k] = d;
            t.quotient[k] = floor_div(e, d);
            t.remainder[k] = e - t.quotient[k] * d;
            t.quotient_step[k] = floor_div(t.step_y[k], d);
            t.remainder_step[k] = t.step_y[k] - t.quotient_step[k] * d;
        }
    }
    t.inv_area = 1.0f / static_cast<float>(area);
    t.z.set(p[0]->z, p[1]->z, p[2]->z);
    t.flat = p[0]->argb == p[1]->argb && p[0]->argb == p[2]->argb;
    t.flat_colour = p[0]->argb;
    if (!t.flat) {
        for (int c = 0; c < 4; ++c) {
            t.channel[c].set(channel_of(p[0]->argb, c), channel_of(p[1]->argb, c), channel_of(p[2]->argb, c));
        }
    }
    if (textured) {
        t.u.set(p[0]->u, p[1]->u, p[2]->u);
        t.v.set(p[0]->v, p[1]->v, p[2]->v);
    }
    if (masked) {
        t.mu.set(p[0]->mask_u, p[1]->mask_u, p[2]->mask_u);
        t.mv.set(p[0]->mask_v, p[1]->mask_v, p[2]->mask_v);
    }
    return true;
}

// The triangle's pixels in its next row, which must be the given one; false when there are none.
bool next_span(TriangleSetup& t, std::int64_t row, Segment& seg) {
    if (row < t.row0 || row > t.row1) {
        return false;
    }
    std::int64_t lo = t.fixed_lo;
    std::int64_t hi = t.fixed_hi;
    bool empty = false;
    for (int k = 0; k < 3; ++k) {
        const std::int64_t s = t.step_x[k];
        if (s == 0) {
            empty = empty || t.value[k] < t.threshold[k];
        } else if (t.per_row[k]) {
            // Columns i with value + i s >= threshold.
            if (s > 0) {
                lo = std::max(lo, -t.quotient[k]);
            } else {
                hi = std::min(hi, t.quotient[k]);
            }
        }
    }
    const bool found = !empty && lo <= hi;
    if (found) {
        seg.tri = &t;
        seg.x = static_cast<std::int32_t>(t.col0 + lo);
        seg.n = static_cast<std::int32_t>(hi - lo + 1);
        seg.e1 = static_cast<double>(t.value[1] + lo * t.step_x[1]);
        seg.s1 = static_cast<double>(t.step_x[1]);
        seg.e2 = static_cast<double>(t.value[2] + lo * t.step_x[2]);
        seg.s2 = static_cast<double>(t.step_x[2]);
    }
    ++t.row;
    for (int k = 0; k < 3; ++k) {
        t.value[k] += t.step_y[k];
        if (t.per_row[k]) {
            t.quotient[k] += t.quotient_step[k];
            t.remainder[k] += t.remainder_step[k];
            if (t.remainder[k] >= t.divisor[k]) {
                ++t.quotient[k];
                t.remainder[k] -= t.divisor[k];
            }
        }
    }
    return found;
}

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
    // run_wide may draw (as for run_fused, blended or not), and the processor has AVX2.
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
    // The interpolation set-up of an eight-pixel block, lane by lane: where two segments meet,
    // the lanes of each take their own triangle's values.
    struct WideLanes {
        __m256 inv, u0, ud1, ud2, v0, vd1, vd2;
        __m256i e1, e2, step1, step2;
    };

    // What stays the same over a span, kept apart from the frame it is written to.
    struct WideState {
        const std::uint32_t* px;
        std::int64_t texels;
        __m256 fw, fh;
        __m256i wmax, hmax, wide, colour16, reference;
        bool bilinear, repeat, modulated, alpha_test;
        BlendMode blend;
    };

    // A flat-coloured segment whose edge values, at both ends and so everywhere between, fit
    // 32-bit lanes.
    static bool wide_ready(const Segment& s) {
        constexpr double small = 1073741824.0;  // 2^30, as in shade
        const double last = static_cast<double>(s.n - 1);
        return s.tri->flat && std::fabs(s.e1) < small && std::fabs(s.e1 + last * s.s1) < small &&
               std::fabs(s.e2) < small && std::fabs(s.e2 + last * s.s2) < small;
    }

    // The segment's lanes for the block that starts at column x, which may lie before it: such
    // lanes wrap around harmlessly and are never used.
    ORVANE_WIDE static WideLanes wide_lanes(const Segment& s, std::int32_t x) {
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
        l.u0 = _mm256_set1_ps(t.u.a0);
        l.ud1 = _mm256_set1_ps(t.u.d1);
        l.ud2 = _mm256_set1_ps(t.u.d2);
        l.v0 = _mm256_set1_ps(t.v.a0);
        l.vd1 = _mm256_set1_ps(t.v.d1);
        l.vd2 = _mm256_set1_ps(t.v.d2);
        return l;
    }

    // Lanes below k from a, the rest from b.
    ORVANE_WIDE static WideLanes blend_lanes(const WideLanes& a, const WideLanes& b, int k) {
        const __m256i m = _mm256_cmpgt_epi32(_mm256_set1_epi32(k), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256 mf = _mm256_castsi256_ps(m);
        WideLanes l;
        l.inv = _mm256_blendv_ps(b.inv, a.inv, mf);
        l.u0 = _mm256_blendv_ps(b.u0, a.u0, mf);
        l.ud1 = _mm256_blendv_ps(b.ud1, a.ud1, mf);
        l.ud2 = _mm256_blendv_ps(b.ud2, a.ud2, mf);
        l.v0 = _mm256_blendv_ps(b.v0, a.v0, mf);
        l.vd1 = _mm256_blendv_ps(b.vd1, a.vd1, mf);
        l.vd2 = _mm256_blendv_ps(b.vd2, a.vd2, mf);
        l.e1 = _mm256_blendv_epi8(b.e1, a.e1, m);
        l.e2 = _mm256_blendv_epi8(b.e2, a.e2, m);
        l.step1 = b.step1;
        l.step2 = b.step2;
        return l;
    }

    ORVANE_WIDE static void advance(WideLanes& l) {
        l.e1 = _mm256_add_epi32(l.e1, l.step1);
        l.e2 = _mm256_add_epi32(l.e2, l.step2);
    }

    // Eight texels at offsets o; run holds a0, a0 + 1, ... with a0 the first lane's offset.
    // Only live lanes count; the others hold offsets inside the texture, too.
    ORVANE_WIDE __attribute__((always_inline)) static inline __m256i fetch8(const WideState& st, __m256i o, __m256i run,
                                                                            std::int32_t a0, __m256i live) {
        if (std::int64_t{a0} + 8 <= st.texels) {
            const __m256i row = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.px + a0));
            if (all_zero8(_mm256_and_si256(_mm256_xor_si256(o, run), live))) {
                return row;
            }
            const __m256i d = _mm256_sub_epi32(o, _mm256_set1_epi32(a0));
            if (_mm256_testz_si256(_mm256_and_si256(d, live), _mm256_set1_epi32(~7)) != 0) {
                return _mm256_permutevar8x32_epi32(row, d);
            }
        }
        return _mm256_i32gather_epi32(reinterpret_cast<const int*>(st.px), o, 4);
    }

    // valid pixels (1..8) from out on, of the lanes l.
    ORVANE_WIDE __attribute__((always_inline)) static inline void shade8(const WideState& st, const WideLanes& l,
                                                                         std::uint32_t* out, int valid) {
        const __m256i ramp = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        const bool full = valid == 8;
        const __m256i live = full ? _mm256_set1_epi32(-1) : _mm256_cmpgt_epi32(_mm256_set1_epi32(valid), ramp);
        const __m256 b1 = _mm256_mul_ps(_mm256_cvtepi32_ps(l.e1), l.inv);
        const __m256 b2 = _mm256_mul_ps(_mm256_cvtepi32_ps(l.e2), l.inv);
        const __m256 u = _mm256_add_ps(_mm256_add_ps(l.u0, _mm256_mul_ps(l.ud1, b1)), _mm256_mul_ps(l.ud2, b2));
        const __m256 v = _mm256_add_ps(_mm256_add_ps(l.v0, _mm256_mul_ps(l.vd1, b1)), _mm256_mul_ps(l.vd2, b2));
        const __m256i one = _mm256_set1_epi32(1);
        __m256i frag;
        if (st.bilinear) {
            const __m256 half = _mm256_set1_ps(0.5f);
            const __m256 scale = _mm256_set1_ps(256.0f);
            const __m256 su = clamp_texel_coord8(_mm256_sub_ps(_mm256_mul_ps(st.fw, u), half));
            const __m256 sv = clamp_texel_coord8(_mm256_sub_ps(_mm256_mul_ps(st.fh, v), half));
            const __m256i ix = floor_to_int8(su);
            const __m256i iy = floor_to_int8(sv);
            const __m256i wa = _mm256_cvttps_epi32(
                _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(su, _mm256_cvtepi32_ps(ix)), scale), half));
            const __m256i wb = _mm256_cvttps_epi32(
                _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(sv, _mm256_cvtepi32_ps(iy)), scale), half));
            __m256i x0, x1, y0, y1;
            if (st.repeat) {
                x0 = _mm256_and_si256(ix, st.wmax);
                x1 = _mm256_and_si256(_mm256_add_epi32(ix, one), st.wmax);
                y0 = _mm256_and_si256(iy, st.hmax);
                y1 = _mm256_and_si256(_mm256_add_epi32(iy, one), st.hmax);
            } else {
                x0 = clamp_index8(ix, st.wmax);
                x1 = clamp_index8(_mm256_add_epi32(ix, one), st.wmax);
                y0 = clamp_index8(iy, st.hmax);
                y1 = clamp_index8(_mm256_add_epi32(iy, one), st.hmax);
            }
            const __m256i o00 = texel_offset8(x0, y0, st.wide);
            const std::int32_t a0 = _mm256_cvtsi256_si32(o00);
            const __m256i run0 = _mm256_add_epi32(_mm256_set1_epi32(a0), ramp);
            if (all_zero8(_mm256_and_si256(_mm256_or_si256(wa, wb), live))) {
                // Every pixel on a texel centre (a sprite drawn 1:1 on whole pixels): the mix
                // with weights 0 gives c00 unchanged.
                frag = fetch8(st, o00, run0, a0, live);
            } else {
                const __m256i o01 = texel_offset8(x0, y1, st.wide);
                const __m256i dx = _mm256_sub_epi32(x1, x0);
                const std::int32_t a1 = _mm256_cvtsi256_si32(o01);
                const __m256i run1 = _mm256_add_epi32(_mm256_set1_epi32(a1), ramp);
                const __m256i o10 = _mm256_add_epi32(o00, dx);
                const __m256i o11 = _mm256_add_epi32(o01, dx);
                const __m256i apart =
                    _mm256_or_si256(_mm256_or_si256(_mm256_xor_si256(o00, run0), _mm256_xor_si256(o01, run1)),
                                    _mm256_xor_si256(dx, one));
                const bool room = std::int64_t{a0} + 9 <= st.texels && std::int64_t{a1} + 9 <= st.texels;
                __m256i c00, c10, c01, c11;
                const __m256i d00 = _mm256_sub_epi32(o00, _mm256_set1_epi32(a0));
                const __m256i d10 = _mm256_sub_epi32(o10, _mm256_set1_epi32(a0));
                const __m256i d01 = _mm256_sub_epi32(o01, _mm256_set1_epi32(a1));
                const __m256i d11 = _mm256_sub_epi32(o11, _mm256_set1_epi32(a1));
                const __m256i spread = _mm256_or_si256(_mm256_or_si256(d00, d10), _mm256_or_si256(d01, d11));
                if (room && all_zero8(_mm256_and_si256(apart, live))) {
                    // Each pixel's texels follow the previous pixel's: whole rows of them.
                    c00 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.px + a0));
                    c10 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.px + a0 + 1));
                    c01 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.px + a1));
                    c11 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.px + a1 + 1));
                } else if (room && _mm256_testz_si256(_mm256_and_si256(spread, live), _mm256_set1_epi32(~7)) != 0) {
                    // All within eight texels of the first pixel's, on each of the two rows.
                    const __m256i row0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.px + a0));
                    const __m256i row1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(st.px + a1));
                    c00 = _mm256_permutevar8x32_epi32(row0, d00);
                    c10 = _mm256_permutevar8x32_epi32(row0, d10);
                    c01 = _mm256_permutevar8x32_epi32(row1, d01);
                    c11 = _mm256_permutevar8x32_epi32(row1, d11);
                } else {
                    const int* base = reinterpret_cast<const int*>(st.px);
                    c00 = _mm256_i32gather_epi32(base, o00, 4);
                    c10 = _mm256_i32gather_epi32(base, o10, 4);
                    c01 = _mm256_i32gather_epi32(base, o01, 4);
                    c11 = _mm256_i32gather_epi32(base, o11, 4);
                }
                if (st.blend != BlendMode::opaque &&
                    all_zero8(_mm256_and_si256(
                        _mm256_or_si256(_mm256_or_si256(c00, c10), _mm256_or_si256(c01, c11)),
                        _mm256_and_si256(live, _mm256_set1_epi32(static_cast<std::int32_t>(0xFF000000u)))))) {
                    // Four clear texels mix to alpha 0, which blends to no change.
                    return;
                }
                frag = bilinear_mix8(c00, c10, c01, c11, wa, wb);
            }
        } else {
            __m256i x = floor_to_int8(clamp_texel_coord8(_mm256_mul_ps(st.fw, u)));
            __m256i y = floor_to_int8(clamp_texel_coord8(_mm256_mul_ps(st.fh, v)));
            if (st.repeat) {
                x = _mm256_and_si256(x, st.wmax);
                y = _mm256_and_si256(y, st.hmax);
            } else {
                x = clamp_index8(x, st.wmax);
                y = clamp_index8(y, st.hmax);
            }
            const __m256i o = texel_offset8(x, y, st.wide);
            const std::int32_t a0 = _mm256_cvtsi256_si32(o);
            frag = fetch8(st, o, _mm256_add_epi32(_mm256_set1_epi32(a0), ramp), a0, live);
        }
        if (st.modulated) {
            frag = modulate8(frag, st.colour16);
        }

        const __m256i opaque_alpha = _mm256_set1_epi32(static_cast<std::int32_t>(0xFF000000u));
        __m256i keep = live;
        if (st.alpha_test) {
            keep = _mm256_and_si256(keep, _mm256_cmpgt_epi32(_mm256_srli_epi32(frag, 24), st.reference));
        }
        int* out_i = reinterpret_cast<int*>(out);
        __m256i* out8 = reinterpret_cast<__m256i*>(out);
        if (st.blend == BlendMode::opaque) {
            const __m256i src = _mm256_or_si256(frag, opaque_alpha);
            if (full && !st.alpha_test) {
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
        const __m256i spread_alpha =
            _mm256_and_si256(_mm256_shuffle_epi8(frag, _mm256_setr_epi8(3, 3, 3, -128, 7, 7, 7, -128, 11, 11, 11, -128,
                                                                        15, 15, 15, -128, 3, 3, 3, -128, 7, 7, 7, -128,
                                                                        11, 11, 11, -128, 15, 15, 15, -128)),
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

    // One segment a, or a followed without a gap by b, eight pixels at a time.
    ORVANE_WIDE void wide_span(std::int64_t row, const Segment& a, const Segment* b) const {
        const SoftTexture& tex = *texture;
        WideState st;
        st.px = tex.pixels.data();
        st.texels = static_cast<std::int64_t>(tex.pixels.size());
        st.fw = _mm256_set1_ps(static_cast<float>(tex.width));
        st.fh = _mm256_set1_ps(static_cast<float>(tex.height));
        st.wmax = _mm256_set1_epi32(tex.width - 1);
        st.hmax = _mm256_set1_epi32(tex.height - 1);
        st.wide = _mm256_set1_epi32(tex.width);
        const std::uint32_t flat_colour = a.tri->flat_colour;
        st.colour16 =
            _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<std::int32_t>(flat_colour)), _mm256_setzero_si256());
        st.reference = _mm256_set1_epi32(alpha_reference);
        st.bilinear = bilinear;
        st.repeat = repeat;
        st.modulated = flat_colour != 0xFFFFFFFFu;
        st.alpha_test = alpha_test;
        st.blend = blend;
        std::uint32_t* dst = colour + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame_width);

        const std::int32_t split = a.x + a.n;
        const std::int32_t end = b != nullptr ? b->x + b->n : split;
        std::int32_t x = a.x;
        WideLanes la = wide_lanes(a, x);
        for (; x + 8 <= split; x += 8) {
            shade8(st, la, dst + x, 8);
            advance(la);
        }
        if (x >= end) {
            return;
        }
        if (b == nullptr) {
            shade8(st, la, dst + x, end - x);
            return;
        }
        WideLanes lb = wide_lanes(*b, x);
        if (x < split) {
            shade8(st, blend_lanes(la, lb, split - x), dst + x, std::min(8, end - x));
            x += 8;
            advance(lb);
        }
        for (; x + 8 <= end; x += 8) {
            shade8(st, lb, dst + x, 8);
            advance(lb);
        }
        if (x < end) {
            shade8(st, lb, dst + x, end - x);
        }
    }

    // The segments of one row, as in run: two that meet as one span.
    ORVANE_WIDE void run_wide(std::int64_t row, const Segment* segs, int count) const {
        if (count == 2 && wide_ready(segs[0]) && wide_ready(segs[1]) &&
            segs[0].tri->flat_colour == segs[1].tri->flat_colour) {
            if (segs[0].x + segs[0].n == segs[1].x) {
                wide_span(row, segs[0], &segs[1]);
                return;
            }
            if (segs[1].x + segs[1].n == segs[0].x) {
                wide_span(row, segs[1], &segs[0]);
                return;
            }
        }
        for (int i = 0; i < count; ++i) {
            if (wide_ready(segs[i])) {
                wide_span(row, segs[i], nullptr);
            } else {
                run_span(row, segs + i, 1);
            }
        }
    }
#endif

#if defined(__SSE2__)
    // One segment of a flat-coloured triangle, four pixels at a time, each pixel carried from
    // its weights to the frame in registers; only where `fused` allows it. False when the
    // segment's edge values need the double path.
    bool run_fused(std::int64_t row, const Segment& s) const {
#if defined(__x86_64__) || defined(__i386__)
        static const bool vex = [] {
            __builtin_cpu_init();
            return __builtin_cpu_supports("avx") != 0;
        }();
        if (vex) {
            return run_fused_vex(row, s);
        }
#endif
        return run_fused_body(row, s);
    }

#if defined(__x86_64__) || defined(__i386__)
    // The same instructions in their three-operand AVX form, which saves the register copies.
    __attribute__((target("avx"))) bool run_fused_vex(std::int64_t row, const Segment& s) const {
        return run_fused_body(row, s);
    }
#endif

    __attribute__((always_inline)) inline bool run_fused_body(std::int64_t row, const Segment& s) const {
        const TriangleSetup& t = *s.tri;
        const int m = s.n;
        constexpr double small = 1073741824.0;  // 2^30, as in shade
        const double last = static_cast<double>(m - 1);
        if (!t.flat || !(std::fabs(s.e1) < small && std::fabs(s.e1 + last * s.s1) < small && std::fabs(s.e2) < small &&
                         std::fabs(s.e2 + last * s.s2) < small)) {
            return false;
        }
        auto lanes = [m](double e, double step) {
            const std::uint32_t i = static_cast<std::uint32_t>(static_cast<std::int32_t>(e));
            const std::uint32_t d = m > 1 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(step)) : 0u;
            // Lanes past the segment's end may wrap around; they are clamped into the texture
            // like any other and never stored.
            return _mm_setr_epi32(static_cast<std::int32_t>(i), static_cast<std::int32_t>(i + d),
                                  static_cast<std::int32_t>(i + 2 * d), static_cast<std::int32_t>(i + 3 * d));
        };
        __m128i e1 = lanes(s.e1, s.s1);
        __m128i e2 = lanes(s.e2, s.s2);
        const __m128i step1 = _mm_set1_epi32(
            static_cast<std::int32_t>(4u * (m > 1 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(s.s1)) : 0u)));
        const __m128i step2 = _mm_set1_epi32(
            static_cast<std::int32_t>(4u * (m > 1 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(s.s2)) : 0u)));
        const __m128 inv = _mm_set1_ps(t.inv_area);
        const __m128 u0 = _mm_set1_ps(t.u.a0), ud1 = _mm_set1_ps(t.u.d1), ud2 = _mm_set1_ps(t.u.d2);
        const __m128 v0 = _mm_set1_ps(t.v.a0), vd1 = _mm_set1_ps(t.v.d1), vd2 = _mm_set1_ps(t.v.d2);

        const SoftTexture& tex = *texture;
        const std::uint32_t* px = tex.pixels.data();
        const __m128 fw = _mm_set1_ps(static_cast<float>(tex.width));
        const __m128 fh = _mm_set1_ps(static_cast<float>(tex.height));
        const __m128i wmax = _mm_set1_epi32(tex.width - 1);
        const __m128i hmax = _mm_set1_epi32(tex.height - 1);
        const __m128i wide = _mm_set1_epi32(tex.width);
        const __m128i one = _mm_set1_epi32(1);
        const __m128i zero = _mm_setzero_si128();
        const __m128i ramp = _mm_setr_epi32(0, 1, 2, 3);

        const std::uint32_t flat_colour = t.flat_colour;
        const bool modulated = flat_colour != 0xFFFFFFFFu;
        const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<std::int32_t>(flat_colour)), zero);
        const __m128i reference = _mm_set1_epi32(alpha_reference);
        const __m128i opaque_alpha = _mm_set1_epi32(static_cast<std::int32_t>(0xFF000000u));

        std::uint32_t* dst = colour + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame_width) +
                             static_cast<std::size_t>(s.x);
        alignas(16) std::int32_t off[16];
        for (int i = 0; i < m; i += 4) {
            const __m128 b1 = _mm_mul_ps(_mm_cvtepi32_ps(e1), inv);
            const __m128 b2 = _mm_mul_ps(_mm_cvtepi32_ps(e2), inv);
            e1 = _mm_add_epi32(e1, step1);
            e2 = _mm_add_epi32(e2, step2);
            const __m128 u = _mm_add_ps(_mm_add_ps(u0, _mm_mul_ps(ud1, b1)), _mm_mul_ps(ud2, b2));
            const __m128 v = _mm_add_ps(_mm_add_ps(v0, _mm_mul_ps(vd1, b1)), _mm_mul_ps(vd2, b2));

            __m128i frag;
            if (bilinear) {
                const __m128 su = clamp_texel_coord4(_mm_sub_ps(_mm_mul_ps(fw, u), _mm_set1_ps(0.5f)));
                const __m128 sv = clamp_texel_coord4(_mm_sub_ps(_mm_mul_ps(fh, v), _mm_set1_ps(0.5f)));
                const __m128i ix = floor_to_int4(su);
                const __m128i iy = floor_to_int4(sv);
                const __m128 half = _mm_set1_ps(0.5f);
                const __m128 scale = _mm_set1_ps(256.0f);
                const __m128i wa =
                    _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(su, _mm_cvtepi32_ps(ix)), scale), half));
                const __m128i wb =
                    _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(sv, _mm_cvtepi32_ps(iy)), scale), half));
                __m128i x0, x1, y0, y1;
                if (repeat) {
                    x0 = _mm_and_si128(ix, wmax);
                    x1 = _mm_and_si128(_mm_add_epi32(ix, one), wmax);
                    y0 = _mm_and_si128(iy, hmax);
                    y1 = _mm_and_si128(_mm_add_epi32(iy, one), hmax);
                } else {
                    x0 = clamp_index4(ix, wmax);
                    x1 = clamp_index4(_mm_add_epi32(ix, one), wmax);
                    y0 = clamp_index4(iy, hmax);
                    y1 = clamp_index4(_mm_add_epi32(iy, one), hmax);
                }
                const __m128i o00 = texel_offset4(x0, y0, wide);
                const __m128i o01 = texel_offset4(x0, y1, wide);
                __m128i c00, c10, c01, c11;
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(x1, _mm_add_epi32(x0, one))) == 0xFFFF) {
                    // Each pixel's two columns lie side by side: one 64-bit load a row.
                    const __m128i run0 = _mm_add_epi32(_mm_shuffle_epi32(o00, 0), ramp);
                    const __m128i run1 = _mm_add_epi32(_mm_shuffle_epi32(o01, 0), ramp);
                    const int a0 = _mm_cvtsi128_si32(o00);
                    const int a1 = _mm_cvtsi128_si32(o01);
                    if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(o00, run0), _mm_cmpeq_epi32(o01, run1))) ==
                        0xFFFF) {
                        // Four neighbouring texels: whole rows of them.
                        c00 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + a0));
                        c10 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + a0 + 1));
                        c01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + a1));
                        c11 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + a1 + 1));
                    } else {
                        _mm_store_si128(reinterpret_cast<__m128i*>(off), o00);
                        _mm_store_si128(reinterpret_cast<__m128i*>(off + 4), o01);
                        auto pair = [px](std::int32_t o) {
                            return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + o));
                        };
                        const __m128i t0 = _mm_unpacklo_epi32(pair(off[0]), pair(off[1]));
                        const __m128i t1 = _mm_unpacklo_epi32(pair(off[2]), pair(off[3]));
                        const __m128i t2 = _mm_unpacklo_epi32(pair(off[4]), pair(off[5]));
                        const __m128i t3 = _mm_unpacklo_epi32(pair(off[6]), pair(off[7]));
                        c00 = _mm_unpacklo_epi64(t0, t1);
                        c10 = _mm_unpackhi_epi64(t0, t1);
                        c01 = _mm_unpacklo_epi64(t2, t3);
                        c11 = _mm_unpackhi_epi64(t2, t3);
                    }
                } else {
                    _mm_store_si128(reinterpret_cast<__m128i*>(off), o00);
                    _mm_store_si128(reinterpret_cast<__m128i*>(off + 4), texel_offset4(x1, y0, wide));
                    _mm_store_si128(reinterpret_cast<__m128i*>(off + 8), o01);
                    _mm_store_si128(reinterpret_cast<__m128i*>(off + 12), texel_offset4(x1, y1, wide));
                    auto gather = [px, &off](int k) {
                        return _mm_setr_epi32(
                            static_cast<std::int32_t>(px[off[k]]), static_cast<std::int32_t>(px[off[k + 1]]),
                            static_cast<std::int32_t>(px[off[k + 2]]), static_cast<std::int32_t>(px[off[k + 3]]));
                    };
                    c00 = gather(0);
                    c10 = gather(4);
                    c01 = gather(8);
                    c11 = gather(12);
                }
                if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(wa, wb), zero)) == 0xFFFF) {
                    // Every pixel on a texel centre (a sprite drawn 1:1 on whole pixels): the
                    // mix with weights 0 gives c00 unchanged.
                    frag = c00;
                } else {
                    __m128i a_lo, a_hi, b_lo, b_hi;
                    spread_weight4(wa, a_lo, a_hi);
                    spread_weight4(wb, b_lo, b_hi);
                    const __m128i full = _mm_set1_epi16(256);
                    const __m128i lo = bilinear_mix_half(_mm_unpacklo_epi8(c00, zero), _mm_unpacklo_epi8(c10, zero),
                                                         _mm_unpacklo_epi8(c01, zero), _mm_unpacklo_epi8(c11, zero),
                                                         a_lo, b_lo, _mm_sub_epi16(full, b_lo));
                    const __m128i hi = bilinear_mix_half(_mm_unpackhi_epi8(c00, zero), _mm_unpackhi_epi8(c10, zero),
                                                         _mm_unpackhi_epi8(c01, zero), _mm_unpackhi_epi8(c11, zero),
                                                         a_hi, b_hi, _mm_sub_epi16(full, b_hi));
                    frag = _mm_packus_epi16(lo, hi);
                }
            } else {
                __m128i x = floor_to_int4(clamp_texel_coord4(_mm_mul_ps(fw, u)));
                __m128i y = floor_to_int4(clamp_texel_coord4(_mm_mul_ps(fh, v)));
                if (repeat) {
                    x = _mm_and_si128(x, wmax);
                    y = _mm_and_si128(y, hmax);
                } else {
                    x = clamp_index4(x, wmax);
                    y = clamp_index4(y, hmax);
                }
                _mm_store_si128(reinterpret_cast<__m128i*>(off), texel_offset4(x, y, wide));
                frag = _mm_setr_epi32(static_cast<std::int32_t>(px[off[0]]), static_cast<std::int32_t>(px[off[1]]),
                                      static_cast<std::int32_t>(px[off[2]]), static_cast<std::int32_t>(px[off[3]]));
            }
            if (modulated) {
                frag = modulate4(frag, colour16);
            }

            // Alpha, with a dropped fragment as 0 (not stored at all when opaque).
            __m128i alpha = _mm_srli_epi32(frag, 24);
            __m128i keep = _mm_set1_epi32(-1);
            if (alpha_test) {
                keep = _mm_cmpgt_epi32(alpha, reference);
                alpha = _mm_and_si128(alpha, keep);
            }
            const int count = std::min(4, m - i);
            alignas(16) std::uint32_t tail[4];
            std::uint32_t* out = dst + i;
            if (count < 4) {
                std::memcpy(tail, out, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
                out = tail;
            }
            __m128i* out4 = reinterpret_cast<__m128i*>(out);
            switch (blend) {
                case BlendMode::opaque: {
                    const __m128i src = _mm_or_si128(frag, opaque_alpha);
                    _mm_storeu_si128(out4, select_si128(keep, src, _mm_loadu_si128(out4)));
                    break;
                }
                case BlendMode::alpha: {
                    const int zero_alpha = _mm_movemask_epi8(_mm_cmpeq_epi32(alpha, zero));
                    if (zero_alpha == 0xFFFF) {
                        // Nothing to blend: every pixel of the frame already has alpha 0xFF.
                        break;
                    }
                    const __m128i src = _mm_or_si128(frag, opaque_alpha);
                    if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) == 0xFFFF) {
                        _mm_storeu_si128(out4, src);
                        break;
                    }
                    // d (255 - a) + s a + 127 = d 255 + (s - d) a + 127 on every byte, the
                    // alpha byte with weight 255 and source 0xFF.
                    const __m128i weight = _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(alpha, 8)),
                                                        _mm_or_si128(_mm_slli_epi32(alpha, 16), opaque_alpha));
                    const __m128i d = _mm_loadu_si128(out4);
                    const __m128i c127 = _mm_set1_epi16(127);
                    auto half = [&](__m128i s16, __m128i d16, __m128i w16) {
                        const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_sub_epi16(_mm_slli_epi16(d16, 8), d16),
                                                                      _mm_mullo_epi16(_mm_sub_epi16(s16, d16), w16)),
                                                        c127);
                        return div255_epi16(v);
                    };
                    const __m128i lo =
                        half(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(d, zero), _mm_unpacklo_epi8(weight, zero));
                    const __m128i hi =
                        half(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(d, zero), _mm_unpackhi_epi8(weight, zero));
                    _mm_storeu_si128(out4, _mm_packus_epi16(lo, hi));
                    break;
                }
                case BlendMode::additive: {
                    // min(255, (src a + 127) / 255 + dst) on red, green and blue.
                    const __m128i weight =
                        _mm_or_si128(_mm_or_si128(alpha, _mm_slli_epi32(alpha, 8)), _mm_slli_epi32(alpha, 16));
                    const __m128i c127 = _mm_set1_epi16(127);
                    const __m128i lo = div255_epi16(_mm_add_epi16(
                        _mm_mullo_epi16(_mm_unpacklo_epi8(frag, zero), _mm_unpacklo_epi8(weight, zero)), c127));
                    const __m128i hi = div255_epi16(_mm_add_epi16(
                        _mm_mullo_epi16(_mm_unpackhi_epi8(frag, zero), _mm_unpackhi_epi8(weight, zero)), c127));
                    const __m128i sum = _mm_adds_epu8(_mm_packus_epi16(lo, hi), _mm_loadu_si128(out4));
                    _mm_storeu_si128(out4, _mm_or_si128(sum, opaque_alpha));
                    break;
                }
            }
            if (count < 4) {
                std::memcpy(dst + i, tail, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
            }
        }
        return true;
    }
#endif

    // Segments that follow each other without a gap.
    void run_span(std::int64_t row, const Segment* segs, int count) const {
        const std::int32_t x = segs[0].x;
        const std::int32_t n = segs[count - 1].x + segs[count - 1].n - x;
        const std::size_t base =
            static_cast<std::size_t>(row) * static_cast<std::size_t>(frame_width) + static_cast<std::size_t>(x);
        bool flat = true;
        for (int i = 0; i < count; ++i) {
            flat = flat && segs[i].tri->flat && segs[i].tri->flat_colour == segs[0].tri->flat_colour;
        }
        for (std::int32_t start = 0; start < n; start += chunk) {
            const int len = static_cast<int>(std::min<std::int32_t>(chunk, n - start));
            shade(colour + base + static_cast<std::size_t>(start), depth + base + static_cast<std::size_t>(start), len,
                  x + start, segs, count, flat);
        }
    }

    void shade(std::uint32_t* dst, float* zbuf, int n, std::int32_t x, const Segment* segs, int count,
               bool flat) const {
        alignas(16) float b1[chunk], b2[chunk], za[chunk], ta[chunk], tb[chunk], ma[chunk], mb[chunk];
        alignas(16) std::uint32_t frag[chunk], col[chunk];
        alignas(16) std::uint8_t keep[chunk];
        const bool want_z = depth_mode != DepthMode::off;

        // Interpolation, segment by segment.
        for (int j = 0; j < count; ++j) {
            const Segment& s = segs[j];
            const int lo = std::max(0, s.x - x);
            const int hi = std::min(n, s.x + s.n - x);
            if (lo >= hi) {
                continue;
            }
            const TriangleSetup& t = *s.tri;
            const double offset = static_cast<double>(x + lo - s.x);
            const double e1 = s.e1 + offset * s.s1;
            const double e2 = s.e2 + offset * s.s2;
            const int m = hi - lo;
            float* p1 = b1 + lo;
            float* p2 = b2 + lo;
            const double last = static_cast<double>(m - 1);
            constexpr double small = 1073741824.0;  // 2^30: values and their differences fit 32 bits
            if (std::fabs(e1) < small && std::fabs(e1 + last * s.s1) < small && std::fabs(e2) < small &&
                std::fabs(e2 + last * s.s2) < small) {
                const std::int32_t i1 = static_cast<std::int32_t>(e1);
                const std::int32_t d1 = static_cast<std::int32_t>(s.s1);
                const std::int32_t i2 = static_cast<std::int32_t>(e2);
                const std::int32_t d2 = static_cast<std::int32_t>(s.s2);
                for (int i = 0; i < m; ++i) {
                    p1[i] = static_cast<float>(i1 + i * d1) * t.inv_area;
                    p2[i] = static_cast<float>(i2 + i * d2) * t.inv_area;
                }
            } else {
                for (int i = 0; i < m; ++i) {
                    p1[i] = static_cast<float>(e1 + chunk_steps[i] * s.s1) * t.inv_area;
                    p2[i] = static_cast<float>(e2 + chunk_steps[i] * s.s2) * t.inv_area;
                }
            }
            if (want_z) {
                t.z.fill(p1, p2, m, za + lo);
            }
            if (!flat) {
                std::uint32_t* c = col + lo;
                if (t.flat) {
                    for (int i = 0; i < m; ++i) {
                        c[i] = t.flat_colour;
                    }
                } else {
                    for (int i = 0; i < m; ++i) {
                        c[i] = 0;
                    }
                    for (int k = 0; k < 4; ++k) {
                        t.channel[k].fill(p1, p2, m, ta + lo);
                        const std::uint32_t shift = static_cast<std::uint32_t>(24 - 8 * k);
                        const float* f = ta + lo;
                        for (int i = 0; i < m; ++i) {
                            float v = f[i] + 0.5f;
                            v = v > 0.0f ? v : 0.0f;
                            v = v < 255.0f ? v : 255.0f;
                            c[i] |= static_cast<std::uint32_t>(static_cast<std::int32_t>(v)) << shift;
                        }
                    }
                }
            }
            if (texture != nullptr) {
                t.u.fill(p1, p2, m, ta + lo);
                t.v.fill(p1, p2, m, tb + lo);
            }
            if (mask != nullptr) {
                t.mu.fill(p1, p2, m, ma + lo);
                t.mv.fill(p1, p2, m, mb + lo);
            }
        }

        bool any_dropped = false;
        if (want_z) {
            const bool strict = depth_mode == DepthMode::less_write;
            int passed = 0;
            for (int i = 0; i < n; ++i) {
                const bool fail = za[i] > zbuf[i] || (strict && za[i] == zbuf[i]);
                keep[i] = fail ? 0 : 1;
                passed += keep[i];
            }
            if (passed == 0) {
                return;
            }
            any_dropped = passed != n;
        } else {
            std::memset(keep, 1, static_cast<std::size_t>(n));
        }

        const std::uint32_t flat_colour = segs[0].tri->flat_colour;
        // Texel, modulated by the colour; a white colour changes nothing.
        if (texture != nullptr) {
            sample_chunk(*texture, ta, tb, n, bilinear, repeat, frag);
            if (!flat) {
                modulate(frag, col, n);
            } else if (flat_colour != 0xFFFFFFFFu) {
                for (int i = 0; i < n; ++i) {
                    col[i] = flat_colour;
                }
                modulate(frag, col, n);
            }
        } else if (!flat) {
            std::memcpy(frag, col, sizeof(std::uint32_t) * static_cast<std::size_t>(n));
        } else {
            for (int i = 0; i < n; ++i) {
                frag[i] = flat_colour;
            }
        }

        // Mask: its alpha, scaled by the colour's alpha, replaces the fragment's alpha.
        if (mask != nullptr) {
            alignas(16) std::uint32_t m[chunk];
            sample_chunk(*mask, ma, mb, n, bilinear, false, m);
            if (flat) {
                const std::uint32_t ca = flat_colour >> 24;
                for (int i = 0; i < n; ++i) {
                    frag[i] = (frag[i] & 0x00FFFFFFu) | (div255(ca * (m[i] >> 24) + 127) << 24);
                }
            } else {
                for (int i = 0; i < n; ++i) {
                    frag[i] = (frag[i] & 0x00FFFFFFu) | (div255((col[i] >> 24) * (m[i] >> 24) + 127) << 24);
                }
            }
        }

        if (alpha_test) {
            const std::uint32_t ref = alpha_reference;
            for (int i = 0; i < n; ++i) {
                const bool drop = (frag[i] >> 24) <= ref;
                any_dropped |= drop && keep[i];
                keep[i] = drop ? 0 : keep[i];
            }
        }

        if (depth_mode == DepthMode::test_write || depth_mode == DepthMode::less_write) {
            for (int i = 0; i < n; ++i) {
                zbuf[i] = keep[i] ? za[i] : zbuf[i];
            }
        }

        switch (blend) {
            case BlendMode::opaque:
                if (any_dropped) {
                    for (int i = 0; i < n; ++i) {
                        dst[i] = keep[i] ? (frag[i] | 0xFF000000u) : dst[i];
                    }
                } else {
                    for (int i = 0; i < n; ++i) {
                        dst[i] = frag[i] | 0xFF000000u;
                    }
                }
                break;
            case BlendMode::alpha:
                blend_alpha(frag, keep, n, dst);
                break;
            case BlendMode::additive:
                for (int i = 0; i < n; ++i) {
                    const std::uint32_t s = frag[i];
                    const std::uint32_t d = dst[i];
                    const std::uint32_t a = keep[i] ? s >> 24 : 0;
                    std::uint32_t r = div255(((s >> 16) & 0xFFu) * a + 127) + ((d >> 16) & 0xFFu);
                    std::uint32_t g = div255(((s >> 8) & 0xFFu) * a + 127) + ((d >> 8) & 0xFFu);
                    std::uint32_t b = div255((s & 0xFFu) * a + 127) + (d & 0xFFu);
                    r = r < 255 ? r : 255;
                    g = g < 255 ? g : 255;
                    b = b < 255 ? b : 255;
                    dst[i] = 0xFF000000u | (r << 16) | (g << 8) | b;
                }
                break;
        }
    }

    // (dst (255 - a) + src a + 127) / 255 on every byte, in 16-bit lanes (the sum stays below
    // 65535); the alpha byte is then forced to 0xFF. A dropped fragment counts as alpha 0.
    static void blend_alpha(std::uint32_t* frag, const std::uint8_t* keep, int n, std::uint32_t* dst) {
        // Per byte weight: a for red, green and blue; 255 for alpha, whose source byte is set to
        // 0xFF, so that the alpha byte comes out 0xFF.
        alignas(16) std::uint32_t weight[chunk];
        for (int i = 0; i < n; ++i) {
            const std::uint32_t a = keep[i] ? frag[i] >> 24 : 0;
            weight[i] = (a | (a << 8) | (a << 16)) | 0xFF000000u;
            frag[i] |= 0xFF000000u;
        }
        const unsigned char* w = reinterpret_cast<const unsigned char*>(weight);
        const unsigned char* s = reinterpret_cast<const unsigned char*>(frag);
        unsigned char* d = reinterpret_cast<unsigned char*>(dst);
        const int m = 4 * n;
        for (int k = 0; k < m; ++k) {
            // d (255 - a) + s a + 127 = d 255 + (s - d) a + 127, exact modulo 2^16 as it fits.
            const std::uint16_t v = static_cast<std::uint16_t>((d[k] << 8) - d[k] + (s[k] - d[k]) * w[k] + 127);
            d[k] = static_cast<unsigned char>((v + 1 + (v >> 8)) >> 8);
        }
    }

    // (texel x colour + 127) / 255 on every byte, alpha included, in 16-bit lanes.
    static void modulate(std::uint32_t* frag, const std::uint32_t* col, int n) {
        unsigned char* f = reinterpret_cast<unsigned char*>(frag);
        const unsigned char* c = reinterpret_cast<const unsigned char*>(col);
        const int m = 4 * n;
        for (int k = 0; k < m; ++k) {
            const std::uint16_t v = static_cast<std::uint16_t>(f[k] * c[k] + 127);
            f[k] = static_cast<unsigned char>((v + 1 + (v >> 8)) >> 8);
        }
    }
};

}  // namespace soft_detail

using soft_detail::channel_of;
using soft_detail::next_span;
using soft_detail::RasterVertex;
using soft_detail::Segment;
using soft_detail::setup_triangle;
using soft_detail::SpanShader;
using soft_detail::TriangleSetup;

// ---------------------------------------------------------------------------------------------
// Shared building blocks

void quantize_4bit(std::uint32_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t p = pixels[i];
        std::uint32_t q = 0;
        for (std::uint32_t shift = 0; shift < 32; shift += 8) {
            const std::uint32_t c = (p >> shift) & 0xFFu;
            q |= ((c * 15 + 127) / 255 * 17) << shift;
        }
        pixels[i] = q;
    }
}

std::uint32_t sample_bilinear(const SoftTexture& texture, float u, float v, bool repeat) {
    const std::int32_t w = texture.width;
    const std::int32_t h = texture.height;
    if (w <= 0 || h <= 0 || texture.pixels.empty()) {
        return 0;
    }
    const AxisSample sx = axis_sample(w, u);
    const AxisSample sy = axis_sample(h, v);
    std::int32_t x0, x1, y0, y1;
    if (repeat) {
        x0 = wrap_index(sx.i0, w);
        x1 = wrap_index(sx.i0 + 1, w);
        y0 = wrap_index(sy.i0, h);
        y1 = wrap_index(sy.i0 + 1, h);
    } else {
        x0 = clamp_index(sx.i0, w);
        x1 = clamp_index(sx.i0 + 1, w);
        y0 = clamp_index(sy.i0, h);
        y1 = clamp_index(sy.i0 + 1, h);
    }
    const std::size_t stride = static_cast<std::size_t>(w);
    const std::uint32_t* px = texture.pixels.data();
    return bilinear_mix(px[static_cast<std::size_t>(y0) * stride + static_cast<std::size_t>(x0)],
                        px[static_cast<std::size_t>(y0) * stride + static_cast<std::size_t>(x1)],
                        px[static_cast<std::size_t>(y1) * stride + static_cast<std::size_t>(x0)],
                        px[static_cast<std::size_t>(y1) * stride + static_cast<std::size_t>(x1)],
                        static_cast<std::uint32_t>(sx.weight), static_cast<std::uint32_t>(sy.weight));
}

std::uint32_t sample_nearest(const SoftTexture& texture, float u, float v, bool repeat) {
    const std::int32_t w = texture.width;
    const std::int32_t h = texture.height;
    if (w <= 0 || h <= 0 || texture.pixels.empty()) {
        return 0;
    }
    std::int32_t x = nearest_index(w, u);
    std::int32_t y = nearest_index(h, v);
    x = repeat ? wrap_index(x, w) : clamp_index(x, w);
    y = repeat ? wrap_index(y, h) : clamp_index(y, h);
    return texture.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)];
}

IntRect intersect_rect(const IntRect& a, const IntRect& b) {
    const std::int64_t x0 = std::max<std::int64_t>(a.x, b.x);
    const std::int64_t y0 = std::max<std::int64_t>(a.y, b.y);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{a.x} + a.w, std::int64_t{b.x} + b.w);
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{a.y} + a.h, std::int64_t{b.y} + b.h);
    return IntRect{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
                   static_cast<std::int32_t>(std::max<std::int64_t>(0, x1 - x0)),
                   static_cast<std::int32_t>(std::max<std::int64_t>(0, y1 - y0))};
}

// ---------------------------------------------------------------------------------------------
// Rasteriser

namespace {

RasterVertex widen(const MaskedRenderVertex& p) {
    return RasterVertex{p.x, p.y, p.z, p.u, p.v, p.mask_u, p.mask_v, p.argb};
}

RasterVertex widen(const RenderVertex& p) { return RasterVertex{p.x, p.y, p.z, p.u, p.v, 0.0f, 0.0f, p.argb}; }

void raster_single(const SpanShader& sh, TriangleSetup& t) {
    Segment seg;
    for (std::int64_t row = t.row0; row <= t.row1; ++row) {
        if (next_span(t, row, seg)) {
            sh.run(row, &seg, 1);
        }
    }
}

// Two triangles row by row, each row's pixels of the first before those of the second.
void raster_pair(const SpanShader& sh, TriangleSetup& a, TriangleSetup& b) {
    Segment segs[2];
    for (std::int64_t row = std::min(a.row0, b.row0); row <= std::max(a.row1, b.row1); ++row) {
        int count = 0;
        if (next_span(a, row, segs[count])) {
            ++count;
        }
        if (next_span(b, row, segs[count])) {
            ++count;
        }
        if (count > 0) {
            sh.run(row, segs, count);
        }
    }
}

// Clips a triangle that reaches beyond the guard band to it and draws the rest as a fan. Every
// attribute is linear in screen space, so the pieces interpolate as the whole would.
void raster_guarded(const SpanShader& sh, const IntRect& clip, const RasterVertex* in) {
    struct ClipVertex {
        double x, y, z, u, v, mu, mv;
        double c[4];
    };
    const bool flat = in[0].argb == in[1].argb && in[0].argb == in[2].argb;
    auto to_clip = [](const RasterVertex& p) {
        ClipVertex c{p.x, p.y, p.z, p.u, p.v, p.mask_u, p.mask_v, {}};
        for (int k = 0; k < 4; ++k) {
            c.c[k] = channel_of(p.argb, k);
        }
        return c;
    };
    auto lerp = [](const ClipVertex& a, const ClipVertex& b, double t) {
        auto mix = [t](double x, double y) { return x + (y - x) * t; };
        ClipVertex r{mix(a.x, b.x), mix(a.y, b.y),   mix(a.z, b.z),   mix(a.u, b.u),
                     mix(a.v, b.v), mix(a.mu, b.mu), mix(a.mv, b.mv), {}};
        for (int k = 0; k < 4; ++k) {
            r.c[k] = mix(a.c[k], b.c[k]);
        }
        return r;
    };
    ClipVertex poly[8] = {to_clip(in[0]), to_clip(in[1]), to_clip(in[2])};
    int count = 3;
    const double g = raster_guard_band;
    // Planes -x <= g, x <= g, -y <= g, y <= g; each adds at most one vertex.
    for (int plane = 0; plane < 4 && count >= 3; ++plane) {
        auto dist = [plane, g](const ClipVertex& c) {
            const double s = (plane & 1) ? 1.0 : -1.0;
            return g - s * ((plane < 2) ? c.x : c.y);  // >= 0 inside
        };
        ClipVertex out[8];
        int n = 0;
        for (int i = 0; i < count; ++i) {
            const ClipVertex& a = poly[i];
            const ClipVertex& b = poly[(i + 1) % count];
            const double da = dist(a);
            const double db = dist(b);
            if (da >= 0.0) {
                out[n++] = a;
            }
            if ((da >= 0.0) != (db >= 0.0)) {
                out[n++] = lerp(a, b, da / (da - db));
            }
        }
        std::copy(out, out + n, poly);
        count = n;
    }
    if (count < 3) {
        return;
    }
    RasterVertex v[8];
    for (int i = 0; i < count; ++i) {
        const ClipVertex& c = poly[i];
        std::uint32_t argb = in[0].argb;
        if (!flat) {
            argb = 0;
            for (int k = 0; k < 4; ++k) {
                argb |= static_cast<std::uint32_t>(std::clamp(c.c[k] + 0.5, 0.0, 255.0)) << (24 - 8 * k);
            }
        }
        // Rounding may leave a crossing a hair outside the plane it was cut at.
        v[i] = RasterVertex{
            std::clamp(c.x, -g, g),  std::clamp(c.y, -g, g),   static_cast<float>(c.z),  static_cast<float>(c.u),
            static_cast<float>(c.v), static_cast<float>(c.mu), static_cast<float>(c.mv), argb};
    }
    TriangleSetup t;
    for (int i = 1; i + 1 < count; ++i) {
        if (setup_triangle(v[0], v[i], v[i + 1], clip, sh.texture != nullptr, sh.mask != nullptr, t)) {
            raster_single(sh, t);
        }
    }
}

enum class TriangleKind { none, plain, guarded };

// Non-finite positions or depths have no place on screen and draw nothing; positions beyond
// the guard band are clipped before the fixed-point conversion.
template <typename V>
TriangleKind classify(const V* p, RasterVertex* out) {
    bool outside = false;
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(p[k].x) || !std::isfinite(p[k].y) || !std::isfinite(p[k].z)) {
            return TriangleKind::none;
        }
        out[k] = widen(p[k]);
        outside = outside || std::fabs(out[k].x) > raster_guard_band || std::fabs(out[k].y) > raster_guard_band;
    }
    return outside ? TriangleKind::guarded : TriangleKind::plain;
}

// A triangle list, two triangles at a time.
template <typename V>
void raster_list(const SpanShader& sh, const IntRect& clip, const V* vertices, std::int32_t count) {
    const std::int32_t triangles = count / 3;
    const bool textured = sh.texture != nullptr;
    const bool masked = sh.mask != nullptr;
    for (std::int32_t i = 0; i < triangles; i += 2) {
        const int here = std::min<std::int32_t>(2, triangles - i);
        RasterVertex v[2][3];
        TriangleKind kind[2];
        TriangleSetup setup[2];
        bool ready[2] = {false, false};
        for (int k = 0; k < here; ++k) {
            kind[k] = classify(vertices + 3 * (i + k), v[k]);
            if (kind[k] == TriangleKind::plain) {
                ready[k] = setup_triangle(v[k][0], v[k][1], v[k][2], clip, textured, masked, setup[k]);
            }
        }
        if (here == 2 && ready[0] && ready[1]) {
            raster_pair(sh, setup[0], setup[1]);
            continue;
        }
        for (int k = 0; k < here; ++k) {
            if (ready[k]) {
                raster_single(sh, setup[k]);
            } else if (kind[k] == TriangleKind::guarded) {
                raster_guarded(sh, clip, v[k]);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SoftRenderer

SoftRenderer::SoftRenderer(RenderWindow* window, const ScreenMode& mode) : window_(window) { set_screen_mode(mode); }

SoftRenderer::~SoftRenderer() = default;

const char* SoftRenderer::name() const { return window_ != nullptr ? "GDI" : "Software"; }

void SoftRenderer::log_mode() const { log_line("GDI: %s, %dx%d", display_mode_name(mode_.kind), width_, height_); }

bool SoftRenderer::set_screen_mode(const ScreenMode& mode) {
    if (window_ == nullptr) {
        mode_ = mode;
        mode_.kind = DisplayMode::window;
        mode_.vsync = false;
        resize(mode.width, mode.height);
        mode_.width = width_;
        mode_.height = height_;
        return true;
    }
    ScreenMode m = mode;
    if (m.kind == DisplayMode::exclusive) {
        log_line("GDI: kein exklusiver Vollbildmodus, stattdessen randlos");
        m.kind = DisplayMode::borderless;
    }
    if (m.kind == DisplayMode::borderless) {
        window_->show_borderless();
    } else {
        m.kind = DisplayMode::window;
        window_->show_windowed(m.width, m.height);
    }
    m.vsync = false;
    mode_ = m;
    resize(window_->client_width(), window_->client_height());
    log_mode();
    return true;
}

void SoftRenderer::resize(std::int32_t w, std::int32_t h) {
    w = std::clamp(w, 1, max_frame_size);
    h = std::clamp(h, 1, max_frame_size);
    if (w == width_ && h == height_) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    try {
        std::vector<std::uint32_t> colour(count, 0xFF000000u);
        std::vector<float> depth(count, 1.0f);
        colour_.swap(colour);
        depth_.swap(depth);
    } catch (const std::bad_alloc&) {
        // Keep drawing at the old size; a renderer never throws.
        log_line("GDI: kein Speicher für %dx%d", w, h);
        if (!colour_.empty()) {
            return;
        }
        w = 1;
        h = 1;
        colour_.assign(1, 0xFF000000u);
        depth_.assign(1, 1.0f);
    }
    width_ = w;
    height_ = h;
    clip_ = IntRect{0, 0, w, h};
}

const SoftTexture* SoftRenderer::live(TextureId id) const {
    if (id == 0 || id > textures_.size()) {
        return nullptr;
    }
    const SoftTexture& t = textures_[id - 1];
    return t.used ? &t : nullptr;
}

TextureId SoftRenderer::create_texture(const Image& picture, std::uint8_t format) {
    if (picture.empty() || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        return 0;
    }
    SoftTexture t;
    t.width = picture.width;
    t.height = picture.height;
    try {
        t.pixels.assign(picture.pixels.begin(),
                        picture.pixels.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(t.width) *
                                                                             static_cast<std::size_t>(t.height)));
    } catch (const std::bad_alloc&) {
        log_line("GDI: kein Speicher für eine Textur von %dx%d", t.width, t.height);
        return 0;
    }
    t.format = format == texture_format_argb4444 ? texture_format_argb4444 : texture_format_argb32;
    t.used = true;
    if (t.format == texture_format_argb4444) {
        quantize_4bit(t.pixels.data(), t.pixels.size());
    }
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        if (!textures_[i].used) {
            textures_[i] = std::move(t);
            return static_cast<TextureId>(i + 1);
        }
    }
    textures_.push_back(std::move(t));
    return static_cast<TextureId>(textures_.size());
}

bool SoftRenderer::update_texture(TextureId id, const Image& picture) {
    const SoftTexture* t = live(id);
    if (t == nullptr || picture.width != t->width || picture.height != t->height ||
        picture.pixels.size() < t->pixels.size()) {
        return false;
    }
    SoftTexture& slot = textures_[id - 1];
    std::copy(picture.pixels.begin(), picture.pixels.begin() + static_cast<std::ptrdiff_t>(slot.pixels.size()),
              slot.pixels.begin());
    if (slot.format == texture_format_argb4444) {
        quantize_4bit(slot.pixels.data(), slot.pixels.size());
    }
    return true;
}

bool SoftRenderer::update_texture_rect(TextureId id, std::int32_t x, std::int32_t y, const Image& picture) {
    const SoftTexture* t = live(id);
    if (t == nullptr || picture.empty() || picture.width <= 0 || picture.height <= 0 || x < 0 || y < 0 ||
        std::int64_t{x} + picture.width > t->width || std::int64_t{y} + picture.height > t->height ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        return false;
    }
    SoftTexture& slot = textures_[id - 1];
    const std::size_t pw = static_cast<std::size_t>(picture.width);
    std::vector<std::uint32_t> row(pw);
    for (std::int32_t r = 0; r < picture.height; ++r) {
        std::memcpy(row.data(), picture.pixels.data() + static_cast<std::size_t>(r) * pw, pw * sizeof(std::uint32_t));
        if (slot.format == texture_format_argb4444) {
            quantize_4bit(row.data(), pw);
        }
        std::memcpy(slot.pixels.data() + static_cast<std::size_t>(y + r) * static_cast<std::size_t>(slot.width) +
                        static_cast<std::size_t>(x),
                    row.data(), pw * sizeof(std::uint32_t));
    }
    return true;
}

void SoftRenderer::release_texture(TextureId id) {
    if (live(id) == nullptr) {
        return;
    }
    textures_[id - 1] = SoftTexture{};
}

bool SoftRenderer::texture_size(TextureId id, std::int32_t* w, std::int32_t* h) const {
    const SoftTexture* t = live(id);
    if (t == nullptr) {
        return false;
    }
    if (w != nullptr) {
        *w = t->width;
    }
    if (h != nullptr) {
        *h = t->height;
    }
    return true;
}

bool SoftRenderer::begin_frame(std::uint32_t rgb) {
    if (window_ != nullptr) {
        if (window_->is_minimized()) {
            return false;
        }
        const std::int32_t cw = window_->client_width();
        const std::int32_t ch = window_->client_height();
        if (mode_.kind == DisplayMode::window) {
            mode_.width = cw;
            mode_.height = ch;
        }
        resize(cw, ch);
    }
    std::fill(colour_.begin(), colour_.end(), 0xFF000000u | (rgb & 0x00FFFFFFu));
    if (depth_written_) {
        std::fill(depth_.begin(), depth_.end(), 1.0f);
        depth_written_ = false;
    }
    alpha_test_ = false;
    clip_ = IntRect{0, 0, width_, height_};
    filter_ = 1;
    wrap_ = false;
    return true;
}

void SoftRenderer::end_frame(Image* screenshot) {
    if (screenshot != nullptr) {
        screenshot->width = width_;
        screenshot->height = height_;
        screenshot->pixels = colour_;
    }
    if (window_ != nullptr) {
        window_->present_gdi(colour_.data(), width_, height_);
    }
}

void SoftRenderer::set_clip_rect(const IntRect* rect) {
    const IntRect frame{0, 0, width_, height_};
    clip_ = rect != nullptr ? intersect_rect(*rect, frame) : frame;
}

void SoftRenderer::set_filtering(bool bilinear) { filter_ = bilinear ? 1 : 0; }

void SoftRenderer::set_alpha_test(bool on, std::uint8_t reference) {
    alpha_test_ = on;
    alpha_reference_ = reference;
}

void SoftRenderer::set_texture_wrap(bool repeat) { wrap_ = repeat; }

void SoftRenderer::draw_sprite(TextureId id, const IntRect* source, const FloatRect* dest, std::uint32_t argb,
                               BlendMode blend) {
    if (dest == nullptr) {
        return;
    }
    const SoftTexture* tex = live(id);
    float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
    if (tex != nullptr) {
        const IntRect src = source != nullptr ? *source : IntRect{0, 0, tex->width, tex->height};
        const float iw = static_cast<float>(tex->width);
        const float ih = static_cast<float>(tex->height);
        left = static_cast<float>(src.x) / iw;
        top = static_cast<float>(src.y) / ih;
        right = static_cast<float>(std::int64_t{src.x} + src.w) / iw;
        bottom = static_cast<float>(std::int64_t{src.y} + src.h) / ih;
    }
    const float x0 = dest->x;
    const float y0 = dest->y;
    const float x1 = dest->x + dest->w;
    const float y1 = dest->y + dest->h;
    const MaskedRenderVertex tl{x0, y0, 0.0f, left, top, 0.0f, 0.0f, argb};
    const MaskedRenderVertex tr{x1, y0, 0.0f, right, top, 0.0f, 0.0f, argb};
    const MaskedRenderVertex br{x1, y1, 0.0f, right, bottom, 0.0f, 0.0f, argb};
    const MaskedRenderVertex bl{x0, y1, 0.0f, left, bottom, 0.0f, 0.0f, argb};
    const MaskedRenderVertex corners[6] = {tl, tr, br, tl, br, bl};
    raster_list(shader(tex, nullptr, blend, DepthMode::off), clip_, corners, 6);
}

void SoftRenderer::draw_triangles(TextureId id, const RenderVertex* vertices, std::int32_t count, BlendMode blend,
                                  DepthMode depth) {
    if (vertices == nullptr || count < 3) {
        return;
    }
    raster_list(shader(live(id), nullptr, blend, depth), clip_, vertices, count);
}

void SoftRenderer::draw_masked_triangles(TextureId id, TextureId mask, const MaskedRenderVertex* vertices,
                                         std::int32_t count, BlendMode blend, DepthMode depth) {
    if (vertices == nullptr || count < 3) {
        return;
    }
    raster_list(shader(live(id), live(mask), blend, depth), clip_, vertices, count);
}

void SoftRenderer::draw_image_fitted(const Image& picture) {
    if (picture.empty() || picture.width <= 0 || picture.height <= 0 ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        return;
    }
    const IntRect dest = fit_rect(picture.width, picture.height, width_, height_, false);
    const IntRect area = intersect_rect(dest, clip_);
    if (area.w <= 0 || area.h <= 0 || dest.h <= 0 || dest.w <= 0) {
        return;
    }
    const std::size_t pw = static_cast<std::size_t>(picture.width);
    fitted_columns_.resize(static_cast<std::size_t>(area.w));
    for (std::int32_t i = 0; i < area.w; ++i) {
        const std::int64_t col = std::int64_t{area.x + i - dest.x} * picture.width / dest.w;
        fitted_columns_[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(col);
    }
    for (std::int32_t y = area.y; y < area.y + area.h; ++y) {
        const std::int64_t src_row = std::int64_t{y - dest.y} * picture.height / dest.h;
        const std::uint32_t* src = picture.pixels.data() + static_cast<std::size_t>(src_row) * pw;
        std::uint32_t* dst = colour_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                             static_cast<std::size_t>(area.x);
        for (std::int32_t i = 0; i < area.w; ++i) {
            dst[i] = src[fitted_columns_[static_cast<std::size_t>(i)]] | 0xFF000000u;
        }
    }
}

SpanShader SoftRenderer::shader(const SoftTexture* texture, const SoftTexture* mask, BlendMode blend, DepthMode depth) {
    SpanShader sh;
    sh.colour = colour_.data();
    sh.depth = depth_.data();
    sh.frame_width = width_;
    sh.texture = texture;
    sh.mask = mask;
    sh.bilinear = filter_ == 1;
    sh.repeat = wrap_;
    sh.alpha_test = alpha_test_;
    sh.alpha_reference = alpha_reference_;
    sh.blend = blend;
    sh.depth_mode = depth;
    depth_written_ = depth_written_ || depth == DepthMode::test_write || depth == DepthMode::less_write;
    const bool fusable = texture != nullptr && mask == nullptr && depth == DepthMode::off && texture->width <= 32767 &&
                         texture->height <= 32767 && (!wrap_ || (is_pow2(texture->width) && is_pow2(texture->height)));
    // Four pixels at a time pay off for blended spans; opaque ones, such as the ground, are
    // faster through the chunked path.
    sh.fused = fusable && blend != BlendMode::opaque;
#if defined(ORVANE_SOFT_WIDE)
    sh.wide = fusable && cpu_has_avx2();
#endif
    return sh;
}

std::unique_ptr<Renderer> create_soft_renderer(RenderWindow* window, const ScreenMode& mode) {
    return std::make_unique<SoftRenderer>(window, mode);
}

}  // namespace orvane
