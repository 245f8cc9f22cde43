/*
 * Draws touching segments of one row by cutting them into chunks of at most 64 pixels and taking
 * each chunk through the draw state in passes. run_span finds the extent and whether a single
 * colour covers it; shade interpolates per segment into stack arrays, then works on the chunk as a
 * whole. Its order matters: depth test, texel and colour, mask, alpha test, depth write, blend.
 * The keep array carries the outcome of both tests to the depth write and the blend. Frame pixels
 * that are written get alpha 0xFF.
 */
#include <algorithm>
#include <cmath>
#include <cstring>

#include "render/soft_span_shader.hpp"

// The chunked span path, written without instruction-set intrinsics: it draws every state
// and leaves vectorising to the compiler.
namespace orvane::soft_detail {

// Segments that follow each other without a gap.
void SpanShader::run_span(std::int64_t row, const Segment* segs, int count) const {
    // Needs at least one segment, in order from left to right. The length runs from the first
    // start to the last end: segments of 5 pixels at 10 and 7 at 15 give 22 - 10 = 12. A gap would
    // be counted as covered.
    const std::int32_t x = segs[0].x;
    const std::int32_t n = segs[count - 1].x + segs[count - 1].n - x;
    const std::size_t base =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(frame_width) + static_cast<std::size_t>(x);
    // True only if the triangles are all flat and share one colour; shade then skips the per-pixel
    // colour array where it can.
    bool flat = true;
    for (int i = 0; i < count; ++i) {
        flat = flat && segs[i].tri->flat && segs[i].tri->flat_colour == segs[0].tri->flat_colour;
    }
    for (std::int32_t start = 0; start < n; start += chunk) {
        // The last chunk takes what is left: 150 pixels are shaded as 64, 64 and 22.
        const int len = static_cast<int>(std::min<std::int32_t>(chunk, n - start));
        shade(colour + base + static_cast<std::size_t>(start), depth + base + static_cast<std::size_t>(start), len,
              x + start, segs, count, flat);
    }
}

// Shades n pixels, at most chunk, starting at column x. The segments together must cover the whole
// range, because the arrays start uninitialised and the later passes read them from 0 to n.
void SpanShader::shade(std::uint32_t* dst, float* zbuf, int n, std::int32_t x, const Segment* segs, int count,
                       bool flat) const {
    alignas(16) float b1[chunk], b2[chunk], za[chunk], ta[chunk], tb[chunk], ma[chunk], mb[chunk];
    alignas(16) std::uint32_t frag[chunk], col[chunk];
    alignas(16) std::uint8_t keep[chunk];
    const bool want_z = depth_mode != DepthMode::off;

    // Interpolation, segment by segment.
    for (int j = 0; j < count; ++j) {
        const Segment& s = segs[j];
        // The part of this segment inside the chunk, relative to the chunk. For a chunk at 64 and
        // a segment of 30 pixels at 50, lo is 0 and hi is 16; the offset below is then 14.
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
        // Edge values change linearly, so checking the first and last pixel bounds those between.
        // As the values are exact integers, both branches round once to float and agree.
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
        // A flat triangle beside one of another colour still has to fill its part of col, as the
        // later passes then read colour per pixel.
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
                // Channel 0 is alpha at shift 24, channel 3 blue at shift 0. ta serves as scratch
                // here, so this must stay ahead of the texture coordinates, which are written to
                // the same array.
                for (int k = 0; k < 4; ++k) {
                    t.channel[k].fill(p1, p2, m, ta + lo);
                    const std::uint32_t shift = static_cast<std::uint32_t>(24 - 8 * k);
                    const float* f = ta + lo;
                    for (int i = 0; i < m; ++i) {
                        // Adds a half to round, then clamps, since interpolation may overshoot
                        // slightly. The first comparison is false for NaN and so turns it into 0,
                        // keeping the conversion defined.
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
            // An equal depth passes except under less_write, so the other modes can draw again
            // over the same surface.
            const bool fail = za[i] > zbuf[i] || (strict && za[i] == zbuf[i]);
            keep[i] = fail ? 0 : 1;
            passed += keep[i];
        }
        // A wholly hidden chunk ends here, before the cost of the texture lookups.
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
            // modulate wants one colour per pixel, and col was left unfilled for a flat span.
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
        // The mask has its own coordinates and is clamped at its edges, even when the texture
        // repeats.
        sample_chunk(*mask, ma, mb, n, bilinear, false, m);
        if (flat) {
            // The texture's alpha plays no part in the result: colour alpha 128 under mask alpha
            // 255 gives 32767 / 255, so 128.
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
            // The reference itself is dropped: with 64, alpha 64 goes and 65 stays.
            const bool drop = (frag[i] >> 24) <= ref;
            any_dropped |= drop && keep[i];
            keep[i] = drop ? 0 : keep[i];
        }
    }

    // Written after the alpha test, so that cut-out pixels do not hide what is drawn behind them
    // later.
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
            // Changes frag as well: its alpha bytes are 0xFF afterwards.
            blend_alpha(frag, keep, n, dst);
            break;
        case BlendMode::additive:
            for (int i = 0; i < n; ++i) {
                const std::uint32_t s = frag[i];
                const std::uint32_t d = dst[i];
                // A dropped pixel adds 0 to each channel, so its colour stays without a branch
                // around the store.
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
void SpanShader::blend_alpha(std::uint32_t* frag, const std::uint8_t* keep, int n, std::uint32_t* dst) {
    // Per byte weight: a for red, green and blue; 255 for alpha, whose source byte is set to
    // 0xFF, so that the alpha byte comes out 0xFF.
    alignas(16) std::uint32_t weight[chunk];
    for (int i = 0; i < n; ++i) {
        const std::uint32_t a = keep[i] ? frag[i] >> 24 : 0;
        // Alpha 0x40 becomes 0xFF404040.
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
void SpanShader::modulate(std::uint32_t* frag, const std::uint32_t* col, int n) {
    unsigned char* f = reinterpret_cast<unsigned char*>(frag);
    const unsigned char* c = reinterpret_cast<const unsigned char*>(col);
    const int m = 4 * n;
    for (int k = 0; k < m; ++k) {
        // 200 x 128 + 127 = 25727 gives 100. A factor of 255 returns the other byte unchanged.
        const std::uint16_t v = static_cast<std::uint16_t>(f[k] * c[k] + 127);
        f[k] = static_cast<unsigned char>((v + 1 + (v >> 8)) >> 8);
    }
}

}  // namespace orvane::soft_detail
