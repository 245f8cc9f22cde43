#include "render/skinned_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "recording_renderer.hpp"
#include "render/texture_atlas.hpp"
#include "skin_fixture.hpp"

namespace orvane {
namespace {

constexpr double cos_tilt = 0.8944272;
constexpr double sin_tilt = 0.4472136;

// Centre (10, 20), zoom 2 on a 200 x 100 view: an anchor at the centre lies at (100, 50), k = 3.84.
const WorldCamera camera{10.0, 20.0, 2.0, 200, 100};
constexpr double k = 3.84;

void expect_same_pose(const SkinnedModel& a, const SkinnedModel& b) {
    ASSERT_EQ(a.pose.size(), b.pose.size());
    for (std::size_t i = 0; i < a.pose.size(); ++i) test::expect_matrix_near(a.pose[i], b.pose[i], 1e-6f);
    ASSERT_EQ(a.skinned.size(), b.skinned.size());
    for (std::size_t m = 0; m < a.skinned.size(); ++m) {
        for (std::size_t p = 0; p < a.skinned[m].positions.size(); ++p) {
            for (std::size_t c = 0; c < 3; ++c) {
                EXPECT_NEAR(a.skinned[m].positions[p][c], b.skinned[m].positions[p][c], 1e-6f);
            }
        }
    }
}

TEST(SkinnedModel, ConstructionScalesAndSkinsTheRestPose) {
    const GrnFile file = test::figure();
    for (const float scale : {1.0f, 2.0f}) {
        const SkinnedModel model(test::figure(), scale);
        EXPECT_EQ(model.head_bone, 3);
        EXPECT_EQ(model.pass_textures, (std::vector<std::int32_t>{-2, -2}));
        EXPECT_FLOAT_EQ(model.pose[3].m[2][3], 2.1f * scale);
        // At rest every skinned vertex is the (scaled) mesh position.
        for (std::size_t m = 0; m < file.meshes.size(); ++m) {
            for (std::size_t p = 0; p < file.meshes[m].positions.size(); ++p) {
                for (std::size_t c = 0; c < 3; ++c) {
                    EXPECT_NEAR(model.skinned[m].positions[p][c], file.meshes[m].positions[p][c] * scale, 1e-6f);
                }
            }
        }
        EXPECT_FLOAT_EQ(model.lowest_point(), 0.0f);
    }
}

TEST(SkinnedModel, HeadBoneIsTheLastExactMatch) {
    GrnFile two = test::figure();
    two.bones[1].name = "Bip01 Head";
    EXPECT_EQ(SkinnedModel(std::move(two), 1.0f).head_bone, 3);

    GrnFile none = test::figure();
    none.bones[3].name = "bip01 head";
    SkinnedModel model(std::move(none), 1.0f);
    EXPECT_EQ(model.head_bone, -1);
    test::RecordingRenderer renderer;
    model.has_head_point = true;
    model.draw(renderer, camera, 10, 20, 0, 1, 0, nullptr, nullptr);
    EXPECT_FALSE(model.has_head_point);
}

TEST(SkinnedModel, PoseAtWrapsTime) {
    const auto motion = test::motion_file(1.0f);
    SkinnedModel a(test::figure(), 1.0f), b(test::figure(), 1.0f), rest(test::figure(), 1.0f);
    a.set_motion(motion);
    b.set_motion(motion);
    EXPECT_EQ(a.binding.bound_count, 2);
    a.pose_at(-0.25f);
    b.pose_at(0.75f);
    expect_same_pose(a, b);
    b.pose_at(2.75f);
    expect_same_pose(a, b);
    // The spine turns: not the rest pose.
    EXPECT_GT(std::fabs(a.pose[3].m[1][3] - rest.pose[3].m[1][3]), 0.05f);
    // A time that is not finite poses at 0.
    a.pose_at(std::numeric_limits<float>::infinity());
    b.pose_at(0.0f);
    expect_same_pose(a, b);
    // Binding the same motion again keeps the binding; no motion poses the rest.
    a.binding.bound_count = 99;
    a.set_motion(motion);
    EXPECT_EQ(a.binding.bound_count, 99);
    a.set_motion(nullptr);
    EXPECT_TRUE(a.binding.track.empty());
    a.pose_at(0.3f);
    expect_same_pose(a, rest);
}

TEST(SkinnedModel, PoseBlended) {
    const auto previous = test::motion_file(2.0f);
    const auto current = test::motion_file(1.0f);
    SkinnedModel model(test::figure(), 1.0f), expected(test::figure(), 1.0f);
    model.set_motion(current);
    expected.set_motion(current);
    expected.pose_at(0.3f);
    for (const float fade : {1.0f, 3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        model.pose_blended(previous, 0.6f, 0.3f, fade);
        expect_same_pose(model, expected);
    }
    model.pose_blended(nullptr, 0.6f, 0.3f, 0.5f);
    expect_same_pose(model, expected);

    // Fade 0 shows the previous motion alone, at its own wrapped time.
    expected.set_motion(previous);
    expected.pose_at(0.2f);
    model.pose_blended(previous, 2.2f, 0.3f, 0.0f);
    expect_same_pose(model, expected);
    EXPECT_EQ(model.previous_motion, previous);
    EXPECT_EQ(model.previous_binding.bound_count, 2);
    // Half way lies between the two (the spine turned by 6 and by 18 degrees).
    model.pose_blended(previous, 0.2f, 0.3f, 0.5f);
    SkinnedModel now(test::figure(), 1.0f);
    now.set_motion(current);
    now.pose_at(0.3f);
    const float mid = model.pose[3].m[1][3];
    EXPECT_TRUE((mid - expected.pose[3].m[1][3]) * (mid - now.pose[3].m[1][3]) < 0.0f);
}

TEST(SkinnedModel, SetPoseNeedsOneMatrixPerBoneButAlwaysSkins) {
    SkinnedModel model(test::figure(), 1.0f);
    const std::vector<Matrix3x4> before = model.pose;
    model.skinned[0].positions[0] = {9, 9, 9};
    model.set_pose(std::vector<Matrix3x4>(2, test::translation(0, 0, -3)));
    EXPECT_EQ(model.pose[1].m[2][3], before[1].m[2][3]);
    EXPECT_FLOAT_EQ(model.skinned[0].positions[0][0], -0.5f);

    // Every bone 3 lower than at rest: the whole mesh drops by 3.
    std::vector<Matrix3x4> lowered = model.rest_matrices;
    for (Matrix3x4& m : lowered) m.m[2][3] -= 3.0f;
    model.set_pose(lowered);
    EXPECT_FLOAT_EQ(model.lowest_point(), -3.0f);
}

TEST(SkinnedModel, DrawProjectsLightsAndBounds) {
    SkinnedModel model(test::figure(), 1.0f);
    test::RecordingRenderer renderer;
    model.draw(renderer, camera, 10, 20, 0, 1, 0, nullptr, nullptr);
    ASSERT_EQ(renderer.triangles.size(), 2u);  // one call per pass
    EXPECT_EQ(model.triangle_count, 6);
    const auto& body = renderer.triangles[0];
    EXPECT_EQ(body.id, 0u);
    EXPECT_EQ(body.blend, BlendMode::alpha);
    EXPECT_EQ(body.depth, DepthMode::test_write);
    ASSERT_EQ(body.vertices.size(), 12u);
    // Corner 0 of triangle 0 is position (-0.5, 0, 0).
    const RenderVertex& v = body.vertices[0];
    EXPECT_NEAR(v.x, 100.0 - 0.5 * k, 1e-4);
    EXPECT_NEAR(v.y, 50.0, 1e-4);
    EXPECT_NEAR(v.z, 0.5, 1e-6);
    EXPECT_EQ(v.u, 0.0f);  // no texture entry
    // Normal (0, -1, 0) turns to b = 1: light 1 / sqrt(11) + 0.7 x 0.8, grey 220.
    EXPECT_EQ(v.argb, 0xFFDCDCDCu);
    // The head point: bone 3 at height 2.1.
    ASSERT_TRUE(model.has_head_point);
    EXPECT_NEAR(model.head_x, 100.0, 1e-4);
    EXPECT_NEAR(model.head_y, 50.0 - 2.1 * cos_tilt * k, 1e-3);
    // Bounds: x from -0.5 to 0.5, the top of the head at 2.6.
    EXPECT_NEAR(model.min_x, 100.0 - 0.5 * k, 1e-4);
    EXPECT_NEAR(model.max_x, 100.0 + 0.5 * k, 1e-4);
    EXPECT_NEAR(model.min_y, 50.0 - 2.6 * cos_tilt * k, 1e-3);
    EXPECT_NEAR(model.max_y, 50.0, 1e-4);

    // Turned by 90 degrees and raised by 1, darker, with the world depth.
    renderer.clear();
    model.brightness = 0.0f;
    model.world_depth = true;
    model.draw(renderer, camera, 10, 120, 1, 0, 1, nullptr, nullptr);
    const RenderVertex& t = renderer.triangles[0].vertices[0];
    const double b = -0.5;  // px x s - py x c
    EXPECT_NEAR(t.x, 100.0, 1e-4);
    EXPECT_NEAR(t.y, 250.0 - (1.0 * cos_tilt - b * sin_tilt) * k, 1e-3);
    const double depth_offset = 100.0 * cos_tilt / 0.8586501033599192;
    EXPECT_NEAR(t.z, 0.5 - (b * cos_tilt + 1.0 * sin_tilt + depth_offset) / 8000.0, 1e-6);
    // The normal now lies along -a, the light's a direction; no ambient: 1 / sqrt(11), grey 77.
    EXPECT_EQ(t.argb, 0xFF4D4D4Du);
}

TEST(SkinnedModel, DrawResolvesTexturesOnce) {
    test::TextureFixture textures;
    test::RecordingRenderer renderer;
    TextureAtlas atlas(renderer, textures.archive.get());
    SkinnedModel model(test::figure(), 1.0f);
    model.draw(renderer, camera, 10, 20, 0, 1, 0, &textures.set, &atlas);
    EXPECT_EQ(model.pass_textures, (std::vector<std::int32_t>{0, 0}));
    const AtlasEntry* skin = atlas.find(0);
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(renderer.triangles.size(), 2u);
    EXPECT_EQ(renderer.triangles[0].id, skin->texture);
    // Corner 0 takes coordinate element 0: (0, 1).
    EXPECT_FLOAT_EQ(renderer.triangles[0].vertices[0].u, skin->u_offset);
    EXPECT_FLOAT_EQ(renderer.triangles[0].vertices[0].v, skin->v_offset + skin->v_scale);

    // The override wins over the pass's own texture.
    renderer.clear();
    model.texture_override = 1;
    model.draw(renderer, camera, 10, 20, 0, 1, 0, &textures.set, &atlas);
    ASSERT_NE(atlas.find(1), nullptr);
    EXPECT_EQ(renderer.triangles[0].id, atlas.find(1)->texture);

    // A name no archive holds resolves to -1 and falls back; without a fallback it is untextured.
    SkinnedModel unknown(test::figure("NOT_THERE"), 1.0f);
    renderer.clear();
    unknown.draw(renderer, camera, 10, 20, 0, 1, 0, &textures.set, &atlas);
    EXPECT_EQ(unknown.pass_textures, (std::vector<std::int32_t>{-1, -1}));
    EXPECT_EQ(renderer.triangles[0].id, 0u);
    EXPECT_EQ(renderer.triangles[0].vertices[0].v, 0.0f);
    unknown.fallback_texture = 0;
    renderer.clear();
    unknown.draw(renderer, camera, 10, 20, 0, 1, 0, &textures.set, &atlas);
    EXPECT_EQ(renderer.triangles[0].id, skin->texture);
}

TEST(SkinnedModel, OverlayDrawsOnlyTrianglesFacingTheViewer) {
    test::TextureFixture textures;
    test::RecordingRenderer renderer;
    TextureAtlas atlas(renderer, textures.archive.get());
    SkinnedModel model(test::figure(), 1.0f);
    const TextureId glow = 77;

    struct Case {
        double c;
        TextureId overlay;
        std::vector<DepthMode> calls;
    };
    const Case cases[] = {
        {1.0, glow, {DepthMode::test_only, DepthMode::test_write, DepthMode::test_only, DepthMode::test_write}},
        {-1.0, glow, {}},  // seen from behind: every triangle fails the winding test
        {-1.0, 0, {DepthMode::test_write, DepthMode::test_write}},
    };
    for (const Case& c : cases) {
        renderer.clear();
        model.overlay_texture = c.overlay;
        model.draw(renderer, camera, 10, 20, 0, c.c, 0, &textures.set, &atlas);
        ASSERT_EQ(renderer.triangles.size(), c.calls.size()) << "facing " << c.c;
        for (std::size_t i = 0; i < c.calls.size(); ++i) EXPECT_EQ(renderer.triangles[i].depth, c.calls[i]);
        EXPECT_EQ(model.triangle_count, 6);
    }
    model.overlay_texture = glow;
    renderer.clear();
    model.draw(renderer, camera, 10, 20, 0, 1, 0, &textures.set, &atlas);
    const auto& overlay = renderer.triangles[0];
    const auto& main = renderer.triangles[1];
    EXPECT_EQ(overlay.id, glow);
    ASSERT_EQ(overlay.vertices.size(), main.vertices.size());
    EXPECT_EQ(overlay.vertices[0].argb, 0xFFFFFFFFu);
    EXPECT_EQ(overlay.vertices[0].x, main.vertices[0].x);
    EXPECT_FLOAT_EQ(overlay.vertices[0].v, 1.0f);  // back in the picture's own coordinates
}

TEST(SkinnedModel, FlatShadow) {
    SkinnedModel model(test::figure(), 1.0f);
    test::RecordingRenderer renderer;
    model.draw_flat_shadow(renderer, camera, 10, 20, 2, 1, 0);
    ASSERT_EQ(renderer.triangles.size(), 1u);
    const auto& shadow = renderer.triangles[0];
    EXPECT_EQ(shadow.id, 0u);
    EXPECT_EQ(shadow.depth, DepthMode::less_write);
    ASSERT_EQ(shadow.vertices.size(), 18u);
    for (const RenderVertex& v : shadow.vertices) {
        EXPECT_EQ(v.argb, 0xAA000000u);
        EXPECT_EQ(v.z, 0.999f);
    }
    // Head corner 0: (-0.3, 0, 2.1) leans by half its height.
    const RenderVertex& head = shadow.vertices[12];
    EXPECT_NEAR(head.x, 100.0 + (-0.3 + 1.05) * k, 1e-4);
    EXPECT_NEAR(head.y, 50.0 - (2.0 * cos_tilt + 1.05 * sin_tilt) * k, 1e-3);
}

TEST(SkinnedModel, BlobShadowDots) {
    test::TextureFixture textures;
    test::RecordingRenderer renderer;
    TextureAtlas atlas(renderer, textures.archive.get());
    SkinnedModel model(test::figure(), 1.0f);
    model.draw_blob_shadow(renderer, camera, 10, 20, 0, 1, 0, 10.0f, nullptr, &atlas);
    EXPECT_TRUE(renderer.triangles.empty());

    // Without "__Root" and feet every dot is centred on the anchor.
    model.draw_blob_shadow(renderer, camera, 10, 20, 1, 1, 0, 10.0f, &textures.set, &atlas);
    ASSERT_EQ(renderer.triangles.size(), 1u);
    const auto& dots = renderer.triangles[0];
    EXPECT_EQ(dots.id, atlas.find(1)->texture);
    EXPECT_EQ(dots.depth, DepthMode::test_only);
    ASSERT_EQ(dots.vertices.size(), 30u);
    const double half[5] = {6.0, 4.0, 4.0, 4.0 * 2 / 3, 4.0 * 2 / 3};
    for (int d = 0; d < 5; ++d) {
        const RenderVertex* q = &dots.vertices[static_cast<std::size_t>(d) * 6];
        // Corners 0 and 3 of the square are the first and the last vertex.
        EXPECT_NEAR((q[0].x + q[5].x) / 2, 100.0, 1e-3);
        EXPECT_NEAR((q[0].y + q[5].y) / 2, 50.0 - cos_tilt * k, 1e-3);
        EXPECT_NEAR(q[5].x - q[0].x, 2 * half[d] * k, 1e-3);
        EXPECT_EQ(q[0].argb, 0x50000000u);
    }

    // A right foot moves its dot and the midpoint.
    GrnFile footed = test::figure();
    footed.bones.push_back(test::bone("Bip01 R Foot", 0, 2, 0, 0));
    SkinnedModel walker(std::move(footed), 1.0f);
    renderer.clear();
    walker.draw_blob_shadow(renderer, camera, 10, 20, 0, 1, 0, 10.0f, &textures.set, &atlas);
    const auto& w = renderer.triangles[0].vertices;
    EXPECT_NEAR((w[6].x + w[11].x) / 2, 100.0 + 1.0 * k, 1e-3);
    EXPECT_NEAR((w[18].x + w[23].x) / 2, 100.0 + 2.0 * k, 1e-3);
    EXPECT_NEAR((w[24].x + w[29].x) / 2, 100.0, 1e-3);
}

}  // namespace
}  // namespace orvane
