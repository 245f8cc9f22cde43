// The time of the scripts of mods that loop: the worst single top-level call and the worst frame
// of each looping body, on the sample game with a mod's own world of 100 x 100 sectors, a full
// population and full trigger areas, with the engine's own step budget and clock. A call must
// stay within 100 ms and a frame within 200 ms on one core; run it under taskset to pin it.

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
#include "sample_game/world_sector_writer.hpp"
#include "script/quest_runtime.hpp"
#include "script_body.hpp"
#include "started_game.hpp"
#include "world/game_session.hpp"

namespace {

using namespace orvane;
using bench::Clock;
using bench::ms_since;

using Prepare = std::function<void(game::GameSession&, interact::Interaction&)>;

struct Body {
    std::string name;
    std::string code;                    // NetScript text of the function body, or
    std::vector<std::uint8_t> raw = {};  // its records as they are, for what the text cannot write
    // Puts the game into the state the body is measured in, before every call.
    Prepare prepare = {};
};

// The body's code in place of the function's, which then runs for anyone.
void install(script::ScriptTree& tree, int index, const Body& body) {
    if (!bench::install_body(tree, index, body.code, body.raw)) {
        std::fprintf(stderr, "bench_script: the body does not assemble: %s\n", body.name.c_str());
        std::exit(1);
    }
}

std::string long_name(std::size_t size, const std::string& tail) { return std::string(size - tail.size(), 'n') + tail; }

std::string var_parts(std::size_t parts) {
    std::string name = "v";
    for (std::size_t i = 0; i < parts; ++i) name += "+Var()";
    return name;
}

std::vector<std::uint8_t> record_bytes(std::uint16_t opcode) {
    return {static_cast<std::uint8_t>(opcode & 0xFF), static_cast<std::uint8_t>(opcode >> 8), 4, 0};
}

void write_file(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::FILE* f = std::fopen(path.string().c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
        std::fprintf(stderr, "bench_script: cannot write %s\n", path.string().c_str());
        std::exit(1);
    }
    std::fclose(f);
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

// The trigger areas at their limit but for one world-wide area, which the body adds itself; with
// a prefix, every name is the prefix, a letter and six digits.
void fill_areas(interact::TriggerSet& t, const std::string& prefix = {}) {
    t.areas.clear();
    t.recount_areas();
    const auto name = [&](const char* plain, int n) {
        if (prefix.empty()) return plain + std::to_string(n);
        char digits[8];
        std::snprintf(digits, sizeof digits, "%06d", n % 1000000);
        return prefix + plain[1] + digits;
    };
    const std::size_t world = 100 * 100;
    int n = 0;
    while (t.area_count + world <= interact::trigger_area_limit - world) {
        t.add_area(name("Feld ", n++), 0, 0, 6399, 6399, 0);
    }
    for (int i = 0; t.area_count < interact::trigger_area_limit - world; ++i) {
        t.add_area(name("Fleck ", i), (i * 37) % 6400, (i * 91) % 6400, (i * 37) % 6400, (i * 91) % 6400, 0);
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
    // A mod that ships its own world of 100 x 100 sectors.
    const sample::WorldSectorFiles world = sample::mod_world_files();
    write_file(root / "mods" / "welt" / "World" / "sectors.wldx", world.wldx);
    write_file(root / "mods" / "welt" / "World" / "sectors.keyx", world.keyx);
    write_file(root / "mods" / "welt" / "mod.ini", {'[', 'M', 'o', 'd', ']', '\n'});
    write_file(root / "mods" / "load_order.txt", {'w', 'e', 'l', 't', '\n'});
    const GameFiles files((root / "game").string(), (root / "mods").string());

    bench::StartedGame game(files);
    game::GameSession& session = game.session;
    interact::Interaction& interaction = game.interaction;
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

    // The sounds a frame asked for are taken by the game at its end.
    const auto keep_full = [&](game::GameSession& s, interact::Interaction&) {
        if (s.population.next_id != full.next_id) s.population.restore(full);
        s.script_host->take_sounds();
    };
    const auto from_start = [&](game::GameSession& s, interact::Interaction&) { s.population.restore(started); };
    // Every sector of the mod's world but the nine around the hero unloaded again, as the game
    // evicts them between frames.
    const auto fresh_world = [&](game::GameSession& s, interact::Interaction& in) {
        keep_full(s, in);
        s.cell_grid.store->cache.clear();
    };
    // The dialog table as the game started: the entries of a looping dialog go with its frame.
    const script::QuestRuntimeState begun = runtime.save_state();
    const auto fresh_dialogs = [&](game::GameSession& s, interact::Interaction& in) {
        keep_full(s, in);
        if (s.quest_runtime->dialog_entries().size() != begun.dialog_entries.size()) {
            s.quest_runtime->restore_state(begun);
        }
    };
    // The variables as the game started: how many a looping script may keep is not a question of time.
    const auto fresh_variables = [&](game::GameSession& s, interact::Interaction& in) {
        keep_full(s, in);
        s.quest_runtime->restore_state(begun);
    };
    const std::string loop = "\nToBegin\n";
    std::string many_operands = "AddGold";
    for (int i = 0; i < 1000; ++i) many_operands += " 0B:1";
    std::string conditions = "IF";
    for (int i = 0; i < 1000; ++i) conditions += " 48:0,\"v" + std::to_string(i) + "\"";
    std::string every_sector;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 100; ++x) {
            every_sector +=
                "SetTriggerState 04:(" + std::to_string(x * 64 + 10) + "," + std::to_string(y * 64 + 10) + ",0) 0B:1\n";
        }
    }
    // Open, close, lock and unlock flags in turn.
    const auto flags = [](std::size_t count) {
        static const char* const flag[] = {" 0F", " 10", " 06", " 07"};
        std::string out;
        for (std::size_t i = 0; i < count; ++i) out += flag[i % 4];
        return out;
    };
    const std::string n60 = "\"" + long_name(60000, "Ende") + "\"";
    const std::string n20 = "\"" + long_name(20000, "Text") + "\"";
    const std::string n10 = "\"" + long_name(10000, "Welt") + "\"";
    const std::string parts = "\"" + var_parts(10000) + "\"";
    std::vector<std::uint8_t> raw_entry = record_bytes(40);
    const std::vector<std::uint8_t> to_begin = record_bytes(111);
    raw_entry.insert(raw_entry.end(), to_begin.begin(), to_begin.end());
    std::vector<Body> bodies = {
        // The bodies of the first looping mods.
        {"CreateNPC, DelNPC, ToBegin",
         "CreateNPC 01:\"Wanderer\" 02:5 04:(3236,3231,0)\nDelNPC 01:\"Niemand\"" + loop,
         {},
         keep_full},
        {"SetBaseTrigger (world), DelBaseTrigger, ToBegin",
         "SetBaseTrigger 01:\"Welt\" 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:\"Welt\"" + loop,
         {},
         keep_full},
        {"SetBaseTrigger (world), DelBaseTrigger at a place, ToBegin",
         "SetBaseTrigger 01:\"Welt\" 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:\"Welt\" 0C:(3200,3200,0)" + loop,
         {},
         keep_full},
        {"GroupIsDead, ToBegin", "GroupIsDead 0B:7" + loop, {}, keep_full},
        {"CreateNPC, ToBegin", "CreateNPC 01:\"Wanderer\" 02:5 04:(3236,3231,0)" + loop, {}, from_start},
        {"CreateNPC, DelNPC of it, ToBegin",
         "CreateNPC 01:\"Niemand\" 02:5 04:(3236,3231,0)\nDelNPC 01:\"Niemand\"" + loop,
         {},
         from_start},
        {"FillSector of a sector, ToBegin", "FillSector 19:(5,1,0) 34:(50,50) 35:(4000,1,1)" + loop, {}, from_start},
        {"AddGold with 1000 operands, ToBegin", many_operands + loop, {}, keep_full},
        {"Text of 8000 characters, ToBegin", "Text 1E:\"" + std::string(8000, 'x') + "+Var(x)\"" + loop, {}, keep_full},
        {"ToBegin", "ToBegin\n", {}, keep_full},
        {"IF over a skipped branch, ToBegin",
         "IF 48:0,\"Nie\"\nAddGold 0B:1\nAddGold 0B:1\nAddGold 0B:1\nAddGold 0B:1\nAddGold 0B:1\nAddGold "
         "0B:1\nAddGold 0B:1\nAddGold 0B:1\nELSE" +
             loop,
         {},
         keep_full},
        // The bodies of the new hostile mods.
        {"10,000 SetTriggerState 04:(x,y,0) over the mod's world", every_sector, {}, fresh_world},
        {"SetBaseTrigger (world) named by 10,000 characters, DelBaseTrigger, ToBegin",
         "SetBaseTrigger 01:" + n10 + " 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:" + n10 + loop,
         {},
         keep_full},
        {"SetVar with 10,000 +Var() parts, ToBegin", "SetVar 01:" + parts + " 0B:1" + loop, {}, keep_full},
        {"CallFunktion with 10,000 +Var() parts, ToBegin", "CallFunktion 01:" + parts + loop, {}, keep_full},
        {"raw DialogEintrag with an empty body, ToBegin", "", raw_entry, fresh_dialogs},
        {"SetVar v+Var(i), IncVar i, ToBegin",
         "SetVar 01:\"v+Var(i)\" 0B:1\nIncVar 01:\"i\" 0B:1" + loop,
         {},
         fresh_variables},
        {"CreateNPC with a 20 KB name, ToBegin",
         "CreateNPC 01:" + n20 + " 02:5 04:(3236,3231,0)" + loop,
         {},
         from_start},
        {"CreateObj with a 20 KB name, ToBegin",
         "CreateObj 01:" + n20 + " 02:7 04:(3236,3231,0)" + loop,
         {},
         from_start},
        {"QuestBook with a 60 KB text, ToBegin", "QuestBook 0B:1 0B:1 01:" + n60 + loop, {}, keep_full},
        // The rest of the script work table: every operation with its worst operands.
        {"CreateNPC named by 10,000 +Var() parts, ToBegin",
         "CreateNPC 01:" + parts + " 02:5 04:(3236,3231,0)" + loop,
         {},
         from_start},
        {"DelNPC of a 60 KB name, ToBegin", "DelNPC 01:" + n60 + loop, {}, keep_full},
        {"IncVar with 10,000 +Var() parts, ToBegin", "IncVar 01:" + parts + " 0B:1" + loop, {}, keep_full},
        {"SetVarBit with 10,000 +Var() parts, ToBegin", "SetVarBit 01:" + parts + " 0B:3" + loop, {}, keep_full},
        {"RndVar with 10,000 +Var() parts, ToBegin", "RndVar 01:" + parts + " 0B:1 0B:9" + loop, {}, keep_full},
        {"DeleteFunktionBlock with 10,000 +Var() parts in a skipped branch",
         "IF 48:0,\"Nie\"\nDeleteFunktionBlock 01:" + parts + "\nELSE" + loop,
         {},
         keep_full},
        {"DefPos with a 60 KB name, ToBegin", "DefPos 01:" + n60 + " 0B:1 0B:2" + loop, {}, keep_full},
        {"Teleport to a 60 KB position name, ToBegin", "Teleport 01:\"Held\" 04:@" + n60 + loop, {}, keep_full},
        {"NPC_Goto of a 60 KB name, ToBegin", "NPC_Goto 01:" + n60 + " 04:(3236,3231,0)" + loop, {}, keep_full},
        {"Text with 10,000 +Var() parts, ToBegin", "Text 1E:" + parts + loop, {}, keep_full},
        {"SetButton with 30 KB names, ToBegin",
         "SetButton 01:\"" + long_name(30000, "a") + "\" 01:\"" + long_name(30000, "b") + "\"" + loop,
         {},
         keep_full},
        {"Popup of a 60 KB name, ToBegin", "Popup 01:" + n60 + loop, {}, keep_full},
        {"PlaySound of a 60 KB name, ToBegin", "PlaySound 01:" + n60 + loop, {}, keep_full},
        {"ExitQuest of a 60 KB quest name, ToBegin", "ExitQuest 01:" + n60 + loop, {}, keep_full},
        {"CreateTrigger with a 60 KB name, ToBegin", "CreateTrigger 01:" + n60 + loop, {}, keep_full},
        {"SetObjState of a 60 KB name, ToBegin", "SetObjState 01:" + n60 + " 0F" + loop, {}, keep_full},
        // Many flags on one long key: the name itself, or the 64 KB trigger of an object.
        {"SetObjState with 32,000 flags on a 32 KB name, ToBegin",
         "SetObjState 01:\"" + long_name(32000, "Tor") + "\"" + flags(32000) + loop,
         {},
         keep_full},
        {"CreateObj with a 64 KB trigger, SetObjState with 65,000 flags, ToBegin",
         "CreateObj 01:\"Tor\" 02:7 04:(3236,3231,0) 29:\"" + long_name(65000, "Tor") + "\"\nSetObjState 01:\"Tor\"" +
             flags(65000) + loop,
         {},
         from_start},
        {"SetTriggerState by a 60 KB name, ToBegin", "SetTriggerState 01:" + n60 + " 0B:1" + loop, {}, keep_full},
        {"TriggerId of a 60 KB name, ToBegin", "TriggerId 01:" + n60 + " 0B:5" + loop, {}, keep_full},
        {"ActObj of a 60 KB name, ToBegin", "ActObj 01:" + n60 + loop, {}, keep_full},
        {"IF with 1000 conditions, ToBegin", conditions + "\nAddGold 0B:1\nELSE" + loop, {}, keep_full},
    };

    const int index = tree.tables.find_function("Wolfsjagd_Ablehnen");
    if (index <= 0) {
        std::fprintf(stderr, "bench_script: the sample game lacks its function\n");
        return 1;
    }
    double worst_call = 0.0;
    double worst_frame = 0.0;
    std::printf("%-72s %10s %10s %10s %10s\n", "body", "least call", "call ms", "frame ms", "steps");
    const auto measure = [&](const Body& body) {
        install(tree, index, body);
        double call_ms = 0.0;
        double least_ms = 1e9;
        std::uint64_t steps = 0;
        bool clocked = false;  // a call ended with steps left: its time was spent
        for (int round = 0; round < 5; ++round) {
            body.prepare(session, interaction);
            runtime.begin_frame();
            const Clock::time_point start = Clock::now();
            const bool ran = runtime.call_function(index, script::CallContext{-1, -1, 0, 0});
            clocked = clocked || (!ran && runtime.step_count() < runtime.step_budget());
            const double ms = ms_since(start);
            call_ms = std::max(call_ms, ms);
            least_ms = std::min(least_ms, ms);
            steps = std::max(steps, runtime.step_count());
        }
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
        std::printf("%-72s %10.1f %10.1f %10.1f %10llu%s\n", body.name.substr(0, 72).c_str(), least_ms, call_ms,
                    frame_ms, static_cast<unsigned long long>(steps), clocked ? " (clock)" : "");
        worst_call = std::max(worst_call, call_ms);
        worst_frame = std::max(worst_frame, frame_ms);
    };
    for (const Body& body : bodies) measure(body);

    // The entries a looping dialog piled up over 100 frames, found by the hover's look-up.
    {
        Body dialog{"raw DialogEintrag, 100 frames", "", raw_entry, keep_full};
        install(tree, index, dialog);
        runtime.restore_state(begun);
        for (int frame = 0; frame < 100; ++frame) {
            runtime.begin_frame();
            for (int call = 0; call < interact::dialog_starts_per_frame; ++call) {
                runtime.call_function(index, script::CallContext{-1, -1, 0, 0});
            }
        }
        const Clock::time_point start = Clock::now();
        interaction.dialog_table_entry("Niemand");
        std::printf("%-72s %10.3f ms for %zu entries\n", "hover look-up of a dialog after 100 frames of entries",
                    ms_since(start), runtime.dialog_entries().size());
        runtime.restore_state(begun);
    }

    // Areas named alike by 2,000 characters, all 65,535 of them.
    const std::string prefix = long_name(1993, "x");
    fill_areas(interaction.triggers, prefix);
    const std::string alike = "\"" + prefix + "W000000\"";
    measure({"SetBaseTrigger/DelBaseTrigger among 65,535 areas named by 2,000 chars",
             "SetBaseTrigger 01:" + alike + " 04:(0,0,0) 0D:(6399,6399,0)\nDelBaseTrigger 01:" + alike + loop,
             {},
             keep_full});

    std::printf("worst call %.1f ms (bound 100), worst frame %.1f ms (bound 200)\n", worst_call, worst_frame);
    std::filesystem::remove_all(root);
    return 0;
}
