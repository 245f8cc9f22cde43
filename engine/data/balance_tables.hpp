#pragma once

// The tables of the game's bin folder: the balance values of the rules (bin/Balance.bin) and
// the small world, item-set, weapon-modifier, stair and start-point tables. Every reader
// checks each count against the bytes that remain before it reserves anything, and a table
// either loads completely or fails.

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "data/byte_view.hpp"

namespace orvane {

class GameFiles;

using U32Pair = std::pair<std::uint32_t, std::uint32_t>;

struct KeyedTriples {
    std::uint32_t key = 0;
    std::vector<std::array<std::uint32_t, 3>> triples;
};

struct KeyedValues {
    std::uint32_t key = 0;
    std::vector<std::uint32_t> values;
};

struct RegionRecord {
    std::array<std::uint8_t, 16> head{};
    std::string name;  // up to the first NUL of its 32 bytes
    std::uint32_t value_a = 0;
    std::uint32_t value_b = 0;
    std::uint32_t value_c = 0;
    std::uint8_t value_d = 0;
};

struct BalanceTables {
    // The rules' value store, read by byte offset: ByteView(values).read<float>(offset). A float
    // the engine reads that is not finite is logged with its offset and holds its default instead:
    // 1.25 for the speed factor at 1788, 0 for the others.
    std::vector<std::uint8_t> values;
    std::vector<KeyedTriples> table1;
    std::vector<U32Pair> pairs_a;  // (key, value); the drop roll takes the last pair of a key
    std::vector<U32Pair> pairs_b;
    std::vector<std::array<std::uint32_t, 8>> horse_data;
    std::vector<std::array<std::uint32_t, 4>> effect_chances;
    std::vector<KeyedValues> weapon_skills;
    std::vector<RegionRecord> regions;
};

struct SetRecord {
    std::array<std::uint32_t, 10> numbers{};
    std::uint32_t value = 0;
    std::array<std::uint8_t, 4> bytes{};  // record bytes 44 to 47
    bool has_value = false;               // false when value is the file's unset marker 0xCCCCCCCC
};

// One bonus a weapon-mod record may roll (24 bytes in the file).
struct WeaponModBonus {
    std::uint16_t chance = 0;  // percent
    std::uint16_t condition = 0;
    std::uint32_t effect = 0;  // effect id in the low 16 bits, base kind above
    std::int16_t low = 0;
    std::int16_t high = 0;
    std::int32_t no_effect = 0;      // non-zero writes the bonus with effect 0
    std::int32_t level_divisor = 0;  // 0 means 20
    std::int32_t group_divisor = 0;  // 0 means 10
};

struct WeaponModRecord {
    // The first five are item numbers, the sixth how many of them count (at most five).
    std::array<std::uint32_t, 53> values{};
    std::vector<WeaponModBonus> bonuses;
};

// Both ends are packed cells: x in bits 0-12, y in bits 13-25, the level in bits 26-31.
struct StairLink {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};

struct StairCell {
    int x = 0;
    int y = 0;
    int level = 0;
};

// The packed form of a cell as the stair search compares it (a signed number); a level
// below 0 counts as 0.
std::int32_t pack_stair_cell(int x, int y, int level);
StairCell unpack_stair_cell(std::uint32_t packed);

struct PointRecord {
    std::array<std::uint32_t, 4> values{};
};

// A u32 count that needs count x element_size more bytes (no check for element size 0).
std::uint32_t read_count(ByteReader& in, std::uint32_t element_size, const std::string& name);
// Fails when bytes remain behind the position.
void expect_end(const ByteReader& in, const std::string& name);

BalanceTables read_balance_bin(ByteView file);
std::vector<std::array<std::uint32_t, 3>> read_world_bin(ByteView file);
std::vector<std::uint8_t> read_world2_bin(ByteView file);
std::vector<SetRecord> read_sets_bin(ByteView file);
std::vector<WeaponModRecord> read_wpmod_bin(ByteView file);
std::vector<std::vector<std::uint32_t>> read_wea_bin(ByteView file);
std::vector<StairLink> read_treppe_bin(ByteView file);
std::vector<std::array<std::uint32_t, 4>> read_static_map_bin(ByteView file);
std::vector<PointRecord> read_point_table(ByteView file);
std::vector<std::vector<U32Pair>> read_rust_bin(ByteView file);

// The point table at a game path (bin/merc.bin, bin/Addon/merc.bin, bin/MultiStart.bin).
std::vector<PointRecord> read_point_table_file(const GameFiles& files, const std::string& relative_path);

}  // namespace orvane
