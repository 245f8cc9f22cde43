#include "render/skeleton.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "skin_fixture.hpp"

namespace orvane {
namespace {

using test::bone;
using test::curve;
using test::expect_matrix_near;
using test::translation;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float r2 = 0.70710678f;

// Root at (1, 0, 0) turned 90 degrees about z; Tip 2 units along the root's x axis.
std::vector<GrnBone> chain() {
    std::vector<GrnBone> bones = {bone("Root", 0, 1, 0, 0), bone("Tip", 0, 2, 0, 0)};
    test::z_rotation(90.0f, bones[0].rotation);
    return bones;
}

// Over one second the root moves from x 1 to 3 and the tip turns from 0 to 90 degrees.
GrnFile chain_motion() {
    GrnFile m;
    GrnTrack root = test::track("Root");
    root.position = curve(3, 1, {0, 1}, {1, 0, 0, 3, 0, 0});
    GrnTrack tip = test::track("Tip");
    float q[4];
    test::z_rotation(90.0f, q);
    tip.rotation = curve(4, 1, {0, 1}, {0, 0, 0, 1, q[0], q[1], q[2], q[3]});
    m.tracks = {root, tip};
    m.duration = 1;
    return m;
}

TEST(Skeleton, PosesATwoBoneChainFromAMotion) {
    const std::vector<GrnBone> bones = chain();
    const GrnFile motion = chain_motion();
    const MotionBinding binding = bind_motion(bones, motion);
    ASSERT_EQ(binding.track, (std::vector<std::int32_t>{0, 1}));

    struct Case {
        float t;
        float scale;
        float root[3][4];
        float tip[3][4];
    };
    const Case cases[] = {
        {0.0f, 1.0f, {{0, -1, 0, 1}, {1, 0, 0, 0}, {0, 0, 1, 0}}, {{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 0}}},
        {0.5f, 1.0f, {{0, -1, 0, 2}, {1, 0, 0, 0}, {0, 0, 1, 0}}, {{-r2, -r2, 0, 2}, {r2, -r2, 0, 2}, {0, 0, 1, 0}}},
        {1.0f, 1.0f, {{0, -1, 0, 3}, {1, 0, 0, 0}, {0, 0, 1, 0}}, {{-1, 0, 0, 3}, {0, -1, 0, 2}, {0, 0, 1, 0}}},
        {5.0f, 1.0f, {{0, -1, 0, 3}, {1, 0, 0, 0}, {0, 0, 1, 0}}, {{-1, 0, 0, 3}, {0, -1, 0, 2}, {0, 0, 1, 0}}},
        {0.5f, 2.0f, {{0, -1, 0, 4}, {1, 0, 0, 0}, {0, 0, 1, 0}}, {{-r2, -r2, 0, 4}, {r2, -r2, 0, 4}, {0, 0, 1, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "t " << c.t << " scale " << c.scale);
        std::vector<Matrix3x4> pose;
        compose_pose(bones, &motion.tracks, &binding, c.t, c.scale, pose);
        ASSERT_EQ(pose.size(), 2u);
        expect_matrix_near(pose[0], c.root);
        expect_matrix_near(pose[1], c.tip);
    }
    // Without a motion, the rest pose.
    const std::vector<Matrix3x4> rest = rest_pose(bones, 1.0f);
    expect_matrix_near(rest[1], cases[0].tip);
}

TEST(Skeleton, SkinsAVertexWithTwoInfluences) {
    const std::vector<GrnBone> bones = chain();
    const GrnFile motion = chain_motion();
    const MotionBinding binding = bind_motion(bones, motion);
    std::vector<Matrix3x4> rest = rest_pose(bones, 1.0f), inverse, pose;
    for (const Matrix3x4& m : rest) inverse.push_back(invert_affine(m));
    compose_pose(bones, &motion.tracks, &binding, 1.0f, 1.0f, pose);

    // (1, 3, 0) lies one unit along the tip; the root moved it to (3, 3, 0), the turned tip to (2, 2, 0).
    GrnMesh mesh;
    mesh.positions = {{1, 3, 0}};
    mesh.bindings.resize(2);
    mesh.bindings[1].bone = 1;
    mesh.weight_offsets = {0, 2};
    mesh.influences = {{0, 0.25f}, {1, 0.75f}};
    std::vector<SkinnedVertices> out;
    skin_meshes({mesh}, inverse, pose, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_NEAR(out[0].positions[0][0], 2.25f, 1e-5f);
    EXPECT_NEAR(out[0].positions[0][1], 2.25f, 1e-5f);
    EXPECT_NEAR(out[0].positions[0][2], 0.0f, 1e-5f);

    // At rest every vertex stays where it is.
    skin_meshes({mesh}, inverse, rest, out);
    EXPECT_NEAR(out[0].positions[0][0], 1.0f, 1e-5f);
    EXPECT_NEAR(out[0].positions[0][1], 3.0f, 1e-5f);
}

TEST(Skeleton, BlendSkinMatrixEdgeCases) {
    const std::vector<Matrix3x4> palette = {translation(4, 0, 0), translation(0, 8, 0)};
    GrnMesh mesh;
    mesh.positions.resize(5);
    // 0: two influences; 1: one bone outside the palette; 2: weights summing to zero; 3: none;
    // 4: a weight that is not a number.
    mesh.weight_offsets = {0, 2, 4, 6, 6, 8};
    mesh.influences = {{0, 0.25f}, {1, 0.75f}, {1, 1.0f}, {7, 1.0f}, {0, 1.0f}, {1, -1.0f}, {1, 1.0f}, {0, nan}};
    expect_matrix_near(blend_skin_matrix(mesh, 0, palette), translation(1, 6, 0));
    expect_matrix_near(blend_skin_matrix(mesh, 1, palette), translation(0, 8, 0));
    expect_matrix_near(blend_skin_matrix(mesh, 2, palette), palette[0]);
    expect_matrix_near(blend_skin_matrix(mesh, 3, palette), palette[0]);
    expect_matrix_near(blend_skin_matrix(mesh, 4, palette), translation(0, 8, 0));
    // Beyond the offsets, or a rigid mesh: the first palette matrix; no palette: the identity.
    expect_matrix_near(blend_skin_matrix(mesh, 5, palette), palette[0]);
    expect_matrix_near(blend_skin_matrix(GrnMesh{}, 0, palette), palette[0]);
    expect_matrix_near(blend_skin_matrix(mesh, 0, {}), Matrix3x4::identity());

    // A binding to a bone the pose lacks skins with the identity.
    GrnMesh rigid;
    rigid.positions = {{1, 2, 3}};
    rigid.bindings.resize(1);
    rigid.bindings[0].bone = 9;
    std::vector<SkinnedVertices> out;
    skin_meshes({rigid}, {Matrix3x4::identity()}, {translation(5, 5, 5)}, out);
    EXPECT_EQ(out[0].positions[0], (GrnFloat3{1, 2, 3}));
}

TEST(Skeleton, AffineHelpers) {
    Matrix3x4 m;
    const float values[3][4] = {{0, -2, 0, 1}, {2, 0, 0, 2}, {0, 0, 2, 3}};  // turned, scaled 2
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) m.m[i][j] = values[i][j];
    }
    expect_matrix_near(multiply_affine(m, invert_affine(m)), Matrix3x4::identity());
    expect_matrix_near(multiply_affine(translation(1, 2, 3), translation(4, 5, 6)), translation(5, 7, 9));
    const float unit[3][4] = {{0, -1, 0, 1}, {1, 0, 0, 2}, {0, 0, 1, 3}};
    expect_matrix_near(normalize_axes(m), unit);

    // Singular or broken matrices invert to the identity; a zero column is kept.
    Matrix3x4 singular = Matrix3x4::zero();
    singular.m[0][3] = 5;
    expect_matrix_near(invert_affine(singular), Matrix3x4::identity());
    Matrix3x4 broken = m;
    broken.m[1][1] = nan;
    expect_matrix_near(invert_affine(broken), Matrix3x4::identity());
    expect_matrix_near(normalize_axes(singular), singular.m);
}

TEST(Skeleton, BrokenBonesStaySafe) {
    std::vector<GrnBone> bones = {bone("A", 0, 1, 0, 0), bone("B", 5, 0, 2, 0), bone("C", 2, 0, 0, 3)};
    bones[0].rotation[0] = nan;  // not a rotation: the identity
    bones[1].translation[2] = std::numeric_limits<float>::infinity();
    bones[1].scale_shear[4] = nan;
    std::vector<Matrix3x4> pose;
    compose_pose(bones, nullptr, nullptr, 0.0f, 1.0f, pose);
    ASSERT_EQ(pose.size(), 3u);
    expect_matrix_near(pose[0], translation(1, 0, 0));
    // A parent out of range or not earlier than the bone: the bone stands alone.
    expect_matrix_near(pose[1], translation(0, 2, 0));
    expect_matrix_near(pose[2], translation(0, 0, 3));
    EXPECT_EQ(bone_paths(bones), (std::vector<std::string>{"A", "B", "C"}));
}

TEST(Skeleton, SampleCurve) {
    struct Case {
        const char* what;
        GrnCurve c;
        float t;
        bool ok;
        float expected;  // first component
    };
    const Case cases[] = {
        {"no knots", curve(3, 1, {}, {}), 0.5f, false, 0},
        {"too few values", curve(3, 1, {0, 1}, {1, 2, 3}), 0.5f, false, 0},
        {"one knot", curve(3, 1, {0.5f}, {7, 0, 0}), 9.0f, true, 7},
        {"before the first", curve(3, 1, {1, 2}, {4, 0, 0, 8, 0, 0}), -3.0f, true, 4},
        {"after the last", curve(3, 1, {1, 2}, {4, 0, 0, 8, 0, 0}), 30.0f, true, 8},
        {"linear", curve(3, 1, {1, 2, 4}, {4, 0, 0, 8, 0, 0, 0, 0, 0}), 3.0f, true, 4},
        {"step before", curve(3, 0, {0, 1, 2}, {1, 0, 0, 2, 0, 0, 3, 0, 0}), 1.9f, true, 2},
        {"step at knot", curve(3, 0, {0, 1, 2}, {1, 0, 0, 2, 0, 0, 3, 0, 0}), 2.0f, true, 3},
        // w = 0.5, v = 0.5, s = 0.75, e = 0.125: key 0 x 0.875 + key 1 x 0.125
        {"quadratic", curve(3, 2, {0, 1, 2}, {0, 0, 0, 8, 0, 0, 100, 0, 0}), 0.5f, true, 1},
        {"equal knots", curve(3, 1, {1, 1}, {5, 0, 0, 9, 0, 0}), 1.0f, true, 5},
        {"time not a number", curve(3, 1, {0, 1}, {2, 0, 0, 4, 0, 0}), nan, true, 2},
        {"knot not a number", curve(3, 1, {0, nan, 2}, {2, 0, 0, 4, 0, 0, 6, 0, 0}), 1.0f, true, 4},
        {"unsorted knots", curve(3, 1, {0, 2, 1}, {2, 0, 0, 4, 0, 0, 6, 0, 0}), 0.5f, true, 2.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        float out[3] = {-1, -1, -1};
        EXPECT_EQ(sample_curve(c.c, c.t, out), c.ok);
        if (c.ok) {
            EXPECT_NEAR(out[0], c.expected, 1e-5f);
            EXPECT_TRUE(std::isfinite(out[0]));
        } else {
            EXPECT_EQ(out[0], -1.0f);  // untouched
        }
    }
}

TEST(Skeleton, OrientationKeysTakeTheShortWay) {
    // The same rotation twice, the second key with the opposite sign: no turn in between.
    float q[4];
    test::z_rotation(60.0f, q);
    const GrnCurve linear = curve(4, 1, {0, 1}, {q[0], q[1], q[2], q[3], -q[0], -q[1], -q[2], -q[3]});
    float out[4];
    ASSERT_TRUE(sample_curve(linear, 0.5f, out));
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], q[i], 1e-6f);

    GrnTrack track = test::track("B");
    track.rotation = linear;
    const BoneTransform rest;
    const BoneTransform sampled = sample_track(track, 0.5f, rest);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(sampled.orientation[i], q[i], 1e-6f);
    EXPECT_EQ(sampled.position[0], 0.0f);  // no position curve: the rest value

    // Blending two poses of opposite-signed quaternions stays at that rotation as well.
    std::vector<GrnBone> bones = {bone("B", 0, 0, 0, 0)};
    GrnFile a, b;
    a.tracks = {test::track("B")};
    a.tracks[0].rotation = curve(4, 1, {0}, {q[0], q[1], q[2], q[3]});
    b.tracks = {test::track("B")};
    b.tracks[0].rotation = curve(4, 1, {0}, {-q[0], -q[1], -q[2], -q[3]});
    const MotionBinding ba = bind_motion(bones, a), bb = bind_motion(bones, b);
    std::vector<Matrix3x4> blended, single;
    blend_pose(bones, {&a.tracks, &ba, 0}, {&b.tracks, &bb, 0}, 0.5f, 1.0f, blended);
    compose_pose(bones, &a.tracks, &ba, 0, 1.0f, single);
    expect_matrix_near(blended[0], single[0]);
}

TEST(Skeleton, BlendPoseWeights) {
    const std::vector<GrnBone> bones = {bone("B", 0, 0, 0, 0)};
    GrnFile a, b;
    a.tracks = {test::track("B")};
    a.tracks[0].position = curve(3, 1, {0}, {2, 0, 0});
    b.tracks = {test::track("B")};
    b.tracks[0].position = curve(3, 1, {0}, {6, 0, 0});
    const MotionBinding ba = bind_motion(bones, a), bb = bind_motion(bones, b);
    const struct { float fade, x; } cases[] = {{0.25f, 3}, {0.0f, 2}, {-4.0f, 2}, {1.0f, 6}, {9.0f, 6}, {nan, 6}};
    for (const auto& c : cases) {
        std::vector<Matrix3x4> out;
        blend_pose(bones, {&a.tracks, &ba, 0}, {&b.tracks, &bb, 0}, c.fade, 1.0f, out);
        EXPECT_NEAR(out[0].m[0][3], c.x, 1e-6f) << "fade " << c.fade;
    }
    // A missing previous motion blends from the rest pose.
    std::vector<Matrix3x4> out;
    blend_pose(bones, {}, {&b.tracks, &bb, 0}, 0.5f, 1.0f, out);
    EXPECT_NEAR(out[0].m[0][3], 3.0f, 1e-6f);
}

TEST(Skeleton, BindMotionByPathThenUniqueName) {
    // The sample motion has no skeleton: its tracks bind by name.
    const GrnFile figure = test::figure();
    const MotionBinding by_name = bind_motion(figure.bones, *test::motion_file(1.0f));
    EXPECT_EQ(by_name.track, (std::vector<std::int32_t>{-1, -1, 0, 1}));
    EXPECT_EQ(by_name.bound_count, 2);

    // A motion with its own skeleton binds by path, so a repeated name still finds its bone.
    const std::vector<GrnBone> skeleton = {bone("Root", 0, 0, 0, 0), bone("Hand", 0, 0, 0, 0), bone("Arm", 0, 0, 0, 0),
                                           bone("Hand", 2, 0, 0, 0)};
    GrnFile animation;
    animation.bones = {bone("Root", 0, 0, 0, 0), bone("Arm", 0, 0, 0, 0), bone("Hand", 1, 0, 0, 0)};
    animation.tracks = {test::track("Hand"), test::track("Hand"), test::track("hand"),
                        test::track("Arm"),  test::track("Arm"),  test::track("Nothing")};
    animation.tracks[0].bone = 2;   // Root/Arm/Hand: skeleton bone 3
    animation.tracks[1].bone = -1;  // "Hand" twice in the skeleton: no binding
    animation.tracks[2].bone = 9;   // outside the motion's skeleton; "hand" matches no name exactly
    animation.tracks[3].bone = 1;   // Root/Arm
    animation.tracks[4].bone = 1;   // the later track for the same bone wins
    const MotionBinding binding = bind_motion(skeleton, animation);
    EXPECT_EQ(binding.track, (std::vector<std::int32_t>{-1, -1, 4, 0}));
    EXPECT_EQ(binding.bound_count, 2);
}

TEST(Skeleton, FindBoneAttachAndFollow) {
    std::vector<GrnBone> wearer = {bone("Bip01", 0, 0, 0, 0), bone("Bip01 R Hand", 0, 5, 0, 0)};
    EXPECT_EQ(find_bone(wearer, "bip01 r hand"), 1);
    EXPECT_EQ(find_bone(wearer, "Bip01 R Han"), -1);
    EXPECT_EQ(find_bone(wearer, ""), -1);
    GrnFile motion;
    motion.tracks = {test::track("bip01 r hand")};
    EXPECT_EQ(bind_motion(wearer, motion).bound_count, 0);  // binding is case-sensitive

    // The wearer's hand is turned and scaled by 2; the part's grip sits at (1, 0, 0).
    Matrix3x4 hand = translation(5, 0, 0);
    const float turned[3][3] = {{0, -2, 0}, {2, 0, 0}, {0, 0, 2}};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) hand.m[i][j] = turned[i][j];
    }
    const std::vector<Matrix3x4> wearer_pose = {Matrix3x4::identity(), hand};
    const std::vector<GrnBone> part = {bone("Blade", 0, 0, 0, 0), bone("Grip", 0, 1, 0, 0)};
    const std::vector<Matrix3x4> part_pose = {Matrix3x4::identity(), translation(1, 0, 0)};
    const std::vector<Matrix3x4> attached =
        attach_to_bone(part, part_pose, "grip", wearer, wearer_pose, "Bip01 R Hand");
    ASSERT_EQ(attached.size(), 2u);
    const float on_hand[3][4] = {{0, -1, 0, 5}, {1, 0, 0, 0}, {0, 0, 1, 0}};
    expect_matrix_near(attached[1], on_hand);  // the grip lies on the hand, without its scale
    const float blade[3][4] = {{0, -1, 0, 5}, {1, 0, 0, -1}, {0, 0, 1, 0}};
    expect_matrix_near(attached[0], blade);
    // An unknown part bone falls back to the first; a missing wearer bone or part gives nothing.
    expect_matrix_near(attach_to_bone(part, part_pose, "none", wearer, wearer_pose, "Bip01 R Hand")[0], on_hand);
    EXPECT_TRUE(attach_to_bone(part, part_pose, "Grip", wearer, wearer_pose, "Bip01 L Hand").empty());
    EXPECT_TRUE(attach_to_bone({}, {}, "", wearer, wearer_pose, "Bip01").empty());

    const std::vector<GrnBone> follower = {bone("Loose", 0, 0, 0, 0), bone("BIP01 R HAND", 0, 0, 0, 0),
                                           bone("Finger", 1, 0, 0, 0)};
    const std::vector<Matrix3x4> followed = follow_skeleton(follower, wearer, wearer_pose);
    ASSERT_EQ(followed.size(), 3u);
    expect_matrix_near(followed[0], wearer_pose[0]);
    expect_matrix_near(followed[1], hand);
    expect_matrix_near(followed[2], hand);
    expect_matrix_near(follow_skeleton(follower, {}, {})[2], Matrix3x4::identity());
}

}  // namespace
}  // namespace orvane
