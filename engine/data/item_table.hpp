#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/byte_view.hpp"

namespace orvane {

class WeaponTable;

// One slot of the item table: the 128-byte record as on disk and whether it holds one
// (an empty slot's record is all zeros).
struct ItemSlot {
    static constexpr std::size_t record_size = 128;

    std::array<std::uint8_t, record_size> record{};
    std::uint8_t present = 0;

    ByteView view() const { return ByteView(record.data(), record.size()); }
    std::uint32_t u32(std::size_t offset) const { return view().read<std::uint32_t>(offset); }
    std::uint16_t u16(std::size_t offset) const { return view().read<std::uint16_t>(offset); }
    std::uint8_t u8(std::size_t offset) const { return view().read<std::uint8_t>(offset); }
    void set_u32(std::size_t offset, std::uint32_t value);
    void set_u16(std::size_t offset, std::uint16_t value);

    std::uint32_t texture() const { return u32(8); }
    std::uint16_t weapon_index() const { return u16(24); }
    std::uint32_t resource_id() const { return u32(32); }
    std::uint32_t sound_profile() const { return u32(36); }
    std::uint8_t category() const { return u8(46); }
    std::uint32_t effect_texture() const { return u32(102); }
    // The name field up to its first NUL (at most 32 characters).
    std::string name() const;
    // The name up to its last '.': the model and key word of a hero class ("Luminar.mdl" gives
    // "Luminar"); the whole name when it has no dot.
    std::string name_stem() const;
};

// The game's item and creature-type slots, indexed by item number.
class ItemTable {
public:
    static constexpr std::uint32_t main_slot_count = 32768;

    // Throws std::out_of_range "ItemTable::at" for an index past the slots.
    ItemSlot& at(std::uint32_t index);
    const ItemSlot& at(std::uint32_t index) const;
    std::uint32_t size() const { return static_cast<std::uint32_t>(slots.size()); }

    // Puts the present records of an add-on file into the slots their byte 118 names,
    // shifting their texture numbers by texture_base; returns the number taken.
    std::uint32_t merge(const std::string& path, std::uint32_t texture_base);

    std::vector<ItemSlot> slots;
};

// All slots of one ITM file, as many as its directory has entries.
ItemTable read_item_pak(const std::string& path);
// read_item_pak of the main file, which must have exactly 32768 slots.
ItemTable read_item_table(const std::string& path);
// Ties the slots to the weapon records; repair mends the resource ids and category the
// game's own files get wrong.
void link_items_and_weapons(ItemTable& items, const WeaponTable& weapons, bool repair);

}  // namespace orvane
