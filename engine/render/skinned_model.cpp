/*
 * Poses one skinned model and draws it, or a shadow of it, in a tilted view. The constructor
 * builds the rest matrices and their inverses once; pose_at, pose_blended and set_pose then
 * refresh pose and the skinned vertices, which the drawing methods and lowest_point read without
 * posing again. A change of motion therefore shows only after the next posing call. Drawing
 * projects the skinned triangles on the CPU and hands finished screen vertices to the renderer
 * pass by pass. draw and draw_flat_shadow share main_list_ as scratch space, and draw also leaves
 * screen bounds, a triangle count and the head point behind.
 */
#include "render/skinned_model.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <utility>

#include "data/saturate_cast.hpp"
#include "render/archive_set.hpp"
#include "render/texture_atlas.hpp"

namespace orvane {

namespace {

constexpr double cos_tilt = 0.8944272;  // the view's tilt: 2 / sqrt(5) and 1 / sqrt(5)
constexpr double sin_tilt = 0.4472136;

// A power of two has a single bit set: 8 & 7 is 0, while 12 & 11 is 8. Zero and negative sizes are
// ruled out first.
bool is_power_of_two(std::int32_t v) { return v > 0 && (v & (v - 1)) == 0; }

bool finite3(const GrnFloat3& p) { return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]); }

// Normalises v in place; zero when its length is not above 1e-12 or not finite.
void normalise3(double v[3]) {
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    // The zero vector is a signal as well: draw recognises it and uses the face normal instead.
    if (!(len > 1e-12) || !std::isfinite(len)) {
        v[0] = v[1] = v[2] = 0.0;
        return;
    }
    for (int i = 0; i < 3; ++i) v[i] /= len;
}

// The comparisons are arranged so that NaN ends as 0.
float clamp_depth(double d) { return static_cast<float>(d > 0.0 ? (d < 1.0 ? d : 1.0) : 0.0); }

}  // namespace

// The isometric placement of one draw.
struct SkinnedModel::Projection {
    // Screen position of the model's origin with its height left out; screen_y adds the height.
    double sx = 0.0;
    double sy = 0.0;
    // Screen units per model unit.
    double k = 0.0;
    double c = 1.0;
    double s = 0.0;
    double height = 0.0;

    // The camera's own point lands in the middle of the screen. cos_facing and sin_facing are
    // expected to belong to one angle, otherwise the model is stretched.
    Projection(const WorldCamera& camera, double x, double y, double h, double cos_facing, double sin_facing)
        : sx((x - camera.x) * camera.zoom + camera.width / 2.0),
          sy((y - camera.y) * camera.zoom + camera.height / 2.0),
          k(camera.zoom * 1.92),
          c(cos_facing),
          s(sin_facing),
          height(h) {}

    // Turns model coordinates into view axes: a runs to the right on screen, b runs down the
    // screen and towards the viewer. Facing (1, 0) gives a = px and b = -py.
    double a(double px, double py) const { return px * c + py * s; }
    double b(double px, double py) const { return px * s - py * c; }
    double screen_x(double a_) const { return sx + a_ * k; }
    // Height moves a point up and b moves it down, both shortened by the tilt. At zoom 1, a point
    // 10 units up rises by 10 * 0.8944 * 1.92, about 17.2.
    double screen_y(double b_, double pz) const { return sy - ((pz + height) * cos_tilt - b_ * sin_tilt) * k; }
};

float wrap_motion_time(float seconds, float duration) {
    // A motion without a usable duration stays at its start; the negated test covers NaN as well.
    if (!(duration > 0.0f) || !std::isfinite(duration) || !std::isfinite(seconds)) return 0.0f;
    float t = std::fmod(seconds, duration);
    // fmod keeps the sign of its first argument. With a duration of 4, -1 becomes 3, while 5.5 has
    // already become 1.5.
    if (t < 0.0f) t += duration;
    return t;
}

// The order matters: the rest matrices come first, their inverses next, and the closing pose_at
// needs both the inverses and the scaled positions.
SkinnedModel::SkinnedModel(GrnFile grn, float model_scale) : file(std::move(grn)), scale(model_scale) {
    // Vertices are scaled here once, while bone translations are scaled each time a pose is built.
    // Both use the same factor, so the inverse bind matrices fit the vertices.
    if (scale != 1.0f) {
        for (GrnMesh& mesh : file.meshes) {
            for (GrnFloat3& p : mesh.positions) {
                for (float& v : p) v *= scale;
            }
        }
    }
    rest_matrices = rest_pose(file.bones, scale);
    inverse_bind.reserve(rest_matrices.size());
    for (const Matrix3x4& m : rest_matrices) inverse_bind.push_back(invert_affine(m));
    pose = rest_matrices;
    for (std::size_t i = 0; i < file.bones.size(); ++i) {
        // The loop runs on after a match, so the last bone with this name is kept.
        if (file.bones[i].name == "Bip01 Head") head_bone = static_cast<std::int32_t>(i);
    }
    // -2 marks a texture not looked up yet, -1 one that was looked up without success.
    pass_textures.assign(file.passes.size(), -2);
    // Fills skinned, so that the model can be drawn before a motion is set.
    pose_at(0.0f);
}

void SkinnedModel::set_motion(std::shared_ptr<const GrnFile> animation) {
    // Compares the pointers, not the contents, so setting the same motion repeatedly does not
    // repeat the binding.
    if (animation == motion) return;
    motion = std::move(animation);
    // A null motion clears the binding, and the next pose_at shows the rest pose.
    binding = motion ? bind_motion(file.bones, *motion) : MotionBinding{};
}

void SkinnedModel::pose_at(float seconds) {
    const float t = motion ? wrap_motion_time(seconds, motion->duration) : 0.0f;
    compose_pose(file.bones, motion ? &motion->tracks : nullptr, motion ? &binding : nullptr, t, scale, pose);
    skin_meshes(file.meshes, inverse_bind, pose, skinned);
}

void SkinnedModel::pose_blended(std::shared_ptr<const GrnFile> previous, float previous_seconds, float current_seconds,
                                float fade) {
    // A fade that is not a number counts as finished.
    if (!previous || !motion || !(fade < 1.0f)) {
        pose_at(current_seconds);
        return;
    }
    // The binding is redone only when the outgoing motion changes. Holding the pointer keeps that
    // file alive, so another file cannot turn up at the same address and be mistaken for it.
    if (previous != previous_motion) {
        previous_motion = std::move(previous);
        previous_binding = bind_motion(file.bones, *previous_motion);
    }
    // previous may have been moved from above, so only previous_motion is used from here on. The
    // two motions wrap by their own durations.
    const PoseSource from{&previous_motion->tracks, &previous_binding,
                          wrap_motion_time(previous_seconds, previous_motion->duration)};
    const PoseSource to{&motion->tracks, &binding, wrap_motion_time(current_seconds, motion->duration)};
    blend_pose(file.bones, from, to, fade, scale, pose);
    skin_meshes(file.meshes, inverse_bind, pose, skinned);
}

void SkinnedModel::set_pose(const std::vector<Matrix3x4>& matrices) {
    // Takes world matrices, one per bone. With another count the old pose is kept and merely
    // skinned again.
    if (matrices.size() == file.bones.size()) pose = matrices;
    skin_meshes(file.meshes, inverse_bind, pose, skinned);
}

// The drawing loops and pass_texture index the materials, meshes and skinned data without further
// checks, so a pass has to be accepted here first.
bool SkinnedModel::drawable(const GrnPass& pass) const {
    if (pass.material < 0 || static_cast<std::size_t>(pass.material) >= file.materials.size()) return false;
    if (pass.mesh >= file.meshes.size() || pass.mesh >= skinned.size()) return false;
    return file.materials[static_cast<std::size_t>(pass.material)].texture >= 0;
}

float SkinnedModel::lowest_point() const {
    // FLT_MAX stands for nothing found yet and becomes 0 at the end. Only corners of drawn
    // triangles are considered, so an unused vertex cannot lower the result.
    float lowest = FLT_MAX;
    for (const GrnPass& pass : file.passes) {
        if (!drawable(pass)) continue;
        const GrnMesh& mesh = file.meshes[pass.mesh];
        const SkinnedVertices& sk = skinned[pass.mesh];
        for (const GrnPassTriangle& pt : pass.triangles) {
            if (pt.triangle >= mesh.triangles.size()) continue;
            for (std::uint32_t index : mesh.triangles[pt.triangle].position) {
                // std::min keeps its first argument when the second is NaN, so such a height is
                // passed over.
                if (index < sk.positions.size()) lowest = std::min(lowest, sk.positions[index][2]);
            }
        }
    }
    return lowest == FLT_MAX ? 0.0f : lowest;
}

std::int32_t SkinnedModel::pass_texture(std::size_t p, ArchiveSet* archives) {
    // A reference, so the assignments below write into the cache. The pass must have been accepted
    // by drawable, because its material is indexed unchecked.
    std::int32_t& cached = pass_textures[p];
    if (cached != -2) return cached;
    const GrnMaterial& material = file.materials[static_cast<std::size_t>(file.passes[p].material)];
    const auto texture = static_cast<std::size_t>(material.texture);
    if (texture >= file.textures.size()) return cached = -1;
    // Without archives nothing can be resolved yet; a later draw with archives tries again.
    if (archives == nullptr) return -1;
    std::uint32_t index = 0;
    // A failed lookup is stored as -1 and not repeated. The index has to fit a signed value
    // because the negative numbers are markers.
    cached = archives->texture_index(file.textures[texture].name, index) && index <= INT32_MAX
                 ? static_cast<std::int32_t>(index)
                 : -1;
    return cached;
}

void SkinnedModel::draw(Renderer& renderer, const WorldCamera& camera, double x, double y, double height,
                        double cos_facing, double sin_facing, ArchiveSet* archives, TextureAtlas* atlas) {
    const Projection proj(camera, x, y, height, cos_facing, sin_facing);
    const double inv_len = 1.0 / std::sqrt(11.0);
    // Given in view axes (a, b, z), so the light stays fixed to the screen while the model turns.
    // Dividing (-1, 1, 3) by the root of 11 gives it unit length.
    const double light_dir[3] = {-inv_len, inv_len, 3.0 * inv_len};
    const double ambient = 0.7 * brightness;

    // Starts with the bounds inverted so that the first vertex replaces all four. If nothing is
    // drawn, min stays above max, which tells an empty result apart.
    min_x = min_y = FLT_MAX;
    max_x = max_y = -FLT_MAX;
    triangle_count = 0;
    has_head_point = false;
    // The head point comes from the bone's translation in the current pose, so it is set even when
    // no pass can be drawn.
    if (head_bone >= 0 && static_cast<std::size_t>(head_bone) < pose.size()) {
        const auto& m = pose[static_cast<std::size_t>(head_bone)].m;
        head_x = static_cast<float>(proj.screen_x(proj.a(m[0][3], m[1][3])));
        head_y = static_cast<float>(proj.screen_y(proj.b(m[0][3], m[1][3]), m[2][3]));
        has_head_point = true;
    }
    // With world_depth the model's distance from the camera along y counts as well, so a model
    // further down the screen gets a smaller depth than one above it.
    const double depth_offset = world_depth ? (y - camera.y) * cos_tilt / 0.8586501033599192 : 0.0;
    const double depth_range = world_depth ? 8000.0 : 4000.0;

    renderer.set_filtering(true);
    renderer.set_alpha_test(true, 64);
    for (std::size_t p = 0; p < file.passes.size(); ++p) {
        const GrnPass& pass = file.passes[p];
        if (!drawable(pass)) continue;
        const std::int32_t own = pass_texture(p, archives);
        // The override wins, then the pass's own texture, then the fallback. If the chosen index
        // is negative the pass is still drawn, with texture 0.
        const std::int32_t index = texture_override >= 0 ? texture_override : (own != -1 ? own : fallback_texture);
        const AtlasEntry* entry =
            index >= 0 && atlas != nullptr ? atlas->get(static_cast<std::uint32_t>(index), false) : nullptr;
        // Repeating works only when the entry spans the whole texture. With u_scale 0.5, a
        // coordinate of 1.5 would read another part of the atlas.
        renderer.set_texture_wrap(entry != nullptr && entry->u_scale == 1.0f && entry->v_scale == 1.0f &&
                                  is_power_of_two(entry->width) && is_power_of_two(entry->height));

        const GrnMesh& mesh = file.meshes[pass.mesh];
        const SkinnedVertices& sk = skinned[pass.mesh];
        // Stays null for a constant source or a missing set; the corners then use coordinate (0,
        // 0).
        const std::vector<GrnFloat3>* uv = nullptr;
        if (!pass.source[1].constant && pass.source[1].set < mesh.uv_sets.size())
            uv = &mesh.uv_sets[pass.source[1].set];

        main_list_.clear();
        for (const GrnPassTriangle& pt : pass.triangles) {
            if (pt.triangle >= mesh.triangles.size()) continue;
            const GrnTriangle& tri = mesh.triangles[pt.triangle];
            bool usable = true;
            for (std::uint32_t index_k : tri.position) {
                usable = usable && index_k < sk.positions.size() && finite3(sk.positions[index_k]);
            }
            // A corrupt pose must not send non-finite coordinates to the renderer.
            if (!usable) continue;
            double view[3][3];  // view-aligned a, b, z of the corners
            for (int k = 0; k < 3; ++k) {
                const GrnFloat3& q = sk.positions[tri.position[k]];
                view[k][0] = proj.a(q[0], q[1]);
                view[k][1] = proj.b(q[0], q[1]);
                view[k][2] = q[2];
            }
            // The cross product of two edges is the triangle's own normal, used for corners that
            // have no normal of their own.
            const double e1[3] = {view[1][0] - view[0][0], view[1][1] - view[0][1], view[1][2] - view[0][2]};
            const double e2[3] = {view[2][0] - view[0][0], view[2][1] - view[0][1], view[2][2] - view[0][2]};
            double face[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
            normalise3(face);
            for (int k = 0; k < 3; ++k) {
                RenderVertex v;
                v.x = static_cast<float>(proj.screen_x(view[k][0]));
                v.y = static_cast<float>(proj.screen_y(view[k][1], view[k][2]));
                // Smaller is nearer: 400 units towards the viewer in a range of 4000 gives 0.5 -
                // 0.1 = 0.4. Values beyond the range are flattened to 0 or 1.
                v.z = clamp_depth(0.5 - (view[k][1] * cos_tilt + (view[k][2] + height) * sin_tilt + depth_offset) /
                                            depth_range);
                float cu = 0.0f, cv = 0.0f;
                if (uv != nullptr && pt.set1[k] < uv->size()) {
                    cu = (*uv)[pt.set1[k]][0];
                    cv = (*uv)[pt.set1[k]][1];
                }
                if (entry != nullptr) {
                    v.u = entry->u_scale * cu + entry->u_offset;
                    v.v = entry->v_scale * cv + entry->v_offset;
                }
                double n[3] = {0.0, 0.0, 0.0};
                if (tri.normal[k] < mesh.normals.size()) {
                    float skinned_normal[3];
                    // Uses the blended matrix of the corner's position, without translation
                    // because a normal is a direction.
                    sk.matrices[tri.position[k]].apply_linear(mesh.normals[tri.normal[k]].data(), skinned_normal);
                    n[0] = proj.a(skinned_normal[0], skinned_normal[1]);
                    n[1] = proj.b(skinned_normal[0], skinned_normal[1]);
                    n[2] = skinned_normal[2];
                    normalise3(n);
                }
                // After normalise3 the squared length is about 1 or exactly 0, so 0.25 separates
                // the two cleanly.
                if (n[0] * n[0] + n[1] * n[1] + n[2] * n[2] < 0.25) std::copy(face, face + 3, n);
                // Sides turned away from the light get the ambient part alone. With brightness 1,
                // a dot product of 0.1 gives 0.8, a grey of 204 and the colour 0xFFCCCCCC.
                double light = std::max(n[0] * light_dir[0] + n[1] * light_dir[1] + n[2] * light_dir[2], 0.0) + ambient;
                light = light > 0.0 ? (light < 1.0 ? light : 1.0) : 0.0;
                const auto g = saturate_round<std::uint32_t>(light * 255.0);
                // The multiplication copies g into the red, green and blue bytes.
                v.argb = 0xFF000000u + g * 0x10101u;
                min_x = std::min(min_x, v.x);
                min_y = std::min(min_y, v.y);
                max_x = std::max(max_x, v.x);
                max_y = std::max(max_y, v.y);
                main_list_.push_back(v);
            }
            ++triangle_count;
        }

        // The overlay goes down first, without writing depth, and the pass's own texture is
        // blended over it, so the overlay shows where that texture is transparent.
        if (overlay_texture != 0 && entry != nullptr && !main_list_.empty()) {
            overlay_list_.clear();
            std::size_t kept = 0;
            for (std::size_t t = 0; t + 2 < main_list_.size(); t += 3) {
                const RenderVertex& a = main_list_[t];
                const RenderVertex& b = main_list_[t + 1];
                const RenderVertex& c = main_list_[t + 2];
                // Drops triangles without area and those running clockwise with y pointing down.
                // Corners (0, 0), (1, 0), (0, 1) give 1 and are skipped; swapping the last two
                // gives -1 and keeps the triangle.
                if ((c.y - a.y) * (b.x - a.x) - (b.y - a.y) * (c.x - a.x) >= 0.0f) continue;
                for (std::size_t k = 0; k < 3; ++k) {
                    RenderVertex v = main_list_[t + k];
                    // Packs the surviving triangles to the front of the same list. kept never
                    // passes t + k, so no unread vertex is overwritten.
                    main_list_[kept++] = v;
                    // The overlay is not in the atlas, so the atlas mapping is undone. With scale
                    // 0.25 and offset 0.5, 0.625 goes back to 0.5.
                    v.u = entry->u_scale != 0.0f ? (v.u - entry->u_offset) / entry->u_scale : 0.0f;
                    v.v = entry->v_scale != 0.0f ? (v.v - entry->v_offset) / entry->v_scale : 0.0f;
                    v.argb = 0xFFFFFFFFu;
                    overlay_list_.push_back(v);
                }
            }
            // Cuts off the leftovers behind the packed triangles; otherwise they would be drawn a
            // second time.
            main_list_.resize(kept);
            renderer.set_alpha_test(false, 64);
            if (!overlay_list_.empty()) {
                renderer.draw_triangles(overlay_texture, overlay_list_.data(),
                                        static_cast<std::int32_t>(overlay_list_.size()), BlendMode::alpha,
                                        DepthMode::test_only);
            }
            renderer.set_alpha_test(true, 64);
        }
        if (!main_list_.empty()) {
            renderer.draw_triangles(entry != nullptr ? entry->texture : 0, main_list_.data(),
                                    static_cast<std::int32_t>(main_list_.size()), BlendMode::alpha,
                                    DepthMode::test_write);
        }
    }
    // Wrapping and the alpha test are switched off again for later drawing; filtering stays on.
    renderer.set_texture_wrap(false);
    renderer.set_alpha_test(false, 64);
}

void SkinnedModel::draw_flat_shadow(Renderer& renderer, const WorldCamera& camera, double x, double y, double height,
                                    double cos_facing, double sin_facing) {
    const Projection proj(camera, x, y, height, cos_facing, sin_facing);
    // Triangles of all passes are gathered into one list, as the shadow needs no texture and can
    // go out in a single call.
    main_list_.clear();
    for (const GrnPass& pass : file.passes) {
        if (!drawable(pass)) continue;
        const GrnMesh& mesh = file.meshes[pass.mesh];
        const SkinnedVertices& sk = skinned[pass.mesh];
        for (const GrnPassTriangle& pt : pass.triangles) {
            if (pt.triangle >= mesh.triangles.size()) continue;
            const GrnTriangle& tri = mesh.triangles[pt.triangle];
            bool usable = true;
            for (std::uint32_t i : tri.position) usable = usable && i < sk.positions.size() && finite3(sk.positions[i]);
            if (!usable) continue;
            for (std::uint32_t i : tri.position) {
                const GrnFloat3& q = sk.positions[i];
                RenderVertex v;
                // Slants the model flat onto the ground: a point at height z moves by z / 2 to the
                // right and z / 2 away from the viewer. A vertex at height 40 shifts by 20 in both
                // axes, while one at height 0 stays under the model.
                v.x = static_cast<float>(proj.sx + (proj.a(q[0], q[1]) + q[2] / 2.0) * proj.k);
                v.y = static_cast<float>(proj.sy -
                                         (height * cos_tilt - (proj.b(q[0], q[1]) - q[2] / 2.0) * sin_tilt) * proj.k);
                // One depth for the whole shadow, close to the far end of the range that
                // clamp_depth allows.
                v.z = 0.999f;
                v.argb = 0xAA000000u;
                main_list_.push_back(v);
            }
        }
    }
    renderer.set_alpha_test(false, 64);
    if (!main_list_.empty()) {
        renderer.draw_triangles(0, main_list_.data(), static_cast<std::int32_t>(main_list_.size()), BlendMode::alpha,
                                DepthMode::less_write);
    }
}

void SkinnedModel::draw_blob_shadow(Renderer& renderer, const WorldCamera& camera, double x, double y, double height,
                                    double cos_facing, double sin_facing, float radius, ArchiveSet* archives,
                                    TextureAtlas* atlas) {
    // The shadow is optional: without archives, atlas, texture or entry nothing is drawn and no
    // renderer state changes.
    if (archives == nullptr || atlas == nullptr) return;
    std::uint32_t index = 0;
    if (!archives->texture_index("SHADOWDOT", index)) return;
    const AtlasEntry* entry = atlas->get(index, false);
    if (entry == nullptr) return;
    const Projection proj(camera, x, y, height, cos_facing, sin_facing);

    // Ground points (a, b) of a bone's translation; the fallback when the bone is missing.
    auto ground = [&](const char* name, const double fallback[2], double out[2]) {
        for (std::size_t i = 0; i < file.bones.size() && i < pose.size(); ++i) {
            if (file.bones[i].name != name) continue;
            const auto& m = pose[i].m;
            out[0] = proj.a(m[0][3], m[1][3]);
            out[1] = proj.b(m[0][3], m[1][3]);
            return;
        }
        out[0] = fallback[0];
        out[1] = fallback[1];
    };
    const double origin[2] = {0.0, 0.0};
    double root[2], right[2], left[2];
    // The root has to be found first, because it is the fallback for both feet. Without foot bones
    // all five dots gather at the root.
    ground("__Root", origin, root);
    ground("Bip01 R Foot", root, right);
    ground("Bip01 L Foot", root, left);
    // Half the side length of the squares. A radius of 30 gives 18 at the root, 12 halfway to the
    // feet and 8 at the feet.
    const double big = 0.6 * radius;
    const double mid = 0.4 * radius;
    const double small = 0.4 * radius * 2.0 / 3.0;
    const double dots[5][3] = {
        {root[0], root[1], big},
        {(root[0] + right[0]) / 2.0, (root[1] + right[1]) / 2.0, mid},
        {(root[0] + left[0]) / 2.0, (root[1] + left[1]) / 2.0, mid},
        {right[0], right[1], small},
        {left[0], left[1], small},
    };
    // Five dots of two triangles each need 5 * 6 = 30 vertices, the count passed to the draw call;
    // a change to dots must change both numbers.
    RenderVertex vertices[30];
    std::size_t n = 0;
    for (const auto& dot : dots) {
        RenderVertex corner[4];
        for (int c = 0; c < 4; ++c) {
            // Odd corners lie to the right, and corners 2 and 3 lie nearer the viewer.
            const double a = dot[0] + (c % 2 == 0 ? -dot[2] : dot[2]);
            const double b = dot[1] + (c < 2 ? -dot[2] : dot[2]);
            RenderVertex& v = corner[c];
            v.x = static_cast<float>(proj.sx + a * proj.k);
            // Uses the model's height and not the bone's, so a raised foot leaves its dot on the
            // ground. The tilt flattens a half side of 18 to about 8.
            v.y = static_cast<float>(proj.sy - (height * cos_tilt - b * sin_tilt) * proj.k);
            v.z = 0.999f;
            v.u = entry->u_offset + (c % 2 == 0 ? 0.0f : entry->u_scale);
            v.v = entry->v_offset + (c < 2 ? 0.0f : entry->v_scale);
            v.argb = 0x50000000u;
        }
        // Two triangles that share the edge between corners 1 and 2.
        for (int k : {0, 1, 2, 1, 2, 3}) vertices[n++] = corner[k];
    }
    renderer.set_filtering(true);
    renderer.set_alpha_test(false, 64);
    renderer.draw_triangles(entry->texture, vertices, 30, BlendMode::alpha, DepthMode::test_only);
}

}  // namespace orvane
