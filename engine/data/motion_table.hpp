#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/byte_view.hpp"

namespace orvane {

// One record of PAK/MOTIONS.PAK; the table is indexed by motion number.
struct MotionRecord {
    static constexpr std::size_t disk_size = 198;

    std::array<std::uint16_t, 4> head_words{};  // disk offset 0
    std::array<std::uint32_t, 4> block_a{};     // disk offset 70
    std::array<std::uint32_t, 9> block_b{};     // disk offset 98
    std::uint16_t last_word = 0;                // disk offset 190
    std::array<std::uint8_t, disk_size> raw{};

    // The blocks' values read as the 32-bit floats of the motion timings.
    float block_a_float(std::size_t i) const { return std::bit_cast<float>(block_a.at(i)); }
    float block_b_float(std::size_t i) const { return std::bit_cast<float>(block_b.at(i)); }
};

std::vector<MotionRecord> read_motion_table(const std::string& path);
std::vector<MotionRecord> parse_motion_table(ByteView bytes);
MotionRecord decode_motion_record(ByteView record);

}  // namespace orvane
