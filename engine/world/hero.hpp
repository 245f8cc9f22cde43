#pragma once

// The player's character in a running game: class, name, statistics, combat values, inventory,
// ability list, life and unspent points. The hero notices equipment changes through the
// inventory's change counter and then recomputes its combat values.

#include <cstdint>
#include <string>
#include <vector>

#include "data/creature_table.hpp"
#include "data/game_data.hpp"
#include "data/original_hero.hpp"
#include "world/combat_rules.hpp"
#include "world/hero_stats.hpp"
#include "world/inventory.hpp"
#include "world/items.hpp"

namespace orvane::game {

// The save-game copy of the hero; the save side fills it.
struct HeroSnapshot {
    HeroStats stats;
    std::vector<OriginalHeroEntry> abilities;
    std::int32_t attribute_points = 0;
    std::int32_t skill_points = 0;
    std::int32_t life = 0;
    Inventory inventory{0};  // built only through Inventory::restore, which checks the grid
};

class Hero {
public:
    Hero(const GameData& data, const HeroFileData& record, std::string name);
    // The last template of the class (class 7 takes class 6's), without its weapon sets and gold.
    static Hero from_class_template(const GameData& data, std::int32_t hero_class, std::string name);

    void apply_template(const HeroFileData& record, std::int32_t hero_class, bool with_weapon_sets);
    void recompute();
    bool refresh_if_changed();
    void add_experience(std::uint32_t n);
    void set_life(std::int32_t v);
    HeroSheet sheet() const;
    void restore(HeroSnapshot snapshot);

    const GameData* game_data = nullptr;
    std::string name;
    const CifRecord* creature_row = nullptr;
    HeroStats stats;
    CombatProfile profile;
    Inventory inventory;
    std::vector<OriginalHeroEntry> abilities;  // 22-byte entries of the hero values
    std::int32_t life = 0;
    std::int32_t attribute_points = 0;
    std::int32_t skill_points = 0;
    std::uint32_t changes_seen = 0xFFFFFFFFu;

private:
    Hero(const GameData& data, std::int32_t inventory_class, std::string name);
};

InventoryItem item_from_record(const GameData& data, const OriginalItem& record_item);

}  // namespace orvane::game
