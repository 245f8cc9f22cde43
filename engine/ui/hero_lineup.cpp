/*
 * Builds the rows of heroes a player can choose from, loads a model, a motion and equipment parts
 * for each row, and draws the group in software. The constructor loads the heroes and then
 * attaches their parts; after that pose_at brings everything to a point in time, and draw renders
 * the poses and overlay pictures it left behind. The vectors rows, heroes and parts share one
 * index, so a hero that fails to load stays in place as a null pointer and is skipped everywhere.
 */
#include "ui/hero_lineup.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <stdexcept>

#include "data/byte_view.hpp"
#include "data/game_data.hpp"
#include "data/item_table.hpp"
#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "data/weapon_table.hpp"
#include "render/archive_set.hpp"
#include "render/equipment_parts.hpp"
#include "render/grn_file.hpp"
#include "render/model_archive.hpp"
#include "render/skeleton.hpp"
#include "render/soft_canvas.hpp"

namespace orvane {
namespace {

// The tangents of the half fields of view, rounded to single precision.
float tan_half_x() { return static_cast<float>(std::tan(0.6082472205162048)); }
float tan_half_y() { return static_cast<float>(std::tan(0.45618540048599243)); }

// The seven ids follow the order of default_equipment_slots, through which attach_parts spreads
// them over the 19 equipment slots. A class without a case, such as 7, gets seven zeros.
std::array<std::uint32_t, 7> default_equipment_of(std::uint32_t hero_class) {
    switch (hero_class) {
        case 1:
            return {4007, 4004, 4005, 4001, 0, 4008, 4006};
        case 2:
            return {0, 4054, 0, 0, 0, 1726, 0};
        case 3:
            return {3219, 0, 0, 0, 0, 1716, 0};
        case 4:
            return {0, 0, 0, 0, 1862, 1865, 0};
        case 5:
            return {0, 0, 0, 0, 1743, 0, 0};
        case 6:
            return {4028, 0, 0, 0, 0, 1726, 0};
        case 8:
            return {3012, 3009, 3008, 3011, 0, 1853, 0};
        case 9:
            return {1222, 1220, 1219, 1221, 1246, 1242, 0};
        default:
            return {};
    }
}

// Reads the wearer's current pose, so the wearer has to be posed before its parts. The qualified
// call reaches the function of the same name declared directly in orvane.
std::vector<Matrix3x4> attached_part_pose(const HeroPart& part, const ModelInstance& wearer) {
    return orvane::attached_part_pose(BoneAttachment{part.part_bone, part.wearer_bones}, part.model->grn.bones,
                                      part.model->rest_matrices, wearer.grn.bones, wearer.pose);
}

// The index must not be negative, since it is cast to unsigned; callers test the result of find
// first. Exceptions from reading or parsing pass through to the caller's per-hero or per-part
// handler.
std::unique_ptr<ModelInstance> load_model(const ModelArchive& models, std::int32_t index, float* scale_out = nullptr) {
    const MdlEntry& entry = models.entry(static_cast<std::uint32_t>(index));
    const std::vector<std::uint8_t> bytes = models.read_entry(static_cast<std::uint32_t>(index));
    if (scale_out) *scale_out = entry.scale;
    return std::make_unique<ModelInstance>(parse_grn(ByteView(bytes.data(), bytes.size())), entry.scale);
}

}  // namespace

HeroChoice make_hero_choice(std::uint32_t hero_class, float x, float y, float z, float facing, float rect_x,
                            float rect_y, float rect_w, float rect_h, std::int32_t motion_slot) {
    HeroChoice c;
    c.hero_class = hero_class;
    c.x = x;
    c.y = y;
    c.z = z;
    c.facing = facing;
    c.rect_x = rect_x;
    c.rect_y = rect_y;
    c.rect_w = rect_w;
    c.rect_h = rect_h;
    c.motion_slot = motion_slot;
    c.default_equipment = default_equipment_of(hero_class);
    return c;
}

// The order of the rows matters beyond drawing: choice_from_hero_file uses a file's slot as an
// index into the rows it is given.
std::vector<HeroChoice> eight_hero_lineup() {
    return {
        make_hero_choice(2, -100.0f, -82.5f, -59.0f, -30.0f, 35, 320, 120, 320, 3),
        make_hero_choice(1, -86.67f, -120.0f, -26.0f, -45.0f, 170, 220, 100, 290, 2),
        make_hero_choice(9, -40.0f, -92.5f, -31.0f, 0.0f, 300, 230, 120, 290, 2),
        make_hero_choice(8, 6.67f, -110.0f, -31.3f, -45.0f, 465, 330, 125, 200, 13),
        make_hero_choice(5, 40.0f, -150.0f, -14.3f, -85.0f, 605, 240, 65, 230, 8),
        make_hero_choice(3, 66.67f, -110.0f, -34.3f, 45.0f, 680, 280, 75, 260, 5),
        make_hero_choice(4, 100.0f, -140.0f, -20.6f, -45.0f, 760, 250, 90, 220, 22),
        make_hero_choice(6, 93.33f, -82.5f, -57.0f, 0.0f, 860, 345, 90, 310, 16),
    };
}

// The eye sits 100 units from the origin at a small angle, about (0, 99.8, -5.9), and looks at the
// origin, so forward is about (0, -0.998, 0.059).
LineupCamera lineup_camera() {
    LineupCamera cam;
    const double a = static_cast<double>(-0.0592f);
    cam.eye = {0.0f, 100.0f * static_cast<float>(std::cos(a)), 100.0f * static_cast<float>(std::sin(a))};
    const double fx = -cam.eye[0];
    const double fy = -cam.eye[1];
    const double fz = -cam.eye[2];
    const double length = std::sqrt(fx * fx + fy * fy + fz * fz);
    if (length > 1e-12) {
        cam.forward = {static_cast<float>(fx / length), static_cast<float>(fy / length),
                       static_cast<float>(fz / length)};
    }
    cam.right = {1.0f, 0.0f, 0.0f};
    cam.up = {0.0f, -cam.forward[2], cam.forward[1]};
    // Keeps up pointing towards positive z. Here the line above yields about (0, -0.059, -0.998),
    // which is flipped to (0, 0.059, 0.998).
    if (cam.up[2] < 0.0f) cam.up = {-cam.up[0], -cam.up[1], -cam.up[2]};
    cam.tan_half_x = tan_half_x();
    cam.tan_half_y = tan_half_y();
    return cam;
}

// About 0.696 / 0.491 = 1.42, a little wider than the 4:3 of a 1024 x 768 screen.
float lineup_aspect() { return tan_half_x() / tan_half_y(); }

// Places are given as points on the 1024 x 768 screen and turned into world positions by sending a
// ray from the lineup camera through each point and cutting it with a plane of constant y.
std::vector<HeroChoice> six_hero_lineup() {
    struct Place {
        std::uint32_t hero_class;
        float screen_x, screen_y, facing;
        std::int32_t motion_slot;
    };
    constexpr std::array<Place, 6> places{{
        {2, 130, 566, -30, 3},
        {1, 268, 530, -45, 2},
        {5, 437, 508, -85, 8},
        {3, 590, 510, 45, 5},
        {4, 718, 545, -45, 22},
        {6, 875, 603, 0, 16},
    }};
    const LineupCamera cam = lineup_camera();
    std::vector<HeroChoice> rows;
    for (const Place& p : places) {
        // Screen x 512 and y 384 are the centre and give 0; the screen edges give the full
        // tangents. The y term is reversed because screen y grows downwards. The point (130, 566)
        // gives u of about -0.52 and v of about -0.23.
        const float u = (p.screen_x - 512.0f) * (1.0f / 512.0f) * cam.tan_half_x;
        const float v = (384.0f - p.screen_y) / 384.0f * cam.tan_half_y;
        std::array<float, 3> d{};
        for (std::size_t i = 0; i < 3; ++i) d[i] = cam.forward[i] + cam.right[i] * u + cam.up[i] * v;
        // Lower screen points get a plane nearer to the camera: y 566 gives 109 * 0.328 - 150 =
        // -114.2. The first place then has t of about 211.5 and lands near (-110, -114, -42.5).
        const float plane = (p.screen_y - 457.0f) * 0.328f - 150.0f;
        // A ray almost parallel to the plane would divide by nearly zero; t = 0 puts the hero at
        // the eye instead.
        const float t = std::fabs(d[1]) > 1e-6f ? (plane - cam.eye[1]) / d[1] : 0.0f;
        rows.push_back(make_hero_choice(p.hero_class, cam.eye[0] + d[0] * t, cam.eye[1] + d[1] * t,
                                        cam.eye[2] + d[2] * t, p.facing, p.screen_x - 55.0f, p.screen_y - 290.0f,
                                        110.0f, 285.0f, p.motion_slot));
    }
    return rows;
}

// Combines the standing place of the file's slot with the class and equipment stored in the file.
// A slot outside the rows leaves the place at the defaults of HeroChoice, and class 7 is treated
// as class 6.
HeroChoice choice_from_hero_file(const std::vector<HeroChoice>& rows, const HeroFileInfo& file,
                                 const WeaponTable* weapons, const ItemTable* item_types) {
    HeroChoice c;
    if (file.slot >= 0 && static_cast<std::size_t>(file.slot) < rows.size())
        c = rows[static_cast<std::size_t>(file.slot)];
    const std::uint32_t hero_class = file.hero_class == 7 ? 6u : static_cast<std::uint32_t>(file.hero_class);
    // The row copied by slot may belong to another class, so the motion comes from the row of the
    // hero's own class. It is stored in motion_slot2 as well, which the constructor tries when the
    // weapon-based motion_slot chosen below has no motion.
    for (const HeroChoice& row : rows) {
        if (row.hero_class == hero_class) {
            c.motion_slot = row.motion_slot;
            c.motion_slot2 = row.motion_slot;
        }
    }
    c.hero_class = hero_class;
    c.own_equipment = true;
    c.equipment = {};
    for (std::size_t i = 0; i < file.values.size() && i < c.equipment.size(); ++i) c.equipment[i] = file.values[i];

    // Without both tables the motion slot found above stays in use.
    if (weapons && item_types) {
        const std::uint32_t w1 = c.equipment[12];
        const std::uint32_t w2 = c.equipment[13];
        auto weapon_class = [&](std::uint32_t id) -> std::int32_t {
            if (id == 0) return 0;
            const WeaponRecord* record = weapons->find(id);
            return record ? record->weapon_kind : 0;
        };
        const std::int32_t d = weapon_class(w1);
        const std::int32_t e = weapon_class(w2);
        std::int32_t k = 0;
        // With both ids set and the first item's category not 13, the pair shares kind 8 as soon
        // as either has a nonzero weapon kind. In the other cases the second id decides if it is
        // set, else the first.
        if (w1 != 0 && w2 != 0 && w1 < item_types->size() && item_types->at(w1).category() != 13) {
            k = d != 0 || e != 0 ? 8 : 0;
        } else {
            k = w2 != 0 ? e : d;
            if (k == 14) k = 12;
        }
        const std::int32_t f = hero_class == 4 || hero_class == 6 ? 1 : 0;
        // Classes 4 and 6 use a second block of slots 13 further on: kind 8 gives slot 9, or 22
        // for them. Kind 13 needs its own slots 235 and 236, because 13 + 1 = 14 is already kind 0
        // of the second block.
        c.motion_slot = k == 13 ? 235 + f : k + 1 + 13 * f;
    }
    return c;
}

HeroLineup::HeroLineup(const ModelArchive* model_archive, ArchiveSet* texture_set, const ItemTable* item_types,
                       std::vector<HeroChoice> choice_rows)
    : models(model_archive), textures(texture_set), rows(std::move(choice_rows)) {
    for (const HeroChoice& row : rows) {
        std::unique_ptr<ModelInstance> hero;
        std::string name;
        try {
            if (item_types && row.hero_class < item_types->size()) name = item_types->at(row.hero_class).name_stem();
            const std::int32_t index = name.empty() || !models ? -1 : models->find(name, true);
            // Thrown only to reach the handler below, which logs the reason and leaves this row
            // without a hero. A null item table or archive ends here too, so item_types can be
            // used freely further down.
            if (index < 0) throw std::runtime_error("kein Modell \"" + shown_name(name) + "\"");
            hero = load_model(*models, index);
            const MdlEntry& entry = models->entry(static_cast<std::uint32_t>(index));
            std::int32_t used = 0;
            // The first slot that leads to a motion wins, and motion_slot2 is the fallback. Slots
            // of 0 or less, slots beyond the model's table and motion entry indices of 0 or less
            // are passed over; if none fits, the hero is kept without a motion and used stays 0.
            for (const std::int32_t slot : {row.motion_slot, row.motion_slot2}) {
                if (slot <= 0 || static_cast<std::size_t>(slot) >= entry.motion_slots.size()) continue;
                const std::int32_t motion_number = entry.motion_slots[static_cast<std::size_t>(slot)];
                const int m = models->motion_entry_index(static_cast<std::uint32_t>(motion_number));
                if (m <= 0) continue;
                const std::vector<std::uint8_t> bytes = models->read_entry(static_cast<std::uint32_t>(m));
                hero->set_motion(std::make_shared<const GrnFile>(parse_grn(ByteView(bytes.data(), bytes.size()))));
                used = slot;
                break;
            }
            const std::uint32_t texture = item_types->at(row.hero_class).texture();
            if (texture != 0 && textures) hero->fallback_texture = textures->image_by_index(texture);
            log_line("Heldenwahl: Klasse %u Modell %s, Bewegung Platz %d, Textur %u", row.hero_class,
                     shown_name(name).c_str(), used, texture);
        } catch (const std::exception& e) {
            log_line(LogLevel::error, "Heldenwahl: Klasse %u: %s", row.hero_class, e.what());
            // The model may already be loaded when its motion or texture throws; the whole hero is
            // then dropped.
            hero.reset();
        }
        // Pushed even when null, so that heroes[i] keeps belonging to rows[i].
        heroes.push_back(std::move(hero));
    }
    attach_parts(item_types);
}

HeroLineup::~HeroLineup() = default;

void HeroLineup::attach_parts(const ItemTable* item_types) {
    // Sized before the early return because pose_at and draw index parts for every loaded hero,
    // even when no part could be attached.
    parts.resize(rows.size());
    if (!item_types || !models) return;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!heroes[i]) continue;
        const HeroChoice& row = rows[i];
        std::array<std::uint32_t, 19> slots{};
        if (row.own_equipment) {
            slots = row.equipment;
        } else {
            for (std::size_t k = 0; k < default_equipment_slots.size(); ++k)
                slots[default_equipment_slots[k]] = row.default_equipment[k];
        }
        for (const EquipmentPart& wanted : equipment_parts(*item_types, row.hero_class, slots)) {
            // Each part has its own handler, so a missing or broken part model costs only that
            // part and the hero keeps the others.
            try {
                const std::int32_t index = models->find(wanted.model, true);
                if (index < 0) {
                    log_line("Heldenwahl: Klasse %u Teil %u: kein Modell \"%s\"", row.hero_class, wanted.item,
                             shown_name(wanted.model).c_str());
                    continue;
                }
                HeroPart part;
                part.model = load_model(*models, index);
                part.part_bone = wanted.attachment.part_bone;
                part.wearer_bones = wanted.attachment.wearer_bones;
                part.effect_kind = wanted.effect.kind;
                part.effect_value = wanted.effect.value;
                if (wanted.texture != 0 && textures)
                    part.model->texture_override = textures->image_by_index(wanted.texture);
                parts[i].push_back(std::move(part));
            } catch (const std::exception& e) {
                log_line(LogLevel::error, "Heldenwahl: Klasse %u Teil %u: %s", row.hero_class, wanted.item, e.what());
            }
        }
        log_line("Heldenwahl: Klasse %u mit %zu Teilen", row.hero_class, parts[i].size());
    }
}

void HeroLineup::pose_at(double seconds) {
    pose_seconds = seconds;
    // Only the low 16 bits of the milliseconds are kept, so the effect phase starts over every
    // 65.536 seconds: 70000 ms becomes 4464.
    const auto phase = static_cast<std::uint16_t>(seconds_to_milliseconds(seconds) & 0xFFFFu);
    for (std::size_t i = 0; i < heroes.size(); ++i) {
        if (!heroes[i]) continue;
        heroes[i]->pose_at(static_cast<float>(seconds));
        for (HeroPart& part : parts[i]) {
            const std::vector<Matrix3x4> matrices = attached_part_pose(part, *heroes[i]);
            // An empty result leaves the part in the pose it had before.
            if (!matrices.empty()) part.model->set_pose(matrices);
            const bool shown =
                textures != nullptr && apply_item_effect(*textures, ItemEffect{part.effect_kind, part.effect_value},
                                                         phase, part.effect_picture);
            // The overlay points into the HeroPart itself, so parts[i] must not grow or be
            // reordered between this call and draw. The constructor adds the parts before any
            // posing.
            part.model->overlay_texture = shown ? &part.effect_picture : nullptr;
        }
    }
}

// Each model stays at its own origin, and the camera is moved and turned around it to give the
// row's position and facing. That is why every row needs a camera of its own.
void HeroLineup::draw(SoftCanvas& canvas, const std::vector<bool>& highlights) {
    const LineupCamera cam = lineup_camera();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!heroes[i]) continue;
        const HeroChoice& row = rows[i];
        // A facing of 90 degrees means no turn, and a facing of 0 turns by -90 degrees.
        const double theta = static_cast<double>(-((90.0f - row.facing) * 0.017453292f));
        const double c = std::cos(theta);
        const double s = std::sin(theta);
        auto turn = [&](double u, double v, float out[3], double height) {
            out[0] = static_cast<float>(u * c - v * s);
            out[1] = static_cast<float>(u * s + v * c);
            out[2] = static_cast<float>(height);
        };
        LookAtCamera camera;
        // Eye and target get the same x and y offsets and the same height shift, so the line of
        // sight remains that of lineup_camera, only turned by theta.
        turn(row.x, static_cast<double>(cam.eye[1]) - row.y, camera.eye, static_cast<double>(cam.eye[2]) - row.z);
        turn(row.x, -static_cast<double>(row.y), camera.target, -static_cast<double>(row.z));
        camera.up[0] = 0.0f;
        camera.up[1] = 0.0f;
        camera.up[2] = 1.0f;
        // Twice the half angle inside tan_half_y (2 * 0.4561854); the two must change together, or
        // the heroes no longer match the screen points of six_hero_lineup.
        camera.fov = 0.9123708f;
        camera.near_plane = 10.0f;

        SoftDrawOptions options;
        options.ambient[0] = 0.042f;
        options.ambient[1] = 0.063f;
        options.ambient[2] = 0.07f;
        options.lights[0].direction[0] = 0.408f;
        options.lights[0].direction[1] = 0.79f;
        options.lights[0].direction[2] = -0.456f;
        options.lights[0].colour[0] = 0.6f;
        options.lights[0].colour[1] = 0.9f;
        options.lights[0].colour[2] = 1.0f;
        options.lights[1].direction[0] = 0.0f;
        options.lights[1].direction[1] = 0.748f;
        options.lights[1].direction[2] = 0.664f;
        // Rows beyond the end of highlights count as not highlighted, and their second light keeps
        // its default colour.
        if (i < highlights.size() && highlights[i]) {
            options.lights[1].colour[0] = 0.65f;
            options.lights[1].colour[1] = 0.8f;
            options.lights[1].colour[2] = 1.0f;
        }
        options.lighting = true;
        options.draw_untextured = false;
        options.draw_skeleton = false;
        options.alpha_reference = 64;

        SoftDrawStats stats;
        ArchiveSet empty;
        // Stands in when there is no texture set, since draw_soft takes a reference.
        ArchiveSet& set = textures ? *textures : empty;
        heroes[i]->draw_soft(stats, canvas, camera, set, options);
        // Parts use the hero's camera and options because their poses were derived from the hero's
        // bones.
        for (HeroPart& part : parts[i]) part.model->draw_soft(stats, canvas, camera, set, options);
    }
}

}  // namespace orvane
