#pragma once

// Item records and the item rules that belong to no single owner: making an inventory item
// from its type, backpack sizes, requirement and class checks, restoring potions and prices.
// Every tunable number is read from the balance view at each use.

#include <array>
#include <cstdint>
#include <vector>

#include "data/byte_view.hpp"
#include "data/game_data.hpp"
#include "data/weapon_table.hpp"
#include "world/inventory_result.hpp"
#include "world/skill_level.hpp"

namespace orvane::game {

// One item instance of an inventory.
struct InventoryItem {
    std::uint32_t id = 0;  // unique within the inventory; 0 = not yet given
    std::uint32_t type_id = 0;
    std::uint32_t kind = 0;  // byte 46 of the type's row
    std::uint32_t weapon_kind = 0;
    std::uint16_t size = 0x0101;  // width | height << 8 in backpack cells
    ItemAttributeBlock attributes;
    std::vector<ItemAttributeBlock> inserted;  // set into the item's sockets
    std::uint32_t name_text = 0;               // text key of the item's own name in the low 31 bits
};

// One result of a loot roll.
struct RolledItem {
    static constexpr std::int32_t code_item = 0;
    static constexpr std::int32_t code_gold = 1;
    static constexpr std::int32_t code_potion = 2;
    static constexpr std::int32_t code_unique = 3;

    std::int32_t code = 0;
    std::uint32_t type_id = 0;
    std::uint32_t kind = 0;
    std::uint32_t wanted_kind = 0;
    std::int32_t quality = 0;
    std::int32_t level = 0;
    std::int32_t gold = 0;
    ItemAttributeBlock attributes;
};

// The hero's values that the requirement checks read.
struct HeroSheet {
    std::int32_t hero_class = 0;
    std::int32_t level = 0;
    std::array<std::int32_t, 6> attributes{};
    std::vector<SkillLevel> skills;
};

// The weapon type: bits 8 to 15 of the flags.
inline std::uint32_t item_weapon_type(const ItemAttributeBlock& block) { return (block.flags >> 8) & 0xFF; }
// The kind of a type: byte 46 of its row, 0 beyond the table.
std::uint32_t item_kind_of(const GameData& data, std::uint32_t type_id);

// block null: the weapon record's block, else a zero block of the type.
InventoryItem make_inventory_item(const GameData& data, std::uint32_t type_id,
                                  const ItemAttributeBlock* block = nullptr);
std::uint16_t item_size_word(std::uint32_t type_id, std::uint32_t kind, const WeaponRecord* record);
// 0 fulfilled, 1 class, 2 level, 3 attribute, 4 skill.
std::int32_t check_requirements(const ItemAttributeBlock& block, const HeroSheet& sheet);
std::uint32_t class_bit(std::int32_t hero_class);
bool class_can_use_item(std::int32_t hero_class, std::uint32_t weapon_kind, std::uint32_t type_id);
InventoryResult check_equip_requirements(const InventoryItem& item, const HeroSheet& sheet);

// The belt kind of a potion type, 0..5, and its strength, -1 (unknown) to 2.
std::int32_t restore_item_kind(std::uint32_t type_id);
std::int32_t restore_item_strength(std::uint32_t type_id);
std::int32_t restore_percent(ByteView balance, std::int32_t strength, std::int32_t divisor_index);
std::int32_t apply_restore(ByteView balance, std::int32_t strength, std::int32_t divisor_index, std::int32_t current,
                           std::int32_t maximum, bool& changed);

std::uint32_t item_value(ByteView balance, const ItemAttributeBlock& block, std::uint32_t kind,
                         std::int32_t grade_index);
std::int32_t item_value_curve(ByteView balance, std::uint32_t value, std::int32_t b, std::int32_t c, std::int32_t d);
float bonus_balance(ByteView balance, std::uint32_t effect_id, std::int32_t column);

}  // namespace orvane::game
