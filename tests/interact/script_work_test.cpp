// Scripts of mods that loop over work the game does per record (removal by name, world-wide
// trigger areas, group questions, creations): each top-level call and each frame of them ends
// within the time the step budget stands for, with a full population and full trigger areas.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "interact/interact_fixture.hpp"
#include "script/net_script_assembler.hpp"
#include "script/quest_runtime.hpp"
#include "support/log_capture.hpp"

namespace orvane::interact {
namespace {

using Clock = std::chrono::steady_clock;

// A game whose function "Wolfsjagd_Ablehnen" runs the body under test, with every creature,
// object and trigger area the game may hold.
struct LoopingGame : RunningGame {
    LoopingGame() {
        index = session.script_tree->tables.find_function("Wolfsjagd_Ablehnen");
        started = {session.population.creatures, session.population.objects, session.population.next_id};
        game::Population& p = session.population;
        for (std::size_t i = p.creatures.size(); i < game::creature_limit; ++i) {
            game::CreatureRecord c;
            c.name = "Kreatur " + std::to_string(i % 40);
            c.type = 5;
            c.group = static_cast<std::int32_t>(i % 8);
            c.dead = c.group == 7;
            p.add_creature(std::move(c));
        }
        for (std::size_t i = p.objects.size(); i < game::object_limit; ++i) {
            game::WorldObject o;
            o.name = "Ding " + std::to_string(i % 40);
            o.type = 7;
            p.add_object(std::move(o));
        }
        full = {p.creatures, p.objects, p.next_id};
        // Room for exactly one more world-wide area, which the trigger body adds and removes.
        TriggerSet& t = interaction.triggers;
        for (int n = 0; t.area_count + 10000 <= trigger_area_limit - 10000; ++n) {
            t.add_area("Feld " + std::to_string(n), 0, 0, 6399, 6399, 0);
        }
        for (int i = 0; t.area_count < trigger_area_limit - 10000; ++i) {
            t.add_area("Fleck " + std::to_string(i), i % 6400, (i * 7) % 6400, i % 6400, (i * 7) % 6400, 0);
        }
    }

    void install(const std::string& body) {
        const script::AssemblyResult r = script::assemble_net_script("funktion \"Messung\"\n" + body + "ende\n");
        ASSERT_EQ(r.functions.size(), 1u);
        ASSERT_TRUE(r.functions[0].ok) << body;
        script::ScriptTree& tree = *session.script_tree;
        script::ScriptFunction& f = tree.tables.functions[static_cast<std::size_t>(index)];
        f.offset = static_cast<std::int32_t>(tree.funk_code.size());
        f.length = static_cast<std::int32_t>(r.functions[0].code.size());
        tree.funk_code.insert(tree.funk_code.end(), r.functions[0].code.begin(), r.functions[0].code.end());
    }

    // The seconds of one top-level call, or of a frame of dialog starts; a call that outlasts
    // `limit` fails the test at once, since it could run for hours.
    double timed(bool frame, double limit) {
        auto run = std::async(std::launch::async, [&] {
            const Clock::time_point start = Clock::now();
            script::QuestRuntime& rt = *session.quest_runtime;
            rt.begin_frame();
            for (int i = 0; i < (frame ? dialog_starts_per_frame : 1); ++i) {
                rt.call_function(index, script::CallContext{-1, -1, 0, 0});
            }
            return std::chrono::duration<double>(Clock::now() - start).count();
        });
        if (run.wait_for(std::chrono::duration<double>(limit)) != std::future_status::ready) {
            ADD_FAILURE() << "a looping script is still running after " << limit << " s";
            std::fflush(nullptr);
            std::_Exit(1);
        }
        return run.get();
    }

    int index = 0;
    game::PopulationState started;
    game::PopulationState full;
};

// Areas are found by their lower-cased name: removing a name without a place visits the sectors
// holding it, not every sector, also after the areas came back from a save.
TEST(ScriptWork, TriggerAreasAreRemovedThroughTheirNames) {
    TriggerSet t;
    EXPECT_EQ(t.add_area("Feld", 0, 0, 127, 63, 0), 2u);  // two sectors
    EXPECT_EQ(t.add_area("Weg", 0, 0, 6399, 6399, 0), 10000u);
    EXPECT_EQ(t.remove_areas("feld", false, 0, 0), 4u);  // two sectors of two areas each
    EXPECT_EQ(t.area_count, 10000u);
    EXPECT_EQ(t.remove_areas("FELD", false, 0, 0), 0u);
    EXPECT_EQ(t.remove_areas("Niemand", true, 3200, 3200), 0u);

    TriggerSet loaded;
    loaded.areas = t.areas;
    loaded.recount_areas();
    EXPECT_EQ(loaded.remove_areas("weg", true, 3200, 3200), 9u);  // the 3 x 3 sectors around
    EXPECT_EQ(loaded.area_at(3200, 3200, 0), nullptr);
    EXPECT_NE(loaded.area_at(0, 0, 0), nullptr);
    EXPECT_EQ(loaded.remove_areas("WEG", false, 0, 0), 9991u);
    EXPECT_EQ(loaded.area_count, 0u);
    EXPECT_EQ(loaded.area_at(0, 0, 0), nullptr);
}

TEST(ScriptWork, LoopingBodiesEndWithinTheirWorkBound) {
    LoopingGame g;
    ASSERT_GT(g.index, 0);
    ASSERT_EQ(g.session.quest_runtime->step_budget(), script::default_step_budget);

    // The plainest loop on the same budget is the measure: what a record costs on this machine
    // and build. Every body's records are charged for their work, so no call may take much longer.
    g.install("ToBegin\n");
    std::vector<double> plain;
    for (int i = 0; i < 3; ++i) plain.push_back(g.timed(false, 600.0));
    std::sort(plain.begin(), plain.end());
    const double bound = std::max(20.0 * plain[1], 1.0);

    struct Body {
        const char* name;
        const char* code;
        bool from_start;  // the population has room for what the body creates
    };
    const Body bodies[] = {
        {"creation and removal by name",
         "CreateNPC 01:\"Wanderer\" 02:5 04:(3236,3231,0)\nDelNPC 01:\"Niemand\"\nToBegin\n", false},
        {"world-wide trigger area",
         "SetBaseTrigger 01:\"Welt\" 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:\"Welt\"\nToBegin\n", false},
        {"group question", "GroupIsDead 0B:7\nToBegin\n", false},
        {"creations", "CreateNPC 01:\"Wanderer\" 02:5 04:(3236,3231,0)\nToBegin\n", true},
    };
    for (const Body& body : bodies) {
        SCOPED_TRACE(body.name);
        g.install(body.code);
        test::LogCapture log(test::shared_sample_game().dir);
        g.session.population.restore(body.from_start ? g.started : g.full);
        const double call = g.timed(false, bound);
        EXPECT_LE(call, bound);
        // The budget cut the call, and said so once, naming the function.
        const std::string text = log.text();
        const std::string cut = "NetScript: Wolfsjagd_Ablehnen nach ";
        ASSERT_NE(text.find(cut), std::string::npos) << text;
        EXPECT_EQ(text.find(cut), text.rfind(cut)) << text;
        EXPECT_GE(g.session.quest_runtime->step_count(), script::default_step_budget);

        // A frame of dialog starts shares twice the budget; the starts after that do not run.
        g.session.population.restore(body.from_start ? g.started : g.full);
        const double frame = g.timed(true, 2.0 * bound);
        EXPECT_LE(frame, 2.0 * bound);
        EXPECT_EQ(g.session.quest_runtime->frame_steps(), script::frame_budget_factor * script::default_step_budget);
        EXPECT_NE(log.text().find("NetScript: Wolfsjagd_Ablehnen nicht gestartet"), std::string::npos);
    }
}

}  // namespace
}  // namespace orvane::interact
