#pragma once

// The loot rules: rolling the attributes of one item of a type and level, and what a killed
// creature leaves behind. Every tunable number comes from Balance.bin; every random number is
// one step of the caller's seed, so the same seed and the same calls give the same loot.

#include <array>
#include <cstdint>
#include <vector>

#include "data/balance_tables.hpp"
#include "data/byte_view.hpp"
#include "data/game_data.hpp"
#include "data/weapon_table.hpp"
#include "world/items.hpp"

namespace orvane::game {

struct LootCandidate {
    std::uint32_t type_id = 0;
    std::int32_t min_level = 0;
    std::int32_t rarity = 0;
    std::int32_t required_level = 0;
    std::uint32_t class_mask = 0;  // flags & 0xC0003F
};

// The candidate lists by item kind, built once from the weapon table in its order.
class LootTable {
public:
    static constexpr int kind_count = 64;

    explicit LootTable(const GameData& data);

    ByteView balance() const;
    const GameData& data() const { return *data_; }
    // Empty for a kind outside 0..63.
    const std::vector<LootCandidate>& candidates(int kind) const;

private:
    const GameData* data_;
    std::array<std::vector<LootCandidate>, kind_count> lists_;
};

// The named values of one bin/wpmod.bin record.
struct WeaponMod {
    explicit WeaponMod(const WeaponModRecord& r) : record(&r) {}
    std::int32_t at(std::size_t i) const { return static_cast<std::int32_t>(record->values[i]); }

    std::int32_t item_count() const { return at(5); }
    std::uint32_t power() const { return record->values[6]; }
    std::uint32_t spread() const { return record->values[7]; }
    std::int32_t damage_chance(std::size_t k) const { return at(8 + 3 * k); }
    std::int32_t damage_low(std::size_t k) const { return at(9 + 3 * k); }
    std::int32_t damage_high(std::size_t k) const { return at(10 + 3 * k); }
    std::int32_t resist_chance(std::size_t i) const { return at(20 + 3 * i); }
    std::int32_t resist_low(std::size_t i) const { return at(21 + 3 * i); }
    std::int32_t resist_high(std::size_t i) const { return at(22 + 3 * i); }
    std::int32_t attack_chance() const { return at(32); }
    std::int32_t attack_low() const { return at(33); }
    std::int32_t attack_high() const { return at(34); }
    std::int32_t defense_chance() const { return at(35); }
    std::int32_t defense_low() const { return at(36); }
    std::int32_t defense_high() const { return at(37); }
    std::int32_t weapon_type() const { return at(38); }
    std::int32_t min_level() const { return at(39); }
    std::int32_t rarity() const { return at(40); }
    std::int32_t special_chance(std::size_t s) const { return at(41 + 3 * s); }
    std::int32_t special_divisor(std::size_t s) const { return at(42 + 3 * s); }
    std::int32_t special_value(std::size_t s) const { return at(50 + s); }

    const WeaponModRecord* record;
};


struct ItemRoll {
    bool ok = false;
    std::int32_t level = 0;
    ItemAttributeBlock block;
};

struct DropRequest {
    std::int32_t type = 0;  // the creature's type id
    std::int32_t creature_class = 0;
    std::int32_t level = 0;  // fight level, scaled with the difficulty
    std::int32_t hero_level = 0;
    std::int32_t hero_class = 0;
    std::uint16_t exp_b = 0;
    bool elite = false;
    bool champion = false;
    std::uint8_t difficulty = 0;
    std::array<std::int32_t, 3> kill_values{};  // set by the kill, no part of the roll
    bool kill_flag = true;
    std::int32_t creature_id = 0;
    // The two creature ids the creature behaviour keeps for the roll; null rolls without marks.
    std::array<std::int32_t, 2>* loot_marks = nullptr;
    std::int32_t kind28_items = 0;
    std::int32_t ability_sum = 0;  // byte 6 of every ability entry of the hero
};

inline constexpr std::array<std::uint32_t, 11> drop_kinds{6, 13, 17, 18, 19, 21, 22, 23, 24, 25, 29};
inline constexpr std::size_t unique_item_type_count = 123;
const std::array<std::uint32_t, unique_item_type_count>& unique_item_types();

ItemRoll roll_item(const LootTable& table, std::uint32_t& seed, std::uint32_t type_id, std::int32_t level,
                   std::uint8_t difficulty);
std::vector<RolledItem> roll_drops(const LootTable& table, std::uint32_t& seed, const DropRequest& request);

// The steps of the two rolls.
const WeaponModRecord* find_weapon_mod(const GameData& data, std::uint32_t type_id);
std::int32_t roll_range(std::uint32_t& seed, std::int32_t low, std::int32_t high);
std::int32_t roll_level(std::uint32_t& seed, std::int32_t low, std::int32_t high);
std::uint32_t pick_loot_type(const LootTable& table, std::uint32_t& seed, int kind, std::int32_t level,
                             std::int32_t quality_class, std::int32_t hero_class, bool class_only,
                             bool ignore_required);
RolledItem make_rolled_item(const GameData& data, std::int32_t code, std::uint32_t type_id, std::uint32_t kind);
std::uint32_t potion_type(std::uint32_t& seed, std::uint8_t difficulty);
std::uint32_t gold_type(std::uint32_t& seed, std::int32_t level);
std::int32_t gold_amount(ByteView balance, std::uint32_t& seed, std::int32_t level);
std::int32_t item_rating(const ItemAttributeBlock& block, std::uint32_t power);
std::int32_t required_level_for(std::int32_t rating);
// At most 8: there are only eight sockets.
std::int32_t socket_count(const BalanceTables& tables, std::int32_t weapon_type);
std::vector<std::uint8_t> roll_sockets(ByteView balance, std::uint32_t& seed, std::int32_t count, std::uint32_t kind,
                                       std::uint8_t difficulty);

}  // namespace orvane::game
