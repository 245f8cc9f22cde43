// The calls the game owes the scripts: refused by a frame without room, each waits and runs, once,
// in a later frame, also of a game saved meanwhile and loaded.

#include "script/owed_calls.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "interact/interact_fixture.hpp"
#include "sample_game/sample_quest.hpp"
#include "sample_game/script_writer.hpp"
#include "save/game_state.hpp"
#include "support/name_costs.hpp"

namespace orvane::interact {
namespace owed_calls_test {
namespace {

script::ScriptRecord record_of(const sample::ScriptBytes& bytes) {
    script::ScriptRecord r;
    script::decode_script_record(bytes.data(), bytes.size(), 0, r);
    return r;
}

std::int32_t variable(RunningGame& g, const std::string& name) {
    std::int32_t value = 0;
    g.session.quest_runtime->get_variable(name, value);
    return value;
}

std::size_t living(RunningGame& g, const std::string& name) {
    std::size_t n = 0;
    for (const game::CreatureRecord& c : g.session.population.creatures) n += !c.dead && c.name == name ? 1 : 0;
    return n;
}

std::size_t daggers(RunningGame& g) {
    std::size_t n = 0;
    for (const GroundItem& item : g.interaction.ground_items) {
        n += item.item.type_id == static_cast<std::uint32_t>(sample::sample_chest_item) ? 1 : 0;
    }
    return n;
}

enum class Spent { steps, time };

// Spends the frame's room: by its steps (two one-step calls with a budget of one step a call), or
// by its time (a clock on which every reading lies a whole frame's time later).
void spend_frame(RunningGame& g, Spent spent, std::uint64_t& now) {
    script::QuestRuntime& runtime = *g.session.quest_runtime;
    const int one_step = g.session.script_tree->tables.find_function("Wolfsjagd_Ablehnen");
    ASSERT_GT(one_step, 0);
    if (spent == Spent::steps) {
        runtime.set_step_budget(1);
        runtime.begin_frame();
        runtime.call_function(one_step, script::CallContext{});
        runtime.call_function(one_step, script::CallContext{});
    } else {
        runtime.set_clock([&now] { return now += script::frame_time_limit_ns; });
        runtime.begin_frame();
        runtime.call_function(one_step, script::CallContext{});
        EXPECT_LT(runtime.frame_steps(), runtime.step_budget());  // steps are left: the time is spent
    }
    ASSERT_FALSE(runtime.frame_has_room());
}

// A frame with room, as the running game makes it: the session's update, then the interaction's.
void next_frame(RunningGame& g, std::uint64_t& now) {
    script::QuestRuntime& runtime = *g.session.quest_runtime;
    runtime.set_step_budget(g.session.options.quest_step_budget);
    runtime.set_clock([&now] { return now; });
    runtime.begin_frame();
    g.session.update(0.02);
    g.interaction.update(0.02);
}

TEST(OwedCalls, ACallThatASpentFrameRefusesRunsOnceInALaterFrame) {
    struct Kind {
        const char* name;
        std::function<void(RunningGame&)> prepare;  // before the spent frame
        std::function<void(RunningGame&)> ask;      // the game asks for the call in the spent frame
        std::function<std::size_t(RunningGame&)> runs;
    };
    const auto near_trader = [](RunningGame& g) {
        const game::CreatureRecord* trader = g.creature("Haendler");
        ASSERT_NE(trader, nullptr);
        g.hero_near(trader->x, trader->y);
    };
    const auto dialog_runs = [](RunningGame& g) {
        const bool shown = g.interaction.shown_dialog.shown && g.interaction.shown_dialog.name == "Dialog_Zaehler";
        return shown ? static_cast<std::size_t>(variable(g, "Zaehler")) : 0u;
    };
    // Sector (50, 50) makes the trader in its Init, (50, 51) wolves in its Enter: with everything
    // dead, what lives again was made by the owed call.
    const auto sector = [](std::int32_t key, bool init) {
        return [key, init](RunningGame& g) {
            for (game::CreatureRecord& c : g.session.population.creatures) c.dead = true;
            g.session.population.compact();
            if (init) g.session.sector_scripts->initialised.erase(key);
            g.session.sector_scripts->set_queue({key});
        };
    };
    const Kind kinds[] = {
        {"trigger area",
         [](RunningGame& g) {
             const game::HeroMotion& hero = *g.session.hero_motion;
             const std::int32_t x = game::cell_of(hero.x);
             const std::int32_t y = game::cell_of(hero.y);
             g.interaction.triggers.add_area("Falle", x, y, x, y, 0);
         },
         [](RunningGame& g) {
             const game::HeroMotion& hero = *g.session.hero_motion;
             g.session.hero_motion->entered_cells.push_back({game::cell_of(hero.x), game::cell_of(hero.y), 0});
             g.interaction.update(0.02);
         },
         [](RunningGame& g) { return static_cast<std::size_t>(variable(g, "Falle")); }},
        {"Popup", [](RunningGame&) {},
         [](RunningGame& g) {
             g.interaction.queue_dialog("Dialog_Zaehler", {});
             g.interaction.update(0.02);
         },
         dialog_runs},
        {"talk request",
         [&](RunningGame& g) {
             near_trader(g);
             // NPC_TalkTo needs the dialog in the dialog table.
             script::QuestRuntimeState state = g.session.quest_runtime->save_state();
             state.dialog_entries.push_back(sample::dialog_entry("Dialog_Zaehler", 0, 0));
             g.session.quest_runtime->restore_state(std::move(state));
         },
         [](RunningGame& g) {
             ASSERT_TRUE(g.interaction.game_command(
                 record_of(sample::script_record(
                     71, sample::concat({sample::operand_text(0x01, "Haendler"), sample::operand_text(0x01, "hero"),
                                         sample::operand_text(0x09, "Dialog_Zaehler")}))),
                 {}));
             g.interaction.update(0.02);
         },
         dialog_runs},
        {"dialog button",
         [](RunningGame& g) {
             g.interaction.shown_dialog.shown = true;
             g.interaction.shown_dialog.buttons = {{"Weiter", "OMO-1Falle"}};
         },
         [](RunningGame& g) { g.interaction.press_button(0); },
         [](RunningGame& g) { return static_cast<std::size_t>(variable(g, "Falle")); }},
        {"chest fill",
         [](RunningGame& g) {
             const game::WorldObject* chest = g.object("Truhe");
             ASSERT_NE(chest, nullptr);
             g.hero_near(chest->x, chest->y);
         },
         [](RunningGame& g) {
             EXPECT_TRUE(g.interaction.use_object(static_cast<std::int32_t>(g.object("Truhe")->id)));
         },
         [](RunningGame& g) {
             // The fill lists the dagger: an emptied chest without it gave nothing.
             const game::WorldObject* chest = g.object("Truhe");
             return chest != nullptr && g.interaction.is_container_emptied(*chest) && daggers(g) > 0 ? 1u : 0u;
         }},
        {"sector Init", sector(5050, true), [](RunningGame& g) { g.session.update(0.02); },
         [](RunningGame& g) { return living(g, "Haendler"); }},
        {"sector Enter", sector(5150, false), [](RunningGame& g) { g.session.update(0.02); },
         [](RunningGame& g) { return living(g, "Wolf") == 0 ? 0u : 1u; }},
    };
    for (const Kind& kind : kinds) {
        for (const Spent spent : {Spent::steps, Spent::time}) {
            // The call owed in the spent frame runs in this game, or in a game loaded from a save
            // taken right then.
            for (const bool saved : {false, true}) {
                SCOPED_TRACE(std::string(kind.name) + (spent == Spent::steps ? ", steps spent" : ", time spent") +
                             (saved ? ", saved and loaded" : ""));
                std::uint64_t now = 0;  // the clock of the game's runtime
                RunningGame g;
                ASSERT_EQ(g.session.phase, 6);
                kind.prepare(g);
                spend_frame(g, spent, now);
                kind.ask(g);
                EXPECT_EQ(kind.runs(g), 0u);

                std::unique_ptr<RunningGame> loaded;
                if (saved) {
                    const std::vector<std::uint8_t> payload = save_game_state(g.session, g.interaction);
                    loaded = std::make_unique<RunningGame>();
                    std::string error;
                    ASSERT_TRUE(
                        load_game_state(loaded->session, loaded->interaction, payload.data(), payload.size(), &error))
                        << error;
                    EXPECT_EQ(kind.runs(*loaded), 0u);
                }
                RunningGame& later = saved ? *loaded : g;
                next_frame(later, now);
                EXPECT_EQ(kind.runs(later), 1u);
                next_frame(later, now);
                EXPECT_EQ(kind.runs(later), 1u);  // and only once
            }
        }
    }
}

// A call asked for again while it waits is one call; the same call asked for by its own running
// code is a new one.
TEST(OwedCalls, ARepeatOfAWaitingCallIsMerged) {
    std::uint64_t now = 0;
    RunningGame g;
    spend_frame(g, Spent::steps, now);
    g.interaction.queue_dialog("Dialog_Zaehler", {});
    g.interaction.queue_dialog("Dialog_Zaehler", {});
    next_frame(g, now);
    ASSERT_TRUE(g.interaction.shown_dialog.shown);
    g.interaction.close_if_no_buttons();
    next_frame(g, now);
    EXPECT_FALSE(g.interaction.shown_dialog.shown);
    EXPECT_EQ(variable(g, "Zaehler"), 1);

    // The queue itself: in order, merged, bounded per kind, and a call that waits stays in place.
    script::OwedCalls owed;
    using script::OwedKind;
    EXPECT_TRUE(owed.add({OwedKind::popup, 0, 0, "A"}, 2));
    EXPECT_TRUE(owed.add({OwedKind::talk, 7, 0, {}}, 2));
    EXPECT_TRUE(owed.add({OwedKind::popup, 0, 0, "A"}, 2));  // merged
    EXPECT_TRUE(owed.add({OwedKind::popup, 0, 0, "B"}, 2));
    EXPECT_FALSE(owed.add({OwedKind::popup, 0, 0, "C"}, 2));  // two popups wait
    EXPECT_TRUE(owed.add({OwedKind::talk, 8, 0, {}}, 2));
    std::vector<std::string> order;
    const std::uint32_t all = ~0u;
    owed.serve(
        all, [] { return true; },
        [&](const script::OwedCall& c) {
            order.push_back(c.name.empty() ? std::to_string(c.id) : c.name);
            if (c.name == "A" && order.size() == 1) owed.add(c, 3);  // asks for itself: a new call behind the others
            return c.id == 7 ? script::Served::wait : script::Served::done;
        });
    EXPECT_EQ(order, (std::vector<std::string>{"A", "7", "B", "8", "A"}));
    const std::vector<script::OwedCall> left = owed.waiting(all);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].id, 7);
    int served = 0;
    owed.serve(
        all, [&] { return served == 0; },
        [&](const script::OwedCall&) {
            ++served;
            return script::Served::done;
        });
    EXPECT_EQ(served, 1);
    EXPECT_TRUE(owed.waiting(all).empty());

    // A call is what it runs with: one area function owed under 300 other names (or speakers) is
    // owed once; a button runs with its speaker, so two speakers are two calls.
    int refused = 0;
    for (int i = 0; i < 300; ++i) refused += owed.add({OwedKind::area, 5, i, "Name " + std::to_string(i)}, 256) ? 0 : 1;
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(owed.add({OwedKind::button, 5, 1, "Knopf"}, 256));
    EXPECT_TRUE(owed.add({OwedKind::button, 5, 1, "Anderer Knopf"}, 256));
    EXPECT_TRUE(owed.add({OwedKind::button, 5, 2, {}}, 256));
    std::vector<script::OwedCall> ran;
    owed.serve(
        all, [] { return true; },
        [&](const script::OwedCall& c) {
            ran.push_back(c);
            return script::Served::done;
        });
    EXPECT_EQ(ran, (std::vector<script::OwedCall>{
                       {OwedKind::area, 5, 0, {}}, {OwedKind::button, 5, 1, {}}, {OwedKind::button, 5, 2, {}}}));
}

// A pass costs the calls it serves, not those that wait: the time of a call served or waiting with
// 10,000 in the queue stays near that with 100, and 10,000 calls parked for their sectors cost a
// pass over the other kinds what 10 do.
TEST(OwedCalls, APassCostsWhatItServesNotWhatWaits) {
    using script::OwedKind;
    using script::Served;
    const auto room = [] { return true; };
    const auto per_call = [&](std::size_t n, Served how) {
        script::OwedCalls owed;
        const auto fill = [&] {
            for (std::size_t i = 0; i < n; ++i) owed.add({OwedKind::area, static_cast<std::int32_t>(i), 0, {}}, n);
        };
        if (how == Served::wait) fill();
        const double seconds = test::best_seconds([&] {
            if (how == Served::done) fill();
            owed.serve(script::owed_all_kinds, room, [how](const script::OwedCall&) { return how; });
        });
        EXPECT_EQ(owed.count(OwedKind::area), how == Served::done ? 0u : n);
        return seconds / static_cast<double>(n);
    };
    for (const Served how : {Served::done, Served::wait}) {
        SCOPED_TRACE(how == Served::done ? "each done" : "each waits");
        const double control = per_call(100, how);
        const double at_limit = per_call(10000, how);
        EXPECT_LT(at_limit, 4.0 * control)
            << at_limit * 1e9 << " ns a call at the limit, " << control * 1e9 << " ns with 100";
    }
    const auto pass = [&](std::int32_t parked) {
        script::OwedCalls owed;
        for (std::int32_t key = 0; key < parked; ++key) owed.add({OwedKind::sector, key, 0, {}}, 10000);
        owed.serve(script::owed_all_kinds, room, [](const script::OwedCall&) { return Served::park; });
        int runs = 0;
        int sectors_tried = 0;
        const double seconds = test::best_seconds([&] {
            // One area call falls due each pass; the sectors' parked calls are never tried.
            owed.add({OwedKind::area, 1, 0, {}}, 256);
            owed.serve(script::owed_all_kinds, room, [&](const script::OwedCall& c) {
                ++(c.kind == OwedKind::area ? runs : sectors_tried);
                return Served::done;
            });
        });
        EXPECT_GT(runs, 0);
        EXPECT_EQ(sectors_tried, 0);
        EXPECT_EQ(owed.count(OwedKind::sector), static_cast<std::size_t>(parked));
        return seconds;
    };
    const double control = pass(10);
    const double at_limit = pass(10000);
    EXPECT_LT(at_limit, 3.0 * control) << at_limit * 1e9 << " ns a pass beside 10,000 parked calls, " << control * 1e9
                                       << " ns beside 10";
}

// Sector calls that wait for sectors not loaded are parked: frames pass them by, and once their
// sectors arrive they run in the order they were owed, whatever the order of arrival, and once.
TEST(OwedCalls, CallsForFarSectorsRunInTheirOrderWhenTheSectorsArrive) {
    std::uint64_t now = 0;
    RunningGame g;
    game::SectorScripts& sectors = *g.session.sector_scripts;
    for (game::CreatureRecord& c : g.session.population.creatures) c.dead = true;
    g.session.population.compact();
    // 5151 makes the fisher in its Init, 5049 skeletons and 5150 wolves in their Enter.
    const std::vector<std::int32_t> keys = {5151, 5049, 5150};
    sectors.initialised.erase(5151);
    for (const std::int32_t key : keys) g.session.sector_store.cache.erase(key % 100 + 100 * (key / 100));
    sectors.set_queue(keys);
    for (int i = 0; i < 5; ++i) next_frame(g, now);
    EXPECT_TRUE(g.session.population.creatures.empty());
    EXPECT_EQ(sectors.queue(), keys);
    EXPECT_EQ(sectors.snapshot().queue, keys);  // and a save still owes them

    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        ASSERT_NE(g.session.sector_store.sector(*k % 100, *k / 100), nullptr);
    for (int i = 0; i < 5; ++i) next_frame(g, now);
    EXPECT_TRUE(sectors.queue().empty());
    std::vector<std::string> made;
    for (const game::CreatureRecord& c : g.session.population.creatures) {
        if (made.empty() || made.back() != c.name) made.push_back(c.name);
    }
    EXPECT_EQ(made, (std::vector<std::string>{"Fischer", "Skelett", "Wolf", "Leitwolf"}));
    EXPECT_EQ(living(g, "Wolf"), 2u);

    // A frame owing a call for every sector that is not loaded costs what one owing none does.
    const double control = test::best_seconds([&] { next_frame(g, now); });
    std::size_t owed = 0;
    for (std::int32_t key = 0; key < 100 * 100; ++key) {
        if (g.session.sector_store.find(key % 100, key / 100) != nullptr) continue;
        owed += g.session.quest_runtime->owed_calls().add({script::OwedKind::sector, key, 0, {}}, 100 * 100) ? 1 : 0;
    }
    ASSERT_GT(owed, 9000u);
    next_frame(g, now);
    const double at_limit = test::best_seconds([&] { next_frame(g, now); });
    EXPECT_EQ(sectors.queued_count(), owed);
    EXPECT_LT(at_limit, 3.0 * control) << at_limit * 1e3 << " ms a frame owing " << owed << " far sectors, "
                                       << control * 1e3 << " ms owing none";
}

// NPC_TalkTo with the hero out of reach sends the hero walking; a game saved meanwhile still owes
// the talk, and the loaded game walks there and runs the dialog, once.
TEST(OwedCalls, AScriptedTalkSavedWhileTheHeroWalksRunsInTheLoadedGame) {
    const auto prepare = [](RunningGame& g) {
        script::QuestRuntimeState state = g.session.quest_runtime->save_state();
        state.dialog_entries.push_back(sample::dialog_entry("Dialog_Zaehler", 0, 0));
        g.session.quest_runtime->restore_state(std::move(state));
    };
    const auto runs = [](RunningGame& g) { return variable(g, "Zaehler"); };
    std::uint64_t now = 0;
    RunningGame g;
    prepare(g);
    const game::CreatureRecord* trader = g.creature("Haendler");
    ASSERT_NE(trader, nullptr);
    g.hero_near(trader->x - 8 * 53.66563, trader->y);
    ASSERT_TRUE(g.interaction.game_command(
        record_of(sample::script_record(
            71, sample::concat({sample::operand_text(0x01, "Haendler"), sample::operand_text(0x01, "hero"),
                                sample::operand_text(0x09, "Dialog_Zaehler")}))),
        {}));
    next_frame(g, now);
    ASSERT_EQ(g.interaction.pending.kind, 1);
    ASSERT_EQ(runs(g), 0);
    const std::vector<std::uint8_t> payload = save_game_state(g.session, g.interaction);

    RunningGame loaded;
    prepare(loaded);
    std::string error;
    ASSERT_TRUE(load_game_state(loaded.session, loaded.interaction, payload.data(), payload.size(), &error)) << error;
    for (RunningGame* game : {&g, &loaded}) {
        SCOPED_TRACE(game == &g ? "the game saved" : "the game loaded");
        for (int i = 0; i < 600 && !game->interaction.shown_dialog.shown; ++i) next_frame(*game, now);
        EXPECT_EQ(runs(*game), 1);
        game->interaction.close_if_no_buttons();
        for (int i = 0; i < 30; ++i) next_frame(*game, now);
        EXPECT_EQ(runs(*game), 1);
    }
}

}  // namespace
}  // namespace owed_calls_test
}  // namespace orvane::interact
