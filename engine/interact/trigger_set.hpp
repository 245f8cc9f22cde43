#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "data/keyed_hash.hpp"
#include "script/script_memory.hpp"
#include "script/script_meter.hpp"
#include "world/cell_grid.hpp"

namespace orvane::interact {

struct TriggerCell {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t level = 0;
    bool operator==(const TriggerCell&) const = default;
};

struct Trigger {
    std::string name;
    std::uint8_t kind = 0;
    std::uint16_t state = 0;  // bit 0 open, bit 15 locked
    bool created = false;
    std::vector<TriggerCell> cells;
    bool operator==(const Trigger&) const = default;
};

// The name of a trigger area, one copy shared by all the pieces of the area, with its lower-cased
// key and the key's hash: removals compare thousands of areas by name.
class AreaName {
public:
    AreaName() = default;
    AreaName(const std::string& text);  // NOLINT(google-explicit-constructor): areas are built from texts
    AreaName(const char* text) : AreaName(std::string(text)) {}  // NOLINT(google-explicit-constructor)
    const std::string& text() const;
    const script::NameKey& key() const;
    std::size_t hash() const { return hash_; }
    // True when the name equals the key, ignoring ASCII case.
    bool matches(const script::NameKey& key) const;
    // The shared copy: equal for all pieces of one area.
    const void* identity() const { return data_.get(); }
    operator const std::string&() const { return text(); }  // NOLINT(google-explicit-constructor)
    bool operator==(const AreaName& other) const { return text() == other.text(); }

private:
    struct Data {
        std::string text;
        script::NameKey key;
    };
    static std::size_t empty_hash();
    std::shared_ptr<const Data> data_;
    // Kept beside the pointer: a removal tells most pieces apart without reaching their copy.
    std::size_t hash_ = empty_hash();
};

struct TriggerArea {
    AreaName name;
    std::int32_t x0 = 0;
    std::int32_t y0 = 0;
    std::int32_t x1 = 0;
    std::int32_t y1 = 0;
    std::int32_t level = 0;
    bool operator==(const TriggerArea&) const = default;
};

inline constexpr std::uint16_t trigger_open = 0x0001;
inline constexpr std::uint16_t trigger_locked = 0x8000;

// The cell key of a trigger cell; built from unsigned values so that no coordinate bleeds into
// another (callers keep x and y inside the world).
std::uint64_t trigger_cell_key(std::int32_t x, std::int32_t y, std::int32_t level);
// The sector key of the area lists: (x >> 6) + (y >> 6) x 128.
std::uint32_t area_sector_key(std::int32_t x, std::int32_t y);

// What the set holds at most, whatever a mod's scripts ask for: triggers, cells of one trigger,
// trigger cells of the world and base trigger areas. The first refusal of each kind is logged.
inline constexpr std::size_t trigger_limit = 4096;
inline constexpr std::size_t trigger_cell_limit = 1024;
inline constexpr std::size_t world_trigger_cell_limit = 65536;
inline constexpr std::size_t trigger_area_limit = 65536;

// The sectors (pieces) an area of the rectangle covers once clipped to the world; 0 for none.
std::size_t area_piece_count(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
// What an area of the name and pieces keeps: the pieces, the one copy of the name they share
// (with its lower-cased key), and the name once more as the key of its sectors.
inline std::uint64_t area_kept_bytes(std::size_t name_size, std::size_t pieces) {
    return pieces * script::kept_bytes(0) + script::kept_bytes(2 * name_size) +
           script::kept_bytes(name_size + pieces * sizeof(std::uint32_t));
}

// Doors, levers and walk-in areas of the running game, by name and by cell.
class TriggerSet : public game::DoorQuery {
public:
    int door_open(std::int32_t x, std::int32_t y, std::int32_t level) override;

    // The trigger of the key, added under the name when absent; when the set is full, a spare
    // record that nothing finds again. The forms with a name make its key first.
    Trigger& trigger(const script::NameKey& key, const std::string& name);
    Trigger& trigger(const std::string& name) { return trigger(script::NameKey(name), name); }
    Trigger* find(const script::NameKey& key);
    Trigger* find(const std::string& name) { return find(script::NameKey(name)); }
    Trigger* trigger_at(std::int32_t x, std::int32_t y, std::int32_t level);
    void set_locked(Trigger& trigger, bool on);
    // False for the spare record and when opening a locked trigger.
    bool set_open(Trigger& trigger, bool open);
    // Ignores cells outside the world.
    void add_cell(Trigger& trigger, std::int32_t x, std::int32_t y, std::int32_t level);
    const TriggerArea* area_at(std::int32_t x, std::int32_t y, std::int32_t level) const;
    // Both return the work done, for the script that asked: the areas added, and the areas
    // looked at while removing. Both stop between two pieces or two sectors once the running
    // call's time is spent; what they did so far stays, counted and indexed.
    std::size_t add_area(const AreaName& name, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
                         std::int32_t level);
    std::size_t remove_areas(const script::NameKey& key, bool around, std::int32_t x, std::int32_t y);
    void rebuild_name_index();
    // Counts and indexes the areas again after `areas` was replaced as a whole.
    void recount_areas();
    // The bytes that script memory counts for the names, cells, areas and bindings of the set.
    std::uint64_t kept_bytes() const;

    // Where new triggers are counted; null counts nothing.
    script::ScriptMemory* memory = nullptr;

    using SectorSet = std::unordered_set<std::uint32_t, KeyedIntHash>;

    std::vector<Trigger> records;
    std::unordered_map<script::NameKey, std::size_t, script::NameKeyHash> by_name;
    std::unordered_map<std::uint64_t, std::size_t, KeyedIntHash> by_cell;
    std::map<std::uint32_t, std::vector<TriggerArea>> areas;
    // The functions bound to a name, under the name's key.
    std::unordered_map<script::NameKey, std::vector<std::int32_t>, script::NameKeyHash> bindings;
    std::size_t area_count = 0;
    // The sectors that hold areas of a lower-cased name, so that removing a name without a
    // position visits only those sectors instead of every one.
    std::unordered_map<script::NameKey, SectorSet, script::NameKeyHash> area_sectors;

private:
    bool has_room(std::size_t size, std::size_t limit, unsigned kind);
    std::size_t strip_areas(const script::NameKey& key, std::uint32_t sector, const void*& matched);
    std::size_t strip_list(const script::NameKey& key, std::vector<TriggerArea>& list, const void*& matched);
    Trigger spare;
    unsigned refusals_logged = 0;
};

}  // namespace orvane::interact
