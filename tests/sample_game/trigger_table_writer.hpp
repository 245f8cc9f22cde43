#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::sample {

struct TriggerEntrySpec {
    std::uint32_t key = 0;
    std::array<std::uint16_t, 4> words{};
    std::uint32_t value = 0;
};

// World/Triggers.PAK: "TRG" version 1 with the entry count, head_value, the directory's
// offset (268, right behind the head) and size, then the 16-byte entries.
std::vector<unsigned char> triggers_pak_file(std::uint32_t head_value, const std::vector<TriggerEntrySpec>& entries);

}  // namespace orvane::sample
