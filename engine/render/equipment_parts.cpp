/*
 * Turns item ids into equipment drawn on a hero. The stages build on each other: ids become slots,
 * slots become parts with model, texture, bones and effect, parts become pieces tied to cached
 * models, and the pieces are drawn. Drawing reads the wearer's current pose and brightness, so
 * both must be set first. Slot value 0 means empty throughout, and entries that cannot be resolved
 * are left out rather than reported.
 */
#include "render/equipment_parts.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "data/item_table.hpp"
#include "data/weapon_table.hpp"
#include "render/archive_set.hpp"
#include "render/model_cache.hpp"
#include "render/skinned_model.hpp"
#include "render/soft_canvas.hpp"
#include "render/texture_atlas.hpp"

namespace orvane {

// The order of ids matters. Two ordinary category 5 items 100 and 200 give slot 13 = 100 and slot
// 12 = 200; a third would replace 200. Ids that are not positive or lie beyond the table are
// skipped.
EquipmentSlots pick_wielded_items(const ItemTable& items, const WeaponTable& weapons,
                                  const std::vector<std::int32_t>& ids) {
    EquipmentSlots slots{};
    for (const std::int32_t signed_id : ids) {
        if (signed_id <= 0) continue;
        const auto id = static_cast<std::uint32_t>(signed_id);
        if (id >= items.size()) continue;
        const std::uint8_t kind = items.at(id).category();
        const WeaponRecord* w = weapons.find(id);
        // These items take slot 12 even while slot 13 is empty. A category 5 item without a weapon
        // record counts as ordinary.
        if (kind == 13 || (kind == 5 && w != nullptr && (w->weapon_kind == 7 || w->weapon_kind == 12))) {
            slots[12] = id;
        } else if (kind == 5) {
            if (slots[13] == 0) {
                slots[13] = id;
            } else {
                slots[12] = id;
            }
        }
    }
    return slots;
}

// slots is taken by value, so the class defaults filled in below never reach the caller's copy.
std::vector<EquipmentPart> equipment_parts(const ItemTable& items, std::uint32_t hero_class, EquipmentSlots slots) {
    const auto give = [&slots](std::size_t slot, std::uint32_t id) {
        // A default goes in only if its slot is empty and the same id is not already in another
        // slot, which would show the item twice.
        if (slots[slot] == 0 && std::find(slots.begin(), slots.end(), id) == slots.end()) slots[slot] = id;
    };
    if (hero_class == 1) give(0, 4007);
    if (hero_class == 3) give(0, 3219);
    if (hero_class == 6) give(0, 4028);
    if (hero_class == 8) give(0, 3018);
    if (hero_class == 2) give(2, 4054);

    std::vector<EquipmentPart> parts;
    for (std::int32_t slot = 0; slot < 18; ++slot) {
        // Slots 8 to 11 produce no part, whatever they hold.
        if (slot >= 8 && slot <= 11) continue;
        const std::uint32_t id = slots[static_cast<std::size_t>(slot)];
        if (id == 0 || id >= items.size()) continue;
        const ItemSlot& row = items.at(id);
        EquipmentPart part;
        part.slot = slot;
        part.item = id;
        part.model = row.name();
        part.texture = static_cast<std::int32_t>(row.texture());
        part.attachment = attachment_bone(slot, id, row.category());
        const auto kind = static_cast<std::int32_t>(row.u8(item_effect_kind_offset));
        // The effect needs both the flag bit and a kind from 1 to 4; otherwise part.effect keeps
        // its default values.
        if ((row.u32(0) & item_effect_flag) != 0 && kind >= 1 && kind <= 4) {
            part.effect.kind = kind;
            part.effect.value = static_cast<std::int32_t>(row.effect_texture());
        }
        if (!part.model.empty()) parts.push_back(std::move(part));
    }
    return parts;
}

// Returns the part's own bone and the wearer's bones to try, in order of preference. An empty
// result tells attached_part_pose to let the part follow the whole skeleton.
BoneAttachment attachment_bone(std::int32_t slot, std::uint32_t id, std::uint8_t kind) {
    // Tested before the slots, so these ids follow the skeleton even in slot 12 or 13.
    if (id >= 4067 && id <= 4072) return {};
    if (slot == 13) return {"Bone_weapon_01", {"Bone_weapon_01", "Bip01 R Hand"}};
    // Must stand before the general slot 12 line, which would otherwise send category 13 to the
    // hand bones.
    if (slot == 12 && kind == 13) return {"Bone_weapon_02", {"Shildbone", "Bip01 L Forearm", "Bip01 L ForeArm"}};
    if (slot == 12) return {"Bone_weapon_02", {"Bone_weapon_02", "Bip01 L Hand"}};
    if (slot == 17) return {"Bone_spine", {"Bip01 Spine2"}};
    return {};
}

// Tries the wearer's bones in the listed order and takes the first that yields matrices. If none
// does, the part hangs on the wearer's first bone, so it is still drawn. An empty result means
// there is no pose to draw with.
std::vector<Matrix3x4> attached_part_pose(const BoneAttachment& attachment, const std::vector<GrnBone>& part_bones,
                                          const std::vector<Matrix3x4>& part_rest,
                                          const std::vector<GrnBone>& wearer_bones,
                                          const std::vector<Matrix3x4>& wearer_matrices) {
    if (attachment.wearer_bones.empty()) return follow_skeleton(part_bones, wearer_bones, wearer_matrices);
    for (const std::string& name : attachment.wearer_bones) {
        std::vector<Matrix3x4> m =
            attach_to_bone(part_bones, part_rest, attachment.part_bone, wearer_bones, wearer_matrices, name);
        if (!m.empty()) return m;
    }
    // Guards the front() call below, which is undefined on an empty vector.
    if (wearer_bones.empty()) return {};
    return attach_to_bone(part_bones, part_rest, attachment.part_bone, wearer_bones, wearer_matrices,
                          wearer_bones.front().name);
}

// Parts whose model is unavailable are dropped, so the result can be shorter than parts and
// indexes need not match. A piece keeps the pointer the cache returned, not a copy of the model.
std::vector<scene::ScenePiece> scene_pieces(ModelCache& cache, const std::vector<EquipmentPart>& parts, double now) {
    std::vector<scene::ScenePiece> pieces;
    for (const EquipmentPart& part : parts) {
        if (!cache.ensure(part.model, now)) continue;
        ModelCacheEntry* entry = cache.get(part.model, now);
        if (entry == nullptr || entry->model == nullptr) continue;
        scene::ScenePiece piece;
        piece.entry = entry;
        piece.part_bone = part.attachment.part_bone;
        piece.wearer_bones = part.attachment.wearer_bones;
        // An item texture of 0 means no override, passed on as -1.
        piece.texture_override = part.texture != 0 ? part.texture : -1;
        piece.effect = part.effect;
        pieces.push_back(std::move(piece));
    }
    return pieces;
}

void draw_attached_pieces(Renderer& renderer, SkinnedModel& wearer, const std::vector<scene::ScenePiece>& pieces,
                          const WorldCamera& camera, double x, double y, double height, double c, double s,
                          ArchiveSet* archives, TextureAtlas* atlas, double seconds, bool flat_shadow) {
    // Keeps the low 16 bits of the milliseconds, so the phase restarts every 65.536 s: 70000 ms
    // gives 4464.
    const auto phase = static_cast<std::uint16_t>(seconds_to_milliseconds(seconds) & 0xFFFFu);
    // Lives for one call: pieces with the same effect share one composed and uploaded texture.
    std::map<std::uint32_t, TextureId> effects;
    Image image;
    for (const scene::ScenePiece& piece : pieces) {
        if (piece.entry == nullptr || piece.entry->model == nullptr) continue;
        SkinnedModel& p = *piece.entry->model;
        const BoneAttachment attachment{piece.part_bone, piece.wearer_bones};
        const std::vector<Matrix3x4> matrices =
            attached_part_pose(attachment, p.bones(), p.rest_matrices, wearer.bones(), wearer.pose);
        if (matrices.empty()) continue;
        p.set_pose(matrices);
        // The pose was set on the cache entry's own model, so the entry must no longer count as
        // showing its rest pose.
        piece.entry->rest_pose_shown = false;
        p.fallback_texture = -1;
        p.texture_override = piece.texture_override;
        if (piece.effect.kind >= 1 && piece.effect.kind <= 4 && archives != nullptr && atlas != nullptr) {
            // kind is at most 4 and fits below the factor 16, so kind 2 with value 5 gives 82 and
            // no other kind can give that number. The phase is not part of the key.
            const std::uint32_t key =
                static_cast<std::uint32_t>(piece.effect.kind) + 16u * static_cast<std::uint32_t>(piece.effect.value);
            const auto known = effects.find(key);
            if (known != effects.end()) {
                p.overlay_texture = known->second;
            } else if (apply_item_effect(*archives, piece.effect, phase, image)) {
                const TextureId id = atlas->upload_keyed(key, image);
                effects[key] = id;
                p.overlay_texture = id;
            }
        }
        p.brightness = wearer.brightness;
        if (flat_shadow) p.draw_flat_shadow(renderer, camera, x, y, height, c, s);
        p.draw(renderer, camera, x, y, height, c, s, archives, atlas);
        // Cleared after drawing because the model stays in the cache; the next piece using it
        // would otherwise inherit this overlay.
        p.overlay_texture = 0;
    }
}

// Turns the phase into texture offsets, where 1.0 is one full width or height. Returns false and
// leaves out untouched when the effect or its base picture is missing.
bool apply_item_effect(ArchiveSet& archives, ItemEffect effect, std::uint16_t phase, Image& out) {
    if (effect.kind < 1 || effect.kind > 4 || effect.value == 0) return false;
    const Image* base = archives.image_by_index(static_cast<std::uint32_t>(effect.value));
    if (base == nullptr) return false;
    const float p = static_cast<float>(phase);
    std::array<float, 4> offsets{};
    const Image* glow = nullptr;
    switch (effect.kind) {
        case 1:
            // The first pair moves the base, the second the glow at about half the speed: phase
            // 8192 gives 0.5 and roughly 0.25.
            offsets = {p / 16384.0f, p / 16384.0f, p / 32767.0f, p / 32767.0f};
            // May insert into the image cache; base stays valid because std::map insertions move
            // no entries. A missing glow picture gives null, and the base is then used alone.
            glow = archives.image_by_name("FX_MULTITEXGLOW01");
            break;
        case 2:
            offsets[1] = p / 2048.0f;
            break;
        case 3:
            offsets[0] = p / 2048.0f;
            break;
        default:
            // Only kind 4 gets here, as the check at the top has ruled out the rest. It repeats
            // every 1024 ms, twice as fast as kinds 2 and 3.
            offsets[0] = p / 1024.0f;
            break;
    }
    compose_effect_texture(*base, glow, offsets, out);
    return true;
}

// Resamples the base at shifted coordinates and, if there is a glow, adds its colour on top. An
// unusable base empties out.
void compose_effect_texture(const Image& base, const Image* glow, const std::array<float, 4>& offsets, Image& out) {
    if (base.empty() || base.width <= 0 || base.height <= 0) {
        out.width = 0;
        out.height = 0;
        out.pixels.clear();
        return;
    }
    const std::int32_t w = base.width;
    const std::int32_t h = base.height;
    // Reuses the buffer while the size stays the same. Old pixels need no clearing, since the
    // loops write each one.
    if (out.width != w || out.height != h || out.pixels.size() != static_cast<std::size_t>(w) * h) {
        out.width = w;
        out.height = h;
        out.pixels.assign(static_cast<std::size_t>(w) * h, 0);
    }
    const bool with_glow = glow != nullptr && !glow->empty();
    for (std::int32_t y = 0; y < h; ++y) {
        for (std::int32_t x = 0; x < w; ++x) {
            // Half a pixel is added to sample at pixel centres: for w = 4, x = 0 gives 0.125.
            const float fu = (static_cast<float>(x) + 0.5f) / static_cast<float>(w);
            const float fv = (static_cast<float>(y) + 0.5f) / static_cast<float>(h);
            std::uint32_t colour = sample_bilinear_wrap(base, offsets[0] + fu, offsets[1] + fv);
            if (with_glow) {
                const std::uint32_t g = sample_bilinear_wrap(*glow, offsets[2] + fu, offsets[3] + fv);
                // Alpha comes from the base alone; only the three colour bytes are added.
                std::uint32_t mixed = colour & 0xFF000000u;
                for (const int shift : {16, 8, 0}) {
                    // Each channel is summed and capped on its own, so 200 + 100 gives 255 instead
                    // of carrying into the next channel.
                    const std::uint32_t sum =
                        std::min<std::uint32_t>(((colour >> shift) & 0xFFu) + ((g >> shift) & 0xFFu), 255u);
                    mixed |= sum << shift;
                }
                colour = mixed;
            }
            out.pixels[static_cast<std::size_t>(y) * w + x] = colour;
        }
    }
}

std::uint64_t seconds_to_milliseconds(double seconds) {
    // A clock that is not a number or beyond the range gives a defined result rather than undefined behaviour.
    if (!(seconds > 0.0)) return 0;
    const double ms = seconds * 1000.0;
    // As a double this limit is 2^64, the first value that no longer fits, so the cast below stays
    // in range. The cast drops fractions: 1234.5 ms becomes 1234.
    if (ms >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(ms);
}

}  // namespace orvane
