#pragma once

// The sample game's items: one of every kind the item rules treat differently, their weapon
// records, the weapon modifiers the loot rolls read and the Balance.bin values of the rules.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "sample_game/balance_writer.hpp"
#include "sample_game/world_table_writer.hpp"

namespace orvane::sample {

// The records of PAK/Weapon.pak in file order.
std::vector<std::vector<unsigned char>> sample_weapon_records();
// The rows of the add-on item file PAK/Items00.pak and its slot count.
std::vector<ItemSlotRecord> sample_item_rows();
// The names the text table gives the item types (by their numbers as text keys): every item
// but money, and but the first three, whose names stand with the other numbered texts.
std::vector<std::pair<std::uint32_t, std::string>> sample_item_names();
// bin/wpmod.bin.
std::vector<WeaponModSpec> sample_weapon_mods();
// The value block of bin/Balance.bin and the socket entries of its table 1.
std::vector<unsigned char> sample_balance_values();
void add_sample_socket_entries(BalanceSpec& balance);

}  // namespace orvane::sample
