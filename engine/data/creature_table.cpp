/*
 * Turns the creature file into records and an index by id. Loading reads the whole file, lets the
 * mods patch the raw bytes and only then parses, so both the decoded fields and the raw copy show
 * the patched values. The parser checks the header, then cuts out and decodes one fixed-size
 * record after another. The index stores positions in the record list, so the list must not be
 * reordered afterwards.
 */
#include "data/creature_table.hpp"

#include "data/file_io.hpp"
#include "data/mod_tables.hpp"
#include "data/record_pak_header.hpp"

namespace orvane {

namespace {

template <std::size_t N>
void read_bytes(ByteReader& in, std::array<std::uint8_t, N>& out) {
    for (std::uint8_t& v : out) v = in.read<std::uint8_t>();
}

}  // namespace

// Returns null for an unknown id. The pointer leads into records and becomes invalid when that
// vector reallocates.
const CifRecord* CreatureTable::find(std::uint32_t id) const {
    auto it = by_id.find(id);
    return it == by_id.end() ? nullptr : &records[it->second];
}

CifRecord decode_cif_record(ByteView record) {
    // Fails if fewer than 86 bytes are given; extra bytes are ignored.
    ByteView r = record.sub(0, CifRecord::disk_size);
    ByteReader in(r);
    CifRecord c;
    // The reads follow the disk layout without gaps and add up to 86 bytes, so their order must
    // not change: bytes_18, for instance, starts at offset 18.
    c.id = in.read<std::uint32_t>();
    c.creature_class = in.read<std::uint8_t>();
    c.byte_5 = in.read<std::uint8_t>();
    c.flags = in.read<std::uint8_t>();
    c.byte_7 = in.read<std::uint8_t>();
    c.exp_a = in.read<std::uint16_t>();
    c.exp_b = in.read<std::uint16_t>();
    read_bytes(in, c.base);
    read_bytes(in, c.bytes_18);
    read_bytes(in, c.skills);
    read_bytes(in, c.skills_extra);
    c.speed_walk = in.read<std::uint16_t>();
    c.speed_run = in.read<std::uint16_t>();
    for (std::size_t i = 0; i < 6; ++i) {
        c.bonus_kind[i] = in.read<std::uint8_t>();
        c.bonus_target[i] = in.read<std::uint8_t>();
    }
    read_bytes(in, c.bonus_value);
    read_bytes(in, c.bonus_class);
    read_bytes(in, c.damping_0);
    read_bytes(in, c.damping_1);
    read_bytes(in, c.damping_2);
    read_bytes(in, c.damping_3);
    for (std::size_t i = 0; i < CifRecord::disk_size; ++i) c.raw[i] = r.data[i];
    return c;
}

CreatureTable parse_creature_table(ByteView bytes) {
    const RecordPakHeader h = read_record_pak_header(bytes, "CIF", 0, static_cast<std::uint32_t>(CifRecord::disk_size));
    CreatureTable table;
    table.records.reserve(h.count);
    for (std::uint32_t i = 0; i < h.count; ++i) {
        table.records.push_back(
            decode_cif_record(bytes.sub(RecordPakHeader::size + CifRecord::disk_size * i, CifRecord::disk_size)));
        // emplace does not replace an existing entry, so the first record of a repeated id wins;
        // later ones stay reachable only through records.
        table.by_id.emplace(table.records.back().id, i);
    }
    return table;
}

CreatureTable load_creature_table(const std::string& path) {
    std::vector<std::uint8_t> bytes = read_file(path);
    apply_creature_mods(bytes);
    return parse_creature_table(ByteView(bytes));
}

}  // namespace orvane
