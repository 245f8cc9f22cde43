#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// A 184-byte PAK/sndProfiles.pak entry.
struct SoundProfileSpec {
    std::string name;  // cut or NUL-padded to 32 bytes
    std::uint32_t extra = 0;
    std::array<std::array<std::uint16_t, 8>, 8> sounds{};  // [event][variant]
};
std::vector<unsigned char> sound_profile_bytes(const SoundProfileSpec& p);

// "SPF" version 1; an entry without data gets offset 0 and size 0.
std::vector<unsigned char> sound_profiles_pak_file(const std::vector<std::vector<unsigned char>>& entries);

}  // namespace orvane::sample
