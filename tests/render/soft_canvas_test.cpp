#include "render/soft_canvas.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvane {

namespace {

CanvasParams plain(float near_plane = 1.0f) {
    CanvasParams p;
    p.fx = 1.0f;
    p.fy = 1.0f;
    p.near_plane = near_plane;
    p.colour = 0xFF00FF00u;
    return p;
}

SoftVertex at(float x, float y, float z, float u = 0.0f) {
    SoftVertex v;
    v.x = x;
    v.y = y;
    v.z = z;
    v.u = u;
    return v;
}

SoftVertex crossing(const SoftVertex& a, const SoftVertex& b, float near_plane) {
    const float da = -a.z - near_plane;
    const float db = -b.z - near_plane;
    const float t = da / (da - db);
    return at(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.u + (b.u - a.u) * t);
}

TEST(SoftCanvas, NearClippingMakesQuadsAndSmallerTriangles) {
    SoftCanvas canvas;
    canvas.resize(64, 64);
    const CanvasParams p = plain(1.0f);
    const SoftVertex a = at(-1.0f, -1.0f, -2.0f);
    const SoftVertex b = at(1.0f, -1.0f, -2.0f);
    const SoftVertex behind = at(0.0f, 1.0f, -0.25f);

    // All three behind: nothing.
    canvas.clear(0);
    EXPECT_EQ(canvas.draw_triangle(p, at(0, 0, -0.5f), at(1, 0, -0.5f), at(0, 1, 0.5f)), 0);

    // One behind: the quad (a, b, b-behind crossing, behind-a crossing) as two triangles.
    canvas.clear(0);
    const std::int32_t clipped = canvas.draw_triangle(p, a, b, behind);
    EXPECT_GT(clipped, 0);
    SoftCanvas manual;
    manual.resize(64, 64);
    const SoftVertex q2 = crossing(b, behind, 1.0f);
    const SoftVertex q3 = crossing(behind, a, 1.0f);
    const std::int32_t by_hand = manual.draw_triangle(p, a, b, q2) + manual.draw_triangle(p, a, q2, q3);
    EXPECT_EQ(clipped, by_hand);
    EXPECT_EQ(canvas.colour, manual.colour);

    // Two behind: the smaller triangle (a, two crossings).
    canvas.clear(0);
    manual.clear(0);
    const SoftVertex behind2 = at(1.0f, 1.0f, -0.5f);
    const std::int32_t small = canvas.draw_triangle(p, a, behind2, behind);
    EXPECT_GT(small, 0);
    EXPECT_EQ(small, manual.draw_triangle(p, a, crossing(a, behind2, 1.0f), crossing(behind, a, 1.0f)));
    EXPECT_EQ(canvas.colour, manual.colour);
}

TEST(SoftCanvas, CullingDropsPositiveScreenArea) {
    SoftCanvas canvas;
    canvas.resize(20, 20);
    CanvasParams p = plain(0.5f);
    p.cull = true;
    // At z = -1 screen (sx, sy) is view (sx / 10 - 1, 1 - sy / 10).
    const SoftVertex s00 = at(-1.0f, 1.0f, -1.0f);
    const SoftVertex s10 = at(0.0f, 1.0f, -1.0f);
    const SoftVertex s01 = at(-1.0f, 0.0f, -1.0f);
    canvas.clear(0);
    EXPECT_EQ(canvas.draw_triangle(p, s00, s10, s01), 0);   // area +100: back-facing
    EXPECT_GT(canvas.draw_triangle(p, s00, s01, s10), 40);  // area -100
    p.cull = false;
    canvas.clear(0);
    EXPECT_GT(canvas.draw_triangle(p, s00, s10, s01), 40);
}

TEST(SoftCanvas, InterpolationIsPerspectiveCorrect) {
    // Left half of the texture black, right half white, sampled by nearest texel.
    const Image tex{2, 1, {0xFF000000u, 0xFFFFFFFFu}};
    SoftCanvas canvas;
    canvas.resize(64, 64);
    CanvasParams p = plain(0.5f);
    p.texture = &tex;
    // The bottom edge runs from (-1, -1, -1), u = 0, to (3, -3, -3), u = 1: u = 0.5 lies at the
    // view-space midpoint (1, -2, -2), which projects to column 48 (an affine mapping would give 32).
    canvas.clear(0);
    ASSERT_GT(canvas.draw_triangle(p, at(-1, -1, -1, 0), at(3, -3, -3, 1), at(-1, 1, -1, 0)), 0);
    int first_white = -1;
    for (int x = 0; x < 64; ++x) {
        if (canvas.colour[static_cast<std::size_t>(63 * 64 + x)] == 0xFFFFFFFFu) {
            first_white = x;
            break;
        }
    }
    EXPECT_GE(first_white, 46);
    EXPECT_LE(first_white, 49);
    // Depth holds 1 / (-z): 1 at the near left end.
    EXPECT_NEAR(canvas.depth[static_cast<std::size_t>(63 * 64)], 1.0f, 0.05f);
}

TEST(SoftCanvas, DepthAlphaAndShading) {
    SoftCanvas canvas;
    canvas.resize(8, 8);
    CanvasParams p = plain(0.1f);
    const SoftVertex a = at(-1, -1, -1), b = at(1, -1, -1), c = at(-1, 1, -1), d = at(1, 1, -1);
    // Pixels on a shared edge belong to both triangles: the diagonal is written twice.
    p.depth_write = false;
    canvas.clear(0xFFFFFFFFu);
    EXPECT_EQ(canvas.draw_triangle(p, a, b, c) + canvas.draw_triangle(p, b, d, c), 64 + 8);
    // Right after a clear everything in front passes; the same depth again does not replace.
    p.depth_write = true;
    canvas.clear(0xFFFFFFFFu);
    EXPECT_EQ(canvas.draw_triangle(p, a, b, c), 36);
    p.colour = 0xFFFF0000u;
    EXPECT_EQ(canvas.draw_triangle(p, a, b, c), 0);

    // Alpha 128 over white, shaded by r = 0.5 (g and b clamp to 1).
    canvas.clear(0xFFFFFFFFu);
    p.colour = 0x80FF8040u;
    SoftVertex sa = a, sb = b, sc = c;
    for (SoftVertex* v : {&sa, &sb, &sc}) {
        v->r = 0.5f;
        v->g = 7.0f;
    }
    ASSERT_GT(canvas.draw_triangle(p, sa, sb, sc), 0);
    const std::uint32_t red = (127u * 128 + 255 * 127) / 255;  // trunc(255 x 0.5) = 127
    const std::uint32_t green = (128u * 128 + 255 * 127) / 255;
    const std::uint32_t blue = (64u * 128 + 255 * 127) / 255;
    EXPECT_EQ(canvas.colour[0], 0xFF000000u | (red << 16) | (green << 8) | blue);

    // The alpha test drops texels at or below the reference.
    canvas.clear(0);
    p.alpha_test = true;
    p.alpha_reference = 0x80;
    EXPECT_EQ(canvas.draw_triangle(p, a, b, c), 0);
}

TEST(SoftCanvas, NearPlaneAtOrBelowZeroAndBadInputStaySafe) {
    SoftCanvas canvas;
    canvas.resize(16, 16);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float near_plane : {0.0f, -1.0f, nan}) {
        CanvasParams p = plain(near_plane);
        canvas.clear(0);
        // A vertex exactly at the eye: clipped by the small positive near plane, no division by zero.
        const std::int32_t n = canvas.draw_triangle(p, at(-1, -1, -1), at(1, -1, -1), at(0, 1, 0));
        EXPECT_GT(n, 0);
        for (float z : canvas.depth) {
            ASSERT_TRUE(std::isfinite(z));
        }
        canvas.draw_line3d(p, 0, 0, 0, 1, 1, -1, 0xFFFFFFFFu);
    }
    CanvasParams p = plain(0.1f);
    EXPECT_EQ(canvas.draw_triangle(p, at(nan, 0, -1), at(1, 0, -1), at(0, 1, -1)), 0);
    EXPECT_GE(canvas.draw_triangle(p, at(1e30f, 0, -1), at(-1e30f, 0, -1), at(0, 1e30f, -1)), 0);
    SoftCanvas empty;
    EXPECT_EQ(empty.draw_triangle(p, at(-1, -1, -1), at(1, -1, -1), at(0, 1, -1)), 0);
}

TEST(SoftCanvas, LinesAreDepthTestedAndLongOnesDropped) {
    SoftCanvas canvas;
    canvas.resize(32, 32);
    const CanvasParams p = plain(0.1f);
    canvas.clear(0);
    canvas.draw_line3d(p, -0.5f, 0.0f, -1.0f, 0.5f, 0.0f, -1.0f, 0xFFFF0000u);  // columns 8..24 of row 16
    EXPECT_EQ(canvas.colour[16 * 32 + 8], 0xFFFF0000u);
    EXPECT_EQ(canvas.colour[16 * 32 + 24], 0xFFFF0000u);
    EXPECT_EQ(canvas.colour[16 * 32 + 25], 0u);

    // Behind a nearer surface (depth 1 / 0.5 = 2 against the line's 1): hidden.
    std::fill(canvas.depth.begin(), canvas.depth.end(), 2.0f);
    canvas.draw_line3d(p, -0.5f, 0.5f, -1.0f, 0.5f, 0.5f, -1.0f, 0xFF00FF00u);
    EXPECT_EQ(canvas.colour[8 * 32 + 16], 0u);

    // 10000 pixels apart on screen: not drawn at all.
    canvas.clear(0);
    canvas.draw_line3d(p, 0.0f, 0.0f, -1.0f, 625.0f, 0.0f, -1.0f, 0xFFFFFFFFu);  // 625 x 16 = 10000
    for (std::uint32_t c : canvas.colour) {
        ASSERT_EQ(c, 0u);
    }
}

TEST(SoftCanvas, GradientAndSampling) {
    SoftCanvas canvas;
    canvas.resize(3, 1);
    canvas.fill_gradient(0x00102030u, 0xFFF0E0D0u);
    EXPECT_EQ(canvas.colour[2], 0xFF102030u);  // one row: the top colour
    canvas.resize(1, 3);
    canvas.fill_gradient(0x00000000u, 0x00FF0001u);
    EXPECT_EQ(canvas.colour[0], 0xFF000000u);
    EXPECT_EQ(canvas.colour[1], 0xFF800001u);  // red trunc(127.5 + 0.5), blue trunc(0.5 + 0.5)
    EXPECT_EQ(canvas.colour[2], 0xFFFF0001u);

    const Image tex{2, 1, {0xFF000000u, 0xFFFFFFFFu}};
    EXPECT_EQ(sample_wrapped(tex, 0.5f, 0.0f, true), 0xFF808080u);  // halfway: trunc(127.5 + 0.5)
    EXPECT_EQ(sample_bilinear_wrap(tex, 0.0f, 0.0f), 0xFF808080u);  // wraps to the last texel
    EXPECT_EQ(sample_wrapped(tex, -0.25f, 3.0f, false), 0xFFFFFFFFu);
    EXPECT_EQ(sample_wrapped(Image{}, 0.5f, 0.5f, true), 0u);
}

}  // namespace
}  // namespace orvane
