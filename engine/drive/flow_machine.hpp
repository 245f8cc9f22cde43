#pragma once

#include <cstdint>
#include <vector>

#include "world/game_start.hpp"

namespace orvane {

enum class FlowState : std::uint32_t {
    logos = 0,
    startup = 1,
    menu = 2,
    loading = 3,
    movie = 4,
    game = 5,
    gamemenu = 6,
    quit = 7,
};

// "logos", "startup", ...; "?" for a value outside the list.
const char* flow_state_name(FlowState state);

// Movie numbers the machine asks for; the movie state turns them into files.
inline constexpr std::uint32_t movie_logos = 13;
inline constexpr std::uint32_t movie_intro_base = 1;
inline constexpr std::uint32_t movie_intro_addon = 12;

// A side effect of a transition, run later by the session in queue order.
struct FlowCommand {
    enum Kind : std::uint32_t {
        play_movies = 0,
        start_game = 1,
        game_running = 2,
        back_to_menu = 3,
        quit = 4,
    };

    std::uint32_t kind = quit;
    std::vector<std::uint32_t> movies;  // play_movies
    GameStart start;                    // start_game

    bool operator==(const FlowCommand&) const = default;
};

// The session's application states. A transition changes the state at once and queues a
// command for each side effect; a transition that does not apply to the current state does
// nothing and queues nothing. The machine touches nothing but itself.
class FlowMachine {
public:
    FlowState state() const { return state_; }
    bool game_after_movie() const { return game_after_movie_; }
    const GameStart& pending_start() const { return pending_start_; }
    const std::vector<FlowCommand>& commands() const { return commands_; }

    // Logos (queuing the logo movie) or straight to the menu. The queue is kept: a caller
    // that restarts the machine takes and drops the queued commands first.
    void start(bool play_logos);
    void startup_done();
    void movie_done();
    void play_movies(const std::vector<std::uint32_t>& movies);
    // Only from the menu; false (and nothing queued) in any other state.
    bool start_game(const GameStart& start);
    // An empty list with play_intro picks the campaign intro of the pending start's world.
    void loading_done(std::vector<std::uint32_t> movies, bool play_intro);
    void loading_failed();
    void to_menu();
    // game <-> gamemenu; returns the state before the call.
    FlowState toggle_game_menu();
    void resume();
    void quit();

    // Moves the whole queue out, oldest first.
    std::vector<FlowCommand> take_commands();

private:
    void push(std::uint32_t kind);

    FlowState state_ = FlowState::menu;
    bool game_after_movie_ = false;
    GameStart pending_start_;
    std::vector<FlowCommand> commands_;
};

}  // namespace orvane
