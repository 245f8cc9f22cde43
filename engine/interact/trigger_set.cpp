/*
 * Stores the named triggers with their cells, and the named rectangular areas, of a square world.
 * Triggers sit in one list, and the look-ups by name and by cell hold positions in it, so its
 * order must not change without rebuilding them. Areas are cut at sector borders and kept per
 * sector, so a point query searches one short list; a second map from name to sectors lets a
 * removal find the pieces again. Long additions and removals stop when the script's time is up and
 * leave both maps in agreement. After the areas or records are replaced directly, recount_areas
 * and rebuild_name_index have to run.
 */
#include "interact/trigger_set.hpp"

#include <algorithm>
#include <unordered_set>

#include "data/log.hpp"
#include "world/population.hpp"

namespace orvane::interact {

namespace {

constexpr std::int32_t world_cells = 6400;

bool inside(std::int32_t x, std::int32_t y) { return x >= 0 && x < world_cells && y >= 0 && y < world_cells; }

// Levels below 2 count as one ground level. Adding an area and looking one up both go through
// this, so an area added at level 1 is found from level 0.
std::int32_t area_level(std::int32_t level) { return level < 2 ? 0 : level; }

// 100 sectors of 64 cells along each side. This stays below the factor 128 in the sector keys, so
// no two sectors of the world share a key.
constexpr std::int32_t world_sectors = world_cells / 64;

const std::string& empty_text() {
    static const std::string empty;
    return empty;
}

// Indexed by the kind passed to has_room, so the order here has to match the numbers used in the
// calls.
const char* const refusal_texts[] = {"Auslöser", "Zellen eines Auslösers", "Auslöserzellen", "Auslöserflächen"};

}  // namespace

AreaName::AreaName(const std::string& text) {
    auto data = std::make_shared<Data>(Data{text, script::NameKey(text)});
    // The hash is read before the pointer is moved away on the next line.
    hash_ = data->key.hash();
    data_ = std::move(data);
}

const std::string& AreaName::text() const { return data_ ? data_->text : empty_text(); }

const script::NameKey& AreaName::key() const {
    static const script::NameKey empty;
    return data_ ? data_->key : empty;
}

std::size_t AreaName::empty_hash() {
    static const std::size_t hash = script::NameKey().hash();
    return hash;
}

// The hashes settle most mismatches cheaply; the keys are still compared because different names
// can have equal hashes.
bool AreaName::matches(const script::NameKey& other) const { return hash() == other.hash() && key() == other; }

// The level takes the low 4 bits, y starts at bit 4 and x at bit 24, so cells of the world never
// overlap in the key. Cell 2, 3 on level 5 gives 33554432 + 48 + 5 = 33554485. Levels 0 and 1
// share a key, and a level above 15 would wrap, which is why add_cell refuses it.
std::uint64_t trigger_cell_key(std::int32_t x, std::int32_t y, std::int32_t level) {
    const std::uint64_t l = level >= 2 ? static_cast<std::uint64_t>(level) & 0xF : 0;
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 24) ^
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(y)) << 4) ^ l;
}

// Cell 130, 70 lies in sector 2, 1 and gives 2 + 1 * 128 = 130.
std::uint32_t area_sector_key(std::int32_t x, std::int32_t y) {
    return static_cast<std::uint32_t>((x >> 6) + (y >> 6) * 128);
}

// Returns -1 where no trigger holds the cell, 1 for an open one and 0 for a closed one.
int TriggerSet::door_open(std::int32_t x, std::int32_t y, std::int32_t level) {
    const Trigger* t = trigger_at(x, y, level);
    if (t == nullptr) return -1;
    return (t->state & trigger_open) != 0 ? 1 : 0;
}

// The size is the count before the addition. Each kind has its own bit, so its refusal is logged
// once per set however often a script tries.
bool TriggerSet::has_room(std::size_t size, std::size_t limit, unsigned kind) {
    if (size < limit) return true;
    if ((refusals_logged & (1u << kind)) == 0) {
        refusals_logged |= 1u << kind;
        log_line("Skript: mehr als %zu %s, weitere verworfen", limit, refusal_texts[kind]);
    }
    return false;
}

// Finds the trigger or appends it. When the limit or the memory budget refuses, the caller still
// gets a usable reference, to a spare record that no look-up finds and that the next refusal
// overwrites. set_open and add_cell recognise the spare by its address and leave it alone.
Trigger& TriggerSet::trigger(const script::NameKey& key, const std::string& name) {
    const auto it = by_name.find(key);
    if (it != by_name.end()) return records[it->second];
    if (!has_room(records.size(), trigger_limit, 0)) {
        spare = Trigger{};
        spare.name = name;
        return spare;
    }
    if (memory != nullptr && !memory->take(script::kept_bytes(2 * name.size()), "Auslöser", name)) {
        spare = Trigger{};
        spare.name = name;
        return spare;
    }
    Trigger t;
    t.name = name;
    records.push_back(std::move(t));
    by_name[key] = records.size() - 1;
    return records.back();
}

Trigger* TriggerSet::find(const script::NameKey& key) {
    const auto it = by_name.find(key);
    return it != by_name.end() ? &records[it->second] : nullptr;
}

Trigger* TriggerSet::trigger_at(std::int32_t x, std::int32_t y, std::int32_t level) {
    if (!inside(x, y)) return nullptr;
    const auto it = by_cell.find(trigger_cell_key(x, y, level));
    // A position beyond the records counts as no trigger rather than being read.
    if (it == by_cell.end() || it->second >= records.size()) return nullptr;
    return &records[it->second];
}

void TriggerSet::set_locked(Trigger& t, bool on) {
    t.state = on ? static_cast<std::uint16_t>(t.state | trigger_locked)
                 : static_cast<std::uint16_t>(t.state & ~trigger_locked);
}

// A lock only prevents opening: a locked trigger can still be closed, and one that was open when
// locked stays open. True means the request was accepted, even if the state was the same before.
bool TriggerSet::set_open(Trigger& t, bool open) {
    if (&t == &spare) return false;
    if (open && (t.state & trigger_locked) != 0) return false;
    t.state =
        open ? static_cast<std::uint16_t>(t.state | trigger_open) : static_cast<std::uint16_t>(t.state & ~trigger_open);
    return true;
}

void TriggerSet::add_cell(Trigger& t, std::int32_t x, std::int32_t y, std::int32_t level) {
    if (!inside(x, y) || level < 0 || level > 15 || &t == &spare) return;
    // The position comes from the address, so the trigger must be an element of records; the spare
    // was turned away above.
    const std::size_t index = static_cast<std::size_t>(&t - records.data());
    const std::uint64_t key = trigger_cell_key(x, y, level);
    const auto it = by_cell.find(key);
    if (it != by_cell.end() && it->second == index) return;  // the trigger has the cell already
    if (!has_room(t.cells.size(), trigger_cell_limit, 1)) return;
    // Taking over a cell from another trigger adds no key, so the world limit applies only to new
    // ones. The cell then leads to the newer trigger, while the older one still lists it.
    if (it == by_cell.end() && !has_room(by_cell.size(), world_trigger_cell_limit, 2)) return;
    t.cells.push_back({x, y, level});
    by_cell[key] = index;
}

const TriggerArea* TriggerSet::area_at(std::int32_t x, std::int32_t y, std::int32_t level) const {
    if (!inside(x, y)) return nullptr;
    const auto it = areas.find(area_sector_key(x, y));
    if (it == areas.end()) return nullptr;
    for (const TriggerArea& a : it->second) {
        // Both ends of the rectangle belong to the area, and the first match in the list wins.
        if (a.level == area_level(level) && x >= a.x0 && x <= a.x1 && y >= a.y0 && y <= a.y1) return &a;
    }
    return nullptr;
}

// Counts the pieces add_area would cut, with the corners in any order. Cells 60 to 130 by 10 to 70
// touch 3 by 2 sectors, so 6 pieces; a rectangle outside the world has 0.
std::size_t area_piece_count(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1) {
    const std::int32_t lx = std::max(std::min(x0, x1), 0);
    const std::int32_t ly = std::max(std::min(y0, y1), 0);
    const std::int32_t hx = std::min(std::max(x0, x1), world_cells - 1);
    const std::int32_t hy = std::min(std::max(y0, y1), world_cells - 1);
    if (lx > hx || ly > hy) return 0;
    return static_cast<std::size_t>((hx >> 6) - (lx >> 6) + 1) * static_cast<std::size_t>((hy >> 6) - (ly >> 6) + 1);
}

std::uint64_t TriggerSet::kept_bytes() const {
    std::uint64_t bytes = 0;
    for (const Trigger& t : records) {
        bytes += script::kept_bytes(2 * t.name.size() + t.cells.size() * sizeof(TriggerCell));
    }
    // The pieces of an area share one copy of its name: counted once.
    // hash: the addresses of the game's own copies, which nothing from outside chooses
    std::unordered_set<const void*> names;
    for (const auto& [sector, list] : areas) {
        for (const TriggerArea& a : list) {
            bytes += script::kept_bytes(0);
            if (names.insert(a.name.identity()).second) bytes += script::kept_bytes(2 * a.name.text().size());
        }
    }
    for (const auto& [key, sectors] : area_sectors) {
        bytes += script::kept_bytes(key.bytes().size() + sectors.size() * sizeof(std::uint32_t));
    }
    for (const auto& [key, list] : bindings) {
        bytes += script::kept_bytes(key.bytes().size() + list.size() * sizeof(std::int32_t));
    }
    return bytes;
}

// Returns the number of pieces stored. 0 means outside the world, over the limit or out of time
// before the first piece.
std::size_t TriggerSet::add_area(const AreaName& name, std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                 std::int32_t y1, std::int32_t level) {
    // Clipped to the world first: a huge rectangle must not walk billions of sectors.
    const std::int32_t lx = std::max(std::min(x0, x1), 0);
    const std::int32_t ly = std::max(std::min(y0, y1), 0);
    const std::int32_t hx = std::min(std::max(x0, x1), world_cells - 1);
    const std::int32_t hy = std::min(std::max(y0, y1), world_cells - 1);
    if (lx > hx || ly > hy) return 0;
    x0 = lx;
    y0 = ly;
    x1 = hx;
    y1 = hy;
    const std::size_t pieces = static_cast<std::size_t>((x1 >> 6) - (x0 >> 6) + 1) * ((y1 >> 6) - (y0 >> 6) + 1);
    // All pieces must fit or none is stored: with 10 present and 6 to come, the check passes 15,
    // the count just before the last one.
    if (!has_room(area_count + pieces - 1, trigger_area_limit, 3)) return 0;
    SectorSet& sectors = area_sectors[name.key()];
    std::size_t added = 0;
    for (std::int32_t sy = y0 >> 6; sy <= y1 >> 6; ++sy) {
        for (std::int32_t sx = x0 >> 6; sx <= x1 >> 6; ++sx) {
            if (script::out_of_time()) {
                // The look-up above may have created an empty set for a new name; it is taken out
                // again so that a name in the map has at least one sector.
                if (sectors.empty()) area_sectors.erase(name.key());
                return added;
            }
            TriggerArea a;
            a.name = name;
            // Cuts the rectangle to this sector: x from 60 to 130 becomes 60 to 63, 64 to 127 and
            // 128 to 130.
            a.x0 = std::max(x0, sx * 64);
            a.y0 = std::max(y0, sy * 64);
            a.x1 = std::min(x1, sx * 64 + 63);
            a.y1 = std::min(y1, sy * 64 + 63);
            a.level = area_level(level);
            // The same key area_sector_key gives for any cell of the piece, which area_at relies
            // on.
            const auto key = static_cast<std::uint32_t>(sx + sy * 128);
            areas[key].push_back(std::move(a));
            sectors.insert(key);
            ++area_count;
            ++added;
        }
    }
    return added;
}

std::size_t TriggerSet::strip_areas(const script::NameKey& key, std::uint32_t sector, const void*& matched) {
    const auto it = areas.find(sector);
    return it == areas.end() ? 0 : strip_list(key, it->second, matched);
}

// Returns how many pieces were compared, not how many were removed. The caller passes matched from
// list to list, starting with null for no match yet.
std::size_t TriggerSet::strip_list(const script::NameKey& key, std::vector<TriggerArea>& list, const void*& matched) {
    const std::size_t looked_at = list.size();
    for (std::size_t i = 0; i < list.size();) {
        // The pieces of one area share their name: one comparison serves them all.
        if ((matched != nullptr && list[i].name.identity() == matched) || list[i].name.matches(key)) {
            matched = list[i].name.identity();
            // The last piece fills the gap, so the index stays put to test it next. The order of
            // the list is not kept.
            list[i] = std::move(list.back());
            list.pop_back();
            if (area_count > 0) --area_count;
        } else {
            ++i;
        }
    }
    return looked_at;
}

// Removes the name everywhere or, with around set, only its pieces in the sector of the point and
// the eight next to it. For 130, 70 these are sectors 1 to 3 by 0 to 2; pieces of the same area
// further away stay. The result is the number of pieces looked at.
std::size_t TriggerSet::remove_areas(const script::NameKey& key, bool around, std::int32_t x, std::int32_t y) {
    const auto named = area_sectors.find(key);
    if (named == area_sectors.end()) return 0;  // no sector holds an area of the name
    const void* matched = nullptr;
    std::size_t looked_at = 0;
    if (!around) {
        // Sector by sector, each left out of the name's sectors once stripped, so that a removal
        // the clock cuts leaves the rest findable.
        SectorSet& sectors = named->second;
        // With 100 sector lists, a name in 25 of them gets the walk and one in 24 the single
        // searches.
        if (sectors.size() * 4 >= areas.size()) {
            // The name lies in most sectors: one walk over the lists costs less than a search each.
            for (auto it = areas.begin(); it != areas.end() && !sectors.empty() && !script::out_of_time(); ++it) {
                if (sectors.erase(it->first) != 0) looked_at += strip_list(key, it->second, matched);
            }
        } else {
            for (auto it = sectors.begin(); it != sectors.end() && !script::out_of_time();) {
                looked_at += strip_areas(key, *it, matched);
                it = sectors.erase(it);
            }
        }
        // Comes last because sectors refers into the entry erased here. If the clock stopped the
        // loop, the entry stays with the sectors still to do.
        if (sectors.empty()) area_sectors.erase(named);
        return looked_at;
    }
    // Only sectors of the world hold areas; a point far outside has no neighbours with any (and
    // the key of its sector would not fit 32 bits).
    const std::int32_t sx = x >> 6;
    const std::int32_t sy = y >> 6;
    // At most nine lists are touched, so the clock is not asked here.
    for (std::int32_t dy = -1; dy <= 1; ++dy) {
        for (std::int32_t dx = -1; dx <= 1; ++dx) {
            const std::int64_t nx = std::int64_t{sx} + dx;
            const std::int64_t ny = std::int64_t{sy} + dy;
            if (nx < 0 || nx >= world_sectors || ny < 0 || ny >= world_sectors) continue;
            const auto sector = static_cast<std::uint32_t>(ny * 128 + nx);
            if (named->second.erase(sector) != 0) looked_at += strip_areas(key, sector, matched);
        }
    }
    if (named->second.empty()) area_sectors.erase(named);
    return looked_at;
}

// Derives the count and the sectors of each name from the areas alone, so it can follow any direct
// change to them.
void TriggerSet::recount_areas() {
    area_count = 0;
    area_sectors.clear();
    // Pieces of one name share its copy again, as when they were added. An ordered map: the names
    // come from a save, and a hashed one would let them be chosen to fill one bucket.
    std::map<std::string, AreaName, std::less<>> shared;
    for (auto& [sector, list] : areas) {
        area_count += list.size();
        for (TriggerArea& a : list) {
            // The first piece with a text supplies the copy and later ones adopt it, so strip_list
            // can match by identity and kept_bytes counts the name once.
            const auto [it, added] = shared.emplace(a.name.text(), a.name);
            a.name = it->second;
            area_sectors[a.name.key()].insert(sector);
        }
    }
}

void TriggerSet::rebuild_name_index() {
    by_name.clear();
    // If two records share a name, the later one is found.
    for (std::size_t i = 0; i < records.size(); ++i) by_name[script::NameKey(records[i].name)] = i;
}

}  // namespace orvane::interact
