#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/image.hpp"
#include "render/model_instance.hpp"

namespace orvane {

class ArchiveSet;
class ItemTable;
class ModelArchive;
class SoftCanvas;
class WeaponTable;
struct HeroFileInfo;

// One hero of a lineup. Lineup space: x to the right, y away from the viewer, z up; the click
// rectangle is in virtual-screen units.
struct HeroChoice {
    std::uint32_t hero_class = 0;  // 1..9
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float facing = 0.0f;  // degrees
    float rect_x = 0.0f;
    float rect_y = 0.0f;
    float rect_w = 0.0f;
    float rect_h = 0.0f;
    std::int32_t motion_slot = 0;
    // Worn by default in equipment slots 0, 1, 2, 4, 12, 13 and 17.
    std::array<std::uint32_t, 7> default_equipment{};
    bool own_equipment = false;
    std::array<std::uint32_t, 19> equipment{};  // used instead of the defaults when own_equipment
    std::int32_t motion_slot2 = 0;              // tried when the first slot gives no motion
};

// The equipment slots the default equipment fills, in its order.
inline constexpr std::array<std::uint32_t, 7> default_equipment_slots{0, 1, 2, 4, 12, 13, 17};

HeroChoice make_hero_choice(std::uint32_t hero_class, float x, float y, float z, float facing, float rect_x,
                            float rect_y, float rect_w, float rect_h, std::int32_t motion_slot);
std::vector<HeroChoice> eight_hero_lineup();
std::vector<HeroChoice> six_hero_lineup();
// An existing hero at the place of its file number in the eight-hero lineup. The file's number
// must lie in 0..7 (the caller shows no other).
HeroChoice choice_from_hero_file(const std::vector<HeroChoice>& rows, const HeroFileInfo& file,
                                 const WeaponTable* weapons, const ItemTable* item_types);

struct LineupCamera {
    std::array<float, 3> eye{};
    std::array<float, 3> forward{};
    std::array<float, 3> right{};
    std::array<float, 3> up{};
    float tan_half_x = 0.0f;
    float tan_half_y = 0.0f;
};

LineupCamera lineup_camera();
float lineup_aspect();

// A worn item: its model, how it hangs on the wearer, and its item effect.
struct HeroPart {
    std::unique_ptr<ModelInstance> model;
    std::string part_bone;                  // empty: none
    std::vector<std::string> wearer_bones;  // empty: the part follows the wearer's skeleton
    std::int32_t effect_kind = 0;
    std::int32_t effect_value = 0;
    Image effect_picture;  // the effect scrolled for the last pose; the model's overlay while it shows
};

// One posed model per row with the items it wears, drawn on the CPU. Models, motions and parts
// that fail are logged and left out; the scene never throws for them.
class HeroLineup {
public:
    HeroLineup(const ModelArchive* models, ArchiveSet* textures, const ItemTable* item_types,
               std::vector<HeroChoice> rows);
    ~HeroLineup();
    HeroLineup(const HeroLineup&) = delete;
    HeroLineup& operator=(const HeroLineup&) = delete;

    void pose_at(double seconds);
    // Bit i set draws hero i highlighted.
    void draw(SoftCanvas& canvas, const std::vector<bool>& highlights);

    const ModelArchive* models = nullptr;
    ArchiveSet* textures = nullptr;
    std::vector<HeroChoice> rows;
    std::vector<std::unique_ptr<ModelInstance>> heroes;  // parallel to rows; null: no model
    std::vector<std::vector<HeroPart>> parts;
    double pose_seconds = 0.0;

private:
    void attach_parts(const ItemTable* item_types);
};

}  // namespace orvane
