#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "data/texture_archive.hpp"
#include "render/archive_set.hpp"
#include "render/model_archive.hpp"
#include "render/model_instance.hpp"
#include "render/soft_canvas.hpp"

namespace orvane {

struct LaunchArgs;
class GameFiles;

// An entry of one of the catalogue's MDL archives.
struct ModelRef {
    std::uint32_t archive = 0;
    std::uint32_t entry = 0;
    bool operator==(const ModelRef&) const = default;
};

// The model view's state: every model of the game's MDL archives, the one shown as a CPU-skinned
// instance with its motions, and the orbiting camera around it.
class ModelCatalogue {
public:
    // Opens PAK/models.pak and PAK/texture.pak (both required) and their "03" companions when
    // the game has them.
    explicit ModelCatalogue(const GameFiles& files);
    ModelCatalogue(const ModelCatalogue&) = delete;
    ModelCatalogue& operator=(const ModelCatalogue&) = delete;

    // A switch value as a model (models true) or motion: digits only are an entry number of
    // models.pak, anything else a name searched archive by archive.
    std::optional<ModelRef> find(const std::string& value, bool models) const;
    // The position of an entry in the model list, or -1.
    int model_position(const ModelRef& ref) const;

    // Shows the model at position i (modulo the list length); nothing with an empty list.
    void select_model(int position);
    // Binds motion p, remembered at list position k (-1: not from the list).
    void bind_motion(const ModelRef& motion, int position);
    // Binds the current model's motion of that slot, else the list's first motion.
    void bind_slot(std::uint32_t slot);
    // The next or previous motion of the list, wrapping; nothing when the list is empty.
    void next_motion();
    void previous_motion();

    // Draws the background, the ground grid and the posed model at that time.
    void render(SoftCanvas& canvas, float seconds);
    std::string title() const;
    LookAtCamera camera() const;

    float yaw = 30.0f;
    float pitch = 20.0f;
    bool skeleton = false;
    bool all_passes = false;
    float zoom = 1.0f;
    std::vector<std::unique_ptr<ModelArchive>> models;
    std::vector<std::unique_ptr<TextureArchive>> textures;
    ArchiveSet texture_set;
    std::vector<ModelRef> model_list;
    std::unique_ptr<ModelInstance> instance;
    std::vector<ModelRef> motion_list;
    int model_index = -1;   // position in model_list, -1 before the first selection
    int motion_index = -1;  // position in motion_list, -1 = none or a motion from elsewhere
    std::optional<ModelRef> bound_motion;
    float target[3] = {0, 0, 0};
    float radius = 1.0f;
    float ground = 0.0f;
    SoftDrawStats stats;

private:
    void fit_camera();
    void log_passes() const;
};

// The key table of one frame, indexed by virtual-key code.
using KeyTable = std::array<bool, 256>;

// The view's frame logic besides the catalogue: animation time, keys and the canvas.
class ModelPreview {
public:
    explicit ModelPreview(ModelCatalogue& catalogue) : catalogue_(catalogue) {}

    // One frame: reacts to held and pressed keys, advances the time, renders into frame.
    // Answers the window title.
    std::string frame(Image& frame, const KeyTable& down, double dt);

    float time = 0.0f;
    float speed = 1.0f;
    bool fixed_time = false;
    bool paused = false;
    SoftCanvas canvas;

private:
    ModelCatalogue& catalogue_;
    KeyTable previous_{};
};

// The "model" preview view: the GRN models of PAK/models.pak in the preview host.
int run_model_preview(LaunchArgs& args, GameFiles& files);

}  // namespace orvane
