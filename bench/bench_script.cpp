// The time of the scripts of mods that loop: the worst single top-level call and the worst frame
// of each looping body, on the sample game with a full population and full trigger areas, with
// the engine's own step budget. A call must stay within 100 ms and a frame within 200 ms on one
// core; run it under taskset to pin it.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_cores.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "interact/interaction.hpp"
#include "sample_game/sample_game.hpp"
#include "script/net_script_assembler.hpp"
#include "script/quest_runtime.hpp"
#include "world/game_session.hpp"

namespace {

using namespace orvane;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Body {
    const char* name;
    const char* code;  // NetScript text of the function body
    // Puts the game into the state the body is measured in, before every call.
    std::function<void(game::GameSession&, interact::Interaction&)> prepare;
};

// The body's code in place of the function's, which then runs for anyone.
void install(script::ScriptTree& tree, int index, const char* body) {
    const script::AssemblyResult r =
        script::assemble_net_script(std::string("funktion \"Messung\"\n") + body + "ende\n");
    if (r.functions.size() != 1 || !r.functions[0].ok) {
        std::fprintf(stderr, "bench_script: the body does not assemble: %s\n", body);
        std::exit(1);
    }
    script::ScriptFunction& f = tree.tables.functions[static_cast<std::size_t>(index)];
    f.offset = static_cast<std::int32_t>(tree.funk_code.size());
    f.length = static_cast<std::int32_t>(r.functions[0].code.size());
    f.quest = -1;
    tree.funk_code.insert(tree.funk_code.end(), r.functions[0].code.begin(), r.functions[0].code.end());
}

// Every creature and object the game may hold, named in a few dozen names, in eight groups of
// which the last is dead.
void fill_population(game::Population& p) {
    for (std::size_t i = p.creatures.size(); i < game::creature_limit; ++i) {
        game::CreatureRecord c;
        c.name = "Kreatur " + std::to_string(i % 40);
        c.type = 5;
        c.group = static_cast<std::int32_t>(i % 8);
        c.dead = c.group == 7;
        c.x = 173000.0 + static_cast<double>(i % 200) * 20.0;
        c.y = 171000.0 + static_cast<double>(i / 200) * 20.0;
        p.add_creature(std::move(c));
    }
    for (std::size_t i = p.objects.size(); i < game::object_limit; ++i) {
        game::WorldObject o;
        o.name = "Ding " + std::to_string(i % 40);
        o.type = 7;
        o.cell_x = 3200 + static_cast<std::int32_t>(i % 200);
        o.cell_y = 3200 + static_cast<std::int32_t>(i / 200) % 200;
        p.add_object(std::move(o));
    }
}

// The trigger areas at their limit but for one world-wide area, which the body adds itself.
void fill_areas(interact::TriggerSet& t) {
    const std::size_t world = 100 * 100;
    int n = 0;
    while (t.area_count + world <= interact::trigger_area_limit - world) {
        t.add_area("Feld " + std::to_string(n++), 0, 0, 6399, 6399, 0);
    }
    for (int i = 0; t.area_count < interact::trigger_area_limit - world; ++i) {
        t.add_area("Fleck " + std::to_string(i), (i * 37) % 6400, (i * 91) % 6400, (i * 37) % 6400, (i * 91) % 6400, 0);
    }
}

}  // namespace

int main() {
    bench::print_allowed_cores();
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("orvane_bench_script_" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root);
    install_mods(nullptr);
    sample::write_sample_game(root / "game");
    const GameFiles files((root / "game").string(), (root / "no_mods").string());

    game::GameSessionOptions options;
    options.start.hero_class = 1;
    options.start.hero_name = "Messheld";
    game::GameSession session(files, options);
    interact::Interaction interaction(session);
    while (!session.advance_start()) {
    }
    script::QuestRuntime& runtime = *session.quest_runtime;
    script::ScriptTree& tree = *session.script_tree;
    const game::PopulationState started{session.population.creatures, session.population.objects,
                                        session.population.next_id};
    fill_population(session.population);
    const game::PopulationState full{session.population.creatures, session.population.objects,
                                     session.population.next_id};
    fill_areas(interaction.triggers);
    std::printf("population %zu creatures, %zu objects; %zu trigger areas; step budget %llu\n",
                session.population.creatures.size(), session.population.objects.size(), interaction.triggers.area_count,
                static_cast<unsigned long long>(runtime.step_budget()));

    const auto keep_full = [&](game::GameSession& s, interact::Interaction&) {
        if (s.population.next_id != full.next_id) s.population.restore(full);
    };
    const auto from_start = [&](game::GameSession& s, interact::Interaction&) { s.population.restore(started); };
    std::string many_operands = "AddGold";
    for (int i = 0; i < 1000; ++i) many_operands += " 0B:1";
    many_operands += "\nToBegin\n";
    const std::string long_text = "Text 1E:\"" + std::string(8000, 'x') + "+Var(x)\"\nToBegin\n";
    const std::vector<Body> bodies = {
        {"CreateNPC, DelNPC, ToBegin",
         "CreateNPC 01:\"Wanderer\" 02:5 04:(3236,3231,0)\nDelNPC 01:\"Niemand\"\nToBegin\n", keep_full},
        {"SetBaseTrigger (world), DelBaseTrigger, ToBegin",
         "SetBaseTrigger 01:\"Welt\" 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:\"Welt\"\nToBegin\n", keep_full},
        {"SetBaseTrigger (world), DelBaseTrigger at a place, ToBegin",
         "SetBaseTrigger 01:\"Welt\" 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:\"Welt\" 0C:(3200,3200,0)\n"
         "ToBegin\n",
         keep_full},
        {"GroupIsDead, ToBegin", "GroupIsDead 0B:7\nToBegin\n", keep_full},
        {"CreateNPC, ToBegin", "CreateNPC 01:\"Wanderer\" 02:5 04:(3236,3231,0)\nToBegin\n", from_start},
        {"CreateNPC, DelNPC of it, ToBegin",
         "CreateNPC 01:\"Niemand\" 02:5 04:(3236,3231,0)\nDelNPC 01:\"Niemand\"\nToBegin\n", from_start},
        {"FillSector of a sector, ToBegin", "FillSector 19:(5,1,0) 34:(50,50) 35:(4000,1,1)\nToBegin\n", from_start},
        {"AddGold with 1000 operands, ToBegin", many_operands.c_str(), keep_full},
        {"Text of 8000 characters, ToBegin", long_text.c_str(), keep_full},
        {"ToBegin", "ToBegin\n", keep_full},
        {"IF over a skipped branch, ToBegin",
         "IF 48:0,\"Nie\"\nAddGold 0B:1\nAddGold 0B:1\nAddGold 0B:1\nAddGold 0B:1\nAddGold 0B:1\nAddGold "
         "0B:1\nAddGold 0B:1\nAddGold 0B:1\nELSE\nToBegin\n",
         keep_full},
    };

    const int index = tree.tables.find_function("Wolfsjagd_Ablehnen");
    if (index <= 0) {
        std::fprintf(stderr, "bench_script: the sample game lacks its function\n");
        return 1;
    }
    double worst_call = 0.0;
    double worst_frame = 0.0;
    std::printf("%-60s %12s %12s %12s %12s\n", "body", "least call", "call ms", "frame ms", "steps");
    for (const Body& body : bodies) {
        install(tree, index, body.code);
        double call_ms = 0.0;
        double least_ms = 1e9;
        for (int round = 0; round < 5; ++round) {
            body.prepare(session, interaction);
            runtime.begin_frame();
            const Clock::time_point start = Clock::now();
            runtime.call_function(index, script::CallContext{-1, -1, 0, 0});
            const double ms = ms_since(start);
            call_ms = std::max(call_ms, ms);
            least_ms = std::min(least_ms, ms);
        }
        const std::uint64_t steps = runtime.step_count();
        // A frame: the dialog queue starts up to eight dialogs; the frame's budget stops them.
        double frame_ms = 0.0;
        for (int round = 0; round < 3; ++round) {
            body.prepare(session, interaction);
            runtime.begin_frame();
            const Clock::time_point start = Clock::now();
            for (int call = 0; call < interact::dialog_starts_per_frame; ++call) {
                runtime.call_function(index, script::CallContext{-1, -1, 0, 0});
            }
            frame_ms = std::max(frame_ms, ms_since(start));
        }
        std::printf("%-60s %12.1f %12.1f %12.1f %12llu\n", body.name, least_ms, call_ms, frame_ms,
                    static_cast<unsigned long long>(steps));
        worst_call = std::max(worst_call, call_ms);
        worst_frame = std::max(worst_frame, frame_ms);
    }
    std::printf("worst call %.1f ms (bound 100), worst frame %.1f ms (bound 200)\n", worst_call, worst_frame);
    std::filesystem::remove_all(root);
    return 0;
}
