/*
 * Runs the flow machine through a table of operations against states, then through a few longer
 * sequences. For each pair, a fresh machine is brought into the state by its own public calls, one
 * operation is applied, and the new state and the queued commands are compared with the table.
 * Queues are compared as text, so an expectation reads like "play 4 5". The later tests cover what
 * a single step can't show: return values, a queue that grows over several calls, where a movie
 * leads when it ends, and the state names.
 */
#include "drive/flow_machine.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

namespace orvane {
namespace {

// The order is part of the table's contract: outcome i of a row belongs to the state at index i
// here, so reordering one side without the other shifts the expectations.
constexpr std::array all_states = {FlowState::logos, FlowState::startup, FlowState::menu,     FlowState::loading,
                                   FlowState::movie, FlowState::game,    FlowState::gamemenu, FlowState::quit};

// Drives a fresh machine into a state through its own transitions and drops the queue.
FlowMachine machine_in(FlowState s) {
    // A new machine already stands in the menu, so the cases that begin with start_game or
    // play_movies need no start call first.
    FlowMachine m;
    switch (s) {
        case FlowState::logos:
            m.start(true);
            break;
        case FlowState::startup:
            // start(true) enters logos and movie_done leads on from there to startup; the order
            // can't be swapped, because movie_done does nothing in the menu.
            m.start(true), m.movie_done();
            break;
        case FlowState::menu:
            m.start(false);
            break;
        case FlowState::loading:
            m.start_game({});
            break;
        case FlowState::movie:
            m.play_movies({9});
            break;  // from the menu: no game follows
        case FlowState::game:
            // The false means no intro, so loading leads straight to the game; with true the
            // machine would stop in the movie state.
            m.start_game({}), m.loading_done({}, false);
            break;
        case FlowState::gamemenu:
            m.start_game({}), m.loading_done({}, false), m.toggle_game_menu();
            break;
        case FlowState::quit:
            m.quit();
            break;
    }
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so can't be
    // used in a function that returns a machine.
    EXPECT_EQ(m.state(), s);
    // The calls above queue commands of their own, for instance a start and "running" on the way
    // to the game. Left in place, they would show up in front of those of the operation under
    // test.
    m.take_commands();
    return m;
}

// The queue as text: "play 4 5", "start 3", "running", "menu", "quit", joined by "; ".
std::string describe(const std::vector<FlowCommand>& commands) {
    // An empty queue gives an empty string, which is what the table's "" stands for.
    std::string out;
    for (const FlowCommand& c : commands) {
        if (!out.empty()) out += "; ";
        switch (c.kind) {
            case FlowCommand::play_movies:
                out += "play";
                // The space goes before each number, so the list needs no trimming and an empty
                // one would give just "play".
                for (auto n : c.movies) out += " " + std::to_string(n);
                break;
            case FlowCommand::start_game:
                out += "start " + std::to_string(c.start.hero_class);
                break;
            case FlowCommand::game_running:
                out += "running";
                break;
            case FlowCommand::back_to_menu:
                out += "menu";
                break;
            case FlowCommand::quit:
                out += "quit";
                break;
            default:
                // A kind without a case above shows up as "?" and fails the comparison instead of
                // vanishing from the text.
                out += "?";
        }
    }
    return out;
}

// What one operation is expected to do in one state. The commands must not be null, since they are
// compared with a std::string; a queue that should be empty is written "".
struct Outcome {
    const char* state;     // null: unchanged
    const char* commands;  // the queue afterwards
};

// One operation with its expected result in each state. The op text serves only to name the row in
// a failure message.
struct Row {
    const char* op;
    // A std::function, because the start_game row captures a local variable and so could not be a
    // plain function pointer.
    std::function<void(FlowMachine&)> run;
    // One outcome per state: logos, startup, menu, loading, movie, game, gamemenu, quit.
    std::array<Outcome, 8> outcomes;
};

// The outcome of a refused or pointless call: same state, nothing queued.
constexpr Outcome stays{nullptr, ""};

// Give every row all eight outcomes: a shorter list still compiles, but leaves the rest with null
// commands.
TEST(FlowMachine, EveryOperationInEveryState) {
    GameStart three;
    // The class turns up again as "start 3", which shows that the caller's GameStart reaches the
    // command.
    three.hero_class = 3;
    const std::vector<Row> rows = {
        {"start(logos)",
         [](FlowMachine& m) { m.start(true); },
         {{{"logos", "play 13"},
           {"logos", "play 13"},
           {"logos", "play 13"},
           {"logos", "play 13"},
           {"logos", "play 13"},
           {"logos", "play 13"},
           {"logos", "play 13"},
           {"logos", "play 13"}}}},
        {"start(no logos)",
         [](FlowMachine& m) { m.start(false); },
         {{{"menu", ""},
           {"menu", ""},
           {"menu", ""},
           {"menu", ""},
           {"menu", ""},
           {"menu", ""},
           {"menu", ""},
           {"menu", ""}}}},
        {"startup_done",
         [](FlowMachine& m) { m.startup_done(); },
         {{stays, {"menu", ""}, stays, stays, stays, stays, stays, stays}}},
        {"movie_done",
         [](FlowMachine& m) { m.movie_done(); },
         {{{"startup", ""}, stays, stays, stays, {"menu", ""}, stays, stays, stays}}},
        {"play_movies(4,5)",
         [](FlowMachine& m) {
             // Accepted from the menu and from the game; the two numbers travel in one command, in
             // the order given.
             m.play_movies({4, 5});
         },
         {{stays, stays, {"movie", "play 4 5"}, stays, stays, {"movie", "play 4 5"}, stays, stays}}},
        {"play_movies()",
         [](FlowMachine& m) { m.play_movies({}); },
         {{stays, stays, stays, stays, stays, stays, stays, stays}}},
        {"start_game",
         [&](FlowMachine& m) {
             // Read before the call, because a successful start_game has already moved the machine
             // to loading.
             const bool from_menu = m.state() == FlowState::menu;
             EXPECT_EQ(m.start_game(three), from_menu);
         },
         {{stays, stays, {"loading", "start 3"}, stays, stays, stays, stays, stays}}},
        {"loading_done(no intro)",
         [](FlowMachine& m) { m.loading_done({7}, false); },
         {{stays, stays, stays, {"game", "running"}, stays, stays, stays, stays}}},
        {"loading_done(intro 7)",
         [](FlowMachine& m) { m.loading_done({7}, true); },
         {{stays, stays, stays, {"movie", "play 7"}, stays, stays, stays, stays}}},
        {"loading_done(intro)",
         [](FlowMachine& m) { m.loading_done({}, true); },
         {{stays, stays, stays, {"movie", "play 1"}, stays, stays, stays, stays}}},
        {"loading_failed",
         [](FlowMachine& m) { m.loading_failed(); },
         {{stays, stays, stays, {"menu", "menu"}, stays, stays, stays, stays}}},
        {"to_menu",
         [](FlowMachine& m) { m.to_menu(); },
         {{stays, stays, stays, stays, stays, {"menu", "menu"}, {"menu", "menu"}, stays}}},
        {"toggle_game_menu",
         [](FlowMachine& m) { m.toggle_game_menu(); },
         {{stays, stays, stays, stays, stays, {"gamemenu", ""}, {"game", ""}, stays}}},
        {"resume",
         [](FlowMachine& m) { m.resume(); },
         {{stays, stays, stays, stays, stays, stays, {"game", ""}, stays}}},
        {"quit",
         [](FlowMachine& m) { m.quit(); },
         {{{"quit", "quit"},
           {"quit", "quit"},
           {"quit", "quit"},
           {"quit", "quit"},
           {"quit", "quit"},
           {"quit", "quit"},
           {"quit", "quit"},
           stays}}},
    };
    for (const Row& row : rows) {
        for (std::size_t i = 0; i < all_states.size(); ++i) {
            // A fresh machine for each cell keeps one operation's effects out of the next.
            FlowMachine m = machine_in(all_states[i]);
            row.run(m);
            const Outcome& want = row.outcomes[i];
            SCOPED_TRACE(std::string(row.op) + " in " + flow_state_name(all_states[i]));
            // A null state falls back to the name of the starting state. The names are compared as
            // text, so a mismatch prints readable words rather than numbers.
            EXPECT_STREQ(flow_state_name(m.state()), want.state ? want.state : flow_state_name(all_states[i]));
            EXPECT_EQ(describe(m.take_commands()), want.commands);
            // Taking the commands must also empty the queue, or they would be carried out twice.
            EXPECT_TRUE(m.commands().empty());
        }
    }
}

// The returned state is the one before the call, so a caller can tell opening (game) from closing
// (gamemenu) and from a call that did nothing (menu).
TEST(FlowMachine, ToggleAnswersThePreviousState) {
    EXPECT_EQ(machine_in(FlowState::menu).toggle_game_menu(), FlowState::menu);
    EXPECT_EQ(machine_in(FlowState::game).toggle_game_menu(), FlowState::game);
    EXPECT_EQ(machine_in(FlowState::gamemenu).toggle_game_menu(), FlowState::gamemenu);
}

TEST(FlowMachine, QueueAcrossSeveralTransitions) {
    FlowMachine m;
    EXPECT_EQ(m.state(), FlowState::menu);
    m.quit();
    // The second quit finds the machine already in quit and queues nothing, so one command
    // remains.
    m.quit();
    // commands() only looks: the same quit is still there for take_commands below.
    EXPECT_EQ(describe(m.commands()), "quit");

    // A restart keeps what is queued; only take_commands empties the queue.
    m.start(true);
    // start works even from quit, and the older command stays in front.
    EXPECT_EQ(describe(m.take_commands()), "quit; play 13");
    EXPECT_EQ(describe(m.take_commands()), "");
}

// Follows one game from the menu through loading and the intro into play, once for each world: the
// addon world gets movie 12, the other movie 1.
TEST(FlowMachine, IntroPicksTheWorldsMovieAndEndsInTheGame) {
    for (bool addon : {false, true}) {
        FlowMachine m;
        GameStart s;
        s.hero_class = 4;
        s.addon_world = addon;
        s.hero_name = "Tamsin";
        // ASSERT, because after a refused start the queue would be empty and at(0) below would
        // throw.
        ASSERT_TRUE(m.start_game(s));
        EXPECT_EQ(m.pending_start(), s);
        EXPECT_EQ(m.take_commands().at(0).start, s);
        // With no movies given, addon_world picks the intro; a list such as {7} would be played
        // instead, as the table above shows.
        m.loading_done({}, true);
        // This flag tells a movie that leads into the game from one that returns to the menu.
        EXPECT_TRUE(m.game_after_movie());
        EXPECT_EQ(describe(m.take_commands()), addon ? "play 12" : "play 1");
        // Movies requested while the intro plays are refused.
        m.play_movies({3});
        // Had movie 3 been accepted, "play 3" would stand before "running" in the queue checked
        // next.
        m.movie_done();
        EXPECT_EQ(m.state(), FlowState::game);
        EXPECT_EQ(describe(m.take_commands()), "running");

        // Back in the menu, a movie returns to the menu again.
        m.to_menu();
        EXPECT_FALSE(m.game_after_movie());
        m.play_movies({3});
        m.movie_done();
        EXPECT_EQ(m.state(), FlowState::menu);
        // "menu" comes from to_menu and "play 3" from the request; the movie's end adds no command
        // of its own.
        EXPECT_EQ(describe(m.take_commands()), "menu; play 3");
    }
}

TEST(FlowMachine, StateNames) {
    // Listed by enum value, 0 to 7, because the loop casts the index to a state.
    const char* names[] = {"logos", "startup", "menu", "loading", "movie", "game", "gamemenu", "quit"};
    for (std::uint32_t i = 0; i < 8; ++i) EXPECT_STREQ(flow_state_name(static_cast<FlowState>(i)), names[i]);
    // Eight is one past the last state and must give a placeholder.
    EXPECT_STREQ(flow_state_name(static_cast<FlowState>(8)), "?");
}

}  // namespace
}  // namespace orvane
