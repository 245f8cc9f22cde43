// A save of the original program (GAME%02d.PAK) imported whole and put into the started sample
// game, whose hero class and campaign are those of the sample's save, with the world merge into
// the interaction layer (quest book, dialog pictures, chests, triggers, ground items); then the
// game runs a few frames, saves in the engine's own format, and what it saved must load again and
// save the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "fuzz_game.hpp"
#include "interact/interaction_state.hpp"
#include "save/game_state.hpp"
#include "save/original_save.hpp"

// The sample game is written and started before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvane::fuzz::fuzz_game(orvane::fuzz::native_save_class);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    OriginalSave save;
    try {
        save = import_original_save(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    fuzz::FuzzGame& game = fuzz::fuzz_game(fuzz::native_save_class);
    game.restore();
    std::vector<std::string> warnings = save.warnings;
    std::string error;
    if (!apply_imported_save(*game.session, save, warnings, &error)) return 0;
    // As the save slots continue a native save.
    interact::reset_interaction_state(*game.interaction);
    apply_original_world(*game.session, *game.interaction, save, warnings);
    for (int i = 0; i < 3; ++i) {
        game.session->update(0.05);
        game.interaction->update(0.05);
    }
    std::vector<std::uint8_t> saved;
    try {
        saved = save_game_state(*game.session, *game.interaction);
    } catch (const std::exception&) {
        return 0;  // a save that is refused is reported; only one written and then unreadable is lost
    }
    if (!load_game_state(*game.session, *game.interaction, saved.data(), saved.size(), &error)) {
        std::fprintf(stderr, "native_save_import_fuzz: an imported game saved what does not load: %s\n", error.c_str());
        std::abort();
    }
    if (save_game_state(*game.session, *game.interaction) != saved) {
        std::fprintf(stderr, "native_save_import_fuzz: an imported game loads as another game\n");
        std::abort();
    }
    return 0;
}
