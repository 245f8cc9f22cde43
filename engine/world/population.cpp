/*
 * Keeps the creatures and world objects of a running game in two lists sorted by id, with hash
 * indexes by name and by creature group that hold ids, not pointers. Records get an id, enter the
 * indexes and are then appended; removal only marks them, and compact() later erases the marked
 * ones. Between those two steps an index may name a record that is marked or gone, so lookups go
 * back to the lists by id and test the mark. restore() rebuilds the indexes from a saved state.
 * The free functions at the end turn script codes, type numbers and angles into flags and
 * directions.
 */
#include "world/population.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <utility>

#include "data/log.hpp"
#include "script/script_meter.hpp"
#include "world/cell_grid.hpp"
#include "world/path_search.hpp"

namespace orvane::game {

namespace {

// Binary search, so the list must stay sorted by id. Appending under rising ids and erasing
// without reordering both keep it so.
template <class T>
T* by_id(std::vector<T>& list, std::uint32_t id) {
    const auto it =
        std::lower_bound(list.begin(), list.end(), id, [](const T& r, std::uint32_t v) { return r.id < v; });
    // lower_bound stops at the first id not below the wanted one. With ids 100, 103 and 107 a
    // search for 104 lands on 107, so the id has to be compared again before the record counts as
    // found.
    return it != list.end() && it->id == id ? &*it : nullptr;
}

}  // namespace

// Changes the ASCII letters A to Z only; other bytes, such as those of umlauts, pass through
// unchanged, so the length stays the same. The script meter is charged by that length.
std::string lower_cased(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    script::charge_keyed(out.size());
    return out;
}

// The returned pointer stays good while records are appended, because the list already has room
// for its limit. compact() and restore() invalidate it, so anything kept for longer should be the
// id.
CreatureRecord* Population::add_creature(CreatureRecord record) {
    // Dead records count towards the limit until compact() erases them.
    if (creatures.size() >= creature_limit) {
        if (!std::exchange(creature_limit_logged, true)) {
            log_line("Welt: mehr als %zu Kreaturen, weitere werden nicht angelegt", creature_limit);
        }
        return nullptr;
    }
    record.id = next_id++;
    // The record has to be indexed before the move below, which takes its name away.
    index_creature(record);
    creatures.push_back(std::move(record));
    return &creatures.back();
}

WorldObject* Population::add_object(WorldObject object) {
    if (objects.size() >= object_limit) {
        if (!std::exchange(object_limit_logged, true)) {
            log_line("Welt: mehr als %zu Objekte, weitere werden nicht angelegt", object_limit);
        }
        return nullptr;
    }
    object.id = next_id++;
    index_object(object);
    objects.push_back(std::move(object));
    return &objects.back();
}

CreatureRecord* Population::creature_by_id(std::uint32_t id) { return by_id(creatures, id); }

// The key is built from text_ and not from the parameter, which is already moved from by then.
// This relies on text_ being declared before key_, since members are initialised in that order.
KeyedName::KeyedName(std::string text) : text_(std::move(text)), key_(text_) {}

// Finds only the creature added last under the name, since each addition overwrites the entry. An
// id whose record is dead or already erased gives null; an older living namesake is not searched
// for.
CreatureRecord* Population::creature_by_name(const script::NameKey& key) {
    const auto it = creature_names.find(key);
    if (it == creature_names.end()) return nullptr;
    CreatureRecord* c = by_id(creatures, it->second);
    return c && !c->dead ? c : nullptr;
}

WorldObject* Population::object_by_name(const script::NameKey& key) {
    const auto it = object_names.find(key);
    if (it == object_names.end()) return nullptr;
    WorldObject* o = by_id(objects, it->second);
    return o && !o->removed ? o : nullptr;
}

std::size_t Population::remove_by_name(const script::NameKey& key, std::size_t* visited) {
    // Records without a name are never put into the name indexes, so an empty key has nothing to
    // remove.
    if (key.empty()) return 0;
    std::size_t n = 0;
    std::size_t seen = 0;
    if (const auto it = creatures_by_name.find(key); it != creatures_by_name.end()) {
        seen += it->second.size();
        for (const std::uint32_t id : it->second) {
            CreatureRecord* c = by_id(creatures, id);
            // The list can hold ids that died by other means or were erased by compact(); they
            // count as visited but not as removed.
            if (c != nullptr && !c->dead) {
                c->dead = true;
                ++n;
            }
        }
        creatures_by_name.erase(it);  // all of them are dead now
    }
    if (const auto it = objects_by_name.find(key); it != objects_by_name.end()) {
        seen += it->second.size();
        for (const std::uint32_t id : it->second) {
            WorldObject* o = by_id(objects, id);
            if (o != nullptr && !o->removed) {
                o->removed = true;
                ++n;
            }
        }
        objects_by_name.erase(it);
    }
    if (visited != nullptr) *visited = seen;
    return n;
}

// Works from the back of the group's list, dropping dead ids until a living one turns up. With ids
// 101, 104 and 109 of which only 101 lives, the first call visits three entries and the next one
// just one. A group without a list counts as dead.
bool Population::group_is_dead(std::int32_t group, std::size_t* visited) {
    std::size_t seen = 0;
    bool dead = true;
    if (const auto it = creatures_by_group.find(group); it != creatures_by_group.end()) {
        std::vector<std::uint32_t>& ids = it->second;
        while (!ids.empty()) {
            ++seen;
            const CreatureRecord* c = by_id(creatures, ids.back());
            if (c != nullptr && !c->dead) {
                dead = false;
                break;
            }
            ids.pop_back();
        }
        if (ids.empty()) creatures_by_group.erase(it);
    }
    if (visited != nullptr) *visited = seen;
    return dead;
}

// Unnamed creatures are still entered under their group, as group_is_dead() must see them too.
void Population::index_creature(const CreatureRecord& c) {
    if (!c.name.empty()) {
        const script::NameKey key(c.name);
        creature_names[key] = c.id;
        creatures_by_name[key].push_back(c.id);
    }
    creatures_by_group[c.group].push_back(c.id);
}

void Population::index_object(const WorldObject& o) {
    if (o.name.empty()) return;
    const script::NameKey key(o.name);
    object_names[key] = o.id;
    objects_by_name[key].push_back(o.id);
}

// Goes by where a record is now, not by the sector it was created for: a creature that has walked
// into another sector is spared. Only origins 2 and 3 are touched. The index entries stay behind
// for later lookups or compact() to drop.
std::size_t Population::remove_sector_spawns(std::int32_t sx, std::int32_t sy) {
    std::size_t n = 0;
    for (CreatureRecord& c : creatures) {
        if (c.dead || (c.origin != 2 && c.origin != 3)) continue;
        // A sector is 64 cells wide, so shifting by 6 gives its number: cells 128 to 191 belong to
        // sector 2.
        if ((cell_of(c.x) >> 6) == sx && (cell_of(c.y) >> 6) == sy) {
            c.dead = true;
            ++n;
        }
    }
    for (WorldObject& o : objects) {
        if (o.removed || (o.origin != 2 && o.origin != 3)) continue;
        if ((o.cell_x >> 6) == sx && (o.cell_y >> 6) == sy) {
            o.removed = true;
            ++n;
        }
    }
    return n;
}

// Moves records within the lists, so pointers to them are invalid afterwards, while ids remain
// usable.
void Population::compact() {
    std::erase_if(creatures, [](const CreatureRecord& c) { return c.dead; });
    std::erase_if(objects, [](const WorldObject& o) { return o.removed; });
    // The lists of the indexes would otherwise keep every id the game ever gave out.
    const auto prune = [this](auto& index, auto& list) {
        for (auto it = index.begin(); it != index.end();) {
            std::erase_if(it->second, [&](std::uint32_t id) { return by_id(list, id) == nullptr; });
            it = it->second.empty() ? index.erase(it) : std::next(it);
        }
    };
    // Pruning asks whether an id is still in its list, so it must come after the marked records
    // have been erased.
    prune(creatures_by_name, creatures);
    prune(creatures_by_group, creatures);
    prune(objects_by_name, objects);
}

std::size_t Population::count_by_origin(std::uint8_t origin, bool creatures_wanted) const {
    if (creatures_wanted) {
        return static_cast<std::size_t>(std::count_if(creatures.begin(), creatures.end(), [&](const CreatureRecord& c) {
            return !c.dead && c.origin == origin;
        }));
    }
    return static_cast<std::size_t>(std::count_if(
        objects.begin(), objects.end(), [&](const WorldObject& o) { return !o.removed && o.origin == origin; }));
}

std::size_t Population::living_creature_count() const {
    return static_cast<std::size_t>(
        std::count_if(creatures.begin(), creatures.end(), [](const CreatureRecord& c) { return !c.dead; }));
}

std::size_t Population::living_object_count() const {
    return static_cast<std::size_t>(
        std::count_if(objects.begin(), objects.end(), [](const WorldObject& o) { return !o.removed; }));
}

Population::Population() { make_room(); }

// The lists hold their limits from the start: a script that creates one more creature in a full
// game would otherwise move the whole list into fresh memory within one record, which no budget
// can cut. Untouched room costs address space only.
void Population::make_room() {
    creatures.reserve(creature_limit);
    objects.reserve(object_limit);
}

// Takes over the saved ids and the next id to give out, then builds every index anew.
void Population::restore(PopulationState state) {
    creatures = std::move(state.creatures);
    objects = std::move(state.objects);
    // The moved-in vectors bring their own capacity, so the room has to be reserved again.
    make_room();
    next_id = state.next_id;
    creature_names.clear();
    object_names.clear();
    creatures_by_name.clear();
    objects_by_name.clear();
    creatures_by_group.clear();
    // Walking in id order leaves the newest living bearer of a name in creature_names.
    for (const CreatureRecord& c : creatures) {
        if (!c.dead) index_creature(c);
    }
    for (const WorldObject& o : objects) {
        if (!o.removed) index_object(o);
    }
}

// Modes replace each other, so the last one in the list wins, while extras add up. Codes 18, 69,
// 47 give mode 1, then extra 0x2000, then mode 64: 0x2040 in all. `hostile` may be null and keeps
// its value when neither 8 nor 14 occurs.
std::uint32_t behaviour_flags(const std::vector<std::int32_t>& codes, int* hostile) {
    std::uint32_t mode = 0;
    std::uint32_t extra = 0;
    for (const std::int32_t code : codes) {
        switch (code) {
            case 8:
                if (hostile) *hostile = 1;
                break;
            case 14:
                if (hostile) *hostile = 0;
                break;
            case 18:
                mode = 1;
                break;
            case 19:
                mode = 2;
                break;
            case 20:
                mode = 0;
                break;
            case 43:
                mode = 8;
                break;
            case 46:
                mode = 16;
                break;
            case 47:
            case 49:
                mode = 64;
                break;
            case 48:
                mode = 32;
                break;
            case 50:
                mode = 128;
                break;
            case 66:
                mode = 0x400;
                break;
            case 67:
                mode = 0x800;
                break;
            case 68:
                mode = 0x1000;
                break;
            case 69:
                extra |= 0x2000;
                break;
            case 70:
                mode = 0x4000;
                break;
            case 76:
                mode = 0x8000;
                break;
            case 80:
                extra |= 0x10000;
                break;
            case 116:
                extra |= 0x8000000;
                break;
            // Clears the mode set so far as well as adding its extra, so 48 followed by 133 leaves
            // 0x2000000 alone. A mode code coming later still takes effect.
            case 133:
                mode = 0;
                extra |= 0x2000000;
                break;
            case 138:
                mode = 0;
                extra |= 0x10000000;
                break;
            default:
                break;
        }
    }
    return extra | mode;
}

// Yields the same bits as the mode codes 47 and 46 above. The two sets do not overlap but
// interleave: 543 and 545 give 64, while 544 between them gives 16.
std::uint32_t type_behaviour_flags(std::int32_t t) {
    const auto in = [t](std::int32_t a, std::int32_t b) { return t >= a && t <= b; };
    if (in(512, 516) || in(530, 533) || in(536, 538) || t == 540 || t == 541 || t == 543 || t == 545 || in(567, 570) ||
        t == 589 || t == 590 || in(594, 596)) {
        return 64;
    }
    if (in(520, 528) || t == 544 || in(550, 558) || in(560, 563) || t == 565 || t == 566) return 16;
    return 0;
}

// Writes a direction of length 1: 0 degrees gives about (0.707, -0.707) and 90 degrees about
// (0.707, 0.707).
void facing_from_angle(double degrees, double& x, double& y) {
    const double a = degrees * std::numbers::pi / 180.0;
    const double s = 2.0 * std::sin(a);
    const double fx = s + std::cos(a);
    const double fy = s - std::cos(a);
    const double len = std::sqrt(fx * fx + fy * fy);
    // The squared length is 8 sin² + 2 cos² and so at least 2 for any finite angle. The other
    // branch is reached when the angle is infinite or NaN, because the comparison is then false.
    if (len > 1e-9) {
        x = fx / len;
        y = fy / len;
    } else {
        x = 1.0;
        y = 1.0;
    }
}

}  // namespace orvane::game
