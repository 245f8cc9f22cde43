// The fight layer in the in-game frame: the model cache's motion timings for the creature AI,
// attacks by clicking on a creature, the fight events in the log and as sounds, the damage
// numbers over the fighters and the drops on the ground.
#include <cmath>
#include <vector>

#include "data/log.hpp"
#include "render/gui_painter.hpp"
#include "render/model_cache.hpp"
#include "render/renderer.hpp"
#include "shell/session.hpp"
#include "shell/session_interaction.hpp"
#include "ui/front_end_menu.hpp"
#include "world/actor_scene.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/path_search.hpp"

namespace orvane {

// Lets the creature AI ask how long a fight motion of a model takes without knowing the model
// cache itself: the callback turns the model number into a name through the game's creature types
// and looks that name up in the cache. It does nothing until the game, its AI and the cache all
// exist, so it has to run after they are built.
void Session::install_combat() {
    if (game_ == nullptr || game_->creature_ai == nullptr || model_cache_ == nullptr) return;
    // The callback keeps plain pointers that own nothing. It may run only while this cache and
    // these creature types live, and replacing either one means installing it again.
    ModelCache* cache = model_cache_.get();
    game::CreatureTypes* types = game_->creature_types.get();
    game_->creature_ai->motion_timing = [cache, types](std::int32_t model, game::FightMotion motion, std::int32_t set,
                                                       std::int32_t variant) {
        return cache->motion_timing(types->info(static_cast<std::uint32_t>(model)).name,
                                    static_cast<std::uint8_t>(motion), set, variant);
    };
}

// Returns true when the fight uses up the click, even if no new attack starts, and false when the
// click is free for something else.
bool Session::attack_click(float mouse_x, float mouse_y) {
    if (game_ == nullptr || game_->creature_ai == nullptr) return false;
    game::CreatureAi& ai = *game_->creature_ai;
    // A hero that is dying or dead swallows the click.
    if (ai.hero_is_down()) return true;
    // Static, so that the reference below has an empty list to refer to while there is no actor
    // scene.
    static const std::vector<scene::ActorHit> no_hits;
    const std::vector<scene::ActorHit>& hits =
        actor_scene_ != nullptr && actor_scene_->hits != nullptr ? *actor_scene_->hits : no_hits;
    const std::uint32_t id = attack_target_at(*game_, hits, camera_, mouse_x, mouse_y);
    // The order of the tests matters: 0 means no creature under the cursor, and an id above
    // 0x7FFFFFFF would turn negative in the cast, so the AI is asked only with an id that fits.
    // Its refusal counts as a miss too.
    if (id == 0 || id > 0x7FFFFFFFu || !ai.set_hero_target(static_cast<std::int32_t>(id))) {
        // A click beside the creature while the blow is under way must not walk away from the fight.
        return ai.clear_hero_target() == 2;
    }
    press_on_creature_ = true;
    log_line("Klick %.0f,%.0f -> Angriff auf Kreatur %u", mouse_x, mouse_y, id);
    return true;
}

void Session::combat_frame() {
    if (game_ == nullptr || game_->creature_ai == nullptr) return;
    game::CreatureAi& ai = *game_->creature_ai;
    const std::vector<game::FightEvent> events = ai.take_events();
    for (const game::FightEvent& e : events) {
        switch (e.kind) {
            case 2:
                // This leaves only the switch: a blow without damage stays out of the log but is
                // still in the list handed to the sounds below.
                if (e.amount <= 0) break;
                // Attacker 0 is the hero; other values are creature ids.
                if (e.attacker == 0) {
                    log_line("Kampf: Held trifft Kreatur %d, %d Lebenspunkte", e.target, e.amount);
                } else {
                    log_line("Kampf: Kreatur %d trifft den Helden, %d Lebenspunkte", e.attacker, e.amount);
                }
                break;
            case 4:
                log_line("Kampf: Kreatur %d getötet", e.target);
                break;
            case 5:
                log_line("Kampf: Held gestorben");
                break;
            case 6:
                log_line("Kampf: Held wieder am Leben, %d Lebenspunkte", e.amount);
                break;
            case 7:
                log_line("Kampf: Held erreicht Stufe %d", e.amount);
                break;
            case 8:
                log_line("Kampf: %d Erfahrung für Kreatur %d", e.amount, e.target);
                break;
            default:
                break;
        }
    }
    const std::uint64_t played_before = fight_feedback_.sounds_played;
    fight_feedback_.play_event_sounds(*game_, events, camera_, music_, sound_bank_.get());
    // Comparing the counter before and after finds the pass with the first sound: 0 then 2 logs, 2
    // then 3 does not.
    if (played_before == 0 && fight_feedback_.sounds_played > 0) {
        log_line("Kampf: erster Kampfklang %u (Lautstärke %.2f, Balance %.2f)", fight_feedback_.last_sound,
                 fight_feedback_.last_placement.volume, fight_feedback_.last_placement.pan);
    }

    // The drops become ground items of the interaction layer, which the hero can pick up; a game
    // without one lays them on the ground as plain objects.
    for (const game::CreatureDrop& d : ai.take_drops()) {
        const std::int32_t cell_x = game::cell_of(d.x);
        const std::int32_t cell_y = game::cell_of(d.y);
        if (interaction_ != nullptr) {
            interaction_->interaction.place_drops({interact::loot_item_of(d.item)}, d.x, d.y, d.level);
            log_line("Kampf: Beute %u (Art %u, Gold %d) bei %d,%d, %zu Gegenstände am Boden", d.item.type_id,
                     d.item.kind, d.item.gold, cell_x, cell_y, interaction_->interaction.ground_items.size());
            // Without this the same drop would also be added to the population as a plain object.
            continue;
        }
        game::WorldObject object;
        object.type = d.item.type_id;
        object.cell_x = cell_x;
        object.cell_y = cell_y;
        object.level = d.level;
        object.x = d.x;
        object.y = d.y;
        object.exact = true;
        object.exact_x = d.x;
        object.exact_y = d.y;
        object.ground_item = true;
        object.origin = 4;
        game_->population.add_object(object);
        log_line("Kampf: Beute %u (Art %u, Gold %d) liegt bei %d,%d", d.item.type_id, d.item.kind, d.item.gold, cell_x,
                 cell_y);
    }
}

void Session::draw_fight_numbers(const UiInput& input) {
    if (game_ == nullptr || game_->creature_ai == nullptr || painter_ == nullptr) return;
    painter_->begin_frame(renderer_.get(), menu_->layout(renderer_->width(), renderer_->height()), input);
    renderer_->set_filtering(true);
    const std::size_t drawn = draw_damage_numbers(*painter_, *game_, camera_);
    // The numbers are already drawn here; what follows only serves the single log line.
    if (drawn == 0 || damage_number_logged_ || game_->hero_motion == nullptr) return;
    damage_number_logged_ = true;
    for (const game::DamageNumber& n : game_->creature_ai->damage_numbers()) {
        // Picks a number on the hero's level that has not faded out, so the logged amount is one
        // that can be seen.
        if (n.level != game_->hero_motion->level || damage_number_fade(n.age) <= 0.0f) continue;
        log_line("Kampf: erste Schadenszahl %d gezeichnet (%zu im Bild)", n.amount, drawn);
        break;
    }
}

// On false x and y stay unchanged. A rectangle from 100 to 140 across gives x = 120.
bool Session::enemy_point(float& x, float& y) {
    if (!has_creature_ai() || actor_scene_ == nullptr || actor_scene_->hits == nullptr) return false;
    const std::int32_t id = game_->creature_ai->nearest_enemy(1500.0);
    if (id <= 0) return false;
    for (const scene::ActorHit& hit : *actor_scene_->hits) {
        if (hit.kind != 1 || hit.id != static_cast<std::uint32_t>(id)) continue;
        x = (hit.min_x + hit.max_x) / 2.0f;
        y = (hit.min_y + hit.max_y) / 2.0f;
        return true;
    }
    // The enemy is within range but has no rectangle in the hit list.
    return false;
}

bool Session::has_creature_ai() const { return game_ != nullptr && game_->creature_ai != nullptr; }

std::uint32_t Session::nearest_enemy(double range) {
    if (!has_creature_ai()) return 0;
    return static_cast<std::uint32_t>(game_->creature_ai->nearest_enemy(range));
}

bool Session::set_hero_target_held(std::uint32_t id) {
    // Also turns away a negative id that went through an unsigned cast: -1 arrives as 0xFFFFFFFF.
    if (!has_creature_ai() || id > 0x7FFFFFFFu) return false;
    return game_->creature_ai->set_hero_target_held(static_cast<std::int32_t>(id));
}

}  // namespace orvane
