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

// An item's values: 130 bytes packed on disk, naturally aligned here.
struct ItemAttributeBlock {
    static constexpr std::size_t disk_size = 130;

    std::uint32_t id = 0;  // item number and item-table slot
    std::uint32_t flags = 0;
    std::uint32_t price = 0;
    std::array<std::uint8_t, 8> sockets{};
    std::uint8_t required_level = 0;
    std::array<std::uint8_t, 4> required{};
    std::uint8_t level = 0;
    std::uint8_t skill = 0;
    std::uint8_t skill_level = 0;
    std::array<std::uint16_t, 4> damage_min{};
    std::array<std::uint16_t, 4> damage_max{};
    std::int16_t attack = 0;
    std::int16_t defense = 0;
    std::int16_t value_30 = 0;
    std::array<std::int16_t, 4> resist{};
    std::array<std::uint16_t, 8> bonus_condition{};
    std::array<std::uint32_t, 8> bonus_effect{};
    std::array<std::int16_t, 8> bonus_value{};
    std::array<std::uint8_t, 7> unnamed{};  // bytes 122..128, carried as read
    std::uint8_t smith_level = 0;
};

struct WeaponRecord {
    static constexpr std::size_t disk_size = 258;
    static constexpr std::size_t tail_size = 64;

    float preview_scale = 0;
    std::array<float, 3> preview_rotation{};
    std::array<float, 3> preview_offset{};
    std::uint8_t width = 0;
    std::uint8_t height = 0;
    std::uint8_t weapon_kind = 0;
    std::array<std::uint8_t, 4> event_sets{};
    std::uint8_t set_number = 0;
    std::uint32_t parent = 0;  // item whose slot is copied into this weapon's slot; 0 = none
    std::string name;
    std::array<std::uint32_t, 6> extra_values{};
    ItemAttributeBlock values;
    std::array<std::uint8_t, disk_size> raw{};  // after the mods' patches
    std::array<std::uint8_t, tail_size> tail{};
};

// PAK/Weapon.pak: the records in file order and the first record of each item id.
class WeaponTable {
public:
    const WeaponRecord* find(std::uint32_t id) const;

    std::vector<WeaponRecord> records;
    std::unordered_map<std::uint32_t, std::size_t, KeyedIntHash> by_id;  // ids a mod may choose
};

// read_file, the mods' "Weapon" rows on the bytes, then the parse.
WeaponTable load_weapon_table(const std::string& path);
WeaponTable parse_weapon_table(ByteView bytes);
WeaponRecord parse_weapon_record(ByteView record, ByteView tail);
ItemAttributeBlock read_item_values(ByteView bytes);

}  // namespace orvane
