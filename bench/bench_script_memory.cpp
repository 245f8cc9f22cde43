// What the scripts of mods that loop make the game keep: each body runs 100 frames of dialog
// starts in a new game of the sample game; then the script memory (counted by the budget, and
// the growth of the process), the save of that game (its size, its save and load times) and the
// worst frame. Script memory must stay within its budget, and the save and load well under a
// second. Run it under taskset to pin it to one core.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench_cores.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "interact/interaction.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/script_writer.hpp"
#include "save/game_state.hpp"
#include "savefile/save_slot_file.hpp"
#include "script/quest_runtime.hpp"
#include "script_body.hpp"
#include "started_game.hpp"
#include "world/game_session.hpp"

namespace {

using namespace orvane;
using bench::Clock;
using bench::ms_since;

// The resident size of the process in MB.
double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long pages = 0;
    unsigned long long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * 4096.0 / (1024.0 * 1024.0);
}

using Game = bench::StartedGame;

struct Body {
    const char* name;
    std::string code;
    std::vector<std::uint8_t> raw = {};
};

}  // namespace

// An argument runs only the bodies whose name contains it.
int main(int argc, char** argv) {
    bench::print_allowed_cores();
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() /
        ("orvane_bench_script_memory_" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(root);
    install_mods(nullptr);
    sample::write_sample_game(root / "game");
    const GameFiles files((root / "game").string(), (root / "no_mods").string());
    const std::string folder = (root / "save").string();

    const std::string long_text(60000, 'x');
    std::vector<std::uint8_t> raw_entries = sample::script_record(40);
    const std::vector<std::uint8_t> to_begin = sample::script_record(111);
    raw_entries.insert(raw_entries.end(), to_begin.begin(), to_begin.end());
    const std::vector<Body> bodies = {
        {"DialogEintrag without body, ToBegin", "", raw_entries},
        {"SetVar v+Var(i), IncVar i, ToBegin", "SetVar 01:\"v+Var(i)\" 0B:1\nIncVar 01:\"i\" 0B:1\nToBegin\n"},
        {"CreateNPC with a 60 KB name, ToBegin", "CreateNPC 01:\"" + long_text + "\" 02:5 04:(3236,3231,0)\nToBegin\n"},
        {"CreateObj with a 60 KB name, ToBegin", "CreateObj 01:\"" + long_text + "\" 02:7 04:(3236,3231,0)\nToBegin\n"},
        {"IncVar q, QuestBook q with a 60 KB text, ToBegin",
         "IncVar 01:\"q\" 0B:1\nQuestBook 0B:$\"q\" 0B:1 01:\"" + long_text + "\"\nToBegin\n"},
        {"SetBaseTrigger over the world, 10,000-character name",
         "SetBaseTrigger 01:\"" + std::string(10000, 'n') + "\" 04:(0,0,0) 0D:(6399,6399,0)\n"},
    };

    std::printf("script memory budget %llu bytes; 100 frames of %d dialog starts each\n",
                static_cast<unsigned long long>(script::script_memory_budget), interact::dialog_starts_per_frame);
    std::printf("%-52s %10s %10s %9s %9s %9s %10s %9s %9s %9s\n", "body", "counted MB", "budget MB", "RSS +MB",
                "frame ms", "vars", "entries", "save MB", "save ms", "file ms");
    std::printf("%-52s %10s %10s %9s %9s %9s %10s %9s %9s %9s\n", "", "", "", "", "", "", "", "", "load ms", "file ms");
    for (const Body& body : bodies) {
        if (argc > 1 && std::string(body.name).find(argv[1]) == std::string::npos) continue;
        const double rss_before = resident_mb();
        auto game = std::make_unique<Game>(files);
        script::QuestRuntime& runtime = *game->session.quest_runtime;
        const int index = game->session.script_tree->tables.find_function("Wolfsjagd_Ablehnen");
        if (index <= 0 || !bench::install_body(*game->session.script_tree, index, body.code, body.raw)) {
            std::fprintf(stderr, "bench_script_memory: cannot install %s\n", body.name);
            return 1;
        }
        double worst_frame = 0.0;
        for (int frame = 0; frame < 100; ++frame) {
            runtime.begin_frame();
            const Clock::time_point start = Clock::now();
            for (int call = 0; call < interact::dialog_starts_per_frame; ++call) {
                runtime.call_function(index, script::CallContext{-1, -1, 0, 0});
            }
            worst_frame = std::max(worst_frame, ms_since(start));
        }
        script::ScriptMemory& memory = game->session.script_host->memory();
        memory.recount();
        const double counted = static_cast<double>(memory.used()) / (1024.0 * 1024.0);
        const double rss = resident_mb() - rss_before;

        // The save of that game into a slot, and its load into a new game, each the median of 5:
        // the whole, and the part of it that writes and flushes or reads the file.
        std::vector<double> save_ms;
        std::vector<double> write_ms;
        std::vector<double> load_ms;
        std::vector<double> read_ms;
        std::size_t size = 0;
        for (int round = 0; round < 5; ++round) {
            const Clock::time_point start = Clock::now();
            SaveSlotFile file;
            file.slot = 1;
            file.name = "Messung";
            file.payload = save_game_state(game->session, game->interaction);
            const Clock::time_point written = Clock::now();
            if (!write_slot_file(folder, file)) std::printf("slot not written\n");
            write_ms.push_back(ms_since(written));
            save_ms.push_back(ms_since(start));
            size = build_slot_file_bytes(file).size();
        }
        auto loaded = std::make_unique<Game>(files);
        for (int round = 0; round < 5; ++round) {
            const Clock::time_point start = Clock::now();
            SaveSlotFile file;
            std::string error;
            if (!read_slot_file(folder, 1, file)) std::printf("slot not read\n");
            read_ms.push_back(ms_since(start));
            if (!load_game_state(loaded->session, loaded->interaction, file.payload.data(), file.payload.size(),
                                 &error)) {
                std::printf("load failed: %s\n", error.c_str());
            }
            load_ms.push_back(ms_since(start));
        }
        for (auto* v : {&save_ms, &write_ms, &load_ms, &read_ms}) std::sort(v->begin(), v->end());
        const double loaded_counted =
            static_cast<double>(loaded->session.script_host->memory().used()) / (1024.0 * 1024.0);
        std::printf("%-52s %10.2f %10.0f %9.1f %9.1f %9zu %10zu %9.2f %9.1f %9.1f\n", body.name, counted,
                    static_cast<double>(memory.budget()) / (1024.0 * 1024.0), rss, worst_frame,
                    runtime.variables().size(), runtime.dialog_entries().size(),
                    static_cast<double>(size) / (1024.0 * 1024.0), save_ms[2], write_ms[2]);
        std::printf("%-52s %10.2f %10s %9s %9s %9zu %10zu %9s %9.1f %9.1f\n", "  (the loaded game)", loaded_counted, "",
                    "", "", loaded->session.quest_runtime->variables().size(),
                    loaded->session.quest_runtime->dialog_entries().size(), "", load_ms[2], read_ms[2]);
    }
    std::filesystem::remove_all(root);
    return 0;
}
