/*
 * Turns texture coordinates into ARGB texels, for a chunk of pixels or for a single one.
 * sample_chunk runs in passes over stack arrays: coordinates become texel indices, the indices are
 * brought into the texture by clamping, masking or remainder, and the texels are fetched. For
 * bilinear lookups it also derives two weights per pixel and hands four neighbours to
 * bilinear_mix_chunk. sample_bilinear and sample_nearest take the same steps through the shared
 * helpers, so a change of rounding in one form must be made in the other. They answer 0 for an
 * empty texture, while sample_chunk needs a non-empty one and at most chunk pixels.
 */
#include <algorithm>
#include <cstring>

#include "render/soft_raster.hpp"
#include "render/soft_span_shader.hpp"

// The span samplers: texture lookups of a chunk of pixels, and the single-texel samplers
// that tests and the renderer share; the same arithmetic in both.
namespace orvane {
namespace soft_detail {
namespace {

// bilinear_mix over a chunk. All four channels of a pixel are treated alike, so the pixels are
// handled as bytes: the first-stage sums (at most 255 x 256) fit 16 bits, and the loop
// vectorises into 16-bit lanes.
void bilinear_mix_chunk(const std::uint32_t* c00, const std::uint32_t* c10, const std::uint32_t* c01,
                        const std::uint32_t* c11, const std::uint32_t* wa, const std::uint32_t* wb, int n,
                        std::uint32_t* out) {
    alignas(16) std::uint16_t a[4 * chunk], b[4 * chunk], nb[4 * chunk];
    // Multiplying by this copies a weight into four 16-bit lanes, one per channel. The largest
    // weight, 256, still fits its lane, so nothing carries into the next.
    constexpr std::uint64_t ones = 0x0001000100010001ull;
    for (int i = 0; i < n; ++i) {
        const std::uint64_t ra = wa[i] * ones;
        const std::uint64_t rb = wb[i] * ones;
        // One subtraction serves four lanes: no weight exceeds 256, so no lane borrows from its
        // neighbour. A weight of 64 leaves 192 in each.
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
        // The difference may be negative; the cast brings the sum back into range. Texels 200 and
        // 100 with weight 64 give 51200 - 6400 = 44800, which is 175 x 256.
        const std::uint16_t bottom = static_cast<std::uint16_t>((p01[k] << 8) + (p11[k] - p01[k]) * a[k]);
        // (bottom b + top (256 - b) + 0x8000) >> 16 with both split into high and low bytes:
        // each partial sum fits 16 bits, and so does the total, as the result is at most 255.
        const std::uint16_t high = static_cast<std::uint16_t>((bottom >> 8) * b[k] + (top >> 8) * nb[k]);
        const std::uint16_t low = static_cast<std::uint16_t>((bottom & 0xFF) * b[k] + (top & 0xFF) * nb[k]);
        // The 128 is the rounding half, 0x8000 with its low byte dropped. The bits lost from low
        // cannot change the result, since they are less than one unit of this sum.
        o[k] = static_cast<unsigned char>(static_cast<std::uint16_t>(high + (low >> 8) + 128) >> 8);
    }
}

}  // namespace

// Per-pixel texture lookups for one chunk of a span; the same arithmetic as the scalar samplers.
void sample_chunk(const SoftTexture& tex, const float* u, const float* v, int n, bool bilinear, bool repeat,
                  std::uint32_t* out) {
    const std::int32_t w = tex.width;
    const std::int32_t h = tex.height;
    const std::uint32_t* px = tex.pixels.data();
    // Masking replaces the remainder only if both sides are powers of two; a 64 x 48 texture takes
    // the wrap_index loops for both axes.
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
                // In two's complement the mask also wraps negative indices: with w = 8, -1 & 7 is
                // 7, the last column.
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
            // The offset is formed in size_t, so that a large texture's row product does not
            // overflow 32 bits.
            out[i] =
                px[static_cast<std::size_t>(y0[i]) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x0[i])];
        }
        return;
    }
    alignas(16) std::uint32_t wa[chunk], wb[chunk];
    const float fw = static_cast<float>(w);
    const float fh = static_cast<float>(h);
    for (int i = 0; i < n; ++i) {
        // Texel centres lie at half-integers, hence the - 0.5: with w = 4, u = 0.375 gives exactly
        // 1.0, texel 1 with weight 0. Clamping must come before the integer conversion, which is
        // undefined for NaN and huge values.
        const float su = clamp_texel_coord(fw * u[i] - 0.5f);
        const float sv = clamp_texel_coord(fh * v[i] - 0.5f);
        std::int32_t ix = static_cast<std::int32_t>(su);
        // The conversion truncates towards zero, so negative fractions need one less: -0.25
        // becomes 0, then -1, and its weight below is 192.
        ix -= (su < static_cast<float>(ix)) ? 1 : 0;
        std::int32_t iy = static_cast<std::int32_t>(sv);
        iy -= (sv < static_cast<float>(iy)) ? 1 : 0;
        // Rounding lets the weight reach 256: a fraction of 0.999 gives 256.24, cut to 256. The
        // index is not carried on; the second texel then simply counts in full.
        wa[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>((su - static_cast<float>(ix)) * 256.0f + 0.5f));
        wb[i] = static_cast<std::uint32_t>(static_cast<std::int32_t>((sv - static_cast<float>(iy)) * 256.0f + 0.5f));
        x0[i] = ix;
        y0[i] = iy;
    }
    if (!repeat) {
        for (int i = 0; i < n; ++i) {
            // Both neighbours must come from the index before clamping. At ix = -1 both land on
            // column 0 and the edge colour continues outwards; stepping on from the clamped index
            // would mix in column 1.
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
            // The neighbour wraps on its own: with w = 8 and ix = 7 it is column 0, so the last
            // column blends into the first.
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
        // Weights 0 and 256 both have a zero low byte, and 1 to 255 do not, so one OR over the
        // chunk finds out whether any pixel needs mixing.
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
    // The table lookups are kept apart from the mixing, which then runs over plain arrays. In the
    // names the first digit is the column and the second the row.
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

}  // namespace soft_detail

using namespace soft_detail;

// Rounds each channel, alpha included, to the nearest of 16 levels in place. Multiplying by 17
// repeats the four bits in both halves of the byte, so 0 and 255 stay as they are; 100 becomes
// level 6 and then 102.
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

// One filtered texel, from two AxisSample results and bilinear_mix. An empty texture gives 0,
// transparent black, before any index is formed.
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

}  // namespace orvane
