// The Session's part of saving and loading: the save slots, the -load and quick-load paths, the
// pending load applied once the new game is built, and the thumbnail of the running game.

#include <algorithm>
#include <exception>
#include <string>

#include "data/game_data.hpp"
#include "data/image.hpp"
#include "data/log.hpp"
#include "data/platform_system.hpp"
#include "interact/interaction.hpp"
#include "save/game_state.hpp"
#include "save/save_slots.hpp"
#include "savefile/save_payload.hpp"
#include "shell/session.hpp"
#include "ui/front_end_menu.hpp"
#include "world/game_session.hpp"

namespace orvane {

namespace {

// One line on what a save holds: the checksum of everything the payload collects, then the parts a
// reader of the log recognises. A game saved and loaded again logs the same line.
void log_game_state(const char* which, const game::GameSession& game) {
    if (game.phase != 6 || game.hero == nullptr || game.interaction == nullptr) return;
    std::uint32_t digest = 0;
    try {
        const std::vector<std::uint8_t> payload = save_game_state(game, *game.interaction);
        digest = save_crc32(payload.data(), payload.size());
    } catch (const std::exception& e) {
        log_line(LogLevel::error, "Spielstand: %s Zustand nicht lesbar: %s", which, e.what());
        return;
    }
    const game::Hero& hero = *game.hero;
    const auto dead =
        static_cast<std::size_t>(std::count_if(game.population.creatures.begin(), game.population.creatures.end(),
                                               [](const game::CreatureRecord& c) { return c.dead; }));
    const std::size_t fights = game.creature_ai != nullptr ? game.creature_ai->states.size() : 0;
    std::string quests;
    std::string music = "-";
    if (const game::GameScriptHost* host = game.script_host.get(); host != nullptr) {
        for (const auto& [id, state] : host->quest_states) {
            if (!quests.empty()) quests += ",";
            quests += std::to_string(id) + ":" + std::to_string(state);
        }
        if (!host->current_music.name.empty()) music = host->current_music.name;
    }
    const interact::Interaction& in = *game.interaction;
    log_line(
        "Spielstand: %s Zustand %08X: Stufe %d, Erfahrung %u, Leben %d, Gold %u, %zu Gegenstände; "
        "%zu Kreaturen (%zu tot), %zu Objekte, %zu Kämpfe; Quests %s, Questbuch %zu, %zu am Boden; Musik %s",
        which, digest, hero.stats.level, hero.stats.experience, hero.life, hero.inventory.gold,
        hero.inventory.items.size(), game.population.creatures.size(), dead, game.population.objects.size(), fights,
        quests.empty() ? "-" : quests.c_str(), in.quest_log.sorted_entries().size(), in.ground_items.size(),
        music.c_str());
}

}  // namespace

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
    if (game_ != nullptr) log_game_state("gespeicherter", *game_);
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
    if (saves_->apply_loaded(*game_, game_->interaction)) {
        log_game_state("geladener", *game_);
        return true;
    }
    load_failed_ = true;
    has_pending_teleport_ = false;
    saves_->clear_pending();
    release_game();
    close_network();
    flow_.loading_failed();
    menu_->show_screen(MenuScreen::main);
    end_failed_start();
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

// A game started from the command line alone has nothing left to do once its load failed: the run
// ends at once with its failure instead of idling in the menu until -quit.
void Session::end_failed_start() {
    if (unattended_ && flow_script_ == nullptr) quit_ = true;
}

}  // namespace orvane
