#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/keyed_hash.hpp"
#include "script/script_meter.hpp"
#include "world/cell_pos.hpp"

namespace orvane::game {

// A stored name as written, with its key (lower-cased bytes and hash) made once whenever the name
// is set. Names that the game looks up over and over outside the record that stored them (an
// object's trigger at every opened-object mark and use, a creature's dialog and a compass target
// every frame) are found without lower-casing and hashing a name that may be 64 KB long again; the
// key goes with every assignment, so it cannot go stale.
class KeyedName {
public:
    KeyedName() = default;
    KeyedName(std::string text);                                   // NOLINT(google-explicit-constructor)
    KeyedName(const char* text) : KeyedName(std::string(text)) {}  // NOLINT(google-explicit-constructor)
    const std::string& text() const { return text_; }
    const script::NameKey& key() const { return key_; }
    bool empty() const { return text_.empty(); }
    void clear() { *this = KeyedName(); }
    std::size_t size() const { return text_.size(); }
    operator const std::string&() const { return text_; }  // NOLINT(google-explicit-constructor)
    // Exact comparison of the names as written; the hashes tell most names apart first.
    bool operator==(const KeyedName& other) const { return key_.hash() == other.key_.hash() && text_ == other.text_; }
    bool operator==(const std::string& other) const { return text_ == other; }
    bool operator==(const char* other) const { return text_ == other; }

private:
    std::string text_;
    script::NameKey key_;
};

// One creature of the running game.
struct CreatureRecord {
    std::uint32_t id = 0;
    std::string name;
    std::int32_t type = -1;
    std::vector<std::int32_t> equipment;
    std::uint8_t origin = 0;  // 0 init sections, 1 sector Init, 2 sector Enter, 3 FillSector, 4 other
    std::int32_t origin_sector_x = -1;
    std::int32_t origin_sector_y = -1;
    bool hostile = false;
    std::uint32_t behaviour = 0;
    bool behaviour_set = false;
    std::int32_t group = 0;
    bool has_dialog = false;
    KeyedName dialog_function;
    bool dead = false;
    double x = 0.0;
    double y = 0.0;
    std::int32_t level = 0;
    double home_x = 0.0;
    double home_y = 0.0;
    std::int32_t home_level = 0;
    double facing_x = 1.0;
    double facing_y = 1.0;
    std::uint8_t walk_mode = 0;
    std::vector<WorldPoint> path;
    std::vector<std::int32_t> path_levels;
    std::uint32_t path_index = 0;
    bool stair_latch = false;
    double anim_time = 0.0;
    double idle_offset = 0.0;
    double saved_time = 0.0;
    bool near_hero = false;
    bool scripted_walk = false;
    double target_x = 0.0;
    double target_y = 0.0;
    std::int32_t target_level = -1;
    double since_plan = 0.0;
    double plan_origin_x = 0.0;
    double plan_origin_y = 0.0;
    bool multi_point_plan = false;
    bool following = false;
    bool stay_put = false;
};

// A placed object, a container, a door object or an item lying on the ground.
struct WorldObject {
    std::uint32_t id = 0;
    std::string name;
    std::uint32_t type = 0;
    std::uint8_t origin = 0;
    std::int32_t origin_sector_x = -1;
    std::int32_t origin_sector_y = -1;
    std::int32_t cell_x = 0;
    std::int32_t cell_y = 0;
    std::int32_t level = 0;
    double x = 0.0;
    double y = 0.0;
    bool exact = false;
    double exact_x = 0.0;
    double exact_y = 0.0;
    double facing = 0.0;
    KeyedName trigger;
    std::string contents;
    bool removed = false;
    std::uint16_t motion = 0;
    double motion_start = 0.0;
    // Drawn turned by three angles (radians, about x, y and z) instead of standing upright.
    bool rotated = false;
    std::array<float, 3> rotation{};
    bool ground_item = false;
    std::uint8_t ground_data[8] = {};
    std::int32_t ground_tag = 0;
};

struct PopulationState {
    std::vector<CreatureRecord> creatures;
    std::vector<WorldObject> objects;
    std::uint32_t next_id = 100;
};

// What a running game holds at most: scripts of mods can loop, and a game beyond these counts
// would only slow every frame down and grow without end.
inline constexpr std::size_t creature_limit = 65536;
inline constexpr std::size_t object_limit = 65536;

// The creatures and world objects of a running game, with running ids and name indexes.
class Population {
public:
    Population();
    // Null when the population is full (the first refusal of each kind is logged).
    CreatureRecord* add_creature(CreatureRecord record);
    WorldObject* add_object(WorldObject object);
    CreatureRecord* creature_by_id(std::uint32_t id);
    // The lookups by name take the name's key, made once by the caller for its record or request.
    CreatureRecord* creature_by_name(const script::NameKey& key);
    WorldObject* object_by_name(const script::NameKey& key);
    // Marks every living creature and object of the name dead or removed; `visited`, when given,
    // receives how many index entries the lookup went through.
    std::size_t remove_by_name(const script::NameKey& key, std::size_t* visited = nullptr);
    // Whether no living creature has the group; `visited` as above.
    bool group_is_dead(std::int32_t group, std::size_t* visited = nullptr);
    std::size_t remove_sector_spawns(std::int32_t sector_x, std::int32_t sector_y);
    void compact();
    std::size_t count_by_origin(std::uint8_t origin, bool creatures_wanted) const;
    std::size_t living_creature_count() const;
    std::size_t living_object_count() const;
    void restore(PopulationState state);

    std::vector<CreatureRecord> creatures;  // sorted by id
    std::vector<WorldObject> objects;       // sorted by id
    using NameIndex = std::unordered_map<script::NameKey, std::uint32_t, script::NameKeyHash>;
    using NameLists = std::unordered_map<script::NameKey, std::vector<std::uint32_t>, script::NameKeyHash>;
    NameIndex creature_names;
    NameIndex object_names;
    // Every creature and object added under a lower-cased name, and every creature of a group,
    // by id: removal by name and the group question look there instead of walking the lists.
    // Entries of records that died or went since are dropped when a lookup meets them, so each
    // entry costs one visit over its whole life.
    NameLists creatures_by_name;
    NameLists objects_by_name;
    std::unordered_map<std::int32_t, std::vector<std::uint32_t>, KeyedIntHash> creatures_by_group;
    std::uint32_t next_id = 100;
    bool creature_limit_logged = false;
    bool object_limit_logged = false;

private:
    void make_room();
    void index_creature(const CreatureRecord& c);
    void index_object(const WorldObject& o);
};

std::uint32_t behaviour_flags(const std::vector<std::int32_t>& codes, int* hostile);
std::uint32_t type_behaviour_flags(std::int32_t type);
void facing_from_angle(double degrees, double& x, double& y);
std::string lower_cased(const std::string& text);

}  // namespace orvane::game
