/*
 * Turns the bytes of the game's binary tables into vectors of records. Each reader takes a view of
 * a whole file and either walks it with a ByteReader or, for plain fixed-size records, indexes it
 * directly. Counts are checked against the file before memory is reserved for them, and bytes left
 * over at the end are an error, so a layout mismatch throws instead of giving shifted records. The
 * value store of Balance.bin is also cleared of non-finite floats; the record of which ones were
 * logged is the only state kept between calls.
 */
#include "data/balance_tables.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"

namespace orvane {

namespace {

template <std::size_t N>
std::array<std::uint32_t, N> read_u32s(ByteReader& in) {
    std::array<std::uint32_t, N> out{};
    for (std::uint32_t& v : out) v = in.read<std::uint32_t>();
    return out;
}

// The first word is read in a statement of its own, so the pair keeps the order of the file.
U32Pair read_pair(ByteReader& in) {
    const std::uint32_t first = in.read<std::uint32_t>();
    return {first, in.read<std::uint32_t>()};
}

std::vector<U32Pair> read_pairs(ByteReader& in, const std::string& name) {
    const std::uint32_t count = read_count(in, 8, name);
    std::vector<U32Pair> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(read_pair(in));
    return out;
}

// count (element size, name) and that many records of N x u32.
template <std::size_t N>
std::vector<std::array<std::uint32_t, N>> read_u32_records(ByteReader& in, const std::string& name) {
    // One record takes 4 * N bytes, which bounds the count before the reserve.
    const std::uint32_t count = read_count(in, 4 * N, name);
    std::vector<std::array<std::uint32_t, N>> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(read_u32s<N>(in));
    return out;
}

// The bytes are copied out, so the result does not depend on the file buffer. The view is taken
// after the count has been read, when in.pos stands at the first byte of the block.
std::vector<std::uint8_t> read_block(ByteReader& in, const std::string& name) {
    const std::uint32_t count = read_count(in, 1, name);
    const ByteView block = in.view.sub(in.pos, count);
    in.skip(count);
    return std::vector<std::uint8_t>(block.data, block.data + block.size);
}

// Fields are read at fixed offsets within a 64-byte record, and the reader then skips the whole
// record at once. The next region therefore starts at the right place whatever fields are picked
// out here.
RegionRecord read_region(ByteReader& in) {
    RegionRecord r;
    const ByteView record = in.view.sub(in.pos, 64);
    for (std::size_t i = 0; i < r.head.size(); ++i) r.head[i] = record.read<std::uint8_t>(i);
    const ByteView name = record.sub(16, 32);
    // A name that fills all 32 bytes has no terminating zero; the search then stops at the end of
    // the field and the whole field is the name.
    const auto* end = std::find(name.data, name.data + name.size, std::uint8_t{0});
    r.name.assign(reinterpret_cast<const char*>(name.data), static_cast<std::size_t>(end - name.data));
    r.value_a = record.read<std::uint32_t>(48);
    r.value_b = record.read<std::uint32_t>(52);
    r.value_c = record.read<std::uint32_t>(56);
    r.value_d = record.read<std::uint8_t>(60);
    in.skip(64);
    return r;
}

// The floats of the value store that the rules, the items and the loot read, as ranges of
// consecutive floats (first and last offset).
struct FloatRange {
    std::size_t first;
    std::size_t last;
};
// Both ends are included and the step is 4 bytes, so {0, 4} means two floats and {640, 640} one.
// Offsets must be multiples of 4 because the log record below is indexed by offset / 4.
constexpr FloatRange balance_floats[] = {
    {0, 4},       {12, 60},     {64, 72},     {88, 252},    {376, 396},   {412, 492},   {508, 556},   {616, 636},
    {640, 640},   {652, 652},   {664, 664},   {676, 676},   {688, 688},   {700, 700},   {712, 712},   {724, 724},
    {736, 772},   {1784, 1792}, {1800, 1924}, {1964, 1980}, {2064, 2092}, {2244, 2244}, {2252, 2252}, {2260, 2260},
    {2296, 2300}, {2472, 2480}, {2524, 4296}, {4380, 4380}, {4516, 4524}, {4588, 4588}};

// The speed factor of the hero and of every attack; 0 would leave the hero standing.
constexpr std::size_t speed_factor_offset = 1788;
// Takes effect through the range 1784 to 1792 above, which contains offset 1788, and only in place
// of a NaN or an infinity; finite values stay as the file has them.
constexpr float speed_factor_default = 1.25f;

// Which kinds of non-finite value (bit 0 NaN, 1 +inf, 2 -inf) the log has named at each float of the
// store. The file is read again at every game start and load: each is named once a program run.
constexpr std::size_t last_float_offset = [] {
    // Takes the maximum over all ranges, so the array below follows the table at compile time even
    // if its ranges are not sorted.
    std::size_t last = 0;
    for (const FloatRange& range : balance_floats) last = std::max(last, range.last);
    return last;
}();
// One byte for each float position up to the last range: 4588 / 4 + 1 = 1148 entries, all zero at
// program start.
std::atomic<std::uint8_t> logged_non_finite[last_float_offset / 4 + 1];

// A value that is not a finite number (a mod's file broken or written by hand) takes its default,
// so the rules never compute with it, and the log names where it was.
void replace_non_finite_floats(std::vector<std::uint8_t>& values) {
    // The view looks at the same storage that the loop patches, which is valid because the vector
    // never changes its size here.
    const ByteView view(values);
    for (const FloatRange& range : balance_floats) {
        // The size test lets a shorter value store pass: floats beyond its end are not looked at.
        for (std::size_t offset = range.first; offset <= range.last && offset + 4 <= values.size(); offset += 4) {
            const float value = view.read<float>(offset);
            if (std::isfinite(value)) continue;
            const float fallback = offset == speed_factor_offset ? speed_factor_default : 0.0f;
            const int kind = std::isnan(value) ? 0 : value > 0 ? 1 : 2;
            const auto bit = static_cast<std::uint8_t>(1u << kind);
            // fetch_or returns the old bits, so testing and marking are one step and two threads
            // cannot both log the same case. A first NaN at an offset finds 0 and is logged, a
            // second finds bit 0 set and stays silent, and a later +inf there is still logged. The
            // replacement itself happens every time.
            if ((logged_non_finite[offset / 4].fetch_or(bit) & bit) == 0) {
                constexpr const char* kind_names[] = {"nan", "inf", "-inf"};
                log_line("Balance.bin: Wert bei Byte %zu ist keine endliche Zahl (%s), %g genommen", offset,
                         kind_names[kind], static_cast<double>(fallback));
            }
            // Written back lowest byte first: 1.25f is 0x3FA00000 and is stored as 00 00 A0 3F.
            const auto bits = std::bit_cast<std::uint32_t>(fallback);
            for (std::size_t k = 0; k < 4; ++k) values[offset + k] = static_cast<std::uint8_t>(bits >> (8 * k));
        }
    }
}

}  // namespace

// Puts x in bits 0 to 12, y in bits 13 to 25 and the level from bit 26 up: x 5, y 3, level 1 gives
// 67108864 + 24576 + 5 = 67133445. x and y are not masked, so they must lie in 0 to 8191 or they
// spill into the neighbouring fields.
std::int32_t pack_stair_cell(int x, int y, int level) {
    // A negative level is packed as 0; its sign bits would otherwise fill the level field.
    const auto l = static_cast<std::uint32_t>(std::max(level, 0));
    const std::uint32_t packed = (((l << 13) | static_cast<std::uint32_t>(y)) << 13) | static_cast<std::uint32_t>(x);
    return static_cast<std::int32_t>(packed);
}

// The inverse of pack_stair_cell. The parameter is unsigned so that the last shift brings in
// zeros: levels from 32 up set the top bit, and a signed shift would return them as negative.
StairCell unpack_stair_cell(std::uint32_t packed) {
    return {static_cast<int>(packed & 0x1FFF), static_cast<int>((packed >> 13) & 0x1FFF),
            static_cast<int>(packed >> 26)};
}

// Reads a count and rejects it if that many elements cannot fit in the bytes that follow. For
// records of variable length, element_size is the smallest size one can have, and their inner
// counts need checks of their own.
std::uint32_t read_count(ByteReader& in, std::uint32_t element_size, const std::string& name) {
    const std::uint32_t count = in.read<std::uint32_t>();
    // The product is 64-bit because 0x20000000 elements of 8 bytes would wrap to 0 in 32 bits and
    // pass.
    if (element_size != 0 && std::uint64_t{count} * element_size > in.remaining()) {
        throw std::runtime_error(name + ": Anzahl " + std::to_string(count) + " passt nicht in die Datei");
    }
    return count;
}

// Called after the last field; leftover bytes mean that the layout read was not the layout of the
// file.
void expect_end(const ByteReader& in, const std::string& name) {
    if (in.remaining() != 0) {
        throw std::runtime_error(name + ": " + std::to_string(in.remaining()) + " Bytes übrig");
    }
}

// The sections follow one another without offsets or tags, so the order of the reads is the
// format: moving or dropping one shifts everything after it.
BalanceTables read_balance_bin(ByteView file) {
    ByteReader in(file);
    BalanceTables t;
    t.values = read_block(in, "Balance.bin");

    // An entry takes at least 8 bytes, its key and the count of an empty triple list.
    const std::uint32_t table1_count = read_count(in, 8, "Balance.bin Tabelle 1");
    t.table1.reserve(table1_count);
    for (std::uint32_t i = 0; i < table1_count; ++i) {
        KeyedTriples entry;
        entry.key = in.read<std::uint32_t>();
        entry.triples = read_u32_records<3>(in, "Balance.bin Tabelle 1");
        t.table1.push_back(std::move(entry));
    }

    t.pairs_a = read_pairs(in, "Balance.bin Paare");
    t.pairs_b = read_pairs(in, "Balance.bin Paare");
    t.horse_data = read_u32_records<8>(in, "Balance.bin HorseData");
    t.effect_chances = read_u32_records<4>(in, "Balance.bin Effektchancen");

    // Again 8 bytes at least: the key and the inner count, which is checked separately for its
    // 4-byte values.
    const std::uint32_t skill_count = read_count(in, 8, "Balance.bin Waffenfertigkeiten");
    t.weapon_skills.reserve(skill_count);
    for (std::uint32_t i = 0; i < skill_count; ++i) {
        KeyedValues entry;
        entry.key = in.read<std::uint32_t>();
        const std::uint32_t n = read_count(in, 4, "Balance.bin Waffenfertigkeiten");
        entry.values.reserve(n);
        for (std::uint32_t k = 0; k < n; ++k) entry.values.push_back(in.read<std::uint32_t>());
        t.weapon_skills.push_back(std::move(entry));
    }

    const std::uint32_t region_count = read_count(in, 64, "Balance.bin Regionen");
    t.regions.reserve(region_count);
    for (std::uint32_t i = 0; i < region_count; ++i) t.regions.push_back(read_region(in));

    expect_end(in, "Balance.bin");
    // Runs after the end check, so a file rejected for its layout leaves no lines about its floats
    // in the log.
    replace_non_finite_floats(t.values);
    return t;
}

std::vector<std::array<std::uint32_t, 3>> read_world_bin(ByteView file) {
    ByteReader in(file);
    auto records = read_u32_records<3>(in, "World.bin");
    expect_end(in, "World.bin");
    return records;
}

std::vector<std::uint8_t> read_world2_bin(ByteView file) {
    ByteReader in(file);
    std::vector<std::uint8_t> bytes = read_block(in, "World2.bin");
    expect_end(in, "World2.bin");
    return bytes;
}

std::vector<SetRecord> read_sets_bin(ByteView file) {
    ByteReader in(file);
    const std::uint32_t count = read_count(in, 112, "sets.bin");
    std::vector<SetRecord> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const ByteView record = in.view.sub(in.pos, 112);
        SetRecord s;
        for (std::size_t k = 0; k < s.numbers.size(); ++k) s.numbers[k] = record.read<std::uint32_t>(4 * k);
        s.value = record.read<std::uint32_t>(40);
        for (std::size_t k = 0; k < s.bytes.size(); ++k) s.bytes[k] = record.read<std::uint8_t>(44 + k);
        // The filler 0xCCCCCCCC marks a record without a value. It stays in s.value, so has_value
        // has to be tested before the number is used.
        s.has_value = s.value != 0xCCCCCCCCu;
        out.push_back(s);
        in.skip(112);
    }
    expect_end(in, "sets.bin");
    return out;
}

std::vector<WeaponModRecord> read_wpmod_bin(ByteView file) {
    ByteReader in(file);
    // The smallest record is 53 numbers and a bonus count of 0: 53 * 4 + 4 = 216 bytes.
    const std::uint32_t count = read_count(in, 216, "wpmod.bin");
    std::vector<WeaponModRecord> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        WeaponModRecord r;
        r.values = read_u32s<53>(in);
        // A bonus takes 24 bytes: three 4-byte divisor and no_effect fields, the 4-byte effect and
        // four 2-byte fields. The reads below must stay in this order; low and high are signed.
        const std::uint32_t bonuses = read_count(in, 24, "wpmod.bin Boni");
        r.bonuses.reserve(bonuses);
        for (std::uint32_t b = 0; b < bonuses; ++b) {
            WeaponModBonus& bonus = r.bonuses.emplace_back();
            bonus.chance = in.read<std::uint16_t>();
            bonus.condition = in.read<std::uint16_t>();
            bonus.effect = in.read<std::uint32_t>();
            bonus.low = in.read<std::int16_t>();
            bonus.high = in.read<std::int16_t>();
            bonus.no_effect = in.read<std::int32_t>();
            bonus.level_divisor = in.read<std::int32_t>();
            bonus.group_divisor = in.read<std::int32_t>();
        }
        out.push_back(std::move(r));
    }
    expect_end(in, "wpmod.bin");
    return out;
}

std::vector<std::vector<std::uint32_t>> read_wea_bin(ByteView file) {
    ByteReader in(file);
    std::vector<std::vector<std::uint32_t>> lists;
    // There is no count of lists, so the end of the file ends them. Each pass consumes at least
    // its 4-byte count, and a count of 0 still adds an empty list, which keeps the positions of
    // the later ones.
    while (in.remaining() != 0) {
        const std::uint32_t count = read_count(in, 4, "wea.bin");
        std::vector<std::uint32_t> list;
        list.reserve(count);
        for (std::uint32_t i = 0; i < count; ++i) list.push_back(in.read<std::uint32_t>());
        lists.push_back(std::move(list));
    }
    return lists;
}

std::vector<StairLink> read_treppe_bin(ByteView file) {
    // The number of links comes from the file size alone; an empty file is valid and gives none.
    if (file.size % 8 != 0) throw std::runtime_error("treppe.bin: Größe kein Vielfaches von 8");
    std::vector<StairLink> out(file.size / 8);
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i].from = file.read<std::uint32_t>(8 * i);
        out[i].to = file.read<std::uint32_t>(8 * i + 4);
    }
    return out;
}

std::vector<std::array<std::uint32_t, 4>> read_static_map_bin(ByteView file) {
    constexpr std::size_t header_size = 256;
    // The size test stands first so that the four bytes are read only when a full header is there.
    if (file.size < header_size || file.read<std::uint8_t>(0) != 'm' || file.read<std::uint8_t>(1) != 'a' ||
        file.read<std::uint8_t>(2) != 'p' || file.read<std::uint8_t>(3) != 0) {
        throw std::runtime_error("static10_18.bin: Kennung map fehlt");
    }
    const std::uint32_t count = file.read<std::uint32_t>(4);
    // The limit keeps the whole file below 4 GiB, and the size must match exactly: 2 records need
    // 256 + 32 = 288 bytes. The 64-bit product is evaluated without wrapping.
    if (count >= 0x0FFFFFF0u || file.size != header_size + 16 * std::uint64_t{count}) {
        throw std::runtime_error("static10_18.bin: Größe passt nicht");
    }
    // Starts behind the header, of which only the mark and the count are used.
    ByteReader in(file, header_size);
    std::vector<std::array<std::uint32_t, 4>> out;
    out.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(read_u32s<4>(in));
    return out;
}

std::vector<PointRecord> read_point_table(ByteView file) {
    if (file.size % 16 != 0) throw std::runtime_error("Punkttabelle: Größe kein Vielfaches von 16");
    ByteReader in(file);
    std::vector<PointRecord> out(file.size / 16);
    for (PointRecord& p : out) p.values = read_u32s<4>(in);
    return out;
}

std::vector<std::vector<U32Pair>> read_rust_bin(ByteView file) {
    ByteReader in(file);
    // The smallest group is 4 bytes, the count of an empty pair list; read_pairs then checks each
    // group's own count.
    const std::uint32_t count = read_count(in, 4, "Rust.bin");
    std::vector<std::vector<U32Pair>> groups;
    groups.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) groups.push_back(read_pairs(in, "Rust.bin Paare"));
    expect_end(in, "Rust.bin");
    return groups;
}

// The records hold copied numbers, so nothing in the result refers to the file's bytes after the
// return.
std::vector<PointRecord> read_point_table_file(const GameFiles& files, const std::string& relative_path) {
    return read_point_table(read_file(files.require(relative_path)));
}

}  // namespace orvane
