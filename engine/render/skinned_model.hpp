#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/grn_file.hpp"
#include "render/renderer.hpp"
#include "render/skeleton.hpp"
#include "render/world_camera.hpp"

namespace orvane {

class ArchiveSet;
class TextureAtlas;

// One drawable model of the game, posed and skinned on the CPU and drawn with the isometric
// projection. Shared by every actor that uses the model: each poses it right before drawing.
// Main thread only.
class SkinnedModel {
public:
    SkinnedModel(GrnFile file, float scale);
    SkinnedModel(const SkinnedModel&) = delete;
    SkinnedModel& operator=(const SkinnedModel&) = delete;

    // Binds a new current motion (null: none); the same pointer again changes nothing. No re-pose.
    void set_motion(std::shared_ptr<const GrnFile> animation);
    // Poses the current motion at a time (wrapped into its duration) and skins.
    void pose_at(float seconds);
    // Cross-fades from previous (at its own time) to the current motion; fade is the current's weight.
    void pose_blended(std::shared_ptr<const GrnFile> previous, float previous_seconds, float current_seconds,
                      float fade);
    // Takes bone matrices made elsewhere when there is one per bone; skins in any case.
    void set_pose(const std::vector<Matrix3x4>& matrices);
    // The lowest skinned z of the drawable triangles; 0 without any.
    float lowest_point() const;

    // x, y: the anchor in world screen units; height: elevation in model units.
    void draw(Renderer& renderer, const WorldCamera& camera, double x, double y, double height, double cos_facing,
              double sin_facing, ArchiveSet* archives, TextureAtlas* atlas);
    void draw_flat_shadow(Renderer& renderer, const WorldCamera& camera, double x, double y, double height,
                          double cos_facing, double sin_facing);
    void draw_blob_shadow(Renderer& renderer, const WorldCamera& camera, double x, double y, double height,
                          double cos_facing, double sin_facing, float radius, ArchiveSet* archives,
                          TextureAtlas* atlas);

    const std::vector<GrnBone>& bones() const { return file.bones; }

    float brightness = 0.8f;  // the ambient term is 0.7 x brightness
    // Screen bounds and triangle count of the last draw.
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    std::int32_t triangle_count = 0;
    bool has_head_point = false;
    float head_x = 0.0f;
    float head_y = 0.0f;
    bool world_depth = false;            // depth from the anchor's place in the world (game), else around the model
    std::int32_t fallback_texture = -1;  // global texture index for passes without a texture of their own
    std::int32_t texture_override = -1;  // global texture index for every pass
    TextureId overlay_texture = 0;       // drawn over the model's own texture for one draw

    GrnFile file;
    float scale = 1.0f;
    std::int32_t head_bone = -1;
    std::shared_ptr<const GrnFile> motion;
    MotionBinding binding;
    std::shared_ptr<const GrnFile> previous_motion;
    MotionBinding previous_binding;
    std::vector<Matrix3x4> inverse_bind;
    std::vector<Matrix3x4> rest_matrices;  // never changed after construction
    std::vector<Matrix3x4> pose;
    std::vector<SkinnedVertices> skinned;
    // Per pass: -2 not resolved yet, -1 no texture of its own, else the global texture index.
    std::vector<std::int32_t> pass_textures;

private:
    struct Projection;
    bool drawable(const GrnPass& pass) const;
    std::int32_t pass_texture(std::size_t pass, ArchiveSet* archives);

    std::vector<RenderVertex> main_list_;
    std::vector<RenderVertex> overlay_list_;
};

// The wrapped time of a motion: 0 without a positive duration or for a time that is not finite.
float wrap_motion_time(float seconds, float duration);

}  // namespace orvane
