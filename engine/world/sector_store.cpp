#include "world/sector_store.hpp"

#include <limits>
#include <utility>

namespace orvane::game {

namespace {

// Chains longer than this are taken for loops.
constexpr std::uint32_t max_chain = 4096;

bool in_range(std::int32_t x, std::int32_t y) {
    return x >= 0 && x < sectors_per_side && y >= 0 && y < sectors_per_side;
}

}  // namespace

std::shared_ptr<SectorData> build_sector_data(SectorIndex& index, RecordArchive& static_archive,
                                              RecordArchive& floor_archive, const SectorIndexEntry& entry) {
    LoadedSector loaded = index.parse_block(entry);
    auto s = std::make_shared<SectorData>();
    s->entry = loaded.entry;
    s->name = std::move(loaded.name);
    s->cells = std::move(loaded.cells);
    s->floor_grid_entries = std::move(loaded.floor_grid_entries);
    s->block = std::move(loaded.block);

    const ByteView block(s->block);
    s->floor_grids.resize(s->floor_grid_entries.size());
    std::uint64_t grid_cells = 0;
    for (std::size_t j = 1; j < s->floor_grid_entries.size(); ++j) {
        const FloorGridEntry& e = s->floor_grid_entries[j];
        const std::uint64_t n = static_cast<std::uint64_t>(e.width) * e.height;
        if (n == 0 || e.data_offset + cell_record_size * n > s->block.size()) continue;
        FloorGrid& g = s->floor_grids[j];
        g.origin_x = static_cast<std::int32_t>(e.origin_x);
        g.origin_y = static_cast<std::int32_t>(e.origin_y);
        g.width = e.width;
        g.height = e.height;
        g.cells.resize(static_cast<std::size_t>(n));
        for (std::size_t k = 0; k < g.cells.size(); ++k) {
            g.cells[k] = read_cell_record(block, e.data_offset + cell_record_size * k);
        }
        grid_cells += n;
    }
    std::vector<std::uint8_t>().swap(s->block);

    s->floor_start.resize(cells_per_sector + 1);
    s->static_start.resize(cells_per_sector + 1);
    for (std::size_t k = 0; k < static_cast<std::size_t>(cells_per_sector); ++k) {
        s->floor_start[k] = static_cast<std::uint32_t>(s->floors.size());
        std::uint32_t id = s->cells[k].floor_head;
        for (std::uint32_t step = 0; step < max_chain && id != 0 && id < floor_archive.count; ++step) {
            s->floors.push_back(floor_archive.floor_record(id));
            id = s->floors.back().next;
        }
        s->static_start[k] = static_cast<std::uint32_t>(s->statics.size());
        id = s->cells[k].static_head;
        for (std::uint32_t step = 0; step < max_chain && id != 0 && id < static_archive.count; ++step) {
            s->statics.push_back(static_archive.static_record(id));
            id = s->statics.back().next;
        }
    }
    s->floor_start[cells_per_sector] = static_cast<std::uint32_t>(s->floors.size());
    s->static_start[cells_per_sector] = static_cast<std::uint32_t>(s->statics.size());

    const std::uint64_t bytes =
        192 + 40ull * cells_per_sector + 20ull * s->floors.size() + 52ull * s->statics.size() + 32ull * grid_cells;
    s->approx_bytes =
        static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
    return s;
}

SectorStore::SectorStore(const GameFiles& files, std::uint32_t capacity_) : capacity(capacity_) {
    const std::string wldx = files.require("World/sectors.wldx");
    const std::string keyx = files.require("World/sectors.keyx");
    index.open(keyx, wldx);
    static_archive = std::make_unique<RecordArchive>(files.require("World/Static.PAK"), "OBJ", 64);
    floor_archive = std::make_unique<RecordArchive>(files.require("World/Floor.PAK"), "OBJ", 16);
}

SectorStore::~SectorStore() {
    cache.clear();
    floor_archive.reset();
    static_archive.reset();
}

const SectorData* SectorStore::sector(std::int32_t x, std::int32_t y) {
    if (!in_range(x, y)) return nullptr;
    const std::int32_t key = x + sectors_per_side * y;
    auto it = cache.find(key);
    if (it != cache.end()) {
        it->second.stamp = use_clock;
        return it->second.data.get();
    }
    const SectorIndexEntry* e = index.entry(x, y);
    if (!e) return nullptr;
    std::shared_ptr<const SectorData> built = build_sector_data(index, *static_archive, *floor_archive, *e);
    ++loads;
    const SectorData* result = built.get();
    cache.emplace(key, CacheEntry{std::move(built), use_clock});
    return result;
}

const SectorData* SectorStore::find(std::int32_t x, std::int32_t y) const {
    if (!in_range(x, y)) return nullptr;
    auto it = cache.find(x + sectors_per_side * y);
    return it == cache.end() ? nullptr : it->second.data.get();
}

bool SectorStore::insert(std::int32_t x, std::int32_t y, std::shared_ptr<const SectorData> data) {
    if (!data || !in_range(x, y)) return false;
    return cache.emplace(x + sectors_per_side * y, CacheEntry{std::move(data), use_clock}).second;
}

void SectorStore::evict_outside(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    while (cache.size() > capacity) {
        auto victim = cache.end();
        for (auto it = cache.begin(); it != cache.end(); ++it) {
            const std::int32_t x = it->first % sectors_per_side;
            const std::int32_t y = it->first / sectors_per_side;
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1) continue;
            // Keys ascend, so the strict comparison keeps the smallest key among equal stamps.
            if (victim == cache.end() || it->second.stamp < victim->second.stamp) victim = it;
        }
        if (victim == cache.end()) return;
        cache.erase(victim);
    }
}

std::uint64_t SectorStore::memory_bytes() const {
    std::uint64_t sum = 0;
    for (const auto& [key, e] : cache) sum += e.data->approx_bytes;
    return sum;
}

}  // namespace orvane::game
