#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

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

// Per-type values read from the item table and the creature table, each computed once.
class CreatureTypes {
public:
    CreatureTypes(const ItemTable& item_table, const CreatureTable& creature_table, double speed_factor);
    CreatureTypes(const CreatureTypes&) = delete;
    CreatureTypes& operator=(const CreatureTypes&) = delete;

    const CreatureTypeInfo& info(std::uint32_t type);

    const ItemTable& item_table;
    const CreatureTable& creature_table;
    double speed_factor;
    std::unordered_map<std::uint32_t, CreatureTypeInfo> infos;
};

std::unique_ptr<CreatureTypes> create_creature_types(const GameData& data, double speed_factor);

}  // namespace orvane::game
