/*
 * Draws one segment of a flat-coloured, textured triangle straight into the frame, four pixels a
 * round, without the chunk arrays of the scalar path. run_fused picks the AVX-encoded or the plain
 * build of the same inlined body. The body first checks that it can hold the edge values in 32
 * bits; if not, it returns false with the frame untouched, and SpanShader::run draws the segment
 * with run_span instead. Otherwise each round goes from edge values to coordinates, texels,
 * colour, alpha test and blend. Depth and mask are not looked at, so the caller must have ruled
 * them out.
 */
#include <cmath>
#include <cstring>

#include "render/soft_span_shader.hpp"

// The four-pixel path in SSE2 registers, lane by lane the same arithmetic as the scalar path.
#if defined(__SSE2__)
#include <emmintrin.h>

namespace orvane::soft_detail {
namespace {

// Four pixels at a time in SSE2 registers, lane by lane the same arithmetic as the scalar
// samplers and the chunked loops above.

inline __m128i select_si128(__m128i mask, __m128i a, __m128i b) {
    // Mask lanes must be all ones or all zeros, as the compare instructions produce them; a takes
    // the ones and b the zeros.
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// To 0..hi.
inline __m128i clamp_index4(__m128i x, __m128i hi) {
    // SSE2 has no minimum or maximum for signed 32-bit lanes, so compares stand in. Negative lanes
    // are cleared first, then those above hi are replaced by it.
    x = _mm_andnot_si128(_mm_cmplt_epi32(x, _mm_setzero_si128()), x);
    return select_si128(_mm_cmpgt_epi32(x, hi), hi, x);
}

// clamp_texel_coord: maxps and minps answer their second operand for NaN, as the scalar form does.
inline __m128 clamp_texel_coord4(__m128 s) {
    return _mm_min_ps(_mm_max_ps(s, _mm_set1_ps(-1.0e9f)), _mm_set1_ps(1.0e9f));
}

// Truncates, then corrects lanes that were rounded up. A true comparison is all ones, which is -1
// as an integer, so adding it takes one off: -0.25 goes to 0 and then to -1. The input must have
// been through clamp_texel_coord4 to be within the range of the conversion.
inline __m128i floor_to_int4(__m128 s) {
    const __m128i i = _mm_cvttps_epi32(s);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(s, _mm_cvtepi32_ps(i))));
}

// Per-pixel values 0..256 (32-bit lanes) spread over the four 16-bit channel lanes of pixels
// 0 and 1 (lo) and 2 and 3 (hi).
inline void spread_weight4(__m128i w, __m128i& lo, __m128i& hi) {
    // Narrowing saturates at 32767, far above 256, so the weights survive it. Doubling to 16-bit
    // pairs and then to 32-bit pairs leaves four copies of weight 0 followed by four of weight 1
    // in lo.
    const __m128i p = _mm_packs_epi32(w, w);
    const __m128i d = _mm_unpacklo_epi16(p, p);
    lo = _mm_unpacklo_epi32(d, d);
    hi = _mm_unpackhi_epi32(d, d);
}

// bilinear_mix on two pixels in 16-bit lanes (see bilinear_mix_chunk for why each sum fits).
inline __m128i bilinear_mix_half(__m128i c00, __m128i c10, __m128i c01, __m128i c11, __m128i a, __m128i b, __m128i nb) {
    const __m128i ff = _mm_set1_epi16(0xFF);
    // A negative difference wraps modulo 2^16 and the addition wraps it back. For 200 and 100 at
    // weight 64 the lane ends at 44800.
    const __m128i top = _mm_add_epi16(_mm_slli_epi16(c00, 8), _mm_mullo_epi16(_mm_sub_epi16(c10, c00), a));
    const __m128i bottom = _mm_add_epi16(_mm_slli_epi16(c01, 8), _mm_mullo_epi16(_mm_sub_epi16(c11, c01), a));
    const __m128i high =
        _mm_add_epi16(_mm_mullo_epi16(_mm_srli_epi16(bottom, 8), b), _mm_mullo_epi16(_mm_srli_epi16(top, 8), nb));
    const __m128i low =
        _mm_add_epi16(_mm_mullo_epi16(_mm_and_si128(bottom, ff), b), _mm_mullo_epi16(_mm_and_si128(top, ff), nb));
    // The final shift leaves 0 to 255 in each 16-bit lane, so packing to bytes later does not
    // saturate.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(high, _mm_srli_epi16(low, 8)), _mm_set1_epi16(128)), 8);
}

// (v + 1 + (v >> 8)) >> 8 in 16-bit lanes: v / 255 rounded down for v below 65535.
inline __m128i div255_epi16(__m128i v) {
    // The largest product in use, 255 x 255 + 127 = 65152, gives (65152 + 1 + 254) >> 8 = 255, and
    // the sum still fits the lane.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(v, _mm_set1_epi16(1)), _mm_srli_epi16(v, 8)), 8);
}

// (texel x colour + 127) / 255 on every byte; colour holds the colour's four bytes as 16-bit lanes, twice.
inline __m128i modulate4(__m128i frag, __m128i colour) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i c127 = _mm_set1_epi16(127);
    // The bytes are widened with zeros to leave room for the product, two pixels per half, and
    // packed together again at the end.
    const __m128i lo = div255_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(frag, zero), colour), c127));
    const __m128i hi = div255_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(frag, zero), colour), c127));
    return _mm_packus_epi16(lo, hi);
}

// Texel offsets y * w + x; both below 32768, so one 16-bit multiply-add forms the product.
inline __m128i texel_offset4(__m128i x, __m128i y, __m128i w) { return _mm_add_epi32(_mm_madd_epi16(y, w), x); }

}  // namespace

// One segment of a flat-coloured triangle, four pixels at a time, each pixel carried from
// its weights to the frame in registers; only where `fused` allows it. False when the
// segment's edge values need the double path.
bool SpanShader::run_fused(std::int64_t row, const Segment& s) const {
#if defined(__x86_64__) || defined(__i386__)
    // The processor is asked once, on the first call; later calls read the stored answer.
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
__attribute__((target("avx"))) bool SpanShader::run_fused_vex(std::int64_t row, const Segment& s) const {
    // The body is inlined here and so is compiled under this function's target. A plain call would
    // run the SSE2 encoding.
    return run_fused_body(row, s);
}
#endif

// always_inline is needed for the two encodings: each caller gets its own copy of the body, built
// for its own target. The work is the same in both, so the pixels are too.
__attribute__((always_inline)) inline bool SpanShader::run_fused_body(std::int64_t row, const Segment& s) const {
    const TriangleSetup& t = *s.tri;
    const int m = s.n;
    constexpr double small = 1073741824.0;  // 2^30, as in shade
    const double last = static_cast<double>(m - 1);
    // This has to come before the first store, since on false the caller draws the whole segment
    // again, and blending twice would show. Checking both ends is enough for a linear value. The
    // negated form also refuses NaN, for which the comparisons are false.
    if (!t.flat || !(std::fabs(s.e1) < small && std::fabs(s.e1 + last * s.s1) < small && std::fabs(s.e2) < small &&
                     std::fabs(s.e2 + last * s.s2) < small)) {
        return false;
    }
    // The first four edge values. Unsigned arithmetic makes the wrap-around defined: a start of
    // 100 and a step of -16 give 100, 84, 68 and 52.
    auto lanes = [m](double e, double step) {
        const std::uint32_t i = static_cast<std::uint32_t>(static_cast<std::int32_t>(e));
        // With a single pixel the range check above says nothing about the step, which may not fit
        // 32 bits, so it is not converted and 0 is used. With more pixels both ends are below
        // 2^30, so the step fits.
        const std::uint32_t d = m > 1 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(step)) : 0u;
        // Lanes past the segment's end may wrap around; they are clamped into the texture
        // like any other and never stored.
        return _mm_setr_epi32(static_cast<std::int32_t>(i), static_cast<std::int32_t>(i + d),
                              static_cast<std::int32_t>(i + 2 * d), static_cast<std::int32_t>(i + 3 * d));
    };
    __m128i e1 = lanes(s.e1, s.s1);
    __m128i e2 = lanes(s.e2, s.s2);
    // A round moves on by four pixels, hence four times the step, with the same care for a single
    // pixel.
    const __m128i step1 = _mm_set1_epi32(
        static_cast<std::int32_t>(4u * (m > 1 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(s.s1)) : 0u)));
    const __m128i step2 = _mm_set1_epi32(
        static_cast<std::int32_t>(4u * (m > 1 ? static_cast<std::uint32_t>(static_cast<std::int32_t>(s.s2)) : 0u)));
    const __m128 inv = _mm_set1_ps(t.inv_area);
    const __m128 u0 = _mm_set1_ps(t.u.a0), ud1 = _mm_set1_ps(t.u.d1), ud2 = _mm_set1_ps(t.u.d2);
    const __m128 v0 = _mm_set1_ps(t.v.a0), vd1 = _mm_set1_ps(t.v.d1), vd2 = _mm_set1_ps(t.v.d2);

    // The texture is dereferenced without a test; `fused` promises that there is one.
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
    // The four colour bytes as 16-bit lanes, twice over, to match the two pixels that modulate4
    // handles in each half.
    const __m128i colour16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<std::int32_t>(flat_colour)), zero);
    const __m128i reference = _mm_set1_epi32(alpha_reference);
    const __m128i opaque_alpha = _mm_set1_epi32(static_cast<std::int32_t>(0xFF000000u));

    std::uint32_t* dst =
        colour + static_cast<std::size_t>(row) * static_cast<std::size_t>(frame_width) + static_cast<std::size_t>(s.x);
    // Texel offsets for the lookups: four groups of four for bilinear, the first group alone for
    // nearest.
    alignas(16) std::int32_t off[16];
    // The last round may hold fewer than four pixels of the segment. Its spare lanes are still
    // sampled, which is harmless to the reads because their indices are clamped or masked too.
    for (int i = 0; i < m; i += 4) {
        const __m128 b1 = _mm_mul_ps(_mm_cvtepi32_ps(e1), inv);
        const __m128 b2 = _mm_mul_ps(_mm_cvtepi32_ps(e2), inv);
        // Stepped after this round's weights have been taken. Whole-number steps gather no error
        // along the segment.
        e1 = _mm_add_epi32(e1, step1);
        e2 = _mm_add_epi32(e2, step2);
        // The additions run in the order of Attribute::fill; regrouping them could round
        // differently and part the two paths.
        const __m128 u = _mm_add_ps(_mm_add_ps(u0, _mm_mul_ps(ud1, b1)), _mm_mul_ps(ud2, b2));
        const __m128 v = _mm_add_ps(_mm_add_ps(v0, _mm_mul_ps(vd1, b1)), _mm_mul_ps(vd2, b2));

        __m128i frag;
        if (bilinear) {
            // Half a texel is taken off so that whole numbers fall on texel centres, as in
            // axis_sample.
            const __m128 su = clamp_texel_coord4(_mm_sub_ps(_mm_mul_ps(fw, u), _mm_set1_ps(0.5f)));
            const __m128 sv = clamp_texel_coord4(_mm_sub_ps(_mm_mul_ps(fh, v), _mm_set1_ps(0.5f)));
            const __m128i ix = floor_to_int4(su);
            const __m128i iy = floor_to_int4(sv);
            const __m128 half = _mm_set1_ps(0.5f);
            const __m128 scale = _mm_set1_ps(256.0f);
            // Truncating after adding a half rounds to the nearest 1/256. The result may be 256,
            // which the mix takes as the second texel in full.
            const __m128i wa =
                _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(su, _mm_cvtepi32_ps(ix)), scale), half));
            const __m128i wb =
                _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_sub_ps(sv, _mm_cvtepi32_ps(iy)), scale), half));
            __m128i x0, x1, y0, y1;
            if (repeat) {
                // The mask is a true wrap only for powers of two, which `fused` demands of a
                // repeated texture. With a width of 8, column 7 has column 0 as its neighbour.
                x0 = _mm_and_si128(ix, wmax);
                x1 = _mm_and_si128(_mm_add_epi32(ix, one), wmax);
                y0 = _mm_and_si128(iy, hmax);
                y1 = _mm_and_si128(_mm_add_epi32(iy, one), hmax);
            } else {
                // Each neighbour is clamped from the raw index, so beyond an edge both columns are
                // the same and the border colour continues.
                x0 = clamp_index4(ix, wmax);
                x1 = clamp_index4(_mm_add_epi32(ix, one), wmax);
                y0 = clamp_index4(iy, hmax);
                y1 = clamp_index4(_mm_add_epi32(iy, one), hmax);
            }
            const __m128i o00 = texel_offset4(x0, y0, wide);
            const __m128i o01 = texel_offset4(x0, y1, wide);
            __m128i c00, c10, c01, c11;
            // Asks whether the second column directly follows the first in all four lanes. It
            // fails where a lane was clamped at an edge or wrapped, and there a joint load would
            // fetch the wrong neighbour.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(x1, _mm_add_epi32(x0, one))) == 0xFFFF) {
                // Each pixel's two columns lie side by side: one 64-bit load a row.
                const __m128i run0 = _mm_add_epi32(_mm_shuffle_epi32(o00, 0), ramp);
                const __m128i run1 = _mm_add_epi32(_mm_shuffle_epi32(o01, 0), ramp);
                const int a0 = _mm_cvtsi128_si32(o00);
                const int a1 = _mm_cvtsi128_si32(o01);
                // Both rows are compared with an unbroken run from their first offset. This holds
                // for a texture drawn unscaled and unrotated, where offsets such as 40, 41, 42 and
                // 43 can be loaded at once.
                if (_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi32(o00, run0), _mm_cmpeq_epi32(o01, run1))) ==
                    0xFFFF) {
                    // Four neighbouring texels: whole rows of them.
                    c00 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + a0));
                    // The second columns are the same run one texel on. Its last element is the
                    // fourth pixel's x1, already known to be a valid column, so the load stays in
                    // the texture.
                    c10 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + a0 + 1));
                    c01 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + a1));
                    c11 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + a1 + 1));
                } else {
                    _mm_store_si128(reinterpret_cast<__m128i*>(off), o00);
                    _mm_store_si128(reinterpret_cast<__m128i*>(off + 4), o01);
                    // Loads a texel and its right-hand neighbour together, so eight loads serve
                    // the sixteen texels.
                    auto pair = [px](std::int32_t o) {
                        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(px + o));
                    };
                    // Interleaving two pairs puts both left texels in the low half and both right
                    // texels in the high half. Joining the low halves of t0 and t1 then gives c00
                    // in pixel order, and the high halves c10.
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
                // The general case looks up each texel by itself. The groups in off follow the
                // order c00, c10, c01, c11, which the gather calls below rely on.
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
            // Tests for weights of exactly 0 in all lanes. A weight of 256 is left to the mix,
            // which then returns the second texel unchanged, so the result is the same.
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_or_si128(wa, wb), zero)) == 0xFFFF) {
                // Every pixel on a texel centre (a sprite drawn 1:1 on whole pixels): the
                // mix with weights 0 gives c00 unchanged.
                frag = c00;
            } else {
                __m128i a_lo, a_hi, b_lo, b_hi;
                spread_weight4(wa, a_lo, a_hi);
                spread_weight4(wb, b_lo, b_hi);
                const __m128i full = _mm_set1_epi16(256);
                // Each half mixes two pixels, with the texel bytes widened by zeros to 16 bits.
                // The complement 256 - b is passed in ready-made because the mix uses it twice.
                const __m128i lo = bilinear_mix_half(_mm_unpacklo_epi8(c00, zero), _mm_unpacklo_epi8(c10, zero),
                                                     _mm_unpacklo_epi8(c01, zero), _mm_unpacklo_epi8(c11, zero), a_lo,
                                                     b_lo, _mm_sub_epi16(full, b_lo));
                const __m128i hi = bilinear_mix_half(_mm_unpackhi_epi8(c00, zero), _mm_unpackhi_epi8(c10, zero),
                                                     _mm_unpackhi_epi8(c01, zero), _mm_unpackhi_epi8(c11, zero), a_hi,
                                                     b_hi, _mm_sub_epi16(full, b_hi));
                frag = _mm_packus_epi16(lo, hi);
            }
        } else {
            // Nearest lookup takes the texel containing the coordinate, so no half is subtracted
            // here.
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
        // White is skipped because multiplying by 255 and dividing with this rounding gives each
        // byte back.
        if (modulated) {
            frag = modulate4(frag, colour16);
        }

        // Alpha, with a dropped fragment as 0 (not stored at all when opaque).
        __m128i alpha = _mm_srli_epi32(frag, 24);
        // Without an alpha test the mask stays all ones, so the opaque select takes the four new
        // pixels.
        __m128i keep = _mm_set1_epi32(-1);
        if (alpha_test) {
            // A signed compare will do, as both sides lie between 0 and 255. Alpha equal to the
            // reference fails, as in shade.
            keep = _mm_cmpgt_epi32(alpha, reference);
            alpha = _mm_and_si128(alpha, keep);
        }
        const int count = std::min(4, m - i);
        alignas(16) std::uint32_t tail[4];
        std::uint32_t* out = dst + i;
        // A full 16-byte store would run over pixels past the segment, so a short round works on a
        // copy. For 6 pixels the second round has count 2: two frame pixels go into tail, are
        // blended there and are copied back.
        if (count < 4) {
            std::memcpy(tail, out, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
            out = tail;
        }
        __m128i* out4 = reinterpret_cast<__m128i*>(out);
        switch (blend) {
            case BlendMode::opaque: {
                const __m128i src = _mm_or_si128(frag, opaque_alpha);
                // Dropped lanes get back the pixel that was just loaded, so one store serves kept
                // and dropped pixels alike.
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
                // With full alpha the blend would come out as the source: d 255 + (s - d) 255 +
                // 127 is s 255 + 127, which divides to s. The frame need not be read.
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
                // Blends two pixels in 16-bit lanes. A source below the frame value makes the
                // product wrap, and the sum wraps back: 200 towards 100 at weight 64 gives 44727,
                // then 175.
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
                // The weight's alpha byte is 0, so the packed alpha comes out as 127 / 255 = 0 and
                // adds nothing to the frame's.
                const __m128i lo = div255_epi16(_mm_add_epi16(
                    _mm_mullo_epi16(_mm_unpacklo_epi8(frag, zero), _mm_unpacklo_epi8(weight, zero)), c127));
                const __m128i hi = div255_epi16(_mm_add_epi16(
                    _mm_mullo_epi16(_mm_unpackhi_epi8(frag, zero), _mm_unpackhi_epi8(weight, zero)), c127));
                // The saturating byte addition is the minimum with 255: 200 + 100 stops there
                // without spilling into the next channel.
                const __m128i sum = _mm_adds_epu8(_mm_packus_epi16(lo, hi), _mm_loadu_si128(out4));
                _mm_storeu_si128(out4, _mm_or_si128(sum, opaque_alpha));
                break;
            }
        }
        if (count < 4) {
            // Brings back just the pixels that belong to the segment. Where the blend left early,
            // tail still holds their old values and the copy changes nothing.
            std::memcpy(dst + i, tail, sizeof(std::uint32_t) * static_cast<std::size_t>(count));
        }
    }
    // Tells the caller that the segment is finished; run_span must not draw it again.
    return true;
}

}  // namespace orvane::soft_detail

#endif
