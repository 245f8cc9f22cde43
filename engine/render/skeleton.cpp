/*
 * Turns bone lists and animation curves into world matrices, and those into skinned vertices. A
 * pose is built in two stages: a bone's local transform is sampled from its bound track or taken
 * from the rest data and made a matrix, then to_world multiplies the matrices down the hierarchy
 * in place. That step, like the path building and follow_skeleton, walks the bones once in
 * ascending order and so relies on parents having lower indices than their children. skin_meshes
 * finally pairs the world matrices with inverse rest matrices, which must come from the same
 * skeleton at the same scale. No state is kept between calls.
 */
#include "render/skeleton.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <map>

#include "data/file_io.hpp"

namespace orvane {

namespace {

bool finite_all(const float* v, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(v[i])) return false;
    }
    return true;
}

// Normalises a quaternion in place; the identity rotation when it is (near) zero or not finite.
void normalise_quaternion(float q[4]) {
    // Summed in double because the square of a large finite float would overflow a float.
    const double len = std::sqrt(double{q[0]} * q[0] + double{q[1]} * q[1] + double{q[2]} * q[2] + double{q[3]} * q[3]);
    // Written as a negated comparison so that a NaN length also takes this branch.
    if (!(len >= 1e-12) || !std::isfinite(len)) {
        q[0] = q[1] = q[2] = 0.0f;
        q[3] = 1.0f;
        return;
    }
    for (int i = 0; i < 4; ++i) q[i] = static_cast<float>(q[i] / len);
}

// Keeps the parts of a transform that are finite: a broken curve value must not poison the
// whole skeleton below the bone.
BoneTransform sanitised(const BoneTransform& in) {
    BoneTransform t = in;
    for (float& p : t.position) {
        if (!std::isfinite(p)) p = 0.0f;
    }
    normalise_quaternion(t.orientation);
    // One bad value resets all nine, while a bad position loses only the component concerned.
    if (!finite_all(t.scale_shear, 9)) {
        const BoneTransform identity;
        std::copy(std::begin(identity.scale_shear), std::end(identity.scale_shear), t.scale_shear);
    }
    return t;
}

// The parent whose world matrix a bone builds on; bones without an earlier parent act as roots.
bool has_parent(const std::vector<GrnBone>& bones, std::size_t i) { return i > 0 && bones[i].parent < i; }

}  // namespace

// A default Matrix3x4 is the identity, so all twelve entries have to be cleared before it can
// serve as the start of a sum.
Matrix3x4 Matrix3x4::zero() {
    Matrix3x4 z;
    for (auto& row : z.m) std::fill(std::begin(row), std::end(row), 0.0f);
    return z;
}

void Matrix3x4::apply(const float p[3], float out[3]) const {
    // Collected in a local array so that p and out may be the same array.
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
    std::copy(r, r + 3, out);
}

void Matrix3x4::apply_linear(const float v[3], float out[3]) const {
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    std::copy(r, r + 3, out);
}

BoneTransform BoneTransform::rest_of(const GrnBone& bone) {
    BoneTransform t;
    std::copy(std::begin(bone.translation), std::end(bone.translation), t.position);
    std::copy(std::begin(bone.rotation), std::end(bone.rotation), t.orientation);
    std::copy(std::begin(bone.scale_shear), std::end(bone.scale_shear), t.scale_shear);
    return t;
}

// Both matrices are treated as 4x4 with an unstored last row 0 0 0 1. The product applies b first,
// then a: with a moving by (1, 0, 0) and b by (0, 2, 0), column 3 becomes (1, 2, 0).
Matrix3x4 multiply_affine(const Matrix3x4& a, const Matrix3x4& b) {
    Matrix3x4 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            float v = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
            // Only column 3 of b has a 1 in the unstored row, so a's translation enters there
            // alone.
            if (j == 3) v += a.m[i][3];
            r.m[i][j] = v;
        }
    }
    return r;
}

// Divides the transposed cofactors of the linear part by the determinant, then derives the
// translation from the finished linear part.
Matrix3x4 invert_affine(const Matrix3x4& m) {
    const auto& a = m.m;
    const float c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const float c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const float c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const float det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    // The determinant grows with the cube of a uniform scale, so a scale of 1e-7 gives about 1e-21
    // and already counts as singular.
    if (!std::isfinite(det) || std::fabs(det) < 1e-20f) return Matrix3x4::identity();
    const float inv = 1.0f / det;
    Matrix3x4 r;
    r.m[0][0] = c00 * inv;
    r.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
    r.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
    r.m[1][0] = c01 * inv;
    r.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
    r.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
    r.m[2][0] = c02 * inv;
    r.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
    r.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
    for (int i = 0; i < 3; ++i) {
        // The inverse must undo the translation after undoing the linear part, hence minus the
        // inverse linear part times the old translation. A scale of 2 with an x translation of 6
        // inverts to a scale of 0.5 and a translation of -3.
        r.m[i][3] = -(r.m[i][0] * a[0][3] + r.m[i][1] * a[1][3] + r.m[i][2] * a[2][3]);
    }
    return r;
}

// Removes the scale along the axes but not shear: columns that are not perpendicular keep their
// angle. The translation is copied unchanged.
Matrix3x4 normalize_axes(const Matrix3x4& m) {
    Matrix3x4 r = m;
    for (int c = 0; c < 3; ++c) {
        const float len = std::sqrt(m.m[0][c] * m.m[0][c] + m.m[1][c] * m.m[1][c] + m.m[2][c] * m.m[2][c]);
        // The negated test also leaves a column alone when its length is NaN.
        if (!(len >= 1e-8f)) continue;
        for (int i = 0; i < 3; ++i) r.m[i][c] = m.m[i][c] / len;
    }
    return r;
}

Matrix3x4 bone_matrix(const BoneTransform& transform, float scale) {
    // The rotation formula below holds only for a unit quaternion, which this call provides
    // whatever the input.
    const BoneTransform t = sanitised(transform);
    const float x = t.orientation[0], y = t.orientation[1], z = t.orientation[2], w = t.orientation[3];
    // Laid out for column vectors. A quarter turn about z has z = w = 0.7071, which makes the
    // first column (0, 1, 0), so the x axis turns onto the y axis.
    const float rot[3][3] = {
        {1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
        {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
        {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)},
    };
    Matrix3x4 r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            // Scale-shear stands on the right, so it acts on a point before the rotation does.
            r.m[i][j] = rot[i][0] * t.scale_shear[0 * 3 + j] + rot[i][1] * t.scale_shear[1 * 3 + j] +
                        rot[i][2] * t.scale_shear[2 * 3 + j];
        }
        // The model scale touches the translation only. Mesh positions therefore have to be scaled
        // separately by the same factor, or they will not fit the skeleton.
        r.m[i][3] = t.position[i] * scale;
    }
    return r;
}

std::vector<std::string> bone_paths(const std::vector<GrnBone>& bones) {
    std::vector<std::string> paths(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // Reading the parent's path is valid because a parent accepted by has_parent was filled in
        // an earlier pass of the loop. Bones root, arm and hand in a chain give "root/arm/hand"; a
        // bone without an earlier parent starts a new path with its own name.
        paths[i] = has_parent(bones, i) ? paths[bones[i].parent] + "/" + bones[i].name : bones[i].name;
    }
    return paths;
}

// Indexes the skeleton by path and by name, then looks up a target bone for the animation's tracks
// in order. Tracks without a target are skipped, and bones that no track reaches keep -1.
MotionBinding bind_motion(const std::vector<GrnBone>& skeleton, const GrnFile& animation) {
    MotionBinding binding;
    binding.track.assign(skeleton.size(), -1);
    std::map<std::string, std::int32_t> by_path;
    std::map<std::string, std::int32_t> by_name;
    std::map<std::string, std::int32_t> name_count;
    const std::vector<std::string> paths = bone_paths(skeleton);
    for (std::size_t i = 0; i < skeleton.size(); ++i) {
        const auto index = static_cast<std::int32_t>(i);
        // emplace keeps the existing entry, so of two bones with the same path the first one is
        // bound.
        by_path.emplace(paths[i], index);
        by_name.emplace(skeleton[i].name, index);
        ++name_count[skeleton[i].name];
    }
    const std::vector<std::string> animation_paths = bone_paths(animation.bones);
    for (std::size_t k = 0; k < animation.tracks.size(); ++k) {
        const GrnTrack& track = animation.tracks[k];
        std::int32_t target = -1;
        // The path comes from the animation's own bone list, so the two skeletons may order their
        // bones differently. A negative or too large bone index goes straight to the name lookup.
        if (track.bone >= 0 && static_cast<std::size_t>(track.bone) < animation_paths.size()) {
            const auto it = by_path.find(animation_paths[static_cast<std::size_t>(track.bone)]);
            if (it != by_path.end()) target = it->second;
        }
        if (target < 0) {
            const auto count = name_count.find(track.name);
            // A name shared by several bones is ambiguous and stays unbound. With a count of 1,
            // by_name is certain to hold the right index.
            if (count != name_count.end() && count->second == 1) target = by_name.at(track.name);
        }
        if (target < 0) continue;
        std::int32_t& entry = binding.track[static_cast<std::size_t>(target)];
        // Counts bones, not tracks. If tracks 2 and 5 both resolve to bone 3, the entry ends as 5
        // and the count rises once.
        if (entry == -1) ++binding.bound_count;
        entry = static_cast<std::int32_t>(k);
    }
    return binding;
}

// Clamps t to the knot range, finds the segment g that holds it, then evaluates by mode: 0 holds a
// key, 1 interpolates linearly, and other values use a smooth three-key blend. On false, out is
// left untouched, which sample_track relies on to keep the rest values.
bool sample_curve(const GrnCurve& curve, float t, float out[]) {
    const std::size_t n = curve.components;
    const std::size_t knots = curve.times.size();
    // Dividing avoids an overflow in n * knots. Four knots of three components need 12 values;
    // with 11, 11 / 3 is 3 and the curve is rejected.
    if (n == 0 || knots == 0 || curve.values.size() / n < knots) return false;
    const float* v = curve.values.data();
    // The code after this needs a segment between two knots, so a lone key is returned for any
    // time.
    if (knots == 1) {
        std::copy(v, v + n, out);
        return true;
    }
    const float first = curve.times.front();
    const float last = curve.times.back();
    // A time that is not a number samples the first key.
    float f = std::isnan(t) ? first : t;
    if (f < first) f = first;
    if (f > last) f = last;

    // Comparisons only, so that unsorted or non-finite knot times still give a valid segment.
    std::size_t g = 0;
    if (f <= first) {
        g = 0;
    } else if (f >= last) {
        // g + 1 must stay a valid key, so the end of the curve belongs to the last segment.
        g = knots - 2;
    } else {
        std::size_t lo = 1, hi = knots - 1;  // the first knot above f lies in [lo, hi]
        // With knots 0, 1, 2, 3 and f = 1.5, the range [1, 3] shrinks to [1, 2] and then to 2, the
        // first knot above f, so g becomes 1.
        while (lo < hi) {
            const std::size_t mid = lo + (hi - lo) / 2;
            if (curve.times[mid] > f) {
                hi = mid;
            } else {
                lo = mid + 1;
            }
        }
        g = lo - 1;
    }
    const float* key_g = v + g * n;
    const float* key_h = v + (g + 1) * n;

    if (curve.mode == 0) {
        // A key holds until the next knot. At the end of the curve g is still knots - 2, and this
        // test is what lets the last key be reached.
        const float* key = f >= curve.times[g + 1] ? key_h : key_g;
        std::copy(key, key + n, out);
        return true;
    }
    auto dot = [n](const float* a, const float* b) {
        float d = 0.0f;
        for (std::size_t i = 0; i < n; ++i) d += a[i] * b[i];
        return d;
    };
    if (curve.mode == 1) {
        const float k0 = curve.times[g];
        const float k1 = curve.times[g + 1];
        // Knots that coincide or run backwards give u = 0, which avoids a division by zero and
        // yields key_g.
        const float u = k0 < k1 ? (f - k0) / (k1 - k0) : 0.0f;
        // A quaternion and its negative are the same rotation, so one key is flipped when needed
        // to blend the shorter way round. Any four-component curve is treated as a quaternion
        // here.
        const float sign = n == 4 && dot(key_g, key_h) < 0.0f ? -1.0f : 1.0f;
        // Keys of 10 at time 0 and 20 at time 2, sampled at 0.5, give u = 0.25 and a result of
        // 12.5.
        for (std::size_t i = 0; i < n; ++i) out[i] = key_g[i] * (1.0f - u) + sign * key_h[i] * u;
        return true;
    }
    // The outer neighbours are clamped at both ends of the curve. With well-ordered knots this
    // makes the blend start exactly on the first key and finish on the last.
    const std::size_t a = g > 0 ? g - 1 : 0;
    const std::size_t d = std::min(g + 2, knots - 1);
    const float k0 = curve.times[a];
    const float k1 = curve.times[g];
    const float k2 = curve.times[g + 1];
    const float k3 = curve.times[d];
    const float* key_a = v + a * n;
    const float* key_c = key_h;
    const float w = k1 < k2 ? (f - k1) / (k2 - k1) : 0.0f;
    const float vv = k0 < k2 ? (f - k0) / (k2 - k0) : 0.0f;
    // The weights 1 - s, s - e and e add up to 1. Knots 0, 1, 2, 3 at f = 1.5 give w = 0.5, vv =
    // 0.75, s = 0.875 and e = 0.125, so the keys weigh 0.125, 0.75 and 0.125. At f = 1 the weights
    // are 0.5, 0.5 and 0: inner keys attract the curve without lying on it.
    const float s = vv + w - vv * w;
    const float e = k1 < k3 ? (f - k1) * w / (k3 - k1) : 0.0f;
    // Both other keys are matched against key_c, the one that is added without a sign.
    const float sign_a = n == 4 && dot(key_a, key_c) < 0.0f ? -1.0f : 1.0f;
    const float sign_b = n == 4 && dot(key_g, key_c) < 0.0f ? -1.0f : 1.0f;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = sign_a * key_a[i] * (1.0f - s) + sign_b * key_g[i] * (s - e) + key_c[i] * e;
    }
    return true;
}

BoneTransform sample_track(const GrnTrack& track, float t, const BoneTransform& rest) {
    // Parts are replaced one by one, so a track with only a rotation curve keeps the bone's rest
    // position and scale-shear.
    BoneTransform out = rest;
    // A curve whose component count does not fit its part is ignored rather than overrun.
    if (track.position.components == 3) sample_curve(track.position, t, out.position);
    if (track.rotation.components == 4 && sample_curve(track.rotation, t, out.orientation)) {
        // Blending quaternions component by component shortens them, so unit length is restored
        // here.
        normalise_quaternion(out.orientation);
    }
    if (track.scale_shear.components == 9) sample_curve(track.scale_shear, t, out.scale_shear);
    return out;
}

namespace {

// Anything that prevents a track lookup, such as a null pointer, a binding shorter than the
// skeleton, -1 or an index past the tracks, ends in the rest transform.
BoneTransform bone_transform(const std::vector<GrnBone>& bones, std::size_t i, const PoseSource& source) {
    const BoneTransform rest = BoneTransform::rest_of(bones[i]);
    if (source.tracks == nullptr || source.binding == nullptr || i >= source.binding->track.size()) return rest;
    const std::int32_t k = source.binding->track[i];
    if (k < 0 || static_cast<std::size_t>(k) >= source.tracks->size()) return rest;
    return sample_track((*source.tracks)[static_cast<std::size_t>(k)], source.t, rest);
}

// Local matrices to world matrices, parents first.
void to_world(const std::vector<GrnBone>& bones, std::vector<Matrix3x4>& matrices) {
    // Ascending order is essential: the matrices are overwritten in place, so the parent's entry
    // must already be a world matrix when its child reads it. Bones without an earlier parent keep
    // their local matrix as the world matrix.
    for (std::size_t i = 1; i < bones.size(); ++i) {
        if (has_parent(bones, i)) matrices[i] = multiply_affine(matrices[bones[i].parent], matrices[i]);
    }
}

}  // namespace

void compose_pose(const std::vector<GrnBone>& bones, const std::vector<GrnTrack>* tracks, const MotionBinding* binding,
                  float t, float scale, std::vector<Matrix3x4>& out) {
    const PoseSource source{tracks, binding, t};
    out.resize(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) out[i] = bone_matrix(bone_transform(bones, i, source), scale);
    to_world(bones, out);
}

std::vector<Matrix3x4> rest_pose(const std::vector<GrnBone>& bones, float scale) {
    std::vector<Matrix3x4> out;
    // Uses the same path as animated poses, so rest matrices and posed matrices share one
    // convention and can be combined in skinning.
    compose_pose(bones, nullptr, nullptr, 0.0f, scale, out);
    return out;
}

// Mixes the two motions as local transforms and applies the hierarchy afterwards, so children
// follow the blended parent.
void blend_pose(const std::vector<GrnBone>& bones, const PoseSource& previous, const PoseSource& current, float fade,
                float scale, std::vector<Matrix3x4>& out) {
    // A fade that is not a number shows the current motion.
    const float w = std::isnan(fade) ? 1.0f : std::clamp(fade, 0.0f, 1.0f);
    out.resize(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // Cleaning has to come before the mix: infinity or NaN times a weight of 0 is still NaN
        // and would spoil the other motion's value too.
        const BoneTransform p = sanitised(bone_transform(bones, i, previous));
        const BoneTransform c = sanitised(bone_transform(bones, i, current));
        BoneTransform b;
        // Positions 2 and 6 with a weight of 0.25 give 3.
        for (int k = 0; k < 3; ++k) b.position[k] = p.position[k] * (1.0f - w) + c.position[k] * w;
        float d = 0.0f;
        for (int k = 0; k < 4; ++k) d += p.orientation[k] * c.orientation[k];
        // After the flip the two quaternions are at most a right angle apart, so their mix cannot
        // shrink to zero and normalise to the identity by accident.
        const float sign = d < 0.0f ? -1.0f : 1.0f;
        for (int k = 0; k < 4; ++k) b.orientation[k] = sign * p.orientation[k] * (1.0f - w) + c.orientation[k] * w;
        normalise_quaternion(b.orientation);
        for (int k = 0; k < 9; ++k) b.scale_shear[k] = p.scale_shear[k] * (1.0f - w) + c.scale_shear[k] * w;
        out[i] = bone_matrix(b, scale);
    }
    to_world(bones, out);
}

std::int32_t find_bone(const std::vector<GrnBone>& bones, const std::string& name) {
    const std::string wanted = to_lower(name);
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // Comparing lengths first saves lowering names that cannot match.
        if (bones[i].name.size() == name.size() && to_lower(bones[i].name) == wanted) {
            return static_cast<std::int32_t>(i);
        }
    }
    return -1;
}

std::vector<Matrix3x4> attach_to_bone(const std::vector<GrnBone>& part_bones,
                                      const std::vector<Matrix3x4>& part_matrices, const std::string& part_bone,
                                      const std::vector<GrnBone>& wearer_bones,
                                      const std::vector<Matrix3x4>& wearer_matrices, const std::string& wearer_bone) {
    const std::int32_t i = find_bone(wearer_bones, wearer_bone);
    // A part without a skeleton has nothing to place; it is dropped.
    if (i < 0 || static_cast<std::size_t>(i) >= wearer_matrices.size() || part_matrices.empty()) return {};
    std::int32_t j = part_bone.empty() ? -1 : find_bone(part_bones, part_bone);
    // An empty, unknown or matrixless part bone falls back to the part's first bone.
    if (j < 0 || static_cast<std::size_t>(j) >= part_matrices.size()) j = 0;
    // Undoes the part bone's placement and applies the wearer bone's. Unrotated bones at x = 4 on
    // the part and x = 10 on the wearer give a shift of 6. Axis lengths are normalised on both
    // sides, so a scaled wearer bone does not resize the part.
    const Matrix3x4 t = multiply_affine(normalize_axes(wearer_matrices[static_cast<std::size_t>(i)]),
                                        invert_affine(normalize_axes(part_matrices[static_cast<std::size_t>(j)])));
    std::vector<Matrix3x4> result;
    result.reserve(part_matrices.size());
    // One common transform for all matrices keeps the part's bones in the same relation to one
    // another.
    for (const Matrix3x4& m : part_matrices) result.push_back(multiply_affine(t, m));
    return result;
}

std::vector<Matrix3x4> follow_skeleton(const std::vector<GrnBone>& part_bones, const std::vector<GrnBone>& wearer_bones,
                                       const std::vector<Matrix3x4>& wearer_matrices) {
    std::vector<Matrix3x4> result(part_bones.size());
    const Matrix3x4 first = wearer_matrices.empty() ? Matrix3x4::identity() : wearer_matrices.front();
    for (std::size_t i = 0; i < part_bones.size(); ++i) {
        const std::int32_t w = find_bone(wearer_bones, part_bones[i].name);
        if (w >= 0 && static_cast<std::size_t>(w) < wearer_matrices.size()) {
            result[i] = wearer_matrices[static_cast<std::size_t>(w)];
        } else if (part_bones[i].parent < i) {
            // The parent's result is already final because its index is lower. An unmatched bone
            // moves rigidly with it, and its own rest offset is not added.
            result[i] = result[part_bones[i].parent];
        } else {
            result[i] = first;
        }
    }
    return result;
}

Matrix3x4 blend_skin_matrix(const GrnMesh& mesh, std::size_t p, const std::vector<Matrix3x4>& palette) {
    if (palette.empty()) return Matrix3x4::identity();
    // Position p needs the offset after its own as well, since its influences run from offset p up
    // to offset p + 1. With offsets 0, 2, 3, position 0 owns influences 0 and 1, and position 1
    // owns influence 2.
    if (mesh.influences.empty() || p + 1 >= mesh.weight_offsets.size()) return palette[0];
    const std::size_t end = std::min<std::size_t>(mesh.weight_offsets[p + 1], mesh.influences.size());
    // Limiting begin to end turns offsets that run backwards into an empty range.
    const std::size_t begin = std::min<std::size_t>(mesh.weight_offsets[p], end);
    Matrix3x4 sum = Matrix3x4::zero();
    float total = 0.0f;
    for (std::size_t k = begin; k < end; ++k) {
        const GrnInfluence& influence = mesh.influences[k];
        // influence.bone indexes the mesh's palette, not the skeleton.
        if (influence.bone >= palette.size() || !std::isfinite(influence.weight)) continue;
        const Matrix3x4& b = palette[influence.bone];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 4; ++j) sum.m[i][j] += influence.weight * b.m[i][j];
        }
        total += influence.weight;
    }
    // Without any weight the sum would pull the vertex onto the origin; it stays rigid instead.
    if (total == 0.0f) return palette[0];
    // The sum is not divided by total, so the weights of a position are expected to add up to 1.
    return sum;
}

// The inverse bind matrix takes a rest position into the bone's space, and the bone's world matrix
// takes it out again in the current pose. In the rest pose the two cancel and the vertices stay
// where they are.
void skin_meshes(const std::vector<GrnMesh>& meshes, const std::vector<Matrix3x4>& inverse_bind,
                 const std::vector<Matrix3x4>& bone_matrices, std::vector<SkinnedVertices>& out) {
    out.resize(meshes.size());
    std::vector<Matrix3x4> palette;
    const std::size_t bone_count = std::min(inverse_bind.size(), bone_matrices.size());
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        const GrnMesh& mesh = meshes[m];
        palette.clear();
        for (const GrnBinding& binding : mesh.bindings) {
            // A binding to an unknown bone still adds an entry, because influences address the
            // palette by position and later entries must not shift.
            palette.push_back(binding.bone < bone_count
                                  ? multiply_affine(bone_matrices[binding.bone], inverse_bind[binding.bone])
                                  : Matrix3x4::identity());
        }
        SkinnedVertices& skinned = out[m];
        skinned.positions.resize(mesh.positions.size());
        // Kept the same length as positions, so an index checked against one is valid for the
        // other; the normals in SkinnedModel::draw depend on that.
        skinned.matrices.resize(mesh.positions.size());
        for (std::size_t p = 0; p < mesh.positions.size(); ++p) {
            const Matrix3x4 s = blend_skin_matrix(mesh, p, palette);
            skinned.matrices[p] = s;
            s.apply(mesh.positions[p].data(), skinned.positions[p].data());
        }
    }
}

}  // namespace orvane
