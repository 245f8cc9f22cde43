// Section "INTR" of a save: read, applied to the started sample game, written again and read
// back. What one input applied is undone before the next.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <utility>
#include <vector>

#include "fuzz_game.hpp"
#include "interact/interaction_state.hpp"

// The sample game is written and started before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvane::fuzz::fuzz_game();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    fuzz::FuzzGame& game = fuzz::fuzz_game();
    interact::InteractionState state;
    try {
        state = interact::read_interaction_section(ByteView(data, size));
    } catch (const std::exception&) {
        return 0;
    }
    game.restore();
    interact::apply_interaction_state(*game.interaction, std::move(state));
    game.interaction->update(0.05);
    // What was applied saves, and the save reads again.
    const std::vector<std::uint8_t> body = interact::write_interaction_state(*game.interaction);
    try {
        (void)interact::read_interaction_section(ByteView(body.data(), body.size()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "intr_section_fuzz: an applied section saves unreadably: %s\n", e.what());
        std::abort();
    }
    return 0;
}
