// The Session's part of saving and loading: the save slots, the -load and quick-load paths, the
// pending load applied once the new game is built, and the thumbnail of the running game.

#include "data/game_data.hpp"
#include "data/image.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "save/save_slots.hpp"
#include "shell/session.hpp"
#include "ui/front_end_menu.hpp"
#include "world/game_session.hpp"

namespace orvane {

SaveSlots& Session::save_slots() {
    if (saves_ == nullptr) {
        saves_ = std::make_unique<SaveSlots>();
        // The native saves lie where the hero files are, unless the switch names another folder.
        const char* folder = switch_value("-original-saves");
        saves_->set_original_folder(folder != nullptr ? std::string(folder) : game_save_folder(files_.game_folder));
    }
    return *saves_;
}

void Session::load_slot(std::int32_t slot) {
    GameStart start;
    if (!save_slots().load(slot, start)) return;
    in_game_screen_ = 0;
    load_while_in_game_ = flow_.state() == FlowState::game || flow_.state() == FlowState::gamemenu;
    if (load_while_in_game_) flow_.to_menu();
    flow_.start_game(start);
}

void Session::save(std::int32_t slot, const std::string& name) {
    save_slots().save(slot, name, game_.get(), game_ != nullptr ? game_->interaction : nullptr);
}

std::uint32_t Session::start_value_for_new_game() {
    SaveSlots& slots = save_slots();
    slots.thumbnail.clear();
    return slots.load_pending() ? slots.startValue : 1u;
}

bool Session::apply_saved_game(bool& loaded) {
    loaded = false;
    if (saves_ == nullptr || !saves_->load_pending() || game_ == nullptr) return true;
    loaded = true;
    if (saves_->apply_loaded(*game_, game_->interaction)) return true;
    load_failed_ = true;
    has_pending_teleport_ = false;
    release_game();
    flow_.loading_failed();
    menu_->show_screen(MenuScreen::main);
    return false;
}

bool Session::thumbnail_due() {
    if (saves_ == nullptr) return false;
    saves_->thumbnail.captureOn = flow_.state() == FlowState::game;
    return saves_->thumbnail.due(game_ != nullptr ? game_->game_seconds : 0.0);
}

void Session::take_thumbnail(const Image& frame) {
    if (saves_ == nullptr || frame.empty() || !saves_->thumbnail.captureOn) return;
    saves_->thumbnail.update(game_ != nullptr ? game_->game_seconds : 0.0, frame);
}

void Session::quick_save_keys(bool save_pressed, bool load_pressed) {
    if (save_pressed) save(0, "QUICKSAVE");
    if (load_pressed) load_slot(0);
}

}  // namespace orvane
