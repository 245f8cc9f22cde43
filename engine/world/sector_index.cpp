/*
 * Reads the sector index of the world and unpacks single sectors from the data file beside it.
 * open() checks the index file and fills a table of entries plus a grid that maps a sector's
 * position to its entry; entry() looks a sector up there. parse_block() takes such an entry, has
 * unpack_block() read and inflate its bytes, and cuts them into name, cells and floor grid
 * entries. Data that does not fit its stated sizes ends in an exception, so open() has to succeed
 * before a sector can be unpacked.
 */
#include "world/sector_index.hpp"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

#include "data/byte_view.hpp"
#include "data/inflate.hpp"
#include "data/shown_name.hpp"

namespace orvane {

namespace {

constexpr std::size_t keyx_header_size = 256;
constexpr std::size_t keyx_record_size = 768;
constexpr std::uint32_t sector_count = sectors_per_side * sectors_per_side;
// Must match the text that zlib_decompress() throws at its output limit, word for word:
// unpack_block() recognises that case by comparing messages.
constexpr const char* inflate_limit_message = "inflate: mehr Ausgabe als erlaubt";

std::string sector_prefix(const SectorIndexEntry& e) {
    return "Sektor " + std::to_string(e.x) + "," + std::to_string(e.y);
}

// `record` is the position in the index file and `number` the position in the world, counted row
// by row. The split into x and y is the inverse of the x + sectors_per_side * y that entry() uses.
SectorIndexEntry read_entry(ByteView r, std::int32_t record, std::uint32_t number) {
    SectorIndexEntry e;
    e.record = record;
    e.x = static_cast<std::int32_t>(number % sectors_per_side);
    e.y = static_cast<std::int32_t>(number / sectors_per_side);
    e.word_36 = r.read<std::uint32_t>(36);
    for (std::size_t i = 0; i < e.words_44.size(); ++i) e.words_44[i] = r.read<std::uint16_t>(44 + 2 * i);
    e.floor_grid_count = r.read<std::uint32_t>(108);
    e.wldx_offset = r.read<std::uint32_t>(236);
    e.packed_size = r.read<std::uint32_t>(240);
    e.unpacked_size = r.read<std::uint32_t>(264);
    e.nature = r.read<std::uint8_t>(472);
    e.byte_704 = r.read<std::uint8_t>(704);
    e.area_cue = r.read<std::uint32_t>(728);
    e.texture_set_a = r.read<std::uint8_t>(736);
    e.texture_set_b = r.read<std::uint8_t>(737);
    return e;
}

}  // namespace

// The heights and building offsets are signed bytes, so a stored 0xFF reads as -1; flags and kind
// are unsigned.
CellRecord read_cell_record(ByteView bytes, std::size_t offset) {
    ByteView v = bytes.sub(offset, cell_record_size);
    CellRecord c;
    c.word_0 = v.read<std::uint32_t>(0);
    c.static_head = v.read<std::uint32_t>(4);
    c.word_8 = v.read<std::uint32_t>(8);
    c.floor_head = v.read<std::uint32_t>(12);
    for (std::size_t i = 0; i < 4; ++i) {
        c.draw_heights[i] = v.read<std::int8_t>(16 + i);
        c.bytes_20[i] = v.read<std::uint8_t>(20 + i);
        c.ground_heights[i] = v.read<std::int8_t>(24 + i);
    }
    c.building_dx = v.read<std::int8_t>(28);
    c.building_dy = v.read<std::int8_t>(29);
    c.flags = v.read<std::uint8_t>(30);
    c.kind = v.read<std::uint8_t>(31);
    return c;
}

// Each member is exchanged for an empty value, so the source ends up as an empty sector. A plain
// member-wise move would leave the numbers of its entry behind, next to cells that are gone.
LoadedSector::LoadedSector(LoadedSector&& other) noexcept
    : entry(std::exchange(other.entry, {})),
      name(std::exchange(other.name, {})),
      cells(std::exchange(other.cells, {})),
      floor_grid_entries(std::exchange(other.floor_grid_entries, {})),
      block(std::exchange(other.block, {})),
      floor_start(std::exchange(other.floor_start, {})),
      floors(std::exchange(other.floors, {})),
      static_start(std::exchange(other.static_start, {})),
      statics(std::exchange(other.statics, {})) {}

LoadedSector& LoadedSector::operator=(LoadedSector&& other) noexcept {
    if (this != &other) {
        entry = std::exchange(other.entry, {});
        name = std::exchange(other.name, {});
        cells = std::exchange(other.cells, {});
        floor_grid_entries = std::exchange(other.floor_grid_entries, {});
        block = std::exchange(other.block, {});
        floor_start = std::exchange(other.floor_start, {});
        floors = std::exchange(other.floors, {});
        static_start = std::exchange(other.static_start, {});
        statics = std::exchange(other.statics, {});
    }
    return *this;
}

// Swapping with a temporary gives the memory back at once, where clear() would keep the capacity.
// The entry, floors and statics stay, but offsets into the block have nothing to point at
// afterwards.
void LoadedSector::release_block() {
    std::string().swap(name);
    std::vector<CellRecord>().swap(cells);
    std::vector<FloorGridEntry>().swap(floor_grid_entries);
    std::vector<std::uint8_t>().swap(block);
}

// The old state is dropped first, so after an exception the index is empty: entry() returns null
// and unpack_block() throws.
void SectorIndex::open(const std::string& keyx_path, const std::string& wldx_path) {
    entries.clear();
    grid.assign(sector_count, -1);
    header_words.fill(0);
    wldx.reset();
    auto reader = std::make_unique<FileReader>(wldx_path);

    const std::vector<std::uint8_t> bytes = read_file(keyx_path);
    const ByteView view(bytes);
    // The size test stands first, so that the four signature bytes are read only when they exist.
    if (bytes.size() < keyx_header_size || bytes[0] != 'W' || bytes[1] != 'L' || bytes[2] != 'K' || bytes[3] != 5) {
        throw std::runtime_error("keine sectors.keyx (WLK v5): " + shown_name(keyx_path));
    }
    std::array<std::uint32_t, 6> words{};
    for (std::size_t i = 0; i < words.size(); ++i) words[i] = view.read<std::uint32_t>(4 + 4 * i);
    const std::uint64_t n = words[0];
    // The file must hold exactly the records it announces: two records need 256 + 2 * 768 = 1792
    // bytes. The product is taken in 64 bits and cannot wrap, and the check keeps a false count
    // from sizing the vector below.
    if (keyx_header_size + keyx_record_size * n != bytes.size()) {
        throw std::runtime_error("sectors.keyx: Datensätze füllen die Datei nicht: " + shown_name(keyx_path));
    }
    std::vector<SectorIndexEntry> read_entries(static_cast<std::size_t>(n));
    std::vector<std::int32_t> read_grid(sector_count, -1);
    for (std::size_t i = 0; i < read_entries.size(); ++i) {
        const ByteView r = view.sub(keyx_header_size + keyx_record_size * i, keyx_record_size);
        const std::uint32_t number = r.read<std::uint32_t>(32);
        // The number is used as an index into the grid, so it has to be checked before the write.
        if (number >= sector_count) {
            throw std::runtime_error("sectors.keyx: Sektorindex außerhalb des Rasters in Datensatz " +
                                     std::to_string(i));
        }
        read_entries[i] = read_entry(r, static_cast<std::int32_t>(i), number);
        // When two records name the same sector, the later one wins in the grid; the earlier stays
        // in the entries but entry() no longer reaches it.
        read_grid[number] = static_cast<std::int32_t>(i);
    }
    // Only a completely read index replaces the empty one.
    entries = std::move(read_entries);
    grid = std::move(read_grid);
    header_words = words;
    wldx = std::move(reader);
}

// Null for a position outside the world, a sector without a record, or an index never opened,
// whose grid is empty. The pointer leads into the entries and is invalid after the next open().
const SectorIndexEntry* SectorIndex::entry(std::int32_t x, std::int32_t y) const {
    if (x < 0 || x >= sectors_per_side || y < 0 || y >= sectors_per_side || grid.empty()) return nullptr;
    const std::int32_t i = grid[static_cast<std::size_t>(x + sectors_per_side * y)];
    return i < 0 ? nullptr : &entries[static_cast<std::size_t>(i)];
}

std::vector<std::uint8_t> SectorIndex::unpack_block(const SectorIndexEntry& e) {
    if (!wldx) throw std::runtime_error(sector_prefix(e) + ": sectors.wldx nicht geöffnet");
    // The file reader checks offset and length against the file before it allocates.
    const std::vector<std::uint8_t> packed = wldx->read(e.wldx_offset, e.packed_size);
    // The output is bounded, so a hostile stream cannot grow without limit; the bound leaves
    // room past the expected length so that the message can name the length a stream has.
    const std::uint64_t wanted_limit = 2 * static_cast<std::uint64_t>(e.unpacked_size) + 65536;
    // An unpacked size of 100000 allows 265536 bytes of output. The minimum matters where size_t
    // has 32 bits and the 64-bit bound might not fit.
    const std::size_t limit = static_cast<std::size_t>(std::min<std::uint64_t>(wanted_limit, SIZE_MAX));
    std::vector<std::uint8_t> block;
    try {
        block = zlib_decompress(packed.data(), packed.size(), e.unpacked_size, limit);
    } catch (const std::runtime_error& ex) {
        // Other inflate errors pass on unchanged; only the limit is reworded to name the sector
        // and both sizes.
        if (std::string(ex.what()) != inflate_limit_message) throw;
        throw std::runtime_error(sector_prefix(e) + ": entpackt mehr als " + std::to_string(limit) + " statt " +
                                 std::to_string(e.unpacked_size) + " Byte");
    }
    // Within the limit the length must still match exactly, so a block that is one byte short or
    // long is refused.
    if (block.size() != e.unpacked_size) {
        throw std::runtime_error(sector_prefix(e) + ": entpackt " + std::to_string(block.size()) + " statt " +
                                 std::to_string(e.unpacked_size) + " Byte");
    }
    return block;
}

// Copies the entry into the sector, so the result does not depend on the index staying open. The
// floors and statics are left empty here.
LoadedSector SectorIndex::parse_block(const SectorIndexEntry& e) {
    LoadedSector s;
    s.entry = e;
    s.block = unpack_block(e);
    const std::string prefix = sector_prefix(e);
    // Computed in 64 bits because the count comes from the file and could wrap a narrower product.
    // Once the block is known to hold that many entries, the count is also fit to size the vector
    // further down.
    const std::uint64_t need =
        floor_grid_table_offset + static_cast<std::uint64_t>(floor_grid_entry_size) * e.floor_grid_count;
    if (s.block.size() < need) throw std::runtime_error(prefix + ": Block zu kurz");
    const ByteView view(s.block);

    // The name field is 32 bytes and ends at the first zero; a name filling the field has no zero
    // at all. The cells follow at byte 32 however short the name is.
    std::size_t name_length = 0;
    while (name_length < 32 && s.block[name_length] != 0) ++name_length;
    s.name.assign(reinterpret_cast<const char*>(s.block.data()), name_length);

    s.cells.resize(cells_per_sector);
    for (std::size_t k = 0; k < s.cells.size(); ++k) s.cells[k] = read_cell_record(view, 32 + cell_record_size * k);

    s.floor_grid_entries.resize(e.floor_grid_count);
    for (std::size_t j = 0; j < s.floor_grid_entries.size(); ++j) {
        const ByteView r = view.sub(floor_grid_table_offset + floor_grid_entry_size * j, floor_grid_entry_size);
        FloorGridEntry& g = s.floor_grid_entries[j];
        g.origin_x = r.read<std::uint32_t>(0);
        g.origin_y = r.read<std::uint32_t>(4);
        g.width = r.read<std::uint16_t>(8);
        g.height = r.read<std::uint16_t>(10);
        g.word_12 = r.read<std::uint32_t>(12);
        g.data_offset = r.read<std::uint32_t>(16);
        g.data_length = r.read<std::uint32_t>(20);
        // The offset counts from the start of the block. The sum is widened first, since
        // 0xFFFFFFF0 + 0x20 would wrap to 0x10 in 32 bits and pass. Data ending exactly at the end
        // of the block is allowed.
        if (static_cast<std::uint64_t>(g.data_offset) + g.data_length > s.block.size()) {
            throw std::runtime_error(prefix + ": Lage außerhalb des Blocks");
        }
    }
    return s;
}

}  // namespace orvane
