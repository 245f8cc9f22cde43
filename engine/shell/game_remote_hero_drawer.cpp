/*
 * Queues the remote heroes of a multiplayer game as draw items and converts world positions to
 * frame pixels. set_heroes drops the views that are off camera or on a floor that is not shown,
 * takes model and motion from the cache and appends a closure, which poses and draws the model
 * only when the draw list is run. The closures hold plain pointers to the cache entry, archives
 * and atlas, so these must outlive that run. draw_list has to be set before set_heroes, or the
 * views that pass culling count as without_model.
 */
#include "shell/game_remote_hero_drawer.hpp"

#include <bit>
#include <cmath>
#include <exception>
#include <memory>

#include "data/log.hpp"
#include "data/saturate_cast.hpp"
#include "render/archive_set.hpp"
#include "render/model_cache.hpp"
#include "render/renderer.hpp"
#include "render/texture_atlas.hpp"
#include "shell/world_scale.hpp"
#include "world/actor_draw_item.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"
#include "world/hero_template.hpp"

namespace orvane {

namespace {

// One cell along world x moves a point 48 units right and 24 down on the unzoomed screen; one cell
// along world y moves it 48 left and 24 down.
constexpr double screen_x_scale = 48.0 / cell_units;
constexpr double screen_y_scale = 24.0 / cell_units;

}  // namespace

net::RemoteHeroLook GameRemoteHeroDrawer::look(std::uint32_t hero_class) {
    net::RemoteHeroLook look;
    game::HeroTemplate tpl;
    if (game_.game_data != nullptr) {
        try {
            tpl = game::hero_template_for(*game_.game_data, files_, hero_class, game_.options.start.addon_world);
        } catch (const std::exception& e) {
            log_line(LogLevel::error, "Mehrspieler: Vorlage der Klasse %u fehlt: %s", hero_class, e.what());
        }
    }
    // Reached with an empty name when there is no game data, the lookup threw or the template
    // names no model. The local hero's whole template then stands in, scale included.
    if (tpl.model_name.empty()) tpl = game_.hero_template;
    look.model_name = tpl.model_name;
    look.scale = tpl.scale;
    if (game_.creature_types != nullptr) {
        const std::uint32_t texture = game_.creature_types->info(hero_class).texture;
        look.texture_index = texture == 0 ? -1 : static_cast<std::int32_t>(texture);
    }
    return look;
}

void GameRemoteHeroDrawer::set_heroes(const WorldCamera& camera, double cache_clock,
                                      const std::vector<net::RemoteHeroView>& views) {
    // Each view adds to just one of the three counters, so together they give the number of views.
    drawn = culled = without_model = 0;
    for (const net::RemoteHeroView& view : views) {
        if (net::remote_hero_culled(camera, view.x, view.y) || !floor_shown(view)) {
            ++culled;
            continue;
        }
        ModelCacheEntry* entry = cache_ != nullptr ? cache_->get(view.model_name, cache_clock) : nullptr;
        if (entry == nullptr || entry->model == nullptr || draw_list == nullptr) {
            ++without_model;
            continue;
        }
        // Run, else walk, while moving; idle while standing. The motion sets are 0 idle, 1 walk, 2 run.
        std::shared_ptr<const GrnFile> motion =
            view.moving ? cache_->motion(*entry, 2, 0) : cache_->motion(*entry, 0, 0);
        if (view.moving && motion == nullptr) motion = cache_->motion(*entry, 1, 0);
        // The facing is projected like a position, then each axis is divided by its own constant
        // before normalising. Facing (1, 0) gives 25 and 27.95 over cell_units, length 37.5, so a
        // = 0.667 and b = 0.745.
        double a = (view.facing_x - view.facing_y) * screen_x_scale / 1.92;
        double b = (view.facing_x + view.facing_y) * screen_y_scale / 0.8586501033599192;
        const double length = std::hypot(a, b);
        // A zero facing has no direction, and dividing by its length would give NaN.
        if (length <= 1e-9) {
            a = 1.0;
            b = 0.0;
        } else {
            a /= length;
            b /= length;
        }
        const double h = game_.cell_grid.height_at(view.x, view.y, view.level);
        const double iso_x = (view.x - view.y) * screen_x_scale;
        const double iso_y = (view.x + view.y) * screen_y_scale;
        const float clock = static_cast<float>(view.animation_clock);
        const std::int32_t texture = view.texture_index;
        ArchiveSet* archives = archives_;
        TextureAtlas* atlas = atlas_;
        // Copied by value because the closure runs after this call, when the caller's camera may
        // have changed.
        const WorldCamera cam = camera;
        draw_list->push_back(ActorDrawItem{
            saturate_cast<std::int32_t>(std::floor(view.x / cell_units)),
            saturate_cast<std::int32_t>(std::floor(view.y / cell_units)),
            [entry, motion, clock, texture, archives, atlas, cam, iso_x, iso_y, h, a, b](Renderer& renderer) {
                // Other queued items may use the same cache entry, so motion, pose and texture are
                // set right before drawing, not while queueing.
                SkinnedModel& model = *entry->model;
                model.set_motion(motion);
                model.pose_at(clock);
                model.fallback_texture = texture;
                model.texture_override = -1;
                model.brightness = 0.3f;
                entry->rest_pose_shown = false;
                model.draw(renderer, cam, iso_x, iso_y, h, a, b, archives, atlas);
            }});
        ++drawn;
    }
}

bool GameRemoteHeroDrawer::screen_point(const WorldCamera& camera, const net::RemoteHeroView& view, double& x,
                                        double& y) {
    // On this return x and y stay unwritten; a point more than 200 pixels outside the frame is
    // written but still gives false.
    if (!floor_shown(view)) return false;
    world_to_screen(view.x, view.y, view.level, camera, x, y);
    return x > -200.0 && x < camera.width + 200.0 && y > -200.0 && y < camera.height + 200.0;
}

void GameRemoteHeroDrawer::world_to_screen(double x, double y, std::int32_t level, const WorldCamera& camera,
                                           double& sx, double& sy) {
    const double h = game_.cell_grid.height_at(x, y, level);
    sx = ((x - y) * screen_x_scale - camera.x) * camera.zoom + camera.width / 2.0;
    // The camera position is in unzoomed screen units, so it is subtracted before zooming. The
    // point lies 92 height units above the ground, and greater height means a smaller y.
    sy = ((x + y) * screen_y_scale - (h + 92.0) * height_scale - camera.y) * camera.zoom + camera.height / 2.0;
}

bool GameRemoteHeroDrawer::floor_shown(const net::RemoteHeroView& view) const {
    const auto cx = saturate_cast<std::int32_t>(std::floor(view.x / cell_units));
    const auto cy = saturate_cast<std::int32_t>(std::floor(view.y / cell_units));
    // Negative cells are refused first: -1 / 64 is 0 in C++ and would wrongly find sector 0.
    if (cx < 0 || cy < 0 || game_.sector_store.find(cx / 64, cy / 64) == nullptr) return false;
    if (view.level <= 0) return true;
    const game::BuildingRef building = game_.cell_grid.building_at(cx, cy);
    if (!building.found || (building.flags & 0x400u) != 0) return true;
    if (game_.hero_motion == nullptr) return false;
    const std::uint16_t mask = game_.hero_motion->floor_mask(building.id);
    // The lowest set bit is the floor shown: mask 0b0110 shows level 1 and hides level 2. With bit
    // 0 set no upper level matches; an empty mask gives 16, one past its highest bit.
    const int lowest = mask == 0 ? 16 : std::countr_zero(mask);
    return lowest == view.level;
}

}  // namespace orvane
