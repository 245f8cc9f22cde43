// A save of the original program (GAME%02d.PAK) imported whole and put into the started sample
// game, whose hero class and campaign are those of the sample's save; then the game runs a few
// frames.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "fuzz_game.hpp"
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
    for (int i = 0; i < 3; ++i) {
        game.session->update(0.05);
        game.interaction->update(0.05);
    }
    return 0;
}
