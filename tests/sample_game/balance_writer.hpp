#pragma once

// The tables of the game's bin folder. Counts are u32 ahead of what they count; all numbers
// little-endian.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane::sample {

using U32Pairs = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

struct RegionSpec {
    std::array<unsigned char, 16> head{};
    std::string name;  // NUL-padded to 32 bytes
    std::uint32_t value_a = 0;
    std::uint32_t value_b = 0;
    std::uint32_t value_c = 0;
    std::uint8_t value_d = 0;
};

struct BalanceSpec {
    std::vector<unsigned char> values;
    std::vector<std::pair<std::uint32_t, std::vector<std::array<std::uint32_t, 3>>>> table1;
    U32Pairs pairs_a;
    U32Pairs pairs_b;
    std::vector<std::array<std::uint32_t, 8>> horse_data;
    std::vector<std::array<std::uint32_t, 4>> effect_chances;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> weapon_skills;
    std::vector<RegionSpec> regions;
};
// bin/Balance.bin: the value block, table 1, two pair tables, horse data, effect chances,
// weapon skills and 64-byte region records, each behind its count.
std::vector<unsigned char> balance_bin_file(const BalanceSpec& spec);

// bin/World.bin: count, records of 3 x u32.
std::vector<unsigned char> world_bin_file(const std::vector<std::array<std::uint32_t, 3>>& records);
// bin/World2.bin: count, bytes.
std::vector<unsigned char> world2_bin_file(const std::vector<unsigned char>& bytes);

struct SetSpec {
    std::array<std::uint32_t, 10> numbers{};
    std::uint32_t value = 0xCCCCCCCC;  // the game's marker for an unset number
};
// bin/sets.bin: count, 112-byte records.
std::vector<unsigned char> sets_bin_file(const std::vector<SetSpec>& sets);

struct WeaponModSpec {
    std::array<std::uint32_t, 53> values{};
    std::vector<std::array<std::uint32_t, 6>> bonuses;
};
// bin/wpmod.bin: count, records of 53 x u32, a bonus count and 6 x u32 bonuses.
std::vector<unsigned char> wpmod_bin_file(const std::vector<WeaponModSpec>& records);

// bin/wea.bin: lists of count and u32 values up to the end of the file.
std::vector<unsigned char> wea_bin_file(const std::vector<std::vector<std::uint32_t>>& lists);

// A packed cell of bin/treppe.bin: x bits 0-12, y bits 13-25, level bits 26-31.
std::uint32_t stair_cell(std::uint32_t x, std::uint32_t y, std::uint32_t level);
// bin/treppe.bin: (from, to) pairs, ascending by from.
std::vector<unsigned char> treppe_bin_file(const U32Pairs& links);

// bin/static10_18.bin: a 256-byte header "map\0" with the count at 4, records of 4 x u32.
std::vector<unsigned char> static_map_file(const std::vector<std::array<std::uint32_t, 4>>& records);
// bin/merc.bin, bin/Addon/merc.bin, bin/MultiStart.bin: records of 4 x u32, no header.
std::vector<unsigned char> point_table_file(const std::vector<std::array<std::uint32_t, 4>>& records);
// bin/Rust.bin: group count, each group a pair count and its pairs.
std::vector<unsigned char> rust_bin_file(const std::vector<U32Pairs>& groups);

}  // namespace orvane::sample
