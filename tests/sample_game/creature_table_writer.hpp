#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orvane::sample {

// An 86-byte PAK/Creature.pak record; bonus_kind and bonus_target are written as the
// interleaved pairs of the file.
struct CreatureRecordSpec {
    std::uint32_t id = 0;
    std::uint8_t creature_class = 0;
    std::uint8_t byte_5 = 0;
    std::uint8_t flags = 0;
    std::uint8_t byte_7 = 0;
    std::uint16_t exp_a = 0;
    std::uint16_t exp_b = 0;
    std::array<std::uint8_t, 6> base{};
    std::array<std::uint8_t, 2> bytes_18{};
    std::array<std::uint8_t, 2> skills{};
    std::array<std::uint8_t, 16> skills_extra{};
    std::uint16_t speed_walk = 0;
    std::uint16_t speed_run = 0;
    std::array<std::uint8_t, 6> bonus_kind{};
    std::array<std::uint8_t, 6> bonus_target{};
    std::array<std::uint8_t, 6> bonus_value{};
    std::array<std::uint8_t, 6> bonus_class{};
    std::array<std::array<std::uint8_t, 5>, 4> damping{};
};
std::vector<unsigned char> creature_record_bytes(const CreatureRecordSpec& c);

// "CIF" version 0 with the records.
std::vector<unsigned char> creature_pak_file(const std::vector<std::vector<unsigned char>>& records);

}  // namespace orvane::sample
