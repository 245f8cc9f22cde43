// Clicks on the world and the overlays over it: the creature or object under the cursor, object
// labels, dialog markers, messages and the dialog window.
#include <vector>

#include "data/log.hpp"
#include "render/gui_painter.hpp"
#include "render/renderer.hpp"
#include "shell/session.hpp"
#include "shell/session_interaction.hpp"
#include "ui/front_end_menu.hpp"
#include "world/actor_scene.hpp"
#include "world/game_session.hpp"
#include "world/hero_motion.hpp"

namespace orvane {

namespace {

// Returns a reference in either case: the static empty vector outlives the call, so callers can
// loop over the hits without testing for a missing scene.
const std::vector<scene::ActorHit>& scene_hits(const scene::ActorScene* actors) {
    static const std::vector<scene::ActorHit> none;
    return actors != nullptr && actors->hits != nullptr ? *actors->hits : none;
}

}  // namespace

bool Session::dialog_open() const { return interaction_ != nullptr && interaction_->interaction.shown_dialog.shown; }

bool Session::object_click(const ActorPick& pick) {
    if (interaction_ == nullptr) return false;
    interact::Interaction& in = interaction_->interaction;
    // Kind 1 is a creature and 2 an object; with another kind, or when the interaction refuses,
    // the result is false and the caller may try something else.
    if (pick.kind == 1) return in.talk_to(static_cast<std::int32_t>(pick.id));
    if (pick.kind == 2) return in.use_object(static_cast<std::int32_t>(pick.id));
    return false;
}

bool Session::world_click(float mouse_x, float mouse_y) {
    if (game_ == nullptr || game_->hero_motion == nullptr) return false;
    game::HeroMotion* hero = game_->hero_motion.get();
    game::CellPos cell;
    const bool has_cell = game::pick_cell(game_->cell_grid, camera_, mouse_x, mouse_y, hero->level, cell);
    // Holding shift selects walk mode 1, otherwise the hero moves in mode 2.
    const std::uint8_t mode = shift_held_ ? 1 : 2;
    bool walked = false;
    if (interaction_ != nullptr) {
        interact::Interaction& in = interaction_->interaction;
        // While a dialog is shown the world takes no click: no target, no attack and no walk.
        if (in.shown_dialog.shown) return false;
        const ActorPick pick = screen_hits_.actor_at(&in, game_.get(), scene_hits(actor_scene_.get()), mouse_x, mouse_y,
                                                     has_cell ? &cell : nullptr);
        // A refused pick does not end the click; it goes on to the attack and then to walking.
        if (pick.kind != 0 && object_click(pick)) {
            log_line("Klick %.0f,%.0f -> %s %u", mouse_x, mouse_y, pick.kind == 1 ? "Kreatur" : "Objekt", pick.id);
            return true;
        }
        // Tried before the cell test, so an attack does not depend on a cell lying under the
        // cursor.
        if (attack_click(mouse_x, mouse_y)) return true;
        if (!has_cell) return false;
        double wx = 0.0, wy = 0.0;
        game::screen_to_world(camera_, mouse_x, mouse_y, cell, wx, wy);
        // With an interaction the walk is ordered through it and not directly from the hero, as
        // the other branch does. The cell and the exact world point are both passed on.
        walked = in.walk_to(cell.x, cell.y, cell.level, true, wx, wy, mode);
    } else {
        if (attack_click(mouse_x, mouse_y)) return true;
        if (!has_cell) return false;
        double wx = 0.0, wy = 0.0;
        game::screen_to_world(camera_, mouse_x, mouse_y, cell, wx, wy);
        walked = hero->walk_to(wx, wy, cell.level, mode);
    }
    // Set only by clicks that got as far as a walk order; the early returns above leave the
    // earlier value in place.
    last_click_walked_ = walked;
    log_line("Klick %.0f,%.0f -> Zelle %d,%d Ebene %d: %s", mouse_x, mouse_y, cell.x, cell.y, cell.level,
             walked ? "Weg" : "kein Weg");
    return walked;
}

void Session::draw_overlays(const UiInput& input, bool hud_has_mouse) {
    if (interaction_ == nullptr || game_ == nullptr || painter_ == nullptr || menu_ == nullptr ||
        flow_.state() != FlowState::game) {
        // Outside the running game the pick is emptied, so that no creature or object stays marked
        // as hovered from an earlier frame.
        hover_pick_ = ActorPick{};
        return;
    }
    interact::Interaction& in = interaction_->interaction;
    const std::vector<scene::ActorHit>& hits = scene_hits(actor_scene_.get());
    painter_->begin_frame(renderer_.get(), menu_->layout(renderer_->width(), renderer_->height()), input);
    renderer_->set_filtering(true);
    hover_pick_ = ActorPick{};
    // Nothing is picked with a negative mouse x, under an open dialog or while the HUD has the
    // mouse; the overlays are still drawn, with an empty pick.
    if (input.mouse_x >= 0.0f && !in.shown_dialog.shown && !hud_has_mouse) {
        game::CellPos cell;
        const game::HeroMotion* hero = game_->hero_motion.get();
        const bool has_cell = hero != nullptr && game::pick_cell(game_->cell_grid, camera_, input.mouse_x,
                                                                 input.mouse_y, hero->level, cell);
        hover_pick_ =
            screen_hits_.actor_at(&in, game_.get(), hits, input.mouse_x, input.mouse_y, has_cell ? &cell : nullptr);
    }
    // The flag is only raised here, when the overlays report true; a false result does not clear
    // it.
    if (screen_hits_.draw_overlays(*painter_, &in, game_.get(), camera_, hits, hover_pick_, input)) {
        overlay_press_ = true;
    }
}

}  // namespace orvane
