// PAK/sndProfiles.pak as the data layer reads it.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/sound_profiles.hpp"
#include "fuzz_support.hpp"

// Goes through a scratch file because the reader is given a path; a std::exception counts as a
// normal refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)orvane::read_sound_profiles(orvane::fuzz::write_scratch("sndProfiles.pak", data, size));
    } catch (const std::exception&) {
    }
    return 0;
}
