// Script execution: the input is the code of one function of the started sample game's quest
// tree, run through the script host and the interaction layer, then a few frames of the game.
// The first byte chooses how it runs, the second which function's code it replaces (and so its
// name and quest), the third whose creature owns it; the rest is its code (records and their
// arguments). Every input runs on the game as it was after its start, with the engine's own step
// budget and frame budget: the call and its dialog's buttons make one frame, the updates after
// it another, so that an input takes at most what two frames of the engine may take and the
// fuzzer's timeout finds any record whose work the budget does not bound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "fuzz_game.hpp"
#include "save/game_state.hpp"
#include "script/quest_runtime.hpp"
#include "script/script_record.hpp"

// The sample game is written and started before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvane::fuzz::fuzz_game();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    if (size < 3) return 0;
    fuzz::FuzzGame& game = fuzz::fuzz_game();
    game.restore();
    game::GameSession& session = *game.session;
    interact::Interaction& interaction = *game.interaction;
    script::ScriptTree& tree = *session.script_tree;
    auto& functions = tree.tables.functions;
    if (functions.size() < 2) return 0;

    const std::uint8_t how = data[0];
    const int index = 1 + static_cast<int>(data[1] % (functions.size() - 1));
    script::ScriptFunction& function = functions[static_cast<std::size_t>(index)];
    function.offset = static_cast<std::int32_t>(tree.funk_code.size());
    function.length = static_cast<std::int32_t>(size - 3);
    tree.funk_code.insert(tree.funk_code.end(), data + 3, data + size);

    std::int32_t owner = 0;
    const auto& creatures = session.population.creatures;
    if (!creatures.empty() && data[2] != 0) owner = static_cast<std::int32_t>(creatures[data[2] % creatures.size()].id);

    script::QuestRuntime& runtime = *session.quest_runtime;
    runtime.begin_frame();
    switch (how & 3) {
        case 0: {  // a sector's Init, Enter or Leave at the start or next to it
            const std::int32_t sx = session.start_cell_x / 64 + ((how >> 2) & 1);
            const std::int32_t sy = session.start_cell_y / 64 + ((how >> 3) & 1);
            session.script_host->set_script_phase((how >> 4) & 3, sx, sy);
            runtime.call_function(index, script::CallContext{-1, -1, 0, 0});
            session.script_host->set_script_phase(4, -1, -1);
            break;
        }
        case 1:  // a dialog of the creature, its buttons pressed in turn
            interaction.start_dialog(owner, function.name);
            for (std::int32_t b = 0; b < ((how >> 2) & 3); ++b) {
                interaction.update(0.05);
                interaction.press_button(b);
            }
            break;
        case 2:  // a function the game calls for the creature
            runtime.call_function(index, script::CallContext{-1, -1, owner, 0});
            break;
        default: {  // a function of one of the tree's quests
            const auto& quests = tree.tables.quests;
            const std::int32_t quest = quests.empty() ? -1 : quests[(how >> 2) % quests.size()].id;
            runtime.call_function(index, script::CallContext{index, quest, owner, 0});
            break;
        }
    }
    // The hero uses an object: a chest runs its fill function, a lever its trigger.
    const auto& objects = session.population.objects;
    if ((how & 0x20) != 0 && !objects.empty())
        interaction.use_now(static_cast<std::int32_t>(objects[data[2] % objects.size()].id));
    runtime.begin_frame();
    for (int i = 0; i < 1 + ((how >> 6) & 3); ++i) {
        session.update(0.05);
        interaction.update(0.05);
    }
    // Whatever a script made of the game saves, and what was saved loads again.
    std::string error;
    std::vector<std::uint8_t> saved;
    try {
        saved = save_game_state(session, interaction);
    } catch (const std::exception&) {
        return 0;  // refused with its error: nothing is lost
    }
    if (!load_game_state(session, interaction, saved.data(), saved.size(), &error)) {
        std::fprintf(stderr, "script_run_fuzz: a game a script made saves but does not load: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
