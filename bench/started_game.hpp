#pragma once

// What the benchmarks that play the sample game's scripts share: a game started with its
// interaction layer (class 1, as the game's first start makes it), and a millisecond clock.

#include <chrono>

#include "data/game_files.hpp"
#include "interact/interaction.hpp"
#include "world/game_session.hpp"

namespace orvane::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct StartedGame {
    explicit StartedGame(const GameFiles& files) : session(files, options()), interaction(session) {
        while (!session.advance_start()) {
        }
    }
    static game::GameSessionOptions options() {
        game::GameSessionOptions o;
        o.start.hero_class = 1;
        o.start.hero_name = "Messheld";
        return o;
    }
    game::GameSession session;
    interact::Interaction interaction;
};

}  // namespace orvane::bench
