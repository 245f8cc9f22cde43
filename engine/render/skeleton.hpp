#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/grn_file.hpp"

namespace orvane {

// An affine transform: 3 rows of 4 floats, columns 0..2 the linear part, column 3 the
// translation. A point p maps to M x p (column vectors).
struct Matrix3x4 {
    float m[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};

    static Matrix3x4 identity() { return Matrix3x4{}; }
    static Matrix3x4 zero();
    // M x p including the translation.
    void apply(const float p[3], float out[3]) const;
    // The linear part times v, without the translation.
    void apply_linear(const float v[3], float out[3]) const;
};

// A bone's local transform.
struct BoneTransform {
    float position[3] = {0, 0, 0};
    float orientation[4] = {0, 0, 0, 1};                 // quaternion x, y, z, w
    float scale_shear[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // row-major

    static BoneTransform rest_of(const GrnBone& bone);
};

// Which animation track drives each skeleton bone (-1: none), and how many bones have one.
struct MotionBinding {
    std::vector<std::int32_t> track;
    std::int32_t bound_count = 0;
};

// One motion as a pose source: its tracks (null: the rest pose), its binding and a time.
struct PoseSource {
    const std::vector<GrnTrack>* tracks = nullptr;
    const MotionBinding* binding = nullptr;
    float t = 0.0f;
};

// The skinned form of one mesh: positions after skinning and the blended matrix of each.
struct SkinnedVertices {
    std::vector<GrnFloat3> positions;
    std::vector<Matrix3x4> matrices;
};

// A x B: A's linear part times B's, translation A.t + A.linear x B.t.
Matrix3x4 multiply_affine(const Matrix3x4& a, const Matrix3x4& b);
// The affine inverse; the identity for a (near) singular or non-finite linear part.
Matrix3x4 invert_affine(const Matrix3x4& m);
// Each column of the linear part scaled to length 1 (columns shorter than 1e-8 stay).
Matrix3x4 normalize_axes(const Matrix3x4& m);

// The local matrix of a transform: rotation x scale-shear, translation = position x scale.
Matrix3x4 bone_matrix(const BoneTransform& transform, float scale);

// Bone 0's path is its name; every later bone's is its parent's path, "/", and its name.
std::vector<std::string> bone_paths(const std::vector<GrnBone>& bones);
// Tracks are bound by bone path, else by a bone name that occurs once; exact and case-sensitive.
MotionBinding bind_motion(const std::vector<GrnBone>& skeleton, const GrnFile& animation);

// Samples a curve at t into out (curve.components floats); false when the curve has no usable keys.
bool sample_curve(const GrnCurve& curve, float t, float out[]);
BoneTransform sample_track(const GrnTrack& track, float t, const BoneTransform& rest);

// World matrices of every bone; the rest transform where no track drives the bone.
void compose_pose(const std::vector<GrnBone>& bones, const std::vector<GrnTrack>* tracks, const MotionBinding* binding,
                  float t, float scale, std::vector<Matrix3x4>& out);
std::vector<Matrix3x4> rest_pose(const std::vector<GrnBone>& bones, float scale);
// fade is the weight of the current motion, clamped to [0, 1].
void blend_pose(const std::vector<GrnBone>& bones, const PoseSource& previous, const PoseSource& current, float fade,
                float scale, std::vector<Matrix3x4>& out);

// The first bone with the name ignoring case; -1 when none.
std::int32_t find_bone(const std::vector<GrnBone>& bones, const std::string& name);

// The part's matrices moved so that its bone part_bone sits on the wearer's bone wearer_bone.
// Empty when the wearer bone is missing or the part has no matrices.
std::vector<Matrix3x4> attach_to_bone(const std::vector<GrnBone>& part_bones,
                                      const std::vector<Matrix3x4>& part_matrices, const std::string& part_bone,
                                      const std::vector<GrnBone>& wearer_bones,
                                      const std::vector<Matrix3x4>& wearer_matrices, const std::string& wearer_bone);
// One matrix per part bone: the wearer's bone of that name, else the parent's result, else the
// wearer's first matrix (the identity without one).
std::vector<Matrix3x4> follow_skeleton(const std::vector<GrnBone>& part_bones, const std::vector<GrnBone>& wearer_bones,
                                       const std::vector<Matrix3x4>& wearer_matrices);

// The skin matrix of position p of the mesh from its influences over the palette.
Matrix3x4 blend_skin_matrix(const GrnMesh& mesh, std::size_t p, const std::vector<Matrix3x4>& palette);
// Skins every mesh with the bone matrices; out gets one element per mesh.
void skin_meshes(const std::vector<GrnMesh>& meshes, const std::vector<Matrix3x4>& inverse_bind,
                 const std::vector<Matrix3x4>& bone_matrices, std::vector<SkinnedVertices>& out);

}  // namespace orvane
