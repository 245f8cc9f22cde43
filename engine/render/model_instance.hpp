#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/image.hpp"
#include "render/grn_file.hpp"
#include "render/skeleton.hpp"
#include "render/soft_canvas.hpp"

namespace orvane {

class ArchiveSet;

// The preview camera.
struct LookAtCamera {
    float eye[3] = {100, 0, 0};
    float target[3] = {0, 0, 0};
    float up[3] = {0, 0, 1};
    float fov = 0.7f;         // vertical field of view in radians
    float near_plane = 1.0f;  // distance of the near plane

    // The view matrix: the camera looks along -z of view space.
    Matrix3x4 basis() const;
};

struct SoftLight {
    float direction[3] = {0, 0, 1};  // in view space
    float colour[3] = {0, 0, 0};
};

struct SoftDrawOptions {
    float ambient[3] = {1, 1, 1};
    SoftLight lights[2];
    bool lighting = false;
    bool draw_untextured = false;
    bool draw_skeleton = false;
    std::uint8_t alpha_reference = 0;
};
static_assert(sizeof(SoftDrawOptions) == 64);

struct SoftDrawStats {
    std::uint32_t passes = 0;            // passes drawn
    std::uint32_t triangles = 0;         // triangles of the main layer given to the canvas
    std::uint32_t pixels = 0;            // pixels those triangles wrote
    std::uint32_t missing_textures = 0;  // textured passes drawn without any texture
};

// A GRN model prepared for drawing on the CPU into a SoftCanvas: previews, the hero selection
// and item pictures. Posed and skinned from construction on; skinning runs once per pose change.
class ModelInstance {
public:
    ModelInstance(GrnFile file, float scale);
    ModelInstance(const ModelInstance&) = delete;
    ModelInstance& operator=(const ModelInstance&) = delete;

    // Binds a motion (null: none); the pose changes with the next pose_at.
    void set_motion(std::shared_ptr<const GrnFile> animation);
    void clear_motion();
    // Poses the motion at a time wrapped into its duration, and skins.
    void pose_at(float seconds);
    // Takes bone matrices when there is one per bone; skins in any case.
    void set_pose(const std::vector<Matrix3x4>& matrices);
    // The box of the skinned drawn vertices; false (outputs untouched) without any.
    bool bounds(float min[3], float max[3]) const;
    void draw_soft(SoftDrawStats& out, SoftCanvas& canvas, const LookAtCamera& camera, ArchiveSet& archives,
                   const SoftDrawOptions& options);

    GrnFile grn;
    float scale = 1.0f;
    std::shared_ptr<const GrnFile> motion;
    MotionBinding binding;
    std::vector<Matrix3x4> inverse_bind;
    std::vector<Matrix3x4> rest_matrices;
    // Not owned; set by the user after construction.
    const Image* fallback_texture = nullptr;
    const Image* texture_override = nullptr;
    const Image* overlay_texture = nullptr;
    std::vector<Matrix3x4> pose;
    std::vector<SkinnedVertices> skinned;
    // Per mesh the positions its passes use; filled only for meshes with a textured pass.
    std::vector<std::vector<std::uint32_t>> drawn_vertices;
    float rest_min[3] = {0, 0, 0};
    float rest_max[3] = {0, 0, 0};
};

}  // namespace orvane
