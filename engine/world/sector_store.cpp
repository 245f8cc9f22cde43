#include "world/sector_store.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <unordered_set>
#include <utility>

#include "data/keyed_hash.hpp"
#include "data/log.hpp"
#include "script/script_meter.hpp"

namespace orvane::game {

namespace {

// Chains longer than this are taken for loops.
constexpr std::uint32_t max_chain = 4096;

// The record numbers of one chain so far: a short chain is searched in a list, a long one
// through a hash set, so that a crafted chain costs no more than its length.
class ChainSeen {
public:
    void reset() {
        list_.clear();
        if (!set_.empty()) set_.clear();
    }
    // false when the number was in the chain already.
    bool insert(std::uint32_t id) {
        if (!set_.empty()) return set_.insert(id).second;
        if (std::find(list_.begin(), list_.end(), id) != list_.end()) return false;
        list_.push_back(id);
        if (list_.size() >= 32) set_.insert(list_.begin(), list_.end());
        return true;
    }

private:
    std::vector<std::uint32_t> list_;
    std::unordered_set<std::uint32_t, KeyedIntHash> set_;  // record numbers of a file
};

// Appends the records of the chain from head: it ends at number 0, at a number outside the
// archive, at the first number it repeats, after max_chain records, or when the sector's list
// is full (then cut is set).
template <typename Record, typename Read>
void walk_chain(std::uint32_t head, std::uint32_t count, std::vector<Record>& out, ChainSeen& seen, bool& cut,
                Read read) {
    seen.reset();
    std::uint32_t id = head;
    for (std::uint32_t step = 0; step < max_chain && id != 0 && id < count; ++step) {
        if (!seen.insert(id)) return;
        if (out.size() >= max_sector_records) {
            cut = true;
            return;
        }
        out.push_back(read(id));
        id = out.back().next;
    }
}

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
    ChainSeen seen;
    bool cut = false;
    for (std::size_t k = 0; k < static_cast<std::size_t>(cells_per_sector); ++k) {
        s->floor_start[k] = static_cast<std::uint32_t>(s->floors.size());
        walk_chain(s->cells[k].floor_head, floor_archive.count, s->floors, seen, cut,
                   [&](std::uint32_t id) { return floor_archive.floor_record(id); });
        s->static_start[k] = static_cast<std::uint32_t>(s->statics.size());
        walk_chain(s->cells[k].static_head, static_archive.count, s->statics, seen, cut,
                   [&](std::uint32_t id) { return static_archive.static_record(id); });
    }
    if (cut) {
        log_line("Sektor %d,%d: mehr als %zu Boden- oder Objektdatensätze, der Rest bleibt weg", s->entry.x, s->entry.y,
                 max_sector_records);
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
    if (!e || failed.count(key) != 0) return nullptr;
    // Cell queries never throw: a sector whose block cannot be built is absent, and it is
    // tried (and logged) once.
    std::shared_ptr<const SectorData> built;
    try {
        built = build_sector_data(index, *static_archive, *floor_archive, *e);
    } catch (const std::exception& ex) {
        log_line(LogLevel::error, "Sektor %d,%d: %s", x, y, ex.what());
        failed.insert(key);
        return nullptr;
    }
    ++loads;
    // Whatever record made a lookup load it (a spawn's cell search, a building under a cell), the
    // load is charged to the script that asked.
    if (script::ScriptMeter* meter = script::running_meter()) meter->sectors_loaded(1);
    const SectorData* result = built.get();
    cache.emplace(key, CacheEntry{std::move(built), use_clock});
    if (on_arrival) on_arrival(x, y);
    return result;
}

const SectorData* SectorStore::find(std::int32_t x, std::int32_t y) const {
    if (!in_range(x, y)) return nullptr;
    auto it = cache.find(x + sectors_per_side * y);
    return it == cache.end() ? nullptr : it->second.data.get();
}

bool SectorStore::insert(std::int32_t x, std::int32_t y, std::shared_ptr<const SectorData> data) {
    if (!data || !in_range(x, y)) return false;
    if (!cache.emplace(x + sectors_per_side * y, CacheEntry{std::move(data), use_clock}).second) return false;
    if (on_arrival) on_arrival(x, y);
    return true;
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
