#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// One profile of PAK/sndProfiles.pak: sound numbers for 8 events with 8 variants each.
struct SoundProfileRecord {
    static constexpr std::size_t disk_size = 184;

    std::string name;
    std::uint32_t extra = 0;
    std::array<std::array<std::uint16_t, 8>, 8> sounds{};  // [event][variant]
    std::array<std::uint8_t, disk_size> raw{};
};

// One record per directory entry; entries without a 184-byte profile give empty records.
std::vector<SoundProfileRecord> read_sound_profiles(const std::string& path);

}  // namespace orvane
