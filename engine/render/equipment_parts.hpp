#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "render/grn_file.hpp"
#include "render/skeleton.hpp"
#include "render/world_camera.hpp"

namespace orvane {

class ArchiveSet;
class ItemTable;
class ModelCache;
class Renderer;
class SkinnedModel;
class TextureAtlas;
class WeaponTable;
struct ModelCacheEntry;

// The 19 equipment slots as item type ids; 0 = empty.
using EquipmentSlots = std::array<std::uint32_t, 19>;

// How a part hangs on its wearer: the part's bone placed onto the first wearer bone found;
// without wearer bones the part follows the wearer's skeleton bone by bone.
struct BoneAttachment {
    std::string part_bone;
    std::vector<std::string> wearer_bones;
};

// The animated texture of a magic item: kind 1..4, value = global texture number of its picture.
struct ItemEffect {
    std::int32_t kind = 0;
    std::int32_t value = 0;
};

// One visual part of what an actor wears or wields.
struct EquipmentPart {
    std::int32_t slot = 0;
    std::uint32_t item = 0;
    std::string model;
    std::int32_t texture = 0;  // 0: the model's own textures
    BoneAttachment attachment;
    ItemEffect effect;
};

// Where the item record keeps its effect: the flag bit, the kind byte and the picture number.
inline constexpr std::uint32_t item_effect_flag = 0x100000;
inline constexpr std::size_t item_effect_kind_offset = 108;

namespace scene {

// One part ready to draw for one frame. The entry stays valid for the frame: the cache evicts
// only between frames.
struct ScenePiece {
    ModelCacheEntry* entry = nullptr;
    std::string part_bone;
    std::vector<std::string> wearer_bones;
    std::int32_t texture_override = -1;
    ItemEffect effect;
};

}  // namespace scene

// The weapons and the shield a creature shows, from the items it carries.
EquipmentSlots pick_wielded_items(const ItemTable& items, const WeaponTable& weapons,
                                  const std::vector<std::int32_t>& ids);
// The visual parts of the slots, with the class's default parts in empty slots (class 0: none).
std::vector<EquipmentPart> equipment_parts(const ItemTable& items, std::uint32_t hero_class, EquipmentSlots slots);
BoneAttachment attachment_bone(std::int32_t slot, std::uint32_t id, std::uint8_t kind);
// The part's bone matrices on the wearer's current pose; empty when it cannot be attached.
std::vector<Matrix3x4> attached_part_pose(const BoneAttachment& attachment, const std::vector<GrnBone>& part_bones,
                                          const std::vector<Matrix3x4>& part_rest,
                                          const std::vector<GrnBone>& wearer_bones,
                                          const std::vector<Matrix3x4>& wearer_matrices);
// The parts whose models the cache holds (loading missing ones at once).
std::vector<scene::ScenePiece> scene_pieces(ModelCache& cache, const std::vector<EquipmentPart>& parts, double now);
void draw_attached_pieces(Renderer& renderer, SkinnedModel& wearer, const std::vector<scene::ScenePiece>& pieces,
                          const WorldCamera& camera, double x, double y, double height, double cos_facing,
                          double sin_facing, ArchiveSet* archives, TextureAtlas* atlas, double seconds,
                          bool flat_shadow);
// The effect picture scrolled for the phase (milliseconds, low 16 bits); false for no overlay.
bool apply_item_effect(ArchiveSet& archives, ItemEffect effect, std::uint16_t phase, Image& out);
// offsets: base u, base v, glow u, glow v. glow may be null.
void compose_effect_texture(const Image& base, const Image* glow, const std::array<float, 4>& offsets, Image& out);
std::uint64_t seconds_to_milliseconds(double seconds);

}  // namespace orvane
