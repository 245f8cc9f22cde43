// The fight layer in the in-game frame: the model cache's motion timings for the creature AI,
// attacks by clicking on a creature, the fight events in the log and the drops on the ground.
#include <cmath>

#include "data/log.hpp"
#include "render/model_cache.hpp"
#include "shell/session.hpp"
#include "world/creature_ai.hpp"
#include "world/game_session.hpp"
#include "world/path_search.hpp"

namespace orvane {

void Session::install_combat() {
    if (game_ == nullptr || game_->creature_ai == nullptr || model_cache_ == nullptr) return;
    ModelCache* cache = model_cache_.get();
    game::CreatureTypes* types = game_->creature_types.get();
    game_->creature_ai->motion_timing = [cache, types](std::int32_t model, game::FightMotion motion, std::int32_t set,
                                                       std::int32_t variant) {
        return cache->motion_timing(types->info(static_cast<std::uint32_t>(model)).name,
                                    static_cast<std::uint8_t>(motion), set, variant);
    };
}

bool Session::attack_click(float mouse_x, float mouse_y) {
    if (game_ == nullptr || game_->creature_ai == nullptr) return false;
    game::CreatureAi& ai = *game_->creature_ai;
    const std::int32_t id = ai.creature_at_screen_point(camera_, mouse_x, mouse_y);
    if (id == 0 || !ai.set_hero_target(id)) return false;
    press_on_creature_ = true;
    return true;
}

void Session::combat_frame() {
    if (game_ == nullptr || game_->creature_ai == nullptr) return;
    game::CreatureAi& ai = *game_->creature_ai;
    for (const game::FightEvent& e : ai.take_events()) {
        switch (e.kind) {
            case 2:
                if (e.amount <= 0) break;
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
    // Until the interaction layer takes them, the drops are laid on the ground where the creature fell.
    for (const game::CreatureDrop& d : ai.take_drops()) {
        game::WorldObject object;
        object.type = d.item.type_id;
        object.cell_x = game::cell_of(d.x);
        object.cell_y = game::cell_of(d.y);
        object.level = d.level;
        object.x = d.x;
        object.y = d.y;
        object.exact = true;
        object.exact_x = d.x;
        object.exact_y = d.y;
        object.ground_item = true;
        object.origin = 4;
        game_->population.add_object(object);
        log_line("Kampf: Beute %u (Art %u, Gold %d) liegt bei %d,%d", d.item.type_id, d.item.kind, d.item.gold,
                 object.cell_x, object.cell_y);
    }
}

bool Session::has_creature_ai() const { return game_ != nullptr && game_->creature_ai != nullptr; }

std::uint32_t Session::nearest_enemy(double range) {
    if (!has_creature_ai()) return 0;
    return static_cast<std::uint32_t>(game_->creature_ai->nearest_enemy(range));
}

bool Session::set_hero_target_held(std::uint32_t id) {
    if (!has_creature_ai() || id > 0x7FFFFFFFu) return false;
    return game_->creature_ai->set_hero_target_held(static_cast<std::int32_t>(id));
}

}  // namespace orvane
