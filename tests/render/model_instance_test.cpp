/*
 * Checks how a model is scaled, posed, skinned and drawn in software, by rendering a small fixture
 * figure and reading single pixels back. The drawing tests share one path: build a model from the
 * fixture, aim a camera at it, draw into a fresh 64 x 64 canvas, then compare the draw counters
 * and chosen pixels with known values. Where an exact colour matters, one-pixel images replace
 * real textures. The model holds only pointers to those images, so they must outlive the draws
 * that use them. The camera's view matrix is also tested on its own, without a model.
 */
#include "render/model_instance.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <vector>

#include "render/archive_set.hpp"
#include "skin_fixture.hpp"

namespace orvane {
namespace {

// Five units in front of the figure, looking at its middle (z 1.3): the figure fills the
// middle of a 64 x 64 canvas, about 15 pixels wide.
LookAtCamera front_camera(float distance = 5.0f, float near_plane = 0.1f) {
    // With a field of view of 0.8 the canvas covers 2 x 5 x tan(0.4), about 4.2 units, at the
    // target, so one unit is about 15 pixels. The pixel positions probed in the tests below depend
    // on this; changing the distance or the angle moves them.
    LookAtCamera camera;
    const float eye[3] = {0, -distance, 1.3f}, target[3] = {0, 0, 1.3f}, up[3] = {0, 0, 1};
    std::copy(eye, eye + 3, camera.eye);
    std::copy(target, target + 3, camera.target);
    std::copy(up, up + 3, camera.up);
    camera.fov = 0.8f;
    camera.near_plane = near_plane;
    return camera;
}

LookAtCamera back_camera() {
    LookAtCamera camera = front_camera();
    // Only the eye moves, to y 5; the target stays at y 0, so the view direction turns round and
    // the other side of the figure is seen.
    camera.eye[1] = 5.0f;
    return camera;
}

SoftCanvas canvas64() {
    SoftCanvas canvas;
    canvas.resize(64, 64);
    return canvas;
}

// Pixels are stored row by row, so the index is row x 64 + column. The camera's target projects to
// the middle, which puts the figure's body here.
std::uint32_t centre(const SoftCanvas& canvas) { return canvas.colour[32 * 64 + 32]; }

GrnFile untextured_figure() {
    GrnFile file = test::figure();
    // A texture index of -1 marks a material without a texture. Every material gets it, so no mesh
    // has anything to draw by default.
    for (GrnMaterial& m : file.materials) m.texture = -1;
    return file;
}

// With a single texel the sampled colour does not depend on the texture coordinates, so a drawn
// pixel can be compared with an exact value.
Image picture(std::uint32_t argb) {
    Image image;
    image.width = 1;
    image.height = 1;
    image.pixels = {argb};
    return image;
}

// Shades are interpolated with perspective, so a channel may miss by one.
void expect_colour_near(std::uint32_t actual, std::uint32_t expected) {
    // Compares channel by channel, because a difference of one in a low channel and one in a high
    // channel are very different numbers when the whole word is compared.
    for (int shift = 0; shift < 32; shift += 8) {
        const int a = static_cast<int>((actual >> shift) & 0xFFu);
        const int e = static_cast<int>((expected >> shift) & 0xFFu);
        EXPECT_NEAR(a, e, 1) << std::hex << actual << " " << expected;
    }
}

TEST(ModelInstance, ConstructionScalesAndFindsDrawnVertices) {
    const GrnFile file = test::figure();
    const ModelInstance same(test::figure(), 1.0f);
    EXPECT_EQ(same.grn.meshes[0].positions, file.meshes[0].positions);  // bit for bit
    const ModelInstance small(test::figure(), 0.8f);
    for (std::size_t m = 0; m < file.meshes.size(); ++m) {
        for (std::size_t p = 0; p < file.meshes[m].positions.size(); ++p) {
            for (std::size_t c = 0; c < 3; ++c) {
                // Exact equality is intended: the expected value is the same single float
                // multiplication that scaling has to perform.
                EXPECT_EQ(small.grn.meshes[m].positions[p][c], file.meshes[m].positions[p][c] * 0.8f);
            }
        }
    }
    // One list per mesh, holding the indices of the vertices that textured triangles use: six in
    // the first mesh, four in the second.
    EXPECT_EQ(small.drawn_vertices, (std::vector<std::vector<std::uint32_t>>{{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}}));
    EXPECT_FLOAT_EQ(small.rest_min[0], -0.4f);
    EXPECT_FLOAT_EQ(small.rest_max[2], 2.6f * 0.8f);
    // At rest the skinned box is the rest box.
    float lo[3], hi[3];
    // Must be an ASSERT: lo and hi are not initialised, and a failed call would leave them unset
    // for the comparisons below.
    ASSERT_TRUE(small.bounds(lo, hi));
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(lo[i], small.rest_min[i], 1e-6f);
        EXPECT_NEAR(hi[i], small.rest_max[i], 1e-6f);
    }
}

TEST(ModelInstance, UntexturedModelHasNoDrawnVertices) {
    ModelInstance model(untextured_figure(), 1.0f);
    EXPECT_EQ(model.drawn_vertices, (std::vector<std::vector<std::uint32_t>>{{}, {}}));
    // The sevens are markers: a call that returns false has to leave the output arrays as they
    // were.
    float lo[3] = {7, 7, 7}, hi[3] = {7, 7, 7};
    EXPECT_FALSE(model.bounds(lo, hi));
    EXPECT_EQ(lo[0], 7.0f);
    // The rest box spans the bone joints: z 0 (Bip01) to 2.1 (head).
    EXPECT_FLOAT_EQ(model.rest_min[2], 0.0f);
    EXPECT_FLOAT_EQ(model.rest_max[2], 2.1f);
    EXPECT_FLOAT_EQ(model.rest_max[0], 0.0f);

    test::TextureFixture textures;
    SoftCanvas canvas = canvas64();
    SoftDrawStats stats;
    SoftDrawOptions options;
    model.draw_soft(stats, canvas, front_camera(), textures.set, options);
    EXPECT_EQ(stats.passes, 0u);
    EXPECT_EQ(centre(canvas), 0u);

    // Drawn on request: grey without a colour, the material's colour (1, 0.9, 0.8) with one.
    options.draw_untextured = true;
    model.draw_soft(stats, canvas, front_camera(), textures.set, options);
    EXPECT_EQ(stats.passes, 2u);
    EXPECT_EQ(stats.missing_textures, 0u);
    EXPECT_EQ(centre(canvas), 0xFFC8C8C8u);
    // The channels are the material's factors times 255: 1 gives 0xFF, 0.9 gives 229.5, rounded to
    // 0xE6, and 0.8 gives 0xCC. Row 15 is 17 rows above the middle, so z is about 1.3 + 17 / 15 =
    // 2.4, between the head joint at 2.1 and the top at 2.6.
    EXPECT_EQ(canvas.colour[15 * 64 + 32], 0xFFFFE6CCu);  // the head, near the top
}

TEST(ModelInstance, PosingWrapsTimeAndKeepsAWrongPose) {
    ModelInstance a(test::figure(), 1.0f), b(test::figure(), 1.0f);
    const auto motion = test::motion_file(1.0f);
    a.set_motion(motion);
    b.set_motion(motion);
    EXPECT_EQ(a.binding.bound_count, 2);
    const std::vector<Matrix3x4> rest = a.pose;
    test::expect_matrix_near(a.pose[3], rest[3]);  // binding alone does not pose
    // The motion is one second long, so -0.25 wraps to 0.75, and both models must end in the same
    // pose.
    a.pose_at(-0.25f);
    b.pose_at(0.75f);
    for (std::size_t i = 0; i < a.pose.size(); ++i) test::expect_matrix_near(a.pose[i], b.pose[i], 1e-6f);
    // Guards the comparison above, which would also hold if neither model had moved from its rest
    // pose.
    EXPECT_GT(std::fabs(a.pose[3].m[1][3] - rest[3].m[1][3]), 0.05f);

    // A wrong matrix count keeps the pose but skins again.
    const std::vector<Matrix3x4> posed = a.pose;
    // Spoils one skinned vertex on purpose. Only a new skinning pass can restore it, and the other
    // model, still at the same pose, supplies the expected position.
    a.skinned[1].positions[0] = {9, 9, 9};
    a.set_pose({Matrix3x4::identity()});
    test::expect_matrix_near(a.pose[3], posed[3]);
    EXPECT_EQ(a.skinned[1].positions[0], b.skinned[1].positions[0]);

    a.clear_motion();
    EXPECT_TRUE(a.binding.track.empty());
    // With no motion bound the time has no effect, and posing returns the skeleton to rest.
    a.pose_at(0.75f);
    test::expect_matrix_near(a.pose[3], rest[3]);
}

TEST(ModelInstance, DrawsIntoTheCanvasWhereTheModelProjects) {
    test::TextureFixture textures;
    ModelInstance model(test::figure(), 1.0f);
    SoftCanvas canvas = canvas64();
    SoftDrawStats stats;
    model.draw_soft(stats, canvas, front_camera(), textures.set, SoftDrawOptions{});
    EXPECT_EQ(stats.passes, 2u);
    EXPECT_EQ(stats.triangles, 6u);
    EXPECT_EQ(stats.missing_textures, 0u);
    // A canvas starts at colour 0 and the figure is drawn opaque, so any non-zero pixel was
    // written by the draw.
    const auto drawn = static_cast<std::uint32_t>(
        std::count_if(canvas.colour.begin(), canvas.colour.end(), [](std::uint32_t c) { return c != 0; }));
    EXPECT_GE(stats.pixels, drawn);  // a pixel on a shared edge may be written twice
    EXPECT_GT(drawn, 100u);
    // Textured from the archive, opaque, at the model; nothing beside it.
    EXPECT_EQ(centre(canvas) >> 24, 0xFFu);
    EXPECT_NE(centre(canvas), 0xFFC8C8C8u);
    // Depth starts at 0 and is larger where something was drawn, so a positive value shows that
    // the main layer wrote depth.
    EXPECT_GT(canvas.depth[32 * 64 + 32], 0.0f);
    // Column 10 lies 22 pixels left of the middle, about 1.5 units, while the figure reaches only
    // 0.5. Row 2 in the next check is about z 3.3, above the top at 2.6.
    EXPECT_EQ(canvas.colour[32 * 64 + 10], 0u);
    EXPECT_EQ(canvas.colour[2 * 64 + 32], 0u);

    // Behind the camera, or closer than the near plane: counted, but no pixel.
    struct Case {
        const char* what;
        LookAtCamera camera;
        bool pixels;
    };
    LookAtCamera away = front_camera();
    // The eye is at y -5, so a target at y -10 turns the camera away from the figure at y 0.
    away.target[1] = -10.0f;
    // In the last two cases the eye is 0.2 units from its target. A near plane at 0.5 lies beyond
    // that and cuts the figure away; one at 0.1 lies in front of it and leaves it visible.
    const Case cases[] = {
        {"looking away", away, false},
        {"within the near plane", front_camera(0.2f, 0.5f), false},
        {"close, near plane closer", front_camera(0.2f, 0.1f), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftCanvas close = canvas64();
        model.draw_soft(stats, close, c.camera, textures.set, SoftDrawOptions{});
        // The counters are reused from the draw before. Finding 6 again, not 12, shows that each
        // draw starts them afresh.
        EXPECT_EQ(stats.triangles, 6u);
        EXPECT_EQ(stats.pixels > 0, c.pixels);
    }
}

TEST(ModelInstance, MissingTexturesFallBackOrDrawGrey) {
    ArchiveSet empty;
    ModelInstance model(test::figure("NOT_THERE"), 1.0f);
    SoftDrawStats stats;
    SoftCanvas canvas = canvas64();
    model.draw_soft(stats, canvas, front_camera(), empty, SoftDrawOptions{});
    EXPECT_EQ(stats.passes, 2u);
    EXPECT_EQ(stats.missing_textures, 2u);
    EXPECT_EQ(centre(canvas), 0xFFC8C8C8u);

    const Image fallback = picture(0xFF123456u);
    const Image override_image = picture(0xFF654321u);
    model.fallback_texture = &fallback;
    model.draw_soft(stats, canvas, front_camera(), empty, SoftDrawOptions{});
    // A texture replaced by the fallback does not count as missing, although the archive set still
    // lacks it.
    EXPECT_EQ(stats.missing_textures, 0u);
    // Cleared so that the centre pixel comes from the next draw and not from the ones before it.
    canvas.clear(0);
    model.draw_soft(stats, canvas, front_camera(), empty, SoftDrawOptions{});
    EXPECT_EQ(centre(canvas), 0xFF123456u);
    // The fallback stays set, so this also shows that the override takes precedence over it.
    model.texture_override = &override_image;
    canvas.clear(0);
    model.draw_soft(stats, canvas, front_camera(), empty, SoftDrawOptions{});
    EXPECT_EQ(centre(canvas), 0xFF654321u);
}

TEST(ModelInstance, LightingShadesTheMainLayer) {
    ArchiveSet empty;
    ModelInstance model(test::figure("NOT_THERE"), 1.0f);
    struct Case {
        float ambient;
        float light_z;  // view space: +z points at the camera
        std::uint32_t expected;
    };
    // The base grey is 0xC8 (200). Ambient 0 plus a full light from the camera's side gives 200 x
    // 1. A light from behind adds nothing, so ambient 0.5 leaves 100 (0x64). In the last case 0.25
    // plus the light exceeds 1 and is held at 1; otherwise the grey would come out brighter than
    // 200.
    const Case cases[] = {{0.0f, 1.0f, 0xFFC8C8C8u}, {0.5f, -1.0f, 0xFF646464u}, {0.25f, 4.0f, 0xFFC8C8C8u}};
    for (const Case& c : cases) {
        SoftDrawOptions options;
        options.lighting = true;
        std::fill(options.ambient, options.ambient + 3, c.ambient);
        options.lights[0].direction[2] = c.light_z;
        std::fill(options.lights[0].colour, options.lights[0].colour + 3, 1.0f);
        SoftCanvas canvas = canvas64();
        SoftDrawStats stats;
        model.draw_soft(stats, canvas, front_camera(), empty, options);
        expect_colour_near(centre(canvas), c.expected);
    }
}

TEST(ModelInstance, OverlayDrawsFirstAndCullsBackFaces) {
    ArchiveSet empty;
    ModelInstance model(test::figure(), 1.0f);
    const Image clear = picture(0x00FFFFFFu);  // fails the alpha test: the overlay shows through
    const Image glow = picture(0xFF00FFFFu);
    model.texture_override = &clear;
    model.overlay_texture = &glow;
    struct Case {
        const char* what;
        LookAtCamera camera;
        std::uint32_t expected;
    };
    // Seen from behind, the overlay's triangles are culled and the main layer's texels are
    // rejected, so the canvas keeps its initial 0.
    const Case cases[] = {{"front", front_camera(), 0xFF00FFFFu}, {"back", back_camera(), 0u}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SoftCanvas canvas = canvas64();
        SoftDrawStats stats;
        model.draw_soft(stats, canvas, c.camera, empty, SoftDrawOptions{});
        EXPECT_EQ(stats.triangles, 6u);  // two layers, counted once
        EXPECT_EQ(stats.pixels, 0u);     // the main layer wrote nothing
        EXPECT_EQ(centre(canvas), c.expected);
        EXPECT_EQ(canvas.depth[32 * 64 + 32], 0.0f);  // the overlay writes no depth
    }
    // Without the overlay the main layer is drawn from both sides.
    model.overlay_texture = nullptr;
    // Opaque, so it passes the alpha test that rejected the clear image. The colour at the centre
    // then proves that back faces of the main layer are not culled.
    const Image solid = picture(0xFF808080u);
    model.texture_override = &solid;
    SoftCanvas canvas = canvas64();
    SoftDrawStats stats;
    model.draw_soft(stats, canvas, back_camera(), empty, SoftDrawOptions{});
    EXPECT_EQ(centre(canvas), 0xFF808080u);
}

TEST(ModelInstance, SkeletonLinesAndABadFieldOfView) {
    ArchiveSet empty;
    ModelInstance model(untextured_figure(), 1.0f);
    SoftDrawOptions options;
    options.draw_skeleton = true;
    SoftCanvas canvas = canvas64();
    SoftDrawStats stats;
    model.draw_soft(stats, canvas, front_camera(), empty, options);
    // The figure has no textures, so no mesh is drawn, and the skeleton's lines do not count as
    // passes. The colour searched for next can therefore come only from the lines.
    EXPECT_EQ(stats.passes, 0u);
    EXPECT_NE(std::count(canvas.colour.begin(), canvas.colour.end(), 0xFFFFD040u), 0);

    // Zero, a negative angle and one above pi (3.2) give no usable projection. The skeleton option
    // is still on, so an empty canvas means the draw was refused and not that there was nothing to
    // show.
    for (const float fov : {0.0f, -1.0f, 3.2f}) {
        LookAtCamera camera = front_camera();
        camera.fov = fov;
        SoftCanvas empty_canvas = canvas64();
        model.draw_soft(stats, empty_canvas, camera, empty, options);
        EXPECT_EQ(std::count(empty_canvas.colour.begin(), empty_canvas.colour.end(), 0u), 64 * 64) << fov;
    }
}

TEST(ModelInstance, LookAtBasis) {
    const Matrix3x4 v = front_camera().basis();
    // The rows are the right, up and backward axes, and the last column is minus the axis times
    // the eye. For the third row that is -((-1) x (-5)) = -5, so the target, 5 units ahead, lands
    // at view z -5: what lies in front of the camera has negative z.
    const float expected[3][4] = {{1, 0, 0, 0}, {0, 0, 1, -1.3f}, {0, -1, 0, -5}};
    test::expect_matrix_near(v, expected);
    // Looking straight along up: the right axis falls back to y.
    LookAtCamera down;
    std::fill(std::begin(down.eye), std::end(down.eye), 0.0f);
    std::fill(std::begin(down.target), std::end(down.target), 0.0f);
    // The view direction is now parallel to up, so their cross product is zero and cannot supply a
    // right axis.
    down.target[2] = -1.0f;
    EXPECT_EQ(down.basis().m[0][1], 1.0f);

    // A camera left as made stands 100 units out on x, looks at the origin with z up, sees 0.7
    // radians high and clips at 1.
    const LookAtCamera plain;
    const float from_x[3][4] = {{0, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 0, -100}};
    test::expect_matrix_near(plain.basis(), from_x);
    EXPECT_EQ(plain.fov, 0.7f);
    EXPECT_EQ(plain.near_plane, 1.0f);
}

}  // namespace
}  // namespace orvane
