/*
 * Serialises tables into the byte layouts of the game's bin files. Each writer walks its input
 * once, in order, and appends fixed-width fields, with put_count, put_pairs and put_records
 * supplying the counted lists. The parts of the balance file carry no tags or offsets, so a reader
 * finds one only by consuming those before it; their order and widths must stay as they are.
 */
#include "sample_game/balance_writer.hpp"

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {

namespace {

void put_count(ByteSink& out, std::size_t n) { out.u32(static_cast<std::uint32_t>(n)); }

void put_pairs(ByteSink& out, const U32Pairs& pairs) {
    put_count(out, pairs.size());
    for (const auto& [a, b] : pairs) {
        out.u32(a);
        out.u32(b);
    }
}

// N is part of the type and is not written: only the number of records is, so a reader has to know
// the record width.
template <std::size_t N>
void put_records(ByteSink& out, const std::vector<std::array<std::uint32_t, N>>& records) {
    put_count(out, records.size());
    for (const auto& r : records)
        for (std::uint32_t v : r) out.u32(v);
}

}  // namespace

std::vector<unsigned char> balance_bin_file(const BalanceSpec& spec) {
    ByteSink out;
    put_count(out, spec.values.size());
    out.append(spec.values);
    put_count(out, spec.table1.size());
    // Each entry is a key and then its own counted list: a key with two triples takes 4 + 4 + 24 =
    // 32 bytes.
    for (const auto& [key, triples] : spec.table1) {
        out.u32(key);
        put_records(out, triples);
    }
    put_pairs(out, spec.pairs_a);
    put_pairs(out, spec.pairs_b);
    put_records(out, spec.horse_data);
    put_records(out, spec.effect_chances);
    put_count(out, spec.weapon_skills.size());
    for (const auto& [key, values] : spec.weapon_skills) {
        out.u32(key);
        put_count(out, values.size());
        for (std::uint32_t v : values) out.u32(v);
    }
    put_count(out, spec.regions.size());
    for (const RegionSpec& r : spec.regions) {
        out.append(std::vector<unsigned char>(r.head.begin(), r.head.end()));
        out.text(r.name, 32);
        out.u32(r.value_a);
        out.u32(r.value_b);
        out.u32(r.value_c);
        out.u8(r.value_d);
        // 16 + 32 + 3 * 4 + 1 = 61 bytes so far; three more fill the record to 64.
        out.zeros(3);
    }
    return out.bytes;
}

std::vector<unsigned char> world_bin_file(const std::vector<std::array<std::uint32_t, 3>>& records) {
    ByteSink out;
    put_records(out, records);
    return out.bytes;
}

std::vector<unsigned char> world2_bin_file(const std::vector<unsigned char>& bytes) {
    ByteSink out;
    put_count(out, bytes.size());
    out.append(bytes);
    return out.bytes;
}

std::vector<unsigned char> sets_bin_file(const std::vector<SetSpec>& sets) {
    ByteSink out;
    put_count(out, sets.size());
    for (const SetSpec& s : sets) {
        for (std::uint32_t v : s.numbers) out.u32(v);
        out.u32(s.value);
        // Ten numbers and the value make 44 bytes; 68 zeros fill the record to 112.
        out.zeros(112 - 44);
    }
    return out.bytes;
}

std::vector<unsigned char> wpmod_bin_file(const std::vector<WeaponModSpec>& records) {
    ByteSink out;
    put_count(out, records.size());
    for (const WeaponModSpec& r : records) {
        for (std::uint32_t v : r.values) out.u32(v);
        put_records(out, r.bonuses);
    }
    return out.bytes;
}

std::vector<unsigned char> wea_bin_file(const std::vector<std::vector<std::uint32_t>>& lists) {
    ByteSink out;
    for (const auto& list : lists) {
        put_count(out, list.size());
        for (std::uint32_t v : list) out.u32(v);
    }
    return out.bytes;
}

// Nothing is masked: an x or y of 8192 would run into the field above it, and level has to stay
// below 64 to fit. Cell (5, 3) on level 1 is 67108864 + 24576 + 5 = 67133445.
std::uint32_t stair_cell(std::uint32_t x, std::uint32_t y, std::uint32_t level) {
    return (level << 26) | (y << 13) | x;
}

// Keeps the order given, so the caller has to pass the links already sorted.
std::vector<unsigned char> treppe_bin_file(const U32Pairs& links) {
    ByteSink out;
    for (const auto& [from, to] : links) {
        out.u32(from);
        out.u32(to);
    }
    return out.bytes;
}

std::vector<unsigned char> static_map_file(const std::vector<std::array<std::uint32_t, 4>>& records) {
    ByteSink out;
    out.text("map", 4);
    out.u32(static_cast<std::uint32_t>(records.size()));
    // The marker and the count take 8 bytes and the records start at 256, so three of them make a
    // file of 304.
    out.zeros(256 - 8);
    for (const auto& r : records)
        for (std::uint32_t v : r) out.u32(v);
    return out.bytes;
}

std::vector<unsigned char> point_table_file(const std::vector<std::array<std::uint32_t, 4>>& records) {
    ByteSink out;
    for (const auto& r : records)
        for (std::uint32_t v : r) out.u32(v);
    return out.bytes;
}

std::vector<unsigned char> rust_bin_file(const std::vector<U32Pairs>& groups) {
    ByteSink out;
    put_count(out, groups.size());
    for (const U32Pairs& g : groups) put_pairs(out, g);
    return out.bytes;
}

}  // namespace orvane::sample
