/*
 * Steps the interaction layer once per game frame and then passes on what the scripts queued:
 * music requests go to the music director, player notices become movies in the flow. Quest, dialog
 * and container changes are found by comparing the present state with what was last logged, so the
 * log grows on change and not with each frame. The talk, use and answer steps turn a name or a
 * button index into a call on the same interaction and log the outcome. The Session methods at the
 * end forward to them and return false while there is no interaction.
 */
#include "shell/session_interaction.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "audio/music_director.hpp"
#include "data/log.hpp"
#include "data/shown_name.hpp"
#include "drive/flow_machine.hpp"
#include "shell/session.hpp"
#include "world/hero_motion.hpp"

namespace orvane {

std::vector<std::uint32_t> take_notice_movies(game::GameSession& game) {
    // The notices the scripts give the player are movies: the acts and the end of the game.
    std::vector<std::uint32_t> movies;
    if (!game.script_host) return movies;
    for (const std::int32_t kind : game.script_host->take_notices()) {
        // Kinds of zero or below are dropped before the cast, which would turn -1 into a huge
        // movie number.
        if (kind <= 0) continue;
        log_line("Sitzung: Spielerhinweis %d als Film", kind);
        movies.push_back(static_cast<std::uint32_t>(kind));
    }
    return movies;
}

SessionInteraction::SessionInteraction(game::GameSession& game, interact::ItemSink* sink) : interaction(game) {
    // A null sink leaves the interaction's own item_sink as it was constructed.
    if (sink != nullptr) interaction.item_sink = sink;
}

void SessionInteraction::frame(double dt, MusicDirector& music, FlowMachine& flow) {
    game::GameSession& game = interaction.session;
    if (game.phase != 6) return;
    interaction.update(dt);
    if (game.script_host) {
        // Taken after the update, so that requests the update itself queued still go out in this
        // frame.
        for (const MusicRequest& m : game.script_host->take_music_requests()) music.on_script_sound(m);
        const std::vector<std::uint32_t> movies = take_notice_movies(game);
        if (!movies.empty()) flow.play_movies(movies);
        game.script_host->take_sounds();
    }
    log_quest_changes();
    log_dialog();
    // Compares only the count: two containers emptied in one frame give a single line with the new
    // total.
    if (interaction.emptied_containers.size() != containers_seen_) {
        containers_seen_ = interaction.emptied_containers.size();
        log_line("Behälter geöffnet: %zu leer, %zu Gegenstände am Boden", containers_seen_,
                 interaction.ground_items.size());
    }
}

void SessionInteraction::log_dialog() {
    const interact::DialogState& d = interaction.shown_dialog;
    // Logs on the change from hidden to shown. A dialog that stays open is silent until the flag
    // is cleared, by a frame without a dialog or by answer().
    if (d.shown && !dialog_logged_) {
        log_line("Dialog %s: %zu Zeilen, %zu Knöpfe", shown_name(d.name).c_str(), d.lines.size(), d.buttons.size());
    }
    dialog_logged_ = d.shown;
}

void SessionInteraction::log_quest_changes() {
    for (const interact::QuestEntry& e : interaction.quest_log.entries) {
        if (e.order < 0) continue;
        const std::pair<std::int32_t, std::size_t> now{e.state, e.lines.size()};
        auto it = quests_seen_.find(e.id);
        // A quest is logged again when its state or its number of lines differs from the
        // remembered pair. After state 1 with 2 lines, a third line or state 2 gives a new entry;
        // a quest not yet in the map is logged at once.
        if (it != quests_seen_.end() && it->second == now) continue;
        quests_seen_[e.id] = now;
        std::string target;
        if (e.target_is_cell) {
            target = ", Ziel (" + std::to_string(e.target_x) + ", " + std::to_string(e.target_y) + ", Ebene " +
                     std::to_string(e.target_level) + ")";
        } else if (!e.target_name.empty()) {
            target = ", Ziel " + shown_name(e.target_name.text());
        }
        log_line("Questbuch: Quest %d Zustand %d, %zu Zeilen, %d offen%s", e.id, e.state, e.lines.size(),
                 interaction.quest_log.open_count(), target.c_str());
    }
}

bool SessionInteraction::talk(const std::string& name) {
    const game::CreatureRecord* c = interaction.session.population.creature_by_name(script::NameKey(name));
    // An unknown name or a dead creature counts as refused, and talk_to is not called for it.
    const bool ok = c != nullptr && !c->dead && interaction.talk_to(static_cast<std::int32_t>(c->id));
    log_line("talk %s: %s", shown_name(name).c_str(), ok ? "angenommen" : "abgelehnt");
    // Logged here so that the dialog follows its talk line directly; the flag this sets keeps the
    // next frame from repeating it.
    log_dialog();
    return ok;
}

namespace {

// Items on the ground have no names of their own: a script names them by their label or, for a
// type without a name text, by the type's number; the nearest one is meant.
const game::WorldObject* ground_item_named(interact::Interaction& in, const std::string& name) {
    const game::WorldObject* best = nullptr;
    double best_distance = 0.0;
    const game::HeroMotion* hero = in.session.hero_motion.get();
    for (const interact::GroundItem& g : in.ground_items) {
        const game::WorldObject* o = in.find_object(g.object_id);
        if (o == nullptr) continue;
        // Either match is enough: the label without regard to case, or the type number as exact
        // decimal text.
        if (game::lower_cased(in.ground_item_label(g.item)) != game::lower_cased(name) &&
            std::to_string(g.item.type_id) != name) {
            continue;
        }
        // Without a hero each distance is 0, and the strict comparison below then keeps the first
        // match.
        const double d = hero != nullptr ? std::hypot(o->exact_x - hero->x, o->exact_y - hero->y) : 0.0;
        if (best == nullptr || d < best_distance) {
            best = o;
            best_distance = d;
        }
    }
    return best;
}

}  // namespace

bool SessionInteraction::use(const std::string& name) {
    const game::WorldObject* o = interaction.session.population.object_by_name(script::NameKey(name));
    // Ground items are searched only when no object of the population bears the name.
    if (o == nullptr) o = ground_item_named(interaction, name);
    const bool ok = o != nullptr && !o->removed && interaction.use_object(static_cast<std::int32_t>(o->id));
    log_line("use %s: %s, %zu Gegenstände am Boden", shown_name(name).c_str(), ok ? "angenommen" : "abgelehnt",
             interaction.ground_items.size());
    return ok;
}

bool SessionInteraction::answer(std::int32_t index) {
    const bool shown = interaction.shown_dialog.shown;
    // Copied before the press, because pressing a button can close or replace the dialog the log
    // line names.
    const std::string dialog = interaction.shown_dialog.name;
    interaction.press_button(index);
    log_line("answer %d: %s", index, shown ? shown_name(dialog).c_str() : "kein Dialog");
    // Clearing the flag lets the next frame log the dialog that follows, though no frame without a
    // dialog lay between.
    dialog_logged_ = false;
    log_quest_changes();
    return shown;
}

// GameStepHost: the interaction steps of test scripts.
bool Session::talk(const std::string& name) { return interaction_ != nullptr && interaction_->talk(name); }
bool Session::use(const std::string& name) { return interaction_ != nullptr && interaction_->use(name); }
bool Session::answer(std::int32_t index) { return interaction_ != nullptr && interaction_->answer(index); }

}  // namespace orvane
