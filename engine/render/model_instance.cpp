/*
 * Prepares a parsed GRN model for CPU drawing and renders it into a SoftCanvas. The constructor
 * scales the meshes, derives rest and inverse bind matrices and skins once, so the model can be
 * measured and drawn before any motion is set. After that, pose_at and set_pose replace the shared
 * pose and skin again, while bounds and draw_soft only read the skinned result. Setting or
 * clearing a motion therefore shows nothing until the next pose_at. Drawing takes the passes in
 * file order, picks a texture for each, and projects and optionally lights its triangles.
 */
#include "render/model_instance.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "render/archive_set.hpp"
#include "render/skinned_model.hpp"

namespace orvane {

namespace {

constexpr std::uint32_t pass_grey = 0xFFC8C8C8u;
constexpr std::uint32_t bone_line_colour = 0xFFFFD040u;

bool has_pixels(const Image* image) {
    return image != nullptr && image->width > 0 && image->height > 0 && !image->pixels.empty();
}

// Normalises v in place; zero when its length is not above 1e-12 or not finite.
void normalise3(float v[3]) {
    const float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The comparison is negated so that a NaN length also ends in the zero vector.
    if (!(len > 1e-12f) || !std::isfinite(len)) {
        v[0] = v[1] = v[2] = 0.0f;
        return;
    }
    for (int i = 0; i < 3; ++i) v[i] /= len;
}

void cross(const float a[3], const float b[3], float out[3]) {
    // The result is built in a local array, so out may be the same array as a or b.
    const float r[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    std::copy(r, r + 3, out);
}

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

std::uint32_t colour_byte(float c) {
    const float clamped = c > 0.0f ? (c < 1.0f ? c : 1.0f) : 0.0f;  // NaN becomes 0
    // Adding 0.5 rounds to the nearest step: 0.5 gives 127.5 + 0.5 = 128.
    return static_cast<std::uint32_t>(clamped * 255.0f + 0.5f);
}

const GrnMaterial* material_of(const GrnFile& file, const GrnPass& pass) {
    // Null covers both a negative and a too large index; is_textured treats such a pass as
    // untextured.
    if (pass.material < 0 || static_cast<std::size_t>(pass.material) >= file.materials.size()) return nullptr;
    return &file.materials[static_cast<std::size_t>(pass.material)];
}

bool is_textured(const GrnMaterial* material) { return material != nullptr && material->texture != -1; }

}  // namespace

Matrix3x4 LookAtCamera::basis() const {
    float f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
    normalise3(f);
    float r[3];
    cross(f, up, r);
    normalise3(r);
    // Looking along up, or a target equal to the eye, leaves no right vector, so Y stands in. With
    // up = +Z and a view straight down, u then becomes (-1, 0, 0).
    if (std::sqrt(dot(r, r)) < 1e-6f) {
        r[0] = 0.0f;
        r[1] = 1.0f;
        r[2] = 0.0f;
    }
    float u[3];
    cross(r, f, u);
    const float back[3] = {-f[0], -f[1], -f[2]};
    Matrix3x4 v;
    const float* rows[3] = {r, u, back};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) v.m[i][j] = rows[i][j];
        // The offset moves the eye to the origin. With the default camera the rows are (0,1,0),
        // (0,0,1), (1,0,0), and the target lands at (0, 0, -100).
        v.m[i][3] = -dot(rows[i], eye);
    }
    return v;
}

ModelInstance::ModelInstance(GrnFile file, float model_scale) : grn(std::move(file)), scale(model_scale) {
    // Positions are scaled in place, and the same scale goes into rest_pose and each compose_pose
    // call; mesh and bones would drift apart if only one side had it.
    if (scale != 1.0f) {
        for (GrnMesh& mesh : grn.meshes) {
            for (GrnFloat3& p : mesh.positions) {
                for (float& v : p) v *= scale;
            }
        }
    }
    rest_matrices = rest_pose(grn.bones, scale);
    inverse_bind.reserve(rest_matrices.size());
    for (const Matrix3x4& m : rest_matrices) inverse_bind.push_back(invert_affine(m));
    pose = rest_matrices;
    skinned.resize(grn.meshes.size());

    drawn_vertices.resize(grn.meshes.size());
    std::fill(rest_min, rest_min + 3, FLT_MAX);
    std::fill(rest_max, rest_max + 3, -FLT_MAX);
    bool any = false;
    for (std::size_t m = 0; m < grn.meshes.size(); ++m) {
        const GrnMesh& mesh = grn.meshes[m];
        bool textured = false;
        for (const GrnPass& pass : grn.passes)
            textured = textured || (pass.mesh == m && is_textured(material_of(grn, pass)));
        // A mesh without a textured pass keeps an empty list and so adds nothing to the rest box
        // or to bounds().
        if (!textured) continue;
        // One flag per position lists a vertex shared by several triangles only once, in ascending
        // order.
        std::vector<bool> used(mesh.positions.size(), false);
        // Once a mesh qualifies, the triangles of all its passes count, the untextured ones
        // included.
        for (const GrnPass& pass : grn.passes) {
            if (pass.mesh != m) continue;
            for (const GrnPassTriangle& pt : pass.triangles) {
                if (pt.triangle >= mesh.triangles.size()) continue;
                for (std::uint32_t p : mesh.triangles[pt.triangle].position) {
                    if (p < used.size()) used[p] = true;
                }
            }
        }
        for (std::size_t p = 0; p < used.size(); ++p) {
            if (!used[p]) continue;
            drawn_vertices[m].push_back(static_cast<std::uint32_t>(p));
            for (int i = 0; i < 3; ++i) {
                rest_min[i] = std::min(rest_min[i], mesh.positions[p][static_cast<std::size_t>(i)]);
                rest_max[i] = std::max(rest_max[i], mesh.positions[p][static_cast<std::size_t>(i)]);
            }
            any = true;
        }
    }
    // With no textured geometry the box encloses the bone origins instead, read from the
    // translation column. Without bones it becomes zero, as the FLT_MAX start values would
    // otherwise remain.
    if (!any) {
        if (rest_matrices.empty()) {
            std::fill(rest_min, rest_min + 3, 0.0f);
            std::fill(rest_max, rest_max + 3, 0.0f);
        }
        for (const Matrix3x4& r : rest_matrices) {
            for (int i = 0; i < 3; ++i) {
                rest_min[i] = std::min(rest_min[i], r.m[i][3]);
                rest_max[i] = std::max(rest_max[i], r.m[i][3]);
            }
        }
    }
    compose_pose(grn.bones, nullptr, nullptr, 0.0f, scale, pose);
    skin_meshes(grn.meshes, inverse_bind, pose, skinned);
}

void ModelInstance::set_motion(std::shared_ptr<const GrnFile> animation) {
    motion = std::move(animation);
    // The binding is made for this model's bones and read from the member, because animation is
    // empty after the move.
    binding = motion ? bind_motion(grn.bones, *motion) : MotionBinding{};
}

void ModelInstance::clear_motion() {
    // The last pose and skinned vertices stay as they are; the next pose_at composes without
    // tracks.
    motion.reset();
    binding = MotionBinding{};
}

void ModelInstance::pose_at(float seconds) {
    // Without a motion the given time has no effect.
    const float t = motion ? wrap_motion_time(seconds, motion->duration) : 0.0f;
    compose_pose(grn.bones, motion ? &motion->tracks : nullptr, motion ? &binding : nullptr, t, scale, pose);
    skin_meshes(grn.meshes, inverse_bind, pose, skinned);
}

void ModelInstance::set_pose(const std::vector<Matrix3x4>& matrices) {
    // A list of the wrong size leaves the previous pose in place. Matrices must already include
    // the model's scale, since inverse_bind does, and the next pose_at overwrites them.
    if (matrices.size() == grn.bones.size()) pose = matrices;
    skin_meshes(grn.meshes, inverse_bind, pose, skinned);
}

bool ModelInstance::bounds(float min[3], float max[3]) const {
    // The box grows in locals so that the caller's arrays stay untouched when no vertex is found.
    float lo[3] = {FLT_MAX, FLT_MAX, FLT_MAX};
    float hi[3] = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool any = false;
    for (std::size_t m = 0; m < drawn_vertices.size() && m < skinned.size(); ++m) {
        for (std::uint32_t i : drawn_vertices[m]) {
            if (i >= skinned[m].positions.size()) continue;
            for (std::size_t k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], skinned[m].positions[i][k]);
                hi[k] = std::max(hi[k], skinned[m].positions[i][k]);
            }
            any = true;
        }
    }
    if (!any) return false;
    std::copy(lo, lo + 3, min);
    std::copy(hi, hi + 3, max);
    return true;
}

void ModelInstance::draw_soft(SoftDrawStats& out, SoftCanvas& canvas, const LookAtCamera& camera, ArchiveSet& archives,
                              const SoftDrawOptions& options) {
    // The counters are cleared before the early return below, so a refused camera reports zeros.
    out = SoftDrawStats{};
    const Matrix3x4 view = camera.basis();
    const float aspect =
        canvas.height != 0 ? static_cast<float>(canvas.width) / static_cast<float>(canvas.height) : 1.0f;
    const float half_tan = std::tan(camera.fov * 0.5f);
    // A field of view outside (0, pi) has no projection; nothing is drawn.
    if (!(half_tan > 0.0f) || !std::isfinite(half_tan)) return;
    const float k = 1.0f / half_tan;
    CanvasParams params;
    // Only the horizontal factor depends on the canvas shape: a fov of 0.7 gives k of about 2.74,
    // and a 200 x 100 canvas halves fx to 1.37. A zero width keeps k, avoiding a division by zero.
    params.fx = aspect != 0.0f ? k / aspect : k;
    params.fy = k;
    params.near_plane = camera.near_plane;
    params.texture = nullptr;
    params.alpha_reference = options.alpha_reference;
    params.bilinear = true;
    params.alpha_test = true;
    params.depth_write = true;
    params.cull = false;

    float light_dirs[2][3];
    for (int l = 0; l < 2; ++l) {
        std::copy(options.lights[l].direction, options.lights[l].direction + 3, light_dirs[l]);
        // Copies are normalised because options is const. A zero direction stays zero and adds no
        // light.
        normalise3(light_dirs[l]);
    }

    for (const GrnPass& pass : grn.passes) {
        if (pass.mesh >= grn.meshes.size() || pass.mesh >= skinned.size()) continue;
        const GrnMesh& mesh = grn.meshes[pass.mesh];
        const SkinnedVertices& sk = skinned[pass.mesh];
        const GrnMaterial* material = material_of(grn, pass);
        const bool textured = is_textured(material);
        const Image* texture = nullptr;
        std::uint32_t colour = pass_grey;
        if (textured) {
            // The override wins over the archive image, and the fallback replaces either one when
            // it has no pixels. If that fails too, the pass is still drawn, untextured in
            // pass_grey, and counted as missing.
            texture = texture_override;
            const auto index = static_cast<std::size_t>(material->texture);
            // A negative index other than -1 becomes a huge unsigned value here and fails the
            // range check.
            if (texture == nullptr && index < grn.textures.size())
                texture = archives.image_by_name(grn.textures[index].name);
            if (!has_pixels(texture)) texture = fallback_texture;
            if (!has_pixels(texture)) {
                texture = nullptr;
                ++out.missing_textures;
            }
        } else {
            if (!options.draw_untextured) continue;
            if (material != nullptr && material->has_colour) {
                // Packs opaque ARGB: (1, 0.5, 0) becomes 0xFFFF8000.
                colour = 0xFF000000u | colour_byte(material->colour[0]) << 16 | colour_byte(material->colour[1]) << 8 |
                         colour_byte(material->colour[2]);
            }
        }
        ++out.passes;
        const bool overlay = textured && has_pixels(overlay_texture);
        const std::vector<GrnFloat3>* uv = nullptr;
        // A constant source or an unknown set leaves uv null, and the corners keep SoftVertex's
        // default coordinates.
        if (!pass.source[1].constant && pass.source[1].set < mesh.uv_sets.size())
            uv = &mesh.uv_sets[pass.source[1].set];

        // Layer 0 is the overlay, drawn first and without depth writes so that it cannot hide the
        // main layer, which uses the same vertices. Without an overlay the loop starts at layer 1.
        for (int layer = overlay ? 0 : 1; layer < 2; ++layer) {
            const bool main_layer = layer == 1;
            params.texture = main_layer ? texture : overlay_texture;
            params.colour = colour;
            params.alpha_test = main_layer;
            params.cull = !main_layer;
            params.depth_write = main_layer;
            for (const GrnPassTriangle& pt : pass.triangles) {
                if (pt.triangle >= mesh.triangles.size()) continue;
                const GrnTriangle& tri = mesh.triangles[pt.triangle];
                if (tri.position[0] >= sk.positions.size() || tri.position[1] >= sk.positions.size() ||
                    tri.position[2] >= sk.positions.size()) {
                    continue;
                }
                const float* p[3] = {sk.positions[tri.position[0]].data(), sk.positions[tri.position[1]].data(),
                                     sk.positions[tri.position[2]].data()};
                const float e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
                const float e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
                float face[3];
                // The face normal comes from the skinned edges and serves corners that have no
                // usable normal of their own.
                cross(e1, e2, face);
                normalise3(face);
                SoftVertex corners[3];
                for (int c = 0; c < 3; ++c) {
                    SoftVertex& v = corners[c];
                    float q[3];
                    view.apply(p[c], q);
                    v.x = q[0];
                    v.y = q[1];
                    v.z = q[2];
                    if (uv != nullptr && pt.set1[c] < uv->size()) {
                        v.u = (*uv)[pt.set1[c]][0];
                        v.v = (*uv)[pt.set1[c]][1];
                    }
                    // Overlay corners and unlit drawing keep SoftVertex's default colour.
                    if (!main_layer || !options.lighting) continue;
                    float n[3] = {0.0f, 0.0f, 0.0f};
                    if (tri.normal[c] < mesh.normals.size()) {
                        // Normals have their own index, but the skin matrix belongs to the
                        // corner's position.
                        sk.matrices[tri.position[c]].apply_linear(mesh.normals[tri.normal[c]].data(), n);
                        normalise3(n);
                    }
                    // After normalise3 the length is about 1 or exactly 0, so 0.5 separates the
                    // two cases.
                    if (std::sqrt(dot(n, n)) < 0.5f) std::copy(face, face + 3, n);
                    // Light directions are in view space, so the normal must be turned there
                    // before the dot products.
                    view.apply_linear(n, n);
                    normalise3(n);
                    float lit[3] = {options.ambient[0], options.ambient[1], options.ambient[2]};
                    for (int l = 0; l < 2; ++l) {
                        // A light behind the surface adds nothing rather than darkening it.
                        // Ambient 0.3 plus colour 0.5 at a dot product of 0.8 gives 0.7.
                        const float d = std::max(0.0f, dot(light_dirs[l], n));
                        for (int i = 0; i < 3; ++i) lit[i] += options.lights[l].colour[i] * d;
                    }
                    v.r = std::min(lit[0], 1.0f);
                    v.g = std::min(lit[1], 1.0f);
                    v.b = std::min(lit[2], 1.0f);
                }
                const std::int32_t written = canvas.draw_triangle(params, corners[0], corners[1], corners[2]);
                if (main_layer) {
                    ++out.triangles;
                    // A negative result counts as no pixels; cast directly it would become a huge
                    // number.
                    out.pixels += static_cast<std::uint32_t>(std::max(written, 0));
                }
            }
        }
    }

    if (options.draw_skeleton && grn.bones.size() >= 2) {
        // Each line joins a bone's origin to its parent's, so bone 0 starts none of its own.
        for (std::size_t i = 1; i < grn.bones.size() && i < pose.size(); ++i) {
            const std::uint32_t parent = grn.bones[i].parent;
            if (parent >= pose.size()) continue;
            const float from[3] = {pose[parent].m[0][3], pose[parent].m[1][3], pose[parent].m[2][3]};
            const float to[3] = {pose[i].m[0][3], pose[i].m[1][3], pose[i].m[2][3]};
            float a[3], b[3];
            view.apply(from, a);
            view.apply(to, b);
            canvas.draw_line3d(params, a[0], a[1], a[2], b[0], b[1], b[2], bone_line_colour);
        }
    }
}

}  // namespace orvane
