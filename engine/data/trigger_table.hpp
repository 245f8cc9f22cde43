/*
 * Declares the parsed form of the trigger file and the two ways to get it, from a path or from
 * bytes already in memory.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "data/byte_view.hpp"

namespace orvane {

struct TriggerEntry {
    std::uint32_t key = 0;
    std::array<std::uint16_t, 4> words{};
    std::uint32_t value = 0;
    bool used = false;  // any of the 16 bytes is not 0
};

// World/Triggers.PAK.
struct TriggerTable {
    std::uint32_t head_value = 0;
    std::uint32_t dir_offset = 0;
    std::uint32_t dir_size = 0;
    // In file order, unused entries included.
    std::vector<TriggerEntry> entries;
};

TriggerTable read_trigger_table(const std::string& path);
TriggerTable parse_trigger_table(ByteView bytes);

}  // namespace orvane
