// A whole save payload loaded into the started sample game (load_save_payload applies it with
// apply_save_payload), then the game runs a few frames and saves; what it saved must load
// again. An odd first byte seals the rest with a correct "CRC0" section, so that the section
// readers and the apply behind the checksum are reached.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_game.hpp"
#include "save/game_state.hpp"
#include "save/save_game.hpp"
#include "savefile/save_payload.hpp"

// The sample game is written and started before the first input, outside its time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    orvane::fuzz::fuzz_game();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvane;
    if (size < 1) return 0;
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    if (data[0] & 1) {
        const std::uint32_t crc = save_crc32(bytes.data(), bytes.size());
        append_u32(bytes, save_crc_tag);
        append_u32(bytes, 4);
        append_u32(bytes, crc);
    }
    fuzz::FuzzGame& game = fuzz::fuzz_game();
    game.restore();
    std::string error;
    std::vector<SaveSection> extensions;
    if (!load_save_payload(*game.session, bytes.data(), bytes.size(), &error, &extensions)) return 0;
    for (int i = 0; i < 3; ++i) {
        game.session->update(0.05);
        game.interaction->update(0.05);
    }
    std::vector<std::uint8_t> again;
    try {
        again = save_game_state(*game.session, *game.interaction);
    } catch (const std::exception&) {
        return 0;  // a save that is refused is reported; only one written and then unreadable is lost
    }
    if (!load_save_payload(*game.session, again.data(), again.size(), &error, nullptr)) {
        std::fprintf(stderr, "save_apply_fuzz: a loaded game saved what does not load again: %s\n", error.c_str());
        std::abort();
    }
    return 0;
}
