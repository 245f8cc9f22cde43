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
}

}  // namespace
}  // namespace owed_calls_test
}  // namespace orvane::interact
