/*
 * Turns the game state into one frame of actors in two phases. The build step walks the hero, the
 * creatures and the world objects, filters them, fills a draw state for each and appends an item
 * that owns a copy of it. When an item runs later, it poses the cached model, draws shadow, body
 * and attached pieces, and records a hit. Models are shared between actors, so pose, texture and
 * brightness are set right before each draw. The hit list is shared by the items and cleared by
 * the build, so it is complete only once the frame's items have run.
 */
#include "world/actor_scene.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "data/game_data.hpp"
#include "render/model_cache.hpp"
#include "render/skinned_model.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/saturate_cast.hpp"

namespace orvane::scene {

namespace {

// World units along one cell edge: a step of one cell in x moves the anchor by 48 across and 24
// down.
constexpr double cell_units = 53.66563;

// Positions come from saves and scripts: far-off or NaN ones saturate.
std::int32_t cell_of(double w) { return game::saturate_cast<std::int32_t>(std::floor(w / cell_units)); }

// The body's rest pose turned by three angles: R = Rz(g) x Ry(b) x Rx(a).
Matrix3x4 rotation(const std::array<float, 3>& angles) {
    const double ca = std::cos(angles[0]), sa = std::sin(angles[0]);
    const double cb = std::cos(angles[1]), sb = std::sin(angles[1]);
    const double cg = std::cos(angles[2]), sg = std::sin(angles[2]);
    const double r[3][3] = {{cg * cb, cg * sb * sa - sg * ca, cg * sb * ca + sg * sa},
                            {sg * cb, sg * sb * sa + cg * ca, sg * sb * ca - cg * sa},
                            {-sb, cb * sa, cb * ca}};
    Matrix3x4 m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m.m[i][j] = static_cast<float>(r[i][j]);
        // The translation stays zero, so the body turns about the model's origin.
        m.m[i][3] = 0.0f;
    }
    return m;
}

}  // namespace

void apply_actor_type(ActorDrawState& s, const game::CreatureTypeInfo& type, std::int32_t level) {
    // Texture number 0 means the type has none and becomes -1, the unset value of the draw state.
    s.texture = type.texture != 0 ? static_cast<std::int32_t>(type.texture) : -1;
    // The table flag removes the shadow on every level.
    s.shadow = type.table_flag ? 0 : (level <= 0 ? 1 : 2);
    s.shadow_radius = static_cast<float>(type.hit_size);
    s.brightness = type.kind == 3 ? 0.3f : 0.8f;
}

// Call this after the normal motion is set: it overwrites that motion and must also cancel a
// cross-fade already prepared from it.
void apply_fight_pose(ActorDrawState& s, ModelCache& cache, const game::ActorFightPose& pose) {
    if (pose.kind == 0 || s.entry == nullptr) return;
    // approach 0, attack 1, hit reaction 2, dying and dead 3
    const std::uint8_t fight = pose.kind == 1 ? 0 : pose.kind == 2 ? 1 : pose.kind == 3 ? 2 : 3;
    std::shared_ptr<const GrnFile> m = cache.chosen_motion(*s.entry, fight, pose.motion_set, pose.motion);
    // The state is still untouched here, so the actor keeps its walking or standing motion.
    if (!m) return;
    s.motion = std::move(m);
    s.motion_time = static_cast<float>(pose.time);
    s.previous_motion.reset();
    s.previous_time = 0.0f;
    s.fade = 1.0f;
}

void actor_anchor(double wx, double wy, double& ax, double& ay) {
    ax = (wx - wy) * 48.0 / cell_units;
    ay = (wx + wy) * 24.0 / cell_units;
}

// Projects the direction as actor_anchor projects a point, divides each screen axis by its own
// constant and scales the result to length 1. World direction (1, 0) gives about (0.667, 0.745),
// and (1, 1) gives (0, 1).
void actor_facing(double dx, double dy, double& c, double& s) {
    const double fx = (dx - dy) * 48.0 / cell_units / 1.92;
    const double fy = (dx + dy) * 24.0 / cell_units / 0.8586501033599192;
    const double len = std::sqrt(fx * fx + fy * fy);
    // Written as a negation so that a NaN length also takes the default facing.
    if (!(len > 1e-9)) {
        c = 1.0;
        s = 0.0;
        return;
    }
    c = fx / len;
    s = fy / len;
}

// Mask 0x000C gives 2. The 16 for an empty mask equals none of the levels 1 to 15.
std::int32_t lowest_floor(std::uint16_t mask) {
    for (std::int32_t i = 0; i < 16; ++i) {
        if ((mask >> i) & 1u) return i;
    }
    return 16;
}

void draw_actor(Renderer& renderer, ActorDrawState& s) {
    if (s.entry == nullptr || s.entry->model == nullptr) return;
    SkinnedModel& m = *s.entry->model;
    double height = s.height;
    if (s.custom_pose) {
        const Matrix3x4 r = rotation(s.angles);
        std::vector<Matrix3x4> pose;
        pose.reserve(m.rest_matrices.size());
        // The turn is multiplied from the left, so it applies to the body after its rest pose.
        for (const Matrix3x4& p : m.rest_matrices) pose.push_back(multiply_affine(r, p));
        m.set_pose(pose);
        // The flag belongs to the shared cache entry. Each branch that poses the model differently
        // must clear it, or the next static actor with this model would be drawn in the wrong
        // pose.
        s.entry->rest_pose_shown = false;
        // A turned body whose lowest point is 12 above its origin is lowered by 12 to touch the
        // ground. With a lowest point of -5 the height stays as it is, because the body is never
        // raised.
        height -= std::max(static_cast<double>(m.lowest_point()), 0.0);
    } else if (!s.static_pose) {
        m.set_motion(s.motion);
        m.pose_blended(s.previous_motion, s.previous_time, s.motion_time, s.fade);
        s.entry->rest_pose_shown = false;
    } else if (!s.entry->rest_pose_shown) {
        // Many static objects can share one model: the first poses it, and the others reuse the
        // pose until an animated or turned actor clears the flag.
        m.set_motion(nullptr);
        m.pose_at(0.0f);
        s.entry->rest_pose_shown = true;
    }
    m.fallback_texture = s.texture;
    // Only a turned actor forces its texture; for others it is just the fallback. Both fields are
    // written on each draw because the shared model still holds the previous actor's values.
    m.texture_override = s.custom_pose ? s.texture : -1;
    m.brightness = s.brightness;
    if (s.shadow == 1) m.draw_flat_shadow(renderer, s.camera, s.x, s.y, height, s.cos_facing, s.sin_facing);
    if (s.shadow == 2) {
        m.draw_blob_shadow(renderer, s.camera, s.x, s.y, height, s.cos_facing, s.sin_facing, s.shadow_radius,
                           s.archives, s.atlas);
    }
    m.draw(renderer, s.camera, s.x, s.y, height, s.cos_facing, s.sin_facing, s.archives, s.atlas);
    // A box without width adds no hit, so such an actor cannot be picked.
    if (m.max_x > m.min_x && s.hits != nullptr) {
        ActorHit hit;
        hit.kind = s.hit_kind;
        hit.id = s.hit_id;
        hit.min_x = m.min_x;
        hit.min_y = m.min_y;
        hit.max_x = m.max_x;
        hit.max_y = m.max_y;
        // Without a head point the label sits at the middle of the box's upper edge: a box from
        // 100 to 140 gives x 120.
        hit.label_x = m.has_head_point ? m.head_x : (m.min_x + m.max_x) * 0.5f;
        hit.label_y = m.has_head_point ? m.head_y : m.min_y;
        hit.anchor_x = s.x;
        hit.anchor_y = s.y;
        s.hits->push_back(hit);
    }
    if (s.pieces != nullptr && !s.pieces->empty()) {
        // The pieces take s.height, not the lowered height. The two are equal for the hero and
        // creatures, the only actors that build gives pieces, since it turns only world objects.
        draw_attached_pieces(renderer, m, *s.pieces, s.camera, s.x, s.y, s.height, s.cos_facing, s.sin_facing,
                             s.archives, s.atlas, s.effect_time, s.shadow == 1);
    }
}

// The four pointers are borrowed and must outlive the scene. The hit list is created once and
// kept, because draw items hold a share of it.
ActorScene::ActorScene(game::GameSession* g, ModelCache* c, ArchiveSet* a, TextureAtlas* t)
    : game(g), cache(c), archives(a), atlas(t), hits(std::make_shared<std::vector<ActorHit>>()) {}

bool actor_visible_on_level(game::CellGrid& grid, const game::HeroMotion* hero, std::int32_t cell_x,
                            std::int32_t cell_y, std::int32_t level) {
    if (level <= 0) return true;
    const game::BuildingRef b = grid.building_at(cell_x, cell_y);
    if (!b.found || (b.flags & 0x400u) != 0) return true;
    // Without a hero the mask is 0 and the lowest floor 16, so actors on levels 1 to 15 of a
    // closed building are hidden. Mask 0x0004 shows those on level 2 only.
    const std::uint16_t mask = hero != nullptr ? hero->floor_mask(b.id) : 0;
    return lowest_floor(mask) == level;
}

bool ActorScene::visible_on_level(std::int32_t cell_x, std::int32_t cell_y, std::int32_t level) {
    return actor_visible_on_level(game->cell_grid, game->hero_motion.get(), cell_x, cell_y, level);
}

std::vector<EquipmentPart> ActorScene::creature_parts(const game::CreatureRecord& creature) const {
    const GameData& data = *game->game_data;
    // Only the items that pick_wielded_items selects become parts, with 0 in place of a hero
    // class. Needs game_data to be set.
    return equipment_parts(data.items, 0, pick_wielded_items(data.items, data.weapons, creature.equipment));
}

void ActorScene::refresh_hero_parts() {
    if (game->hero == nullptr || game->game_data == nullptr) return;
    EquipmentSlots ids{};
    game->hero->inventory.equipped_types(ids);
    // The parts are rebuilt only when the equipped types change. The flag is needed for the first
    // call, where a hero with nothing equipped could match the initial value of hero_equipment and
    // never get parts.
    if (hero_parts_built && ids == hero_equipment) return;
    hero_equipment = ids;
    hero_parts_built = true;
    // Class 7 uses the parts of class 6; build maps it the same way for the type info.
    const std::uint32_t hero_class = game->hero_template.hero_class == 7 ? 6 : game->hero_template.hero_class;
    hero_parts = equipment_parts(game->game_data->items, hero_class, ids);
}

bool ActorScene::in_view(const WorldCamera& camera, double ax, double ay) const {
    // The margin grows with the zoom: at zoom 1 and width 800, sx passes between -400 and 1200. It
    // is doubled at the bottom, since a body anchored below the edge can still reach up into the
    // picture. A NaN position fails the comparisons and counts as out of view.
    const double n = 400.0 * camera.zoom;
    const double sx = (ax - camera.x) * camera.zoom + camera.width / 2.0;
    const double sy = (ay - camera.y) * camera.zoom + camera.height / 2.0;
    return sx > -n && sx < camera.width + n && sy > -n && sy < camera.height + 2.0 * n;
}

void ActorScene::append(const ActorDrawState& state, std::vector<ActorDrawItem>& out) const {
    // The lambda owns its copy of the state, and mutable lets draw_actor take it by non-const
    // reference. The entry inside is a plain pointer, so the cache must keep it alive until the
    // item has run.
    out.push_back({state.cell_x, state.cell_y, [s = state](Renderer& r) mutable { draw_actor(r, s); }});
}

void ActorScene::build(const WorldCamera& camera, double now, std::vector<ActorDrawItem>& out) {
    creatures_drawn = objects_drawn = not_ready = culled = 0;
    // Cleared in place, not replaced: items left from an earlier build would add to this same
    // list.
    hits->clear();
    ActorDrawState defaults;
    defaults.camera = camera;
    defaults.archives = archives;
    defaults.atlas = atlas;
    defaults.hits = hits;

    // The hero: never culled.
    if (game::HeroMotion* hero = game->hero_motion.get(); hero != nullptr) {
        ModelCacheEntry* entry = cache->get(game->hero_template.model_name, now);
        if (entry != nullptr && entry->model != nullptr) {
            ActorDrawState s = defaults;
            s.entry = entry;
            actor_anchor(std::floor(hero->x), std::floor(hero->y), s.x, s.y);
            s.height = hero->ground_height();
            actor_facing(hero->facing_x, hero->facing_y, s.cos_facing, s.sin_facing);
            const game::CreatureAi* ai = game->creature_ai.get();
            // Fetched before the motions because its motion_set also chooses the walking and
            // standing ones.
            const game::ActorFightPose pose = ai != nullptr ? ai->hero_pose() : game::ActorFightPose{};
            s.motion = cache->motion(*entry, hero->anim_mode, pose.motion_set);
            s.motion_time = static_cast<float>(hero->anim_phase);
            if (hero->blend_left > 0.0) {
                s.previous_motion = cache->motion(*entry, hero->prev_anim_mode, pose.motion_set);
                s.previous_time = static_cast<float>(hero->prev_anim_phase);
                // The fade runs from 0 to 1 as the blend runs out: 0.1 left of 0.4 gives 0.75. A
                // blend time of 0 shows the new motion at once.
                s.fade = hero->blend_time > 0.0 ? static_cast<float>(1.0 - hero->blend_left / hero->blend_time) : 1.0f;
            }
            // Comes after the motion and blend fields, which a fight pose replaces.
            apply_fight_pose(s, *cache, pose);
            if (game->creature_types != nullptr) {
                const std::uint32_t type = game->hero_template.hero_class == 7 ? 6 : game->hero_template.hero_class;
                apply_actor_type(s, game->creature_types->info(type), hero->level);
            }
            s.cell_x = cell_of(hero->x);
            s.cell_y = cell_of(hero->y);
            // Must run before hero_parts is read, so that a change of equipment shows in this
            // frame.
            refresh_hero_parts();
            if (!hero_parts.empty()) {
                s.pieces = std::make_shared<const std::vector<ScenePiece>>(scene_pieces(*cache, hero_parts, now));
            }
            s.effect_time = now;
            append(s, out);
        }
    }

    if (draw_creatures && game->creature_types != nullptr) {
        for (const game::CreatureRecord& c : game->population.creatures) {
            // Dead here means gone: past the corpse time, or removed by a script.
            if (c.dead) continue;
            ActorDrawState s = defaults;
            actor_anchor(std::floor(c.x), std::floor(c.y), s.x, s.y);
            const std::int32_t cx = cell_of(c.x);
            const std::int32_t cy = cell_of(c.y);
            // Negative cells are refused before the sector lookup, because -1 / 64 rounds to 0 and
            // would name the first sector.
            if (!in_view(camera, s.x, s.y) || cx < 0 || cy < 0 ||
                game->sector_store.find(cx / 64, cy / 64) == nullptr || !visible_on_level(cx, cy, c.level)) {
                ++culled;
                continue;
            }
            const game::CreatureTypeInfo& type = game->creature_types->info(static_cast<std::uint32_t>(c.type));
            ModelCacheEntry* entry = cache->get(type.name, now);
            // A model that is not there yet skips the creature for this frame only; the next build
            // asks the cache again.
            if (entry == nullptr || entry->model == nullptr) {
                ++not_ready;
                continue;
            }
            s.entry = entry;
            std::shared_ptr<const GrnFile> motion;
            if (c.walk_mode == 2) {
                // Modes 1 and 2 stand in for each other when the model lacks one of the motions;
                // set motion 0 is the last resort for both.
                motion = entry->set_motions[2] ? entry->set_motions[2] : entry->set_motions[1];
            } else if (c.walk_mode == 1) {
                motion = entry->set_motions[1] ? entry->set_motions[1] : entry->set_motions[2];
            }
            s.motion = motion ? motion : entry->set_motions[0];
            // The offset counts only while standing, so creatures with different offsets do not
            // idle in step.
            s.motion_time = static_cast<float>(c.anim_time + (c.walk_mode == 0 ? c.idle_offset : 0.0));
            s.height = game->cell_grid.height_at(c.x, c.y, c.level);
            actor_facing(c.facing_x, c.facing_y, s.cos_facing, s.sin_facing);
            if (game->creature_ai != nullptr) {
                apply_fight_pose(s, *cache, game->creature_ai->creature_pose(static_cast<std::int32_t>(c.id)));
            }
            if (!c.equipment.empty()) {
                const std::vector<EquipmentPart> parts = creature_parts(c);
                if (!parts.empty()) {
                    s.pieces = std::make_shared<const std::vector<ScenePiece>>(scene_pieces(*cache, parts, now));
                }
                s.effect_time = now;
            }
            apply_actor_type(s, type, c.level);
            s.cell_x = cx;
            s.cell_y = cy;
            s.hit_kind = 1;
            s.hit_id = c.id;
            append(s, out);
            ++creatures_drawn;
        }
    }

    if (draw_objects && game->creature_types != nullptr) {
        for (const game::WorldObject& o : game->population.objects) {
            if (o.removed) continue;
            ActorDrawState s = defaults;
            // The exact position, when present, sets the anchor. The cell for culling and ordering
            // is still the object's stored one.
            const double wx = o.exact ? o.exact_x : o.x;
            const double wy = o.exact ? o.exact_y : o.y;
            actor_anchor(wx, wy, s.x, s.y);
            if (!in_view(camera, s.x, s.y) || o.cell_x < 0 || o.cell_y < 0 ||
                game->sector_store.find(o.cell_x / 64, o.cell_y / 64) == nullptr ||
                !visible_on_level(o.cell_x, o.cell_y, o.level)) {
                ++culled;
                continue;
            }
            const game::CreatureTypeInfo& type = game->creature_types->info(o.type);
            // Kind 12 is never drawn and enters none of the counters.
            if (type.kind == 12) continue;
            ModelCacheEntry* entry = cache->get(type.name, now);
            if (entry == nullptr || entry->model == nullptr) {
                ++not_ready;
                continue;
            }
            s.entry = entry;
            // A turned object stands where it is drawn; an upright one on its home cell.
            s.height =
                o.rotated ? game->cell_grid.height_at(wx, wy, o.level) : game->cell_grid.height_at(o.x, o.y, o.level);
            game::facing_from_angle(o.facing, s.cos_facing, s.sin_facing);
            // draw_actor tests custom_pose before static_pose, so a turned object shows its turned
            // rest pose even while a motion is set below.
            s.custom_pose = o.rotated;
            s.angles = o.rotation;
            s.static_pose = true;
            // An opening or closing door or container plays its one-shot motion once and holds the
            // last pose; the interaction layer sets the running motion number and its start.
            const std::int32_t extra = o.motion == 170 ? 0 : o.motion == 171 ? 1 : -1;
            // A model without the motion keeps the static rest pose.
            if (extra >= 0 && entry->extra_motions[static_cast<std::size_t>(extra)]) {
                const std::shared_ptr<const GrnFile>& m = entry->extra_motions[static_cast<std::size_t>(extra)];
                // A start time still ahead holds the first pose. With a duration of 2, five
                // seconds after the start the time stays at 1.998, just short of the end.
                double t = std::max(game->game_seconds - o.motion_start, 0.0);
                if (m->duration > 0.0f) t = std::min(t, 0.999 * m->duration);
                s.motion = m;
                s.motion_time = static_cast<float>(t);
                s.static_pose = false;
            }
            s.texture = type.texture != 0 ? static_cast<std::int32_t>(type.texture) : -1;
            s.brightness = type.kind == 3 ? 0.3f : 0.8f;
            // Objects have their own shadow rule, so apply_actor_type is not used: only upright
            // ones of kind 4 get a flat shadow, whatever their level.
            s.shadow = type.kind == 4 && !o.rotated ? 1 : 0;
            s.cell_x = o.cell_x;
            s.cell_y = o.cell_y;
            s.hit_kind = 2;
            s.hit_id = o.id;
            append(s, out);
            ++objects_drawn;
        }
    }
}

std::int32_t ActorScene::preload(std::int32_t cx, std::int32_t cy, std::int32_t r, double now) {
    // A set, so a model used by many actors is loaded and counted once.
    std::set<std::string> names;
    names.insert(game->hero_template.model_name);
    refresh_hero_parts();
    for (const EquipmentPart& p : hero_parts) names.insert(p.model);
    // A square around the cell: radius 2 covers 5 by 5 cells.
    const auto near = [&](std::int32_t x, std::int32_t y) { return std::abs(x - cx) <= r && std::abs(y - cy) <= r; };
    if (game->creature_types != nullptr) {
        for (const game::CreatureRecord& c : game->population.creatures) {
            if (!near(cell_of(c.x), cell_of(c.y))) continue;
            names.insert(game->creature_types->info(static_cast<std::uint32_t>(c.type)).name);
            for (const EquipmentPart& p : creature_parts(c)) names.insert(p.model);
        }
        for (const game::WorldObject& o : game->population.objects) {
            if (o.removed || !near(o.cell_x, o.cell_y)) continue;
            const game::CreatureTypeInfo& type = game->creature_types->info(o.type);
            if (type.kind != 12) names.insert(type.name);
        }
    }
    std::int32_t ready = 0;
    for (const std::string& name : names) {
        if (cache->ensure(name, now)) ++ready;
    }
    return ready;
}

std::vector<ActorHit> hits_front_first(const std::vector<ActorHit>& hits) {
    std::vector<ActorHit> sorted = hits;
    // The stable sort keeps hits with equal anchor y in the order they were drawn.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const ActorHit& a, const ActorHit& b) { return a.anchor_y > b.anchor_y; });
    return sorted;
}

}  // namespace orvane::scene
