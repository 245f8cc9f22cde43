#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::sample {

// A 198-byte PAK/MOTIONS.PAK record; the bytes between the fields are filled with filler.
struct MotionRecordSpec {
    std::array<std::uint16_t, 4> head_words{};
    std::array<float, 4> block_a{};
    std::array<float, 9> block_b{};
    std::uint16_t last_word = 0;
    std::uint8_t filler = 0;
};
std::vector<unsigned char> motion_record_bytes(const MotionRecordSpec& m);

// "MHP" version 1 with the records.
std::vector<unsigned char> motions_pak_file(const std::vector<std::vector<unsigned char>>& records);

}  // namespace orvane::sample
