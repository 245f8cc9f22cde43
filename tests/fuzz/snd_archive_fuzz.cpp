// PAK/sound.pak: the directory and every sound loaded as a clip.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "audio/sound_bank.hpp"
#include "fuzz_support.hpp"

// Opens the input as a sound archive through a scratch file and loads its sounds by number.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        orvane::SndArchive archive(orvane::fuzz::write_scratch("sound.pak", data, size));
        int loaded = 0;
        for (std::uint32_t number : archive.numbers()) {
            try {
                (void)archive.kind(number);
                (void)archive.load_clip(number);
            } catch (const std::exception&) {
            }
            // Sounds that throw count as well, so an input costs at most 32 attempts.
            if (++loaded == 32) break;
        }
    } catch (const std::exception&) {
    }
    return 0;
}
