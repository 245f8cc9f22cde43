/*
 * Rasterises triangle lists in software into a colour and a depth buffer, and keeps the textures,
 * frame size and draw state they need. A draw call takes a snapshot of the state through shader()
 * and hands it to raster_list, which classifies triangles, sets them up in fixed point and draws
 * them in submission order. setup_triangle and next_span form a stepping pair: one prepares a
 * triangle, the other yields its pixels row by row for SpanShader::run. begin_frame resizes,
 * clears and resets state before the draws; end_frame copies out or presents the result.
 */
#include "render/soft_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "render/soft_span_shader.hpp"

namespace orvane {

namespace soft_detail {

// Converts the corners to sixteenths of a pixel and prepares the edge and attribute values that
// next_span steps through. False means that the area is zero or that no pixel centre can lie
// within both triangle and clip; t is then only partly filled and must not be drawn. True still
// allows single rows without pixels.
bool setup_triangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, const IntRect& clip,
                    bool textured, bool masked, TriangleSetup& t) {
    const RasterVertex* p[3] = {&a, &b, &c};
    FixedPoint f[3];
    for (int k = 0; k < 3; ++k) {
        // classify() admits only finite positions within the guard band: 2^24 sixteenths at most.
        f[k] = FixedPoint{saturate_round<std::int64_t>(p[k]->x * 16.0), saturate_round<std::int64_t>(p[k]->y * 16.0)};
    }
    // Twice the signed area. Coordinate differences reach 2^25 and their products 2^50, so this
    // needs 64 bits.
    std::int64_t area = (f[2].y - f[0].y) * (f[1].x - f[0].x) - (f[1].y - f[0].y) * (f[2].x - f[0].x);
    if (area == 0) {
        return false;
    }
    // Either winding is drawn: swapping two corners makes the area positive, so that inside means
    // non-negative edge values. The vertex pointers are swapped along with the positions, or the
    // attributes would belong to the wrong corners.
    if (area < 0) {
        std::swap(f[1], f[2]);
        std::swap(p[1], p[2]);
        area = -area;
    }
    const std::int64_t min_x = std::min({f[0].x, f[1].x, f[2].x});
    const std::int64_t max_x = std::max({f[0].x, f[1].x, f[2].x});
    const std::int64_t min_y = std::min({f[0].y, f[1].y, f[2].y});
    const std::int64_t max_y = std::max({f[0].y, f[1].y, f[2].y});
    // Pixel i has its centre at 16 i + 8, so the first column is the smallest i with 16 i + 8 >=
    // min_x and the last the largest with 16 i + 8 <= max_x. For min_x = 24 and max_x = 50 that
    // gives floor(31 / 16) = 1 and floor(42 / 16) = 2, with centres at 24 and 40.
    t.col0 = std::max<std::int64_t>(floor_div(min_x + 7, 16), clip.x);
    t.col1 = std::min<std::int64_t>(floor_div(max_x - 8, 16), std::int64_t{clip.x} + clip.w - 1);
    t.row0 = std::max<std::int64_t>(floor_div(min_y + 7, 16), clip.y);
    t.row1 = std::min<std::int64_t>(floor_div(max_y - 8, 16), std::int64_t{clip.y} + clip.h - 1);
    // An empty clip ends here too: with w = 0 the last column is at most clip.x - 1, left of the
    // first.
    if (t.col0 > t.col1 || t.row0 > t.row1) {
        return false;
    }
    // Edge k runs between the two corners other than k. Its value is zero along that edge and
    // equals the area at corner k, so value / area is the weight of corner k.
    const FixedPoint ea[3] = {f[1], f[2], f[0]};
    const FixedPoint eb[3] = {f[2], f[0], f[1]};
    const std::int64_t px0 = t.col0 * 16 + 8;
    const std::int64_t py0 = t.row0 * 16 + 8;
    t.fixed_lo = 0;
    t.fixed_hi = t.col1 - t.col0;
    for (int k = 0; k < 3; ++k) {
        t.row_value[k] = edge_function(ea[k], eb[k], px0, py0);
        // The change of the edge value for one pixel to the right and one pixel down, each 16
        // sixteenths.
        t.step_x[k] = (ea[k].y - eb[k].y) * 16;
        t.step_y[k] = (eb[k].x - ea[k].x) * 16;
        // Values are integers, so threshold 1 means strictly inside while 0 also admits centres on
        // the edge. A centre exactly on an edge shared by two triangles thus goes to one of them,
        // with neither a gap nor a pixel blended twice.
        t.threshold[k] = is_top_left(ea[k], eb[k]) ? 0 : 1;
        t.per_row[k] = t.step_x[k] != 0 && t.step_y[k] != 0;
        // A vertical edge bounds the columns alike on each row, so its limit is worked out once
        // here. Sloping edges are stepped per row, and horizontal ones are tested per row in
        // next_span.
        if (t.step_y[k] == 0 && t.step_x[k] != 0) {
            // Columns i with value + i step >= threshold, the same on every row.
            const std::int64_t s = t.step_x[k];
            const std::int64_t e = t.row_value[k] - t.threshold[k];
            if (s > 0) {
                // Rounds up: -floor(e / s) is the smallest i with e + i s >= 0. For e = -40 and s
                // = 16 it is 3, and -40 + 48 = 8 passes where column 2 gives -8.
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
        // Keeps floor(e / d) and its remainder for a sloping edge, so that next_span moves to the
        // next row with additions instead of a division. Floor division keeps both remainders in
        // 0..d - 1, also for negative values.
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
    // Equal corner colours need no interpolation, so the channel attributes are left unset for a
    // flat triangle; readers must look at flat first and use flat_colour.
    t.flat = p[0]->argb == p[1]->argb && p[0]->argb == p[2]->argb;
    t.flat_colour = p[0]->argb;
    if (t.flat) {
        const std::uint32_t g = t.flat_colour & 0xFFu;
        // Multiplying the low byte by 0x010101 repeats it in red, green and blue, so 0xFF808080
        // counts as grey while 0xFF808081 and 0x80808080 do not.
        t.grey = t.flat_colour == (0xFF000000u | g * 0x010101u);
    } else {
        for (int c = 0; c < 4; ++c) {
            t.channel[c].set(channel_of(p[0]->argb, c), channel_of(p[1]->argb, c), channel_of(p[2]->argb, c));
        }
        const Attribute* ch = t.channel;
        auto same = [](const Attribute& x, const Attribute& y) { return x.a0 == y.a0 && x.d1 == y.d1 && x.d2 == y.d2; };
        // Channel 0 is alpha, which must be 255 at all corners; the other three must interpolate
        // from identical values, so that one of them can stand for all.
        t.grey = ch[0].a0 == 255.0f && ch[0].d1 == 0.0f && ch[0].d2 == 0.0f && same(ch[1], ch[2]) && same(ch[1], ch[3]);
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
    // Rows outside the range leave t untouched, which lets raster_pair walk the combined rows of
    // two triangles. Within the range the rows must come one after another from row0, since the
    // edge values are stepped and not computed from row.
    if (row < t.row0 || row > t.row1) {
        return false;
    }
    std::int64_t lo = t.fixed_lo;
    std::int64_t hi = t.fixed_hi;
    bool empty = false;
    for (int k = 0; k < 3; ++k) {
        const std::int64_t s = t.step_x[k];
        // A horizontal edge has the same value across the row, so it accepts or rejects the row as
        // a whole.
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
    // A sliver that passes between two pixel centres has lo > hi and gives no segment; seg then
    // keeps its old contents. A filled seg points at t, which must outlive its use.
    if (found) {
        seg.tri = &t;
        seg.x = static_cast<std::int32_t>(t.col0 + lo);
        seg.n = static_cast<std::int32_t>(hi - lo + 1);
        // The edge values of corners 1 and 2 at the first pixel, still scaled by the area; corner
        // 0 needs none because attributes are stored as a base and two differences. Inside the
        // triangle they lie between 0 and the area, at most 2^51, which a double holds exactly.
        seg.e1 = static_cast<double>(t.value[1] + lo * t.step_x[1]);
        seg.s1 = static_cast<double>(t.step_x[1]);
        seg.e2 = static_cast<double>(t.value[2] + lo * t.step_x[2]);
        seg.s2 = static_cast<double>(t.step_x[2]);
    }
    // The step to the next row happens even when this one had no pixels, or later rows would be
    // drawn from stale edge values.
    ++t.row;
    for (int k = 0; k < 3; ++k) {
        t.value[k] += t.step_y[k];
        if (t.per_row[k]) {
            t.quotient[k] += t.quotient_step[k];
            t.remainder[k] += t.remainder_step[k];
            // Two remainders below d add up to less than 2 d, so one carry is enough. With d = 32,
            // quotient 0, remainder 10 and a row step of 48 (quotient 1, remainder 16), the rows
            // go 0 r 10, 1 r 26, then 2 r 42, carried to 3 r 10; indeed 10 + 96 = 3 * 32 + 10.
            if (t.remainder[k] >= t.divisor[k]) {
                ++t.quotient[k];
                t.remainder[k] -= t.divisor[k];
            }
        }
    }
    return found;
}

}  // namespace soft_detail

using soft_detail::channel_of;
using soft_detail::is_pow2;
using soft_detail::next_span;
using soft_detail::RasterVertex;
using soft_detail::Segment;
using soft_detail::setup_triangle;
using soft_detail::SpanShader;
using soft_detail::TriangleSetup;
#if defined(ORVANE_SOFT_WIDE)
using soft_detail::cpu_has_avx2;
#endif

// The edges are added in 64 bits, so x + w cannot overflow. Rectangles that do not meet give a
// width or height of 0, not a negative one.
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

// Brings both vertex layouts to the one the rasteriser uses; plain vertices get mask coordinates
// of zero.
RasterVertex widen(const MaskedRenderVertex& p) {
    return RasterVertex{p.x, p.y, p.z, p.u, p.v, p.mask_u, p.mask_v, p.argb};
}

RasterVertex widen(const RenderVertex& p) { return RasterVertex{p.x, p.y, p.z, p.u, p.v, 0.0f, 0.0f, p.argb}; }

// Uses up the set-up: its stepping state stands past the last row afterwards, so a second pass
// needs a new setup_triangle.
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
    // Both segments go to the shader in one call, so that two halves of a quad that meet on a row
    // can be shaded as one span. When a has no pixels, b's segment takes the first place.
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
    // The cutting works in doubles, with the colour split into channels so that it can be
    // interpolated like the other attributes.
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
            // The edge crosses the plane, so da and db lie on different sides and da - db is not
            // zero. With da = 30 and db = -10 the new vertex lies at t = 30 / 40 = 0.75. A corner
            // exactly on the plane may appear twice; the resulting fan triangle has no area and
            // setup_triangle drops it.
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
                argb |= saturate_cast<std::uint32_t>(std::clamp(c.c[k] + 0.5, 0.0, 255.0)) << (24 - 8 * k);
            }
        }
        // Rounding may leave a crossing a hair outside the plane it was cut at.
        v[i] = RasterVertex{
            std::clamp(c.x, -g, g),  std::clamp(c.y, -g, g),   static_cast<float>(c.z),  static_cast<float>(c.u),
            static_cast<float>(c.v), static_cast<float>(c.mu), static_cast<float>(c.mv), argb};
    }
    TriangleSetup t;
    // Neighbouring fan triangles share identical corners and so identical edges after rounding to
    // sixteenths; with the fill rule their seams neither gap nor overlap.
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
        // Reached when a pair cannot go together: a guarded triangle, a rejected one or an odd
        // last one. The order of submission is kept, which blending and depth writes depend on.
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

// The window is borrowed, not owned: it is not destroyed here and must outlive the renderer.
SoftRenderer::~SoftRenderer() = default;

const char* SoftRenderer::name() const { return window_ != nullptr ? "GDI" : "Software"; }

void SoftRenderer::log_mode() const { log_line("GDI: %s, %dx%d", display_mode_name(mode_.kind), width_, height_); }

// Returns true even when it had to settle for another mode, so callers read screen_mode() for the
// result: exclusive becomes borderless and vsync is turned off. Off-screen, mode_ takes the size
// that resize actually gave.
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

// An unchanged size returns early and keeps the picture, depth and clip.
void SoftRenderer::resize(std::int32_t w, std::int32_t h) {
    w = std::clamp(w, 1, max_frame_size);
    h = std::clamp(h, 1, max_frame_size);
    if (w == width_ && h == height_) {
        return;
    }
    const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    // Both new buffers are built before either is swapped in, so a failure on the second still
    // leaves the old pair matching width_ and height_.
    try {
        std::vector<std::uint32_t> colour(count, 0xFF000000u);
        std::vector<float> depth(count, 1.0f);
        colour_.swap(colour);
        depth_.swap(depth);
    } catch (const std::bad_alloc&) {
        // Keep drawing at the old size; a renderer never throws.
        log_line(LogLevel::error, "GDI: kein Speicher für %dx%d", w, h);
        // Without an old frame to keep, as in the constructor, a single pixel stands in, so that
        // the buffers are not empty.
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

// Ids are slot positions plus one, with 0 for no texture. The pointer is good only until textures_
// changes, since adding a texture may move the slots.
const SoftTexture* SoftRenderer::live(TextureId id) const {
    if (id == 0 || id > textures_.size()) {
        return nullptr;
    }
    const SoftTexture& t = textures_[id - 1];
    return t.used ? &t : nullptr;
}

// Returns 0 when the picture is empty, too short for its stated size or cannot be copied. Pixels
// beyond width * height are dropped, and a format other than texture_format_argb4444 is stored as
// texture_format_argb32.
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
        log_line(LogLevel::error, "GDI: kein Speicher für eine Textur von %dx%d", t.width, t.height);
        return 0;
    }
    t.format = format == texture_format_argb4444 ? texture_format_argb4444 : texture_format_argb32;
    t.used = true;
    if (t.format == texture_format_argb4444) {
        quantize_4bit(t.pixels.data(), t.pixels.size());
    }
    // The lowest free slot is reused before the list grows, so an id kept after its release may
    // later name a different texture.
    for (std::size_t i = 0; i < textures_.size(); ++i) {
        if (!textures_[i].used) {
            textures_[i] = std::move(t);
            return static_cast<TextureId>(i + 1);
        }
    }
    textures_.push_back(std::move(t));
    return static_cast<TextureId>(textures_.size());
}

// Replaces the texels in place: the size must match exactly, and the 4-bit format is applied again
// as on creation.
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
    // The rectangle must lie wholly inside the texture; it is refused, not cut. The sums are taken
    // in 64 bits, and since the checks precede the first write, a refused update changes nothing.
    if (t == nullptr || picture.empty() || picture.width <= 0 || picture.height <= 0 || x < 0 || y < 0 ||
        std::int64_t{x} + picture.width > t->width || std::int64_t{y} + picture.height > t->height ||
        picture.pixels.size() < static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
        return false;
    }
    SoftTexture& slot = textures_[id - 1];
    const std::size_t pw = static_cast<std::size_t>(picture.width);
    // Rows pass through a buffer so that quantising neither alters the caller's picture nor
    // touches texels outside the rectangle.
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
    // The slot is reset in place; erasing it would shift the ids of the textures behind it.
    textures_[id - 1] = SoftTexture{};
}

// Either output may be null; both stay untouched when the id is not live.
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

// False while the window is minimised, with the old frame and state left as they were. A resize
// that failed for lack of memory is tried again here on the next frame.
bool SoftRenderer::begin_frame(std::uint32_t rgb) {
    if (window_ != nullptr) {
        if (window_->is_minimized()) {
            return false;
        }
        const std::int32_t cw = window_->client_width();
        const std::int32_t ch = window_->client_height();
        // A window can be resized by the user, so its mode follows the client area; a borderless
        // mode keeps the size that was asked for.
        if (mode_.kind == DisplayMode::window) {
            mode_.width = cw;
            mode_.height = ch;
        }
        resize(cw, ch);
    }
    // Alpha starts at 0xFF, and the blending code relies on it staying so across the frame.
    std::fill(colour_.begin(), colour_.end(), 0xFF000000u | (rgb & 0x00FFFFFFu));
    // Frames without depth writes leave the buffer at 1.0 and skip this fill; shader() sets the
    // flag.
    if (depth_written_) {
        std::fill(depth_.begin(), depth_.end(), 1.0f);
        depth_written_ = false;
    }
    // Draw state does not carry over between frames. The alpha reference may stay, since
    // set_alpha_test sets it whenever it turns the test on.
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
    // Cutting the clip to the frame is what keeps pixel writes inside the buffers: setup_triangle
    // and draw_image_fitted bound their rows and columns by clip_ alone.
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
    // Without a live texture the source is ignored and the rectangle is filled with argb.
    const SoftTexture* tex = live(id);
    float left = 0.0f, top = 0.0f, right = 1.0f, bottom = 1.0f;
    if (tex != nullptr) {
        const IntRect src = source != nullptr ? *source : IntRect{0, 0, tex->width, tex->height};
        const float iw = static_cast<float>(tex->width);
        const float ih = static_cast<float>(tex->height);
        // Texel edges become fractions of the texture: x = 16 and w = 32 in a 64-texel width give
        // 0.25 and 0.75. The divisors are at least 1, as create_texture refuses smaller sizes.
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
    // Both triangles share the diagonal from tl to br, so raster_pair can draw the sprite's rows
    // as joined spans.
    const MaskedRenderVertex corners[6] = {tl, tr, br, tl, br, bl};
    raster_list(shader(tex, nullptr, blend, DepthMode::off), clip_, corners, 6);
}

// An id that is not live draws the vertex colours without a texture.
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
    // A mask that is not live leaves the triangles unmasked.
    raster_list(shader(live(id), live(mask), blend, depth), clip_, vertices, count);
}

// Copies the picture straight into the frame with nearest sampling, within the clip but without
// blending, alpha test or depth.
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
    // The source column of each target column is worked out once for all rows; the member keeps
    // its memory between calls.
    fitted_columns_.resize(static_cast<std::size_t>(area.w));
    for (std::int32_t i = 0; i < area.w; ++i) {
        // The offset stays below dest.w, so the result stays below picture.width. A picture 320
        // wide shown 640 wide maps column 5 to 5 * 320 / 640 = 2.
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

// A snapshot for one draw: it holds raw pointers into the buffers and textures, so it must not be
// kept across a resize or a texture change.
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
    // Set as soon as a writing mode is chosen, even if the draw then covers no pixel; that costs
    // at most one needless clear.
    depth_written_ = depth_written_ || depth == DepthMode::test_write || depth == DepthMode::less_write;
    // Edges up to 32767 let texel offsets be formed with signed 16-bit multiplies, and repeating
    // by masking with size - 1 works only for powers of two.
    const bool addressable = texture != nullptr && texture->width <= 32767 && texture->height <= 32767 &&
                             (!wrap_ || (is_pow2(texture->width) && is_pow2(texture->height)));
    const bool fusable = addressable && mask == nullptr;
    // Four pixels at a time pay off for blended spans; opaque ones, such as the ground, are
    // faster through the chunked path.
    sh.fused = fusable && depth == DepthMode::off && blend != BlendMode::opaque;
#if defined(ORVANE_SOFT_WIDE)
    // The mask needs no power of two because it is sampled clamped even when the texture repeats.
    // A mask without a texture has no eight-pixel path and is kept off it here.
    sh.wide =
        wide_spans_ &&
        (texture == nullptr ? mask == nullptr
                            : addressable && (mask == nullptr || (mask->width <= 32767 && mask->height <= 32767))) &&
        cpu_has_avx2();
#endif
    return sh;
}

// The caller owns the renderer but must keep the window alive, as begin_frame and end_frame use
// it.
std::unique_ptr<Renderer> create_soft_renderer(RenderWindow* window, const ScreenMode& mode) {
    return std::make_unique<SoftRenderer>(window, mode);
}

}  // namespace orvane
