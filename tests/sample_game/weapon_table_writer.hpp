/*
 * Describes a weapon table as plain structs whose defaults let a caller set just the fields it
 * needs. An ItemValuesSpec sits inside a WeaponRecordSpec, and weapon_record_bytes packs both into
 * one record. weapon_pak_file takes such packed records rather than specs, so records are built
 * first and then joined. The array lengths and integer widths fix the record sizes; changing one
 * moves the later fields.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// The 130 packed bytes of an item's values.
struct ItemValuesSpec {
    std::uint32_t id = 0;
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
    // Starts at byte 48 of the packed values.
    std::int16_t value_30 = 0;
    std::array<std::int16_t, 4> resist{};
    std::array<std::uint16_t, 8> bonus_condition{};
    std::array<std::uint32_t, 8> bonus_effect{};
    std::array<std::int16_t, 8> bonus_value{};
    // Written as given, from byte 122 of the packed values.
    std::array<std::uint8_t, 7> unnamed{};
    std::uint8_t smith_level = 0;
};
std::vector<unsigned char> item_values_bytes(const ItemValuesSpec& v);

// A 258-byte PAK/Weapon.pak record.
struct WeaponRecordSpec {
    float preview_scale = 1.0f;
    std::array<float, 3> preview_rotation{};
    std::array<float, 3> preview_offset{};
    std::uint8_t width = 1;
    std::uint8_t height = 1;
    std::uint8_t weapon_kind = 0;
    std::array<std::uint8_t, 4> event_sets{};
    std::uint8_t set_number = 0;
    std::uint32_t parent = 0;
    std::string name;  // cut or NUL-padded to 64 bytes
    std::array<std::uint32_t, 6> extra_values{};
    // Packed last: 128 bytes before it plus its 130 make 258.
    ItemValuesSpec values;
};
std::vector<unsigned char> weapon_record_bytes(const WeaponRecordSpec& w);

// "WPN" version 8: the records, then one 64-byte tail per record (zeros where none is given).
std::vector<unsigned char> weapon_pak_file(const std::vector<std::vector<unsigned char>>& records,
                                           const std::vector<std::vector<unsigned char>>& tails = {});

}  // namespace orvane::sample
