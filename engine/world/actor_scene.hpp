#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/equipment_parts.hpp"
#include "render/grn_file.hpp"
#include "render/world_camera.hpp"
#include "world/actor_draw_item.hpp"

namespace orvane {
class ArchiveSet;
class ModelCache;
class TextureAtlas;
struct ModelCacheEntry;
}  // namespace orvane

namespace orvane::game {
class CellGrid;
class GameSession;
class HeroMotion;
struct ActorFightPose;
struct CreatureRecord;
struct CreatureTypeInfo;
}  // namespace orvane::game

namespace orvane::scene {

// One drawn actor of the last frame, for clicks and the autopilot.
struct ActorHit {
    std::uint32_t kind = 0;  // 0 the hero, 1 a creature, 2 a world object
    std::uint32_t id = 0;
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
    float label_x = 0.0f;
    float label_y = 0.0f;
    double anchor_x = 0.0;
    double anchor_y = 0.0;
};

// Everything the deferred draw function of one actor needs, copied at build time.
struct ActorDrawState {
    ModelCacheEntry* entry = nullptr;
    std::shared_ptr<const GrnFile> motion;
    float motion_time = 0.0f;
    std::shared_ptr<const GrnFile> previous_motion;
    float previous_time = 0.0f;
    float fade = 1.0f;
    bool static_pose = false;
    bool custom_pose = false;
    std::array<float, 3> angles{};
    double x = 0.0;
    double y = 0.0;
    double height = 0.0;
    double cos_facing = 1.0;
    double sin_facing = 0.0;
    std::int32_t texture = -1;
    std::shared_ptr<const std::vector<ScenePiece>> pieces;
    double effect_time = 0.0;
    std::uint8_t shadow = 0;  // 0 none, 1 flat, 2 blob
    float shadow_radius = 50.0f;
    float brightness = 0.8f;
    std::int32_t cell_x = 0;
    std::int32_t cell_y = 0;
    std::uint32_t hit_kind = 0;
    std::uint32_t hit_id = 0;
    WorldCamera camera;
    ArchiveSet* archives = nullptr;
    TextureAtlas* atlas = nullptr;
    std::shared_ptr<std::vector<ActorHit>> hits;
};

// World point (world units) to the anchor in world screen units.
void actor_anchor(double wx, double wy, double& ax, double& ay);
// World direction to the facing (cos, sin) of the projection; (1, 0) for a null direction.
void actor_facing(double dx, double dy, double& c, double& s);
// The lowest set bit of a 16-bit floor mask; 16 when none is set.
std::int32_t lowest_floor(std::uint16_t mask);
// Whether an actor on a level shows: always on the ground, outside buildings and in open ones;
// inside a building only on the floor where the hero's floor mask starts (hero may be null).
bool actor_visible_on_level(game::CellGrid& grid, const game::HeroMotion* hero, std::int32_t cell_x,
                            std::int32_t cell_y, std::int32_t level);
// Draws one actor from its state and adds its hit.
void draw_actor(Renderer& renderer, ActorDrawState& state);
// Texture, shadow (flat on the ground level, blob above it), shadow radius and brightness of a type.
void apply_actor_type(ActorDrawState& state, const game::CreatureTypeInfo& type, std::int32_t level);
// A fight pose replaces the motion by the fight motion it names, without a cross-fade; pose kind 0
// and a model without that motion leave the state as it is.
void apply_fight_pose(ActorDrawState& state, ModelCache& cache, const game::ActorFightPose& pose);

// Decides once per drawn frame which actors are shown and how; hands the world view one draw
// item per actor. Main thread only.
class ActorScene {
public:
    ActorScene(game::GameSession* game, ModelCache* cache, ArchiveSet* archives, TextureAtlas* atlas);

    // Appends the frame's items; out is not cleared here.
    void build(const WorldCamera& camera, double now, std::vector<ActorDrawItem>& out);
    // Loads the models around a cell at once; the number of models ready.
    std::int32_t preload(std::int32_t cell_x, std::int32_t cell_y, std::int32_t radius, double now);
    bool visible_on_level(std::int32_t cell_x, std::int32_t cell_y, std::int32_t level);
    std::vector<EquipmentPart> creature_parts(const game::CreatureRecord& creature) const;
    void refresh_hero_parts();

    bool draw_objects = true;
    bool draw_creatures = true;
    EquipmentSlots hero_equipment{};
    std::vector<EquipmentPart> hero_parts;
    bool hero_parts_built = false;
    game::GameSession* game = nullptr;
    ModelCache* cache = nullptr;
    ArchiveSet* archives = nullptr;
    TextureAtlas* atlas = nullptr;
    std::int32_t creatures_drawn = 0;
    std::int32_t objects_drawn = 0;
    std::int32_t not_ready = 0;
    std::int32_t culled = 0;
    std::shared_ptr<std::vector<ActorHit>> hits;

private:
    void append(const ActorDrawState& state, std::vector<ActorDrawItem>& out) const;
    bool in_view(const WorldCamera& camera, double ax, double ay) const;
};

// The hits sorted front-most first (larger anchor y, the nearer to the viewer, first).
std::vector<ActorHit> hits_front_first(const std::vector<ActorHit>& hits);

}  // namespace orvane::scene
