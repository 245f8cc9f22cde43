#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/byte_view.hpp"
#include "data/keyed_hash.hpp"

namespace orvane {

// One creature class of PAK/Creature.pak; the disk's interleaved bonus pairs are split
// into bonus_kind and bonus_target.
struct CifRecord {
    static constexpr std::size_t disk_size = 86;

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
    // Percent of damage kind g absorbed, one byte per difficulty 0 to 4.
    std::array<std::uint8_t, 5> damping_0{};
    std::array<std::uint8_t, 5> damping_1{};
    std::array<std::uint8_t, 5> damping_2{};
    std::array<std::uint8_t, 5> damping_3{};
    std::array<std::uint8_t, disk_size> raw{};  // after the mods' patches
};

// PAK/Creature.pak: the records in file order and the first record of each id.
class CreatureTable {
public:
    const CifRecord* find(std::uint32_t id) const;

    std::vector<CifRecord> records;
    std::unordered_map<std::uint32_t, std::size_t, KeyedIntHash> by_id;  // ids a mod may choose
};

// read_file, the mods' "Creature" rows on the bytes, then the parse.
CreatureTable load_creature_table(const std::string& path);
CreatureTable parse_creature_table(ByteView bytes);
CifRecord decode_cif_record(ByteView record);

}  // namespace orvane
