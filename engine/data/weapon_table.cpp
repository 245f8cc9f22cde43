/*
 * Turns the bytes of the weapon file into WeaponRecords with an index by item id.
 * load_weapon_table() lets the mods patch the raw bytes first, then parse_weapon_table() pairs the
 * record at each index with its tail: the records come first in the file, the tails after them.
 * The fields are read one after another in packed disk order, so the order of the read calls is
 * the file format.
 */
#include "data/weapon_table.hpp"

#include <stdexcept>

#include "data/file_io.hpp"
#include "data/mod_tables.hpp"
#include "data/record_pak_header.hpp"

namespace orvane {

namespace {

constexpr std::uint32_t weapon_disk_size = static_cast<std::uint32_t>(WeaponRecord::disk_size);
constexpr std::uint32_t weapon_tail_size = static_cast<std::uint32_t>(WeaponRecord::tail_size);

template <typename T, std::size_t N>
void read_array(ByteReader& in, std::array<T, N>& out) {
    for (T& v : out) v = in.read<T>();
}

template <std::size_t N>
void copy_bytes(ByteView from, std::array<std::uint8_t, N>& to) {
    ByteView v = from.sub(0, N);
    for (std::size_t i = 0; i < N; ++i) to[i] = v.data[i];
}

}  // namespace

// The pointer leads into records and holds until that vector changes; an unknown id gives null.
const WeaponRecord* WeaponTable::find(std::uint32_t id) const {
    auto it = by_id.find(id);
    return it == by_id.end() ? nullptr : &records[it->second];
}

ItemAttributeBlock read_item_values(ByteView bytes) {
    if (bytes.size < ItemAttributeBlock::disk_size) throw std::runtime_error("Item-Wertesatz zu kurz");
    ByteReader in(bytes);
    ItemAttributeBlock b;
    b.id = in.read<std::uint32_t>();
    b.flags = in.read<std::uint32_t>();
    b.price = in.read<std::uint32_t>();
    read_array(in, b.sockets);
    b.required_level = in.read<std::uint8_t>();
    read_array(in, b.required);
    b.level = in.read<std::uint8_t>();
    b.skill = in.read<std::uint8_t>();
    b.skill_level = in.read<std::uint8_t>();
    read_array(in, b.damage_min);
    read_array(in, b.damage_max);
    b.attack = in.read<std::int16_t>();
    b.defense = in.read<std::int16_t>();
    b.value_30 = in.read<std::int16_t>();
    read_array(in, b.resist);
    read_array(in, b.bonus_condition);
    read_array(in, b.bonus_effect);
    read_array(in, b.bonus_value);
    read_array(in, b.unnamed);
    b.smith_level = in.read<std::uint8_t>();
    return b;
}

// The reader walks the whole record, while the name and the item values are cut out by offset: 28
// bytes of floats, 8 single bytes and parent end at 40, the name at 104, extra_values at 128, and
// the 130 value bytes fill it to 258.
WeaponRecord parse_weapon_record(ByteView record, ByteView tail) {
    if (record.size < WeaponRecord::disk_size || tail.size < WeaponRecord::tail_size) {
        throw std::runtime_error("Weapon.pak: Satz zu kurz");
    }
    ByteReader in(record);
    WeaponRecord w;
    w.preview_scale = in.read<float>();
    read_array(in, w.preview_rotation);
    read_array(in, w.preview_offset);
    w.width = in.read<std::uint8_t>();
    w.height = in.read<std::uint8_t>();
    w.weapon_kind = in.read<std::uint8_t>();
    read_array(in, w.event_sets);
    w.set_number = in.read<std::uint8_t>();
    w.parent = in.read<std::uint32_t>();
    ByteView name = record.sub(40, 64);
    std::size_t n = 0;
    while (n < name.size && name.data[n] != 0) ++n;
    w.name.assign(reinterpret_cast<const char*>(name.data), n);
    // The name was taken through its own view, so the reader must step over it to reach
    // extra_values.
    in.skip(64);
    read_array(in, w.extra_values);
    w.values = read_item_values(record.sub(128, ItemAttributeBlock::disk_size));
    copy_bytes(record, w.raw);
    copy_bytes(tail, w.tail);
    return w;
}

WeaponTable parse_weapon_table(ByteView bytes) {
    const RecordPakHeader h = read_record_pak_header(bytes, "WPN", 8, weapon_disk_size + weapon_tail_size);
    WeaponTable table;
    table.records.reserve(h.count);
    // The header check proved that all records lie in the view, so no offset can wrap.
    const std::size_t tails = RecordPakHeader::size + std::size_t{weapon_disk_size} * h.count;
    for (std::uint32_t i = 0; i < h.count; ++i) {
        ByteView record = bytes.sub(RecordPakHeader::size + std::size_t{weapon_disk_size} * i, weapon_disk_size);
        // With 2 records the tails start 516 bytes after the header, and the tail of record 1 lies
        // 580 bytes after it.
        ByteView tail = bytes.sub(tails + std::size_t{weapon_tail_size} * i, weapon_tail_size);
        table.records.push_back(parse_weapon_record(record, tail));
        // emplace leaves an existing key alone, so the first of two records with the same id wins.
        table.by_id.emplace(table.records.back().values.id, i);
    }
    return table;
}

WeaponTable load_weapon_table(const std::string& path) {
    std::vector<std::uint8_t> bytes = read_file(path);
    apply_weapon_mods(bytes);
    return parse_weapon_table(ByteView(bytes));
}

}  // namespace orvane
