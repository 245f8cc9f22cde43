// PAK/sndProfiles.pak as the sound bank reads it, with every event's sounds.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "audio/sound_bank.hpp"
#include "fuzz_support.hpp"

// Opens the input as a profile archive, questions each profile about its events, then looks up 1
// whether or not the archive holds it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        orvane::SpfArchive archive(orvane::fuzz::write_scratch("sndProfiles.pak", data, size));
        for (const orvane::SoundProfile& profile : archive.profiles()) {
            // The range is fixed at 0 to 7, whatever the profile contains.
            for (std::uint32_t event = 0; event < 8; ++event) {
                (void)profile.event_sounds(event);
                (void)profile.event_empty(event);
            }
        }
        (void)archive.find(1);
    } catch (const std::exception&) {
    }
    return 0;
}
