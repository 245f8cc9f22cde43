/*
 * Writes the table rows of the current mod set into game records held in memory. The entry points
 * at the end choose the table, the record size and the place of the record number, and give
 * apply_rows a way to find a record. apply_rows then takes each row cell by cell: resolve_column
 * turns the column text into offset, type and width, and write_cell checks the value and stores
 * its bytes. A failing cell is logged and skipped while the rest of its row still applies. The
 * mods have to be installed before any of this runs, since the rows come from current_mods.
 */
#include "data/mod_tables.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "data/file_io.hpp"
#include "data/item_table.hpp"
#include "data/keyed_hash.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "data/mod_text_files.hpp"
#include "data/pak_archive.hpp"
#include "data/shown_name.hpp"

namespace orvane {

namespace {

// The width is in bytes, and min and max are both allowed values.
struct TypeInfo {
    const char* name;
    ModColumnType type;
    std::uint8_t width;
    std::int64_t min;
    std::int64_t max;
};

// The range of f32 is not consulted, because write_cell handles floats on their own path. Text has
// no row, so it cannot be chosen with the type@offset form.
constexpr TypeInfo type_infos[] = {
    {"u8", ModColumnType::u8, 1, 0, 255},
    {"i8", ModColumnType::i8, 1, -128, 127},
    {"u16", ModColumnType::u16, 2, 0, 65535},
    {"i16", ModColumnType::i16, 2, -32768, 32767},
    {"u32", ModColumnType::u32, 4, 0, 4294967295ll},
    {"i32", ModColumnType::i32, 4, -2147483648ll, 2147483647ll},
    {"f32", ModColumnType::f32, 4, 0, 0},
};

// Null for text, which is why text columns go through add_text: add uses the result without a
// test.
const TypeInfo* type_info(ModColumnType type) {
    for (const TypeInfo& t : type_infos) {
        if (t.type == type) return &t;
    }
    return nullptr;
}

const TypeInfo* type_info(const std::string& name) {
    for (const TypeInfo& t : type_infos) {
        if (name == t.name) return &t;
    }
    return nullptr;
}

// A column, or an array of count columns name_0 .. name_(count-1) stride bytes apart.
void add(std::vector<ModColumn>& list, const std::string& name, std::uint16_t offset, ModColumnType type, int count = 0,
         int stride = 0) {
    const std::uint8_t width = type_info(type)->width;
    if (count == 0) {
        list.push_back({name, offset, type, width});
        return;
    }
    // Without a stride the elements lie back to back. A stride larger than the width interleaves
    // arrays: in the creature table bonus_kind takes offsets 42, 44 .. 52 and bonus_target 43, 45
    // .. 53.
    if (stride == 0) stride = width;
    for (int i = 0; i < count; ++i) {
        list.push_back({name + "_" + std::to_string(i), static_cast<std::uint16_t>(offset + i * stride), type, width});
    }
}

// The width is the whole field including its closing zero byte, so the longest text is one byte
// shorter.
void add_text(std::vector<ModColumn>& list, const std::string& name, std::uint16_t offset, std::uint8_t width) {
    list.push_back({name, offset, ModColumnType::text, width});
}

// Offsets count from the start of the 86-byte record. Bytes 0 to 3 hold the record number and have
// no named column.
std::vector<ModColumn> creature_columns() {
    using T = ModColumnType;
    std::vector<ModColumn> c;
    add(c, "creature_class", 4, T::u8);
    add(c, "flags", 6, T::u8);
    add(c, "exp_a", 8, T::u16);
    add(c, "exp_b", 10, T::u16);
    add(c, "base", 12, T::u8, 6);
    add(c, "skills", 20, T::u8, 2);
    add(c, "skills_extra", 22, T::u8, 16);
    add(c, "speed_walk", 38, T::u16);
    add(c, "speed_run", 40, T::u16);
    add(c, "bonus_kind", 42, T::u8, 6, 2);
    add(c, "bonus_target", 43, T::u8, 6, 2);
    add(c, "bonus_value", 54, T::u8, 6);
    add(c, "bonus_class", 60, T::u8, 6);
    // Four groups of five bytes, named damping_0_0 to damping_3_4. The last one lies at 66 + 15 +
    // 4 = 85, the final byte of the record.
    for (int g = 0; g < 4; ++g)
        add(c, "damping_" + std::to_string(g), static_cast<std::uint16_t>(66 + 5 * g), T::u8, 5);
    return c;
}

std::vector<ModColumn> item_columns() {
    using T = ModColumnType;
    std::vector<ModColumn> c;
    add(c, "kind", 0, T::u8);
    add(c, "item_class", 1, T::u8);
    add(c, "subclass", 2, T::u8);
    // Covers the same bytes as kind, item_class and subclass, plus byte 3. If a row sets both this
    // and one of those, the cell written later decides the shared bytes.
    add(c, "flags_word", 0, T::u32);
    add(c, "mini_atlas", 4, T::u32);
    add(c, "texture", 8, T::u32);
    add(c, "color", 12, T::u32);
    add(c, "sprite", 16, T::u32);
    add(c, "hit_size", 20, T::u32);
    add(c, "book_text", 28, T::u32);
    add(c, "resource_id", 32, T::u32);
    add(c, "sound_profile", 36, T::u32);
    add(c, "category", 46, T::u8);
    add(c, "light_radius", 50, T::u16);
    add_text(c, "name", 55, 32);
    add(c, "angle", 87, T::f32);
    add(c, "shadow_cell", 91, T::u16);
    add(c, "shadow_x", 93, T::i16);
    add(c, "shadow_y", 95, T::i16);
    add(c, "shadow_shape", 99, T::u8);
    add(c, "shadow_size", 100, T::u16);
    add(c, "effect_texture", 102, T::u32);
    add(c, "gib_set", 111, T::u8);
    return c;
}

// Offsets count from the start of the 258-byte record. The name ends at byte 103 and flags begins
// at 132, so no named column reaches the record number at 128 to 131.
std::vector<ModColumn> weapon_columns() {
    using T = ModColumnType;
    std::vector<ModColumn> c;
    add(c, "preview_scale", 0, T::f32);
    add(c, "preview_rotation", 4, T::f32, 3);
    add(c, "preview_offset", 16, T::f32, 3);
    add(c, "width", 28, T::u8);
    add(c, "height", 29, T::u8);
    add(c, "weapon_kind", 30, T::u8);
    add(c, "event_sets", 31, T::u8, 4);
    add(c, "set_number", 35, T::u8);
    add(c, "parent", 36, T::u32);
    add_text(c, "name", 40, 64);
    add(c, "flags", 132, T::u32);
    add(c, "price", 136, T::u32);
    add(c, "sockets", 140, T::u8, 8);
    add(c, "required_level", 148, T::u8);
    add(c, "required", 149, T::u8, 4);
    add(c, "level", 153, T::u8);
    add(c, "skill", 154, T::u8);
    add(c, "skill_level", 155, T::u8);
    add(c, "damage_min", 156, T::u16, 4);
    add(c, "damage_max", 164, T::u16, 4);
    add(c, "attack", 172, T::i16);
    add(c, "defense", 174, T::i16);
    add(c, "value_30", 176, T::i16);
    add(c, "resist", 178, T::i16, 4);
    add(c, "bonus_condition", 186, T::u16, 8);
    add(c, "bonus_effect", 202, T::u32, 8);
    add(c, "bonus_value", 234, T::i16, 8);
    add(c, "smith_level", 257, T::u8);
    return c;
}

const char* const column_form_help = ": erwartet <typ>@<offset> mit typ u8, i8, u16, i16, u32, i32, f32";

// Accepts a decimal number with an optional exponent, and out changes only on success. The whole
// trimmed text must be used up, so "1.5x" and "1,5" fail.
bool read_float(const std::string& value, float& out) {
    std::string t = trim(value);
    // from_chars takes no leading plus, so it is stepped over here. The test below then refuses a
    // bare "+" and a second sign as in "+-1".
    const std::size_t from = !t.empty() && t[0] == '+' ? 1 : 0;
    if (t.size() == from || (from == 1 && (t[1] == '+' || t[1] == '-'))) return false;
    const char* first = t.data() + from;
    const char* last = t.data() + t.size();
    float v = 0;
    auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
    // from_chars reads "nan" and "inf" too; a table value must be a plain number.
    if (ec != std::errc() || end != last || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// A record a row patches; present is set once a cell of the row has been written.
struct RowTarget {
    // An empty span tells apply_rows that no record has this number.
    std::span<std::uint8_t> record;
    std::uint8_t* present = nullptr;
};

// The shared walk over the rows; id_offset < 0 means the records carry no number.
template <typename Find>
std::size_t apply_rows(const std::string& table, std::uint32_t record_size, std::int64_t id_offset, Find find) {
    // Keeps the set alive for the whole walk even if another one is installed meanwhile.
    const std::shared_ptr<const ModSet> mods = current_mods();
    const std::vector<ModTableRow> rows = mods->table_rows(table);
    std::size_t changed = 0;
    for (const ModTableRow& row : rows) {
        RowTarget target = find(row.id);
        if (target.record.empty()) {
            log_line("Mod-Tabelle %s: Nummer %u gibt es nicht, Zeile übergangen", table.c_str(), row.id);
            continue;
        }
        bool written = false;
        for (const ModCell& cell : row.cells) {
            ModColumn column;
            std::string error;
            if (!resolve_column(table, cell.column, record_size, column, error)) {
                log_line("Mod-Tabelle %s %u: %s", table.c_str(), row.id, shown_name(error).c_str());
                continue;
            }
            // Overlap test of two half-open byte ranges, so a type@offset column cannot change the
            // number even in part. With the number at 128, u32@126 covers 126 to 129 and is
            // skipped, while u32@124 ends at 127 and passes.
            if (id_offset >= 0 && column.offset < id_offset + 4 && id_offset < column.offset + column.width) {
                log_line("Mod-Tabelle %s %u: Spalte %s überschreibt die Nummer, übergangen", table.c_str(), row.id,
                         shown_name(cell.column).c_str());
                continue;
            }
            if (!write_cell(target.record, column, cell.value, error)) {
                log_line("Mod-Tabelle %s %u.%s: %s", table.c_str(), row.id, shown_name(cell.column).c_str(),
                         shown_name(error).c_str());
                continue;
            }
            written = true;
        }
        // A row counts once however many cells it wrote, and a row whose cells all failed leaves
        // both the count and the present mark alone.
        if (written) {
            if (target.present != nullptr) *target.present = 1;
            ++changed;
        }
    }
    if (!rows.empty()) log_line("Mods: %zu Sätze in %s geändert", changed, table.c_str());
    return changed;
}

}  // namespace

// The lists are built on the first call and live until the program ends, so the returned reference
// may be kept.
const std::vector<ModColumn>& named_columns(const std::string& table) {
    static const std::vector<ModColumn> creature = creature_columns();
    static const std::vector<ModColumn> items = item_columns();
    static const std::vector<ModColumn> weapon = weapon_columns();
    static const std::vector<ModColumn> none;
    const std::string t = to_lower(table);
    if (t == "creature") return creature;
    if (t == "items") return items;
    if (t == "weapon") return weapon;
    return none;
}

// Two forms are understood: a name from named_columns, or a type and offset such as "u16@50". The
// caller's column is assigned only on success.
bool resolve_column(const std::string& table, const std::string& column_text, std::uint32_t record_size,
                    ModColumn& column, std::string& error) {
    const std::string lowered = to_lower(column_text);
    const std::size_t at = lowered.find('@');
    ModColumn found;
    std::int64_t offset = 0;
    if (at == std::string::npos) {
        const std::vector<ModColumn>& named = named_columns(table);
        auto it = std::find_if(named.begin(), named.end(), [&](const ModColumn& c) { return c.name == lowered; });
        if (it == named.end()) {
            error = "unbekannte Spalte " + shown_name(column_text);
            return false;
        }
        found = *it;
        offset = found.offset;
    } else {
        const TypeInfo* type = type_info(lowered.substr(0, at));
        if (type == nullptr || !parse_int(lowered.substr(at + 1), offset) || offset < 0) {
            error = "Spalte " + shown_name(column_text) + column_form_help;
            return false;
        }
        found.name = column_text;
        found.type = type->type;
        found.width = type->width;
    }
    // Named columns are checked too: the record size comes from the caller.
    if (offset > record_size || found.width > record_size - offset) {
        // In an 86-byte record u16@84 fits, but u16@85 ends up here because 2 is more than the one
        // byte left.
        error = "Spalte " + shown_name(column_text) + " liegt hinter dem Satzende (" + std::to_string(record_size) +
                " Byte)";
        return false;
    }
    // The cast and the comparison below belong together: an offset of 65536 would turn into 0 and
    // hit the wrong field, but the difference shows and the column is refused.
    found.offset = static_cast<std::uint16_t>(offset);
    if (found.offset != offset) {  // a record larger than 64 KiB: not addressable
        error = "Spalte " + shown_name(column_text) + " liegt hinter dem Satzende (" + std::to_string(record_size) +
                " Byte)";
        return false;
    }
    column = found;
    return true;
}

bool write_cell(std::span<std::uint8_t> record, const ModColumn& column, const std::string& value, std::string& error) {
    // Checked against the actual record as well, since the column may have been resolved for
    // another size. The offset has to be compared first: the subtraction is unsigned and would
    // wrap for an offset past the end.
    if (column.offset > record.size() || column.width > record.size() - column.offset) {
        error = "Spalte " + shown_name(column.name) + " liegt hinter dem Satzende (" + std::to_string(record.size()) +
                " Byte)";
        return false;
    }
    std::uint8_t* field = record.data() + column.offset;
    if (column.type == ModColumnType::text) {
        // Clearing the whole field first removes what is left of a longer old text.
        std::fill(field, field + column.width, std::uint8_t{0});
        // Leaves the last byte zero, so a 32-byte name holds up to 31 bytes; anything longer is
        // cut without an error.
        const std::size_t n = std::min<std::size_t>(value.size(), column.width > 0 ? column.width - 1u : 0u);
        for (std::size_t i = 0; i < n; ++i) field[i] = static_cast<std::uint8_t>(value[i]);
        return true;
    }
    std::uint64_t bits = 0;
    if (column.type == ModColumnType::f32) {
        float f = 0;
        if (!read_float(value, f)) {
            error = "keine Kommazahl: " + shown_name(value);
            return false;
        }
        // Copies the bit pattern of the float, which the loop at the end stores like an integer.
        std::uint32_t b = 0;
        std::memcpy(&b, &f, sizeof b);
        bits = b;
    } else {
        // Not null here: text has already returned and each integer type has a row in type_infos.
        const TypeInfo* type = type_info(column.type);
        std::int64_t number = 0;
        if (!parse_int(value, number)) {
            error = "keine Zahl: " + shown_name(value);
            return false;
        }
        // The hexadecimal form is unsigned: a value past the signed range must not come back negative.
        const std::string t = trim(value);
        // In an i16 column 0xFFFF counts as 65535, which is past 32767 and refused; -1 is the way
        // to write those two bytes.
        const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
        if ((hex && number < 0) || number < type->min || number > type->max) {
            error =
                shown_name(value) + " außerhalb von " + std::to_string(type->min) + ".." + std::to_string(type->max);
            return false;
        }
        // A negative number becomes its two's complement, and the loop keeps only the low bytes:
        // -2 in an i16 column is stored as FE FF.
        bits = static_cast<std::uint64_t>(number);
    }
    // Low byte first: 300 in a u16 column is stored as 2C 01. Going byte by byte also allows
    // fields at odd offsets.
    for (std::size_t i = 0; i < column.width; ++i) field[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    return true;
}

std::uint8_t* find_record(std::vector<std::uint8_t>& bytes, std::uint32_t record_size, std::uint32_t id_offset,
                          std::uint32_t number) {
    // Ensures that the count can be read and that the four bytes of the number lie inside a
    // record.
    if (bytes.size() < PakArchive::header_size || record_size == 0 || id_offset > record_size ||
        record_size - id_offset < 4) {
        return nullptr;
    }
    const ByteView file(bytes);
    const std::uint32_t count = file.read<std::uint32_t>(4);
    for (std::uint64_t i = 0; i < count; ++i) {
        // The 64-bit index makes the product 64 bits wide, so a large count cannot wrap it.
        const std::uint64_t at = PakArchive::header_size + record_size * i;
        // The count comes from the file itself; the walk ends at the first record that is not
        // completely there.
        if (at > bytes.size() || bytes.size() - at < record_size) break;
        if (file.read<std::uint32_t>(static_cast<std::size_t>(at) + id_offset) == number) {
            return bytes.data() + at;
        }
    }
    return nullptr;
}

std::size_t apply_mod_table(const std::string& table, std::uint32_t record_size, std::uint32_t id_offset,
                            std::vector<std::uint8_t>& bytes) {
    // The first record of each number, found in one pass instead of a pass for every row.
    std::unordered_map<std::uint32_t, std::size_t, KeyedIntHash> first;
    if (bytes.size() >= PakArchive::header_size && record_size != 0 && id_offset <= record_size &&
        record_size - id_offset >= 4) {
        const ByteView file(bytes);
        const std::uint32_t count = file.read<std::uint32_t>(4);
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t at = PakArchive::header_size + record_size * i;
            if (at > bytes.size() || bytes.size() - at < record_size) break;
            // emplace keeps an existing entry, so with duplicate numbers the first record is
            // patched, the same one find_record would return.
            first.emplace(file.read<std::uint32_t>(static_cast<std::size_t>(at) + id_offset),
                          static_cast<std::size_t>(at));
        }
    }
    // If the check above failed, the index is empty and each row is logged as having no record.
    // Offsets are stored rather than pointers; the pointer made here stays good because patching
    // never resizes bytes.
    return apply_rows(table, record_size, id_offset, [&](std::uint32_t id) {
        const auto found = first.find(id);
        std::uint8_t* record = found == first.end() ? nullptr : bytes.data() + found->second;
        return RowTarget{record ? std::span<std::uint8_t>(record, record_size) : std::span<std::uint8_t>(), nullptr};
    });
}

// Item records carry no number of their own, so -1 turns off the overlap test and every byte may
// be written.
std::size_t apply_item_mod_table(ItemTable& items) {
    return apply_rows("Items", ItemSlot::record_size, -1, [&](std::uint32_t id) {
        // Slot 0 cannot be patched, and numbers past the table are treated as missing records.
        if (id == 0 || id >= items.size()) return RowTarget{};
        ItemSlot& slot = items.slots[id];
        // An unused slot is handed out too: the first row with a written cell marks it present,
        // which lets a mod fill a free number.
        return RowTarget{std::span<std::uint8_t>(slot.record), &slot.present};
    });
}

// Creature records are 86 bytes long with the number at their start.
std::size_t apply_creature_mods(std::vector<std::uint8_t>& bytes) { return apply_mod_table("Creature", 86, 0, bytes); }

std::size_t apply_item_mods(ItemTable& items) { return apply_item_mod_table(items); }

// Weapon records are 258 bytes long with the number at offset 128, behind the name.
std::size_t apply_weapon_mods(std::vector<std::uint8_t>& bytes) { return apply_mod_table("Weapon", 258, 128, bytes); }

}  // namespace orvane
