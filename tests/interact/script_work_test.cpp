// Scripts of mods that loop over work the game does per record (removal by name, world-wide
// trigger areas, group questions, creations, long names, +Var() parts, sectors, dialog entries):
// each top-level call and each frame of them ends within the time the step budget stands for, with
// a full population and full trigger areas. The clock's backstop is off here, so that it is the
// charges that end the calls.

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
#include "script/script_memory.hpp"
#include "support/log_capture.hpp"
#include "support/timing.hpp"

namespace orvane::interact {
namespace {

using test::thread_seconds;

void backstop_off(script::QuestRuntime& runtime) { runtime.set_clock({}); }

// A name of `size` characters that shares all but its last `tail` with other names of the size.
std::string long_name(std::size_t size, const std::string& tail) { return std::string(size - tail.size(), 'n') + tail; }

// "v" and `parts` empty +Var() parts: each a variable lookup.
std::string var_parts(std::size_t parts) {
    std::string name = "v";
    for (std::size_t i = 0; i < parts; ++i) name += "+Var()";
    return name;
}

// A game whose function "Wolfsjagd_Ablehnen" runs the body under test, with every creature,
// object and trigger area the game may hold.
struct LoopingGame : RunningGame {
    // The areas are named "Feld n" and "Fleck n", or, with a prefix, by the prefix and six digits.
    explicit LoopingGame(const std::string& area_prefix = {}) {
        backstop_off(*session.quest_runtime);
        const auto area_name = [&](const char* plain, int n) {
            if (area_prefix.empty()) return plain + std::to_string(n);
            char digits[8];
            std::snprintf(digits, sizeof digits, "%06d", n);
            return area_prefix + plain[1] + digits;
        };
        index = session.script_tree->tables.find_function("Wolfsjagd_Ablehnen");
        started = {session.population.creatures, session.population.objects, session.population.next_id};
        game::Population& p = session.population;
        fill_population(7);
        full = {p.creatures, p.objects, p.next_id};
        // Room for exactly one more world-wide area, which the trigger body adds and removes.
        TriggerSet& t = interaction.triggers;
        for (int n = 0; t.area_count + 10000 <= trigger_area_limit - 10000; ++n) {
            t.add_area(area_name("Feld ", n), 0, 0, 6399, 6399, 0);
        }
        for (int i = 0; t.area_count < trigger_area_limit - 10000; ++i) {
            t.add_area(area_name("Fleck ", i), i % 6400, (i * 7) % 6400, i % 6400, (i * 7) % 6400, 0);
        }
    }

    void install(const std::string& body) {
        const script::AssemblyResult r = script::assemble_net_script("funktion \"Messung\"\n" + body + "ende\n");
        ASSERT_EQ(r.functions.size(), 1u);
        ASSERT_TRUE(r.functions[0].ok) << body.substr(0, 200);
        install_code(r.functions[0].code);
    }
    void install_code(const std::vector<std::uint8_t>& code) {
        script::ScriptTree& tree = *session.script_tree;
        script::ScriptFunction& f = tree.tables.functions[static_cast<std::size_t>(index)];
        f.offset = static_cast<std::int32_t>(tree.funk_code.size());
        f.length = static_cast<std::int32_t>(code.size());
        tree.funk_code.insert(tree.funk_code.end(), code.begin(), code.end());
    }

    // The processor seconds of one top-level call, or of a frame of dialog starts: the thread's
    // own time, which other work on a busy machine does not stretch. A call that outlasts
    // `limit` many times over on the wall clock fails the test at once, since it could run for
    // hours.
    double timed(bool frame, double limit) {
        auto run = std::async(std::launch::async, [&] {
            const double start = thread_seconds();
            script::QuestRuntime& rt = *session.quest_runtime;
            rt.begin_frame();
            for (int i = 0; i < (frame ? dialog_starts_per_frame : 1); ++i) {
                rt.call_function(index, script::CallContext{-1, -1, 0, 0});
            }
            return thread_seconds() - start;
        });
        const double outer = 20.0 * limit + 60.0;
        if (run.wait_for(std::chrono::duration<double>(outer)) != std::future_status::ready) {
            ADD_FAILURE() << "a looping script is still running after " << outer << " s";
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
    EXPECT_EQ(t.remove_areas(script::NameKey("feld"), false, 0, 0), 4u);  // two sectors of two areas each
    EXPECT_EQ(t.area_count, 10000u);
    EXPECT_EQ(t.remove_areas(script::NameKey("FELD"), false, 0, 0), 0u);
    EXPECT_EQ(t.remove_areas(script::NameKey("Niemand"), true, 3200, 3200), 0u);

    TriggerSet loaded;
    loaded.areas = t.areas;
    loaded.recount_areas();
    EXPECT_EQ(loaded.remove_areas(script::NameKey("weg"), true, 3200, 3200), 9u);  // the 3 x 3 sectors around
    EXPECT_EQ(loaded.area_at(3200, 3200, 0), nullptr);
    EXPECT_NE(loaded.area_at(0, 0, 0), nullptr);
    EXPECT_EQ(loaded.remove_areas(script::NameKey("WEG"), false, 0, 0), 9991u);
    EXPECT_EQ(loaded.area_count, 0u);
    EXPECT_EQ(loaded.area_at(0, 0, 0), nullptr);
}

struct Body {
    Body(std::string body_name, std::string text, bool empty_population = false)
        : name(std::move(body_name)), code(std::move(text)), from_start(empty_population) {}
    Body(std::string body_name, std::vector<std::uint8_t> records)
        : name(std::move(body_name)), raw(std::move(records)) {}
    std::string name;
    std::string code;               // NetScript text of the body
    std::vector<std::uint8_t> raw;  // or its records as they are, for what the text cannot write
    bool from_start = false;        // the population has room for what the body creates
};

// The plainest loop on the same budget is the measure: what a record costs on this machine and
// build, now. Every body's records are charged for their work, so no call may take much longer.
// Its calls are timed until they have lasted a round of the coarsest clock.
double plain_call(LoopingGame& g) {
    g.install("ToBegin\n");
    double total = 0.0;
    int calls = 0;
    do {
        total += g.timed(false, 600.0);
        ++calls;
    } while (total < test::least_round_seconds && calls < 100);
    return total / calls;
}

void expect_bounded(LoopingGame& g, const std::vector<Body>& bodies) {
    ASSERT_GT(g.index, 0);
    ASSERT_EQ(g.session.quest_runtime->step_budget(), script::default_step_budget);
    double bound = std::max(20.0 * plain_call(g), 1.0);
    for (const Body& body : bodies) {
        SCOPED_TRACE(body.name);
        const auto install = [&] {
            if (body.raw.empty()) {
                g.install(body.code);
            } else {
                g.install_code(body.raw);
            }
        };
        // A call over the bound is timed again from the same population, beside a fresh measure:
        // a machine that got busier meanwhile stretches both, a body that is not charged does not.
        const auto within = [&](bool frame, double first, double times) {
            double least = first;
            for (int again = 0; again < 2 && least > times * bound; ++again) {
                bound = std::max(bound, 20.0 * plain_call(g));
                install();
                g.session.population.restore(body.from_start ? g.started : g.full);
                least = std::min(least, g.timed(frame, times * bound));
            }
            EXPECT_LE(least, times * bound) << (frame ? "a frame of dialog starts" : "a call");
        };
        install();
        test::LogCapture log(test::shared_sample_game().dir);
        g.session.population.restore(body.from_start ? g.started : g.full);
        const double call = g.timed(false, bound);
        // The budget cut the call, and said so once, naming the function.
        const std::string text = log.text();
        const std::string cut = "NetScript: Wolfsjagd_Ablehnen nach ";
        ASSERT_NE(text.find(cut), std::string::npos) << text.substr(0, 2000);
        EXPECT_EQ(text.find(cut), text.rfind(cut)) << text.substr(0, 2000);
        EXPECT_GE(g.session.quest_runtime->step_count(), script::default_step_budget);
        within(false, call, 1.0);

        // A frame of dialog starts shares twice the budget; the starts after that do not run.
        install();
        g.session.population.restore(body.from_start ? g.started : g.full);
        const double frame = g.timed(true, 2.0 * bound);
        EXPECT_EQ(g.session.quest_runtime->frame_steps(), script::frame_budget_factor * script::default_step_budget);
        within(true, frame, 2.0);
        EXPECT_NE(log.text().find("NetScript: Wolfsjagd_Ablehnen nicht gestartet"), std::string::npos);
    }
}

std::vector<std::uint8_t> record_bytes(std::uint16_t opcode, const std::vector<std::uint8_t>& body = {}) {
    const std::size_t length = body.size() + 4;
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(opcode & 0xFF), static_cast<std::uint8_t>(opcode >> 8),
                                  static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Every runtime operation and host function a looping body may call, with its worst operands:
// names of 60,000 characters (a record holds at most 64 KB), 10,000 +Var() parts, the full
// population and trigger areas.
TEST(ScriptWork, LoopingBodiesEndWithinTheirWorkBound) {
    LoopingGame g;
    const std::string n60 = "\"" + long_name(60000, "Ende") + "\"";
    const std::string n10 = "\"" + long_name(10000, "Welt") + "\"";
    const std::string parts = "\"" + var_parts(10000) + "\"";
    std::string many_operands = "AddGold";
    for (int i = 0; i < 1000; ++i) many_operands += " 0B:1";
    std::string conditions = "IF";
    for (int i = 0; i < 1000; ++i) conditions += " 48:0,\"v" + std::to_string(i) + "\"";
    const std::string loop = "\nToBegin\n";
    std::vector<Body> bodies = {
        {"creation and removal by name",
         "CreateNPC 01:\"Wanderer\" 02:5 04:(3236,3231,0)\nDelNPC 01:\"Niemand\"\nToBegin\n"},
        {"world-wide trigger area",
         "SetBaseTrigger 01:\"Welt\" 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:\"Welt\"\nToBegin\n"},
        {"world-wide trigger area named by 10,000 characters",
         "SetBaseTrigger 01:" + n10 + " 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:" + n10 + loop},
        {"world-wide trigger area removed around a place",
         "SetBaseTrigger 01:" + n10 + " 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:" + n10 + " 0C:(3200,3200,0)" +
             loop},
        {"group question", "GroupIsDead 0B:7\nToBegin\n"},
        {"creations", "CreateNPC 01:\"Wanderer\" 02:5 04:(3236,3231,0)\nToBegin\n", true},
        {"creation named by 10,000 +Var() parts", "CreateNPC 01:" + parts + " 02:5 04:(3236,3231,0)" + loop, true},
        {"object creation with a long name and trigger", "CreateObj 01:" + n60 + " 02:7 04:(3236,3231,0)" + loop, true},
        {"removal by a long name", "DelNPC 01:" + n60 + loop},
        {"SetVar with 10,000 +Var() parts", "SetVar 01:" + parts + " 0B:1" + loop},
        {"IncVar with 10,000 +Var() parts", "IncVar 01:" + parts + " 0B:1" + loop},
        {"SetVarBit with 10,000 +Var() parts", "SetVarBit 01:" + parts + " 0B:3" + loop},
        {"RndVar with 10,000 +Var() parts", "RndVar 01:" + parts + " 0B:1 0B:9" + loop},
        {"CallFunktion with 10,000 +Var() parts", "CallFunktion 01:" + parts + loop},
        {"DeleteFunktionBlock with 10,000 +Var() parts",
         "IF 48:0,\"Nie\"\nDeleteFunktionBlock 01:" + parts + "\nELSE" + loop},
        {"DefPos with a long name", "DefPos 01:" + n60 + " 0B:1 0B:2" + loop},
        {"Teleport to a long position name", "Teleport 01:\"Held\" 04:@" + n60 + loop},
        {"NPC_Goto of a long name", "NPC_Goto 01:" + n60 + " 04:(3236,3231,0)" + loop},
        {"Text with 10,000 +Var() parts", "Text 1E:" + parts + loop},
        {"QuestBook with a long text", "QuestBook 0B:1 0B:1 01:" + n60 + loop},
        {"SetButton with long names",
         "SetButton 01:\"" + long_name(30000, "a") + "\" 01:\"" + long_name(30000, "b") + "\"" + loop},
        {"Popup of a long name", "Popup 01:" + n60 + loop},
        {"PlaySound of a long name", "PlaySound 01:" + n60 + loop},
        {"ExitQuest of a long quest name", "ExitQuest 01:" + n60 + loop},
        {"CreateTrigger with a long name", "CreateTrigger 01:" + n60 + loop},
        {"SetObjState of a long name", "SetObjState 01:" + n60 + " 0F" + loop},
        {"SetTriggerState by a long name", "SetTriggerState 01:" + n60 + " 0B:1" + loop},
        {"TriggerId of a long name", "TriggerId 01:" + n60 + " 0B:5" + loop},
        {"ActObj of a long name", "ActObj 01:" + n60 + loop},
        {"AddGold with 1000 operands", many_operands + loop},
        {"IF with 1000 conditions", conditions + "\nAddGold 0B:1\nELSE" + loop},
        {"IF over a skipped branch",
         "IF 48:0,\"Nie\"\nAddGold 0B:1\nAddGold 0B:1\nAddGold 0B:1\nAddGold 0B:1\nELSE\nToBegin\n"},
        {"FillSector of a sector", "FillSector 19:(5,1,0) 34:(50,50) 35:(4000,1,1)" + loop, true},
    };
    // A dialog entry the text cannot write: an empty body, added and indexed each round.
    std::vector<std::uint8_t> raw_entry = record_bytes(40);
    const std::vector<std::uint8_t> to_begin = record_bytes(111);
    raw_entry.insert(raw_entry.end(), to_begin.begin(), to_begin.end());
    bodies.emplace_back("raw DialogEintrag with an empty body", raw_entry);
    expect_bounded(g, bodies);
}

// Names compared many times are compared by their key's hash: removing an area named by 2,000
// characters among 65,535 areas named alike reads no name through.
TEST(ScriptWork, AreasNamedAlikeAreRemovedWithinTheirWorkBound) {
    LoopingGame g(long_name(1993, "x"));
    const std::string name = "\"" + long_name(1993, "x") + "W000000\"";
    expect_bounded(
        g, {{"SetBaseTrigger, DelBaseTrigger among areas named by 2,000 characters",
             "SetBaseTrigger 01:" + name + " 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:" + name + "\nToBegin\n"}});
}

// What a record makes the game do is charged by its units, whichever record does it: each sector
// a lookup loads (SetTriggerState at a cell finds the building there), each +Var() part, each
// dialog entry; an area's pieces share one copy of its name.
TEST(ScriptWork, EachUnitOfWorkIsCharged) {
    LoopingGame g;
    script::QuestRuntime& rt = *g.session.quest_runtime;
    const auto run_once = [&] {
        rt.begin_frame();
        rt.call_function(g.index, script::CallContext{-1, -1, 0, 0});
    };

    // A cell in each of the sample world's nine sectors, none of them loaded.
    std::string cells;
    for (int sy = 49; sy <= 51; ++sy) {
        for (int sx = 49; sx <= 51; ++sx) {
            cells += "SetTriggerState 04:(" + std::to_string(sx * 64 + 10) + "," + std::to_string(sy * 64 + 10) +
                     ",0) 0B:1\n";
        }
    }
    g.install(cells);
    g.session.cell_grid.store->cache.clear();
    const std::uint64_t loads = g.session.cell_grid.store->loads;
    run_once();
    const std::uint64_t loaded = g.session.cell_grid.store->loads - loads;
    EXPECT_GE(loaded, 9u);
    EXPECT_GE(rt.step_count(), loaded * script::sector_load_work);

    // Each of 10,000 +Var() parts is a lookup of at least a step, in a record of about 940 steps.
    g.install("SetVar 01:\"" + var_parts(10000) + "\" 0B:1\n");
    run_once();
    EXPECT_GE(rt.step_count(), 10000u);
    g.install("CallFunktion 01:\"" + var_parts(10000) + "\"\n");
    run_once();
    EXPECT_GE(rt.step_count(), 10000u);

    // A dialog entry costs clearly more than the record that adds it; and the entries a looping
    // dialog piled up over many calls are found at once, also by the hover's look-up, without
    // reading them all again.
    std::vector<std::uint8_t> code = record_bytes(40);
    const std::vector<std::uint8_t> to_begin = record_bytes(111);
    code.insert(code.end(), to_begin.begin(), to_begin.end());
    g.install_code(code);
    const double plain = plain_call(g);
    g.install_code(code);
    std::size_t entries = rt.dialog_entries().size();
    run_once();
    const std::size_t added = rt.dialog_entries().size() - entries;
    EXPECT_GE(rt.step_count(), 8 * added);
    for (int call = 0; call < 200 && rt.dialog_entries().size() < script::dialog_entry_count_limit; ++call) {
        run_once();
    }
    entries = rt.dialog_entries().size();
    EXPECT_EQ(g.interaction.dialog_table_entry("Niemand"), nullptr);
    const double lookup = test::best_seconds([&] {
        if (g.interaction.dialog_table_entry("Niemand") != nullptr) ADD_FAILURE();
    });
    EXPECT_LE(lookup, std::max(2.0 * plain, 0.05)) << entries << " entries";

    // One copy of a long name for all 10,000 pieces of a world-wide area.
    TriggerSet t;
    ASSERT_EQ(t.add_area(long_name(10000, "Welt"), 0, 0, 6399, 6399, 0), 10000u);
    const char* text = static_cast<const std::string&>(t.areas.begin()->second.front().name).data();
    std::size_t copies = 0;
    for (const auto& [sector, list] : t.areas) {
        for (const TriggerArea& a : list) copies += static_cast<const std::string&>(a.name).data() != text ? 1 : 0;
    }
    EXPECT_EQ(copies, 0u);
}
}  // namespace
}  // namespace orvane::interact
