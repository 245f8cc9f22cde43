#pragma once

// Mods change single fields of the game's records: rows of the tables "Creature", "Items"
// and "Weapon" from the current mod set, each naming a record by number and giving new
// values for some columns. Every problem is logged and the row or cell skipped.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orvane {

class ItemTable;

enum class ModColumnType : std::uint8_t { u8, i8, u16, i16, u32, i32, f32, text };

// A field a mod may write: by name, or as type@offset.
struct ModColumn {
    std::string name;
    std::uint16_t offset = 0;
    ModColumnType type = ModColumnType::u8;
    std::uint8_t width = 1;  // the field size for text
};

// Patches the records of a whole record file in memory; id_offset is where each record
// holds its number. Returns the number of rows with at least one written cell.
std::size_t apply_mod_table(const std::string& table, std::uint32_t record_size, std::uint32_t id_offset,
                            std::vector<std::uint8_t>& bytes);
// Patches the item slots; the record number is the slot index.
std::size_t apply_item_mod_table(ItemTable& items);

std::size_t apply_creature_mods(std::vector<std::uint8_t>& bytes);
std::size_t apply_item_mods(ItemTable& items);
std::size_t apply_weapon_mods(std::vector<std::uint8_t>& bytes);

// The first of the file's records whose u32 at id_offset is number, or null.
std::uint8_t* find_record(std::vector<std::uint8_t>& bytes, std::uint32_t record_size, std::uint32_t id_offset,
                          std::uint32_t number);
// The column a text names; false with the reason in error when there is none or it does
// not lie inside a record of record_size bytes.
bool resolve_column(const std::string& table, const std::string& column_text, std::uint32_t record_size,
                    ModColumn& column, std::string& error);
// Writes the value into the record; false with the reason in error when it does not fit
// the column's type or range.
bool write_cell(std::span<std::uint8_t> record, const ModColumn& column, const std::string& value, std::string& error);
// The named columns of "items", "weapon" or "creature" (any letter case); empty otherwise.
const std::vector<ModColumn>& named_columns(const std::string& table);

}  // namespace orvane
