/*
 * Moves the program from the logos through startup to the menu, and from there through loading and
 * an optional intro into the game. The caller takes the queued commands and reports back with
 * movie_done, startup_done, loading_done or loading_failed; apart from start and quit, nothing
 * else leaves the logos, startup, loading and movie states. What follows a movie is not part of
 * the state itself but kept in game_after_movie_.
 */
#include "drive/flow_machine.hpp"

#include <utility>

namespace orvane {

const char* flow_state_name(FlowState state) {
    switch (state) {
        case FlowState::logos:
            return "logos";
        case FlowState::startup:
            return "startup";
        case FlowState::menu:
            return "menu";
        case FlowState::loading:
            return "loading";
        case FlowState::movie:
            return "movie";
        case FlowState::game:
            return "game";
        case FlowState::gamemenu:
            return "gamemenu";
        case FlowState::quit:
            return "quit";
    }
    return "?";
}

void FlowMachine::push(std::uint32_t kind) {
    FlowCommand c;
    c.kind = kind;
    commands_.push_back(std::move(c));
}

void FlowMachine::start(bool play_logos) {
    game_after_movie_ = false;
    if (play_logos) {
        state_ = FlowState::logos;
        FlowCommand c;
        c.kind = FlowCommand::play_movies;
        c.movies = {movie_logos};
        commands_.push_back(std::move(c));
    } else {
        state_ = FlowState::menu;
    }
}

void FlowMachine::startup_done() {
    if (state_ == FlowState::startup) state_ = FlowState::menu;
}

void FlowMachine::movie_done() {
    if (state_ == FlowState::logos) {
        state_ = FlowState::startup;
    } else if (state_ == FlowState::movie) {
        // Set by loading_done and cleared on the way to the menu, so a movie played in the game
        // leads back there and queues game_running once more.
        if (game_after_movie_) {
            state_ = FlowState::game;
            push(FlowCommand::game_running);
        } else {
            state_ = FlowState::menu;
        }
    }
}

void FlowMachine::play_movies(const std::vector<std::uint32_t>& movies) {
    // Only the menu and the game can be returned to by movie_done, so a call from gamemenu is
    // ignored.
    if (movies.empty() || (state_ != FlowState::menu && state_ != FlowState::game)) return;
    state_ = FlowState::movie;
    FlowCommand c;
    c.kind = FlowCommand::play_movies;
    c.movies = movies;
    commands_.push_back(std::move(c));
}

bool FlowMachine::start_game(const GameStart& start) {
    if (state_ != FlowState::menu) return false;
    state_ = FlowState::loading;
    // Outlives the queued command, because loading_done still reads addon_world from it.
    pending_start_ = start;
    FlowCommand c;
    c.kind = FlowCommand::start_game;
    c.start = start;
    commands_.push_back(std::move(c));
    return true;
}

void FlowMachine::loading_done(std::vector<std::uint32_t> movies, bool play_intro) {
    if (state_ != FlowState::loading) return;
    // Set even without an intro, since movies started later from the game depend on it.
    game_after_movie_ = true;
    if (!play_intro) {
        state_ = FlowState::game;
        push(FlowCommand::game_running);
        return;
    }
    if (movies.empty()) movies = {pending_start_.addon_world ? movie_intro_addon : movie_intro_base};
    state_ = FlowState::movie;
    FlowCommand c;
    c.kind = FlowCommand::play_movies;
    c.movies = std::move(movies);
    commands_.push_back(std::move(c));
}

void FlowMachine::loading_failed() {
    if (state_ != FlowState::loading) return;
    state_ = FlowState::menu;
    game_after_movie_ = false;
    push(FlowCommand::back_to_menu);
}

void FlowMachine::to_menu() {
    if (state_ != FlowState::game && state_ != FlowState::gamemenu) return;
    state_ = FlowState::menu;
    game_after_movie_ = false;
    push(FlowCommand::back_to_menu);
}

FlowState FlowMachine::toggle_game_menu() {
    FlowState before = state_;
    if (state_ == FlowState::game) {
        state_ = FlowState::gamemenu;
    } else if (state_ == FlowState::gamemenu) {
        state_ = FlowState::game;
    }
    return before;
}

void FlowMachine::resume() {
    if (state_ == FlowState::gamemenu) state_ = FlowState::game;
}

void FlowMachine::quit() {
    // Allowed from every other state; a second call queues no second command.
    if (state_ == FlowState::quit) return;
    state_ = FlowState::quit;
    push(FlowCommand::quit);
}

// Leaves an empty queue behind, so commands pushed while the caller works through the result wait
// for the next call.
std::vector<FlowCommand> FlowMachine::take_commands() { return std::exchange(commands_, {}); }

}  // namespace orvane
