#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/creature_table.hpp"
#include "data/item_table.hpp"

namespace orvane {
class GameData;
}

namespace orvane::game {

// The cached values of one creature type.
struct CreatureTypeInfo {
    std::uint32_t type = 0;
    std::uint8_t slot_state = 0;
    std::string name;
    std::uint8_t kind = 0;
    std::uint8_t creature_class = 0;
    bool in_table = false;
    std::uint16_t walk_speed = 100;
    std::uint16_t run_speed = 200;
    float angle = 0.0f;
    std::uint32_t texture = 0;
    std::uint32_t hit_size = 50;
    bool table_flag = false;
};

// Per-type values read from the item table and the creature table, each computed once. The cache
// holds only types that exist (an item-table slot, a creature-table row), each in a dense list by
// slot or row: a mod or a save may name any type number, and neither its value nor the count of
// numbers asked about changes what a lookup costs or what the cache holds.
class CreatureTypes {
public:
    CreatureTypes(const ItemTable& item_table, const CreatureTable& creature_table, double speed_factor);
    CreatureTypes(const CreatureTypes&) = delete;
    CreatureTypes& operator=(const CreatureTypes&) = delete;

    // A type of neither table gives the default values, from one record that is not kept per
    // type: its `type` is the last such type asked about.
    const CreatureTypeInfo& info(std::uint32_t type);
    // How many types the cache holds.
    std::size_t cached() const { return cached_; }

    const ItemTable& item_table;
    const CreatureTable& creature_table;
    double speed_factor;

private:
    CreatureTypeInfo make(std::uint32_t type, const CifRecord* row) const;

    std::vector<std::unique_ptr<CreatureTypeInfo>> by_slot_;
    // Types past the item table that the creature table has, by row.
    std::vector<std::unique_ptr<CreatureTypeInfo>> by_row_;
    CreatureTypeInfo unknown_;
    std::size_t cached_ = 0;
};

std::unique_ptr<CreatureTypes> create_creature_types(const GameData& data, double speed_factor);

}  // namespace orvane::game
