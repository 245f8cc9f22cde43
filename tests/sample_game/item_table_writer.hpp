#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// A 128-byte item record with every field the item table names; unnamed bytes are 0.
// Files of such records are written with items_pak_file (world_table_writer.hpp).
struct ItemTableRecordSpec {
    std::uint8_t kind = 0;
    std::uint8_t item_class = 0;
    std::uint8_t subclass = 0;
    std::uint8_t byte3 = 0;
    std::uint32_t mini_atlas = 0;
    std::uint32_t texture = 0;
    std::uint32_t color = 0;
    std::uint32_t sprite = 0;
    std::uint32_t hit_size = 0;
    std::uint16_t weapon_index = 0;
    std::uint32_t book_text = 0;
    std::uint32_t resource_id = 0;
    std::uint32_t sound_profile = 0;
    std::uint8_t category = 0;
    std::uint16_t light_radius = 0;
    std::string name;  // cut or NUL-padded to 32 bytes
    float angle = 0;
    std::uint16_t shadow_cell = 0;
    std::int16_t shadow_x = 0;
    std::int16_t shadow_y = 0;
    std::uint8_t shadow_shape = 0;
    std::uint16_t shadow_size = 0;
    std::uint32_t effect_texture = 0;
    std::uint16_t unique_drop = 0;  // byte 106: an item of the unique list drops only when not 0
    std::uint8_t effect_kind = 0;   // byte 108: how the effect picture scrolls, 1..4; shown with flag 0x100000
    std::uint8_t gib_set = 0;
    std::uint32_t value_112 = 0;
    std::uint16_t addon_target = 0;  // byte 118: the main-table slot of an add-on record
};
std::vector<unsigned char> item_table_record_bytes(const ItemTableRecordSpec& r);

}  // namespace orvane::sample
