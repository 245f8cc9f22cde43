#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

// A 128-byte PAK/Items.pak record; unnamed bytes are 0.
struct ItemRecordSpec {
    std::uint8_t kind = 0;
    std::uint8_t item_class = 0;
    std::uint8_t subclass = 0;
    std::uint8_t byte3 = 0;
    std::uint32_t mini_atlas = 0;
    std::uint32_t texture = 0;
    std::uint32_t sprite = 0;
    std::uint8_t category = 0;
    std::string name;
    std::uint16_t shadow_cell = 0;
    std::int16_t shadow_x = 0;
    std::int16_t shadow_y = 0;
    std::uint8_t shadow_shape = 0;
    std::uint16_t shadow_size = 0;
};
std::vector<unsigned char> item_record_bytes(const ItemRecordSpec& r);
// "ITM" version 5: slot_count slots; the given records (slot, 128 bytes) get state 2.
struct ItemSlotRecord {
    std::uint32_t slot = 0;
    std::vector<unsigned char> record;
};
std::vector<unsigned char> items_pak_file(std::uint32_t slot_count, const std::vector<ItemSlotRecord>& records);

// A frame of a mixed.pak sprite (64 bytes) and a sprite (16-byte head, then its frames).
struct MixFrameSpec {
    std::uint32_t texture = 0;
    std::int16_t left = 0, top = 0, right = 0, bottom = 0;
    float tex_u0 = 0, tex_v0 = 0, tex_u1 = 1, tex_v1 = 1;
};
struct MixSpriteSpec {
    std::array<std::int16_t, 4> bounds{};
    std::vector<MixFrameSpec> frames;
};
std::vector<unsigned char> mix_sprite_bytes(const MixSpriteSpec& s);
// "MIX" version 0; sprite data in slot order, an empty slot gets offset 0 and size 0.
std::vector<unsigned char> mixed_pak_file(const std::vector<std::vector<unsigned char>>& sprites);

// A 64-byte tiles.pak record, and the "ISO" version 3 file of such records.
std::vector<unsigned char> tile_record_bytes(const std::string& name, std::uint32_t texture,
                                             std::uint32_t index_in_group, std::uint32_t value_40 = 0,
                                             std::uint32_t value_44 = 65536);
std::vector<unsigned char> tiles_pak_file(const std::vector<std::vector<unsigned char>>& tiles);

}  // namespace orvane::sample
