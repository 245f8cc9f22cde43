#pragma once

// The game's arithmetic over the balance values: combat profiles, experience per level and the
// level helpers. The rules keep no state; every operation reads the balance view it is given.

#include <array>
#include <cstdint>
#include <vector>

#include "data/byte_view.hpp"
#include "data/creature_table.hpp"
#include "data/original_hero.hpp"
#include "data/weapon_table.hpp"
#include "world/hero_stats.hpp"
#include "world/skill_level.hpp"

namespace orvane::game {

struct DifficultyValues {
    float attack_factor = 0;
    float life_factor = 0;
    float damage_to_hero_factor = 0;
    float resistance_factor = 0;
    float experience_factor = 0;
    std::int32_t spawn_low_offset = 0;
    std::int32_t spawn_high_offset = 0;
    std::int32_t level_percent = 0;
    std::int32_t level_addend = 0;
};

// The combat values of one creature or of the hero.
struct CombatProfile {
    std::int32_t level = 1;
    bool hero_like = false;
    std::int32_t row_id = 0;
    std::int32_t creature_class = 0;
    std::array<std::int32_t, 6> attributes{};
    std::array<float, 4> min_damage{};
    std::array<float, 4> max_damage{};
    std::array<float, 4> damage_factor{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, 4> resistance{};
    float attack = 0;
    float defence = 0;
    float attack_bonus = 1.0f;
    float defence_bonus = 1.0f;
    std::int32_t speed = 140;
    std::int32_t speed2 = 130;
    std::int32_t max_life = 0;
    std::array<std::array<std::uint8_t, 5>, 4> damping{};
    bool elite = false;
    bool champion = false;
    std::vector<SkillLevel> skills;
};

struct SkillBonuses {
    float damage_bonus = 0;
    float attack_bonus = 0;
    float defence_bonus = 0;
    float critical = 0;
    std::array<float, 4> resistance_bonus{};
    std::int32_t skill10_level = 0;
};

struct EquipmentTotals {
    std::array<float, 4> min_damage{};
    std::array<float, 4> max_damage{};
    std::array<float, 4> resist{};
    std::array<float, 4> damage_percent{};
    float attack = 0;
    float defense = 0;
    float attack_percent = 0;
    float defense_percent = 0;
    std::int32_t speed = 0;
    std::int32_t speed2 = 0;
    std::array<std::int32_t, 6> attributes{};
};

struct HeroCombatInput {
    std::int32_t hero_class = 0;
    std::int32_t level = 1;
    std::array<std::int32_t, 6> base{};
    std::array<std::int32_t, 6> points{};
    std::array<std::int32_t, 6> bonus{};
    std::vector<SkillLevel> skills;
    std::vector<const ItemAttributeBlock*> item_blocks;
    bool ranged = false;
    bool shield = false;
    std::int32_t weapon_skill = 0;
};

using Attributes = std::array<std::int32_t, 6>;

// The rolled items of a creature and what its melee weapon makes of them.
struct CreatureEquipment {
    std::vector<const ItemAttributeBlock*> blocks;
    bool armed = false;
    bool ranged = false;
    std::int32_t weapon_skill = 0;
};

struct AttackOptions {
    std::uint8_t difficulty = 0;
    bool hero_attacks = false;
    bool hero_defends = false;
    bool armed = false;
};

struct AttackResult {
    bool hit = false;
    float chance = 0;
    std::array<float, 4> damage{};
    std::array<float, 4> dealt{};
    float total = 0;
    std::int32_t amount = 1;
};

struct KillInput {
    std::int32_t creature_level = 1;  // unscaled
    std::int32_t hero_level = 1;
    std::uint16_t exp_a = 0;
    std::uint16_t exp_b = 0;
    std::uint8_t difficulty = 0;
    bool champion = false;
};

// C(o, k): the curve over the three floats at o, o + 4 and o + 8.
float balance_curve(ByteView balance, std::size_t offset, std::int32_t level);
// Column difficulty - 1 for 1..4, column 5 for 0 (a higher value counts as 4).
DifficultyValues difficulty_values(ByteView balance, std::uint8_t difficulty);

Attributes derived_attributes(std::int32_t level, const Attributes& base, const Attributes& points,
                              const Attributes& bonus);
// Raises the skill levels in skills in place for the items' skill bonuses.
EquipmentTotals equipment_totals(const std::vector<const ItemAttributeBlock*>& blocks, std::int32_t hero_class,
                                 const Attributes& attributes, std::vector<SkillLevel>& skills);
SkillBonuses skill_bonuses(ByteView balance, const std::vector<SkillLevel>& skills, std::int32_t weapon_skill,
                           bool shield, float attack_start, float defence_start);
std::array<float, 4> attribute_ratings(ByteView balance, std::int32_t level, const Attributes& base,
                                       const Attributes& points, const Attributes& bonus, bool ranged);
std::array<float, 4> resistances(ByteView balance, std::int32_t level, const Attributes& base, const Attributes& points,
                                 const Attributes& bonus, const Attributes& attributes,
                                 const std::array<float, 4>& extra);
std::int32_t max_life(ByteView balance, std::int32_t base0, std::int32_t base3, std::int32_t attribute0,
                      std::int32_t attribute3, std::int32_t level, std::int32_t skill10, bool hero_like, bool champion,
                      std::int32_t row_id, std::int32_t creature_class, std::uint8_t difficulty);

CombatProfile creature_combat_profile(ByteView balance, const CifRecord& row, std::int32_t level,
                                      std::uint8_t difficulty, bool champion, const CreatureEquipment& equipment);
CombatProfile hero_combat_profile(ByteView balance, const CifRecord& row, const HeroCombatInput& input);
// The pointers of item_blocks point into stats, which must outlive the input.
HeroCombatInput hero_combat_input(const HeroStats& stats);
HeroStats hero_stats_from_record(const HeroFileData& record, const CifRecord& row);

std::int32_t weapon_skill(std::int32_t weapon_kind, std::int32_t weapon_type, bool dual);

float attack_rate(ByteView balance, std::int32_t speed, float factor1, float factor2);
std::int32_t speed_for_item_level(std::int32_t speed, std::int32_t item_level, std::int32_t level,
                                  std::int32_t skill_level);

std::uint32_t xp_for_level(std::int32_t level);
std::int32_t level_for_xp(std::uint32_t experience);
std::uint32_t cap_experience(std::uint64_t experience);
std::int32_t half_rounded_up(std::int32_t n);
std::int32_t scale_level(std::int32_t level, std::int32_t percent, std::int32_t addend);
std::int32_t unscale_level(std::int32_t level, std::int32_t percent, std::int32_t addend);
float level_factor(ByteView balance, std::int32_t level_a, std::int32_t level_b);
bool level_factor_above_floor(ByteView balance, std::int32_t level_a, std::int32_t level_b);

std::int32_t spawn_level(ByteView balance, std::uint32_t& seed, std::int32_t hero_level, std::int32_t low,
                         std::int32_t high, std::uint8_t difficulty);
std::int32_t spawn_level_varied(ByteView balance, std::uint32_t& seed, std::int32_t hero_level, std::int32_t low,
                                std::int32_t high, std::uint8_t difficulty);
std::int32_t champion_level(ByteView balance, std::int32_t hero_level, std::int32_t low, std::int32_t high,
                            std::uint8_t difficulty);
bool champion_roll(ByteView balance, std::uint32_t& seed);

std::array<float, 4> damage_roll(std::uint32_t& seed, const CombatProfile& profile);
// What kind 0 of a damage roll becomes when no kind reaches 1.
inline constexpr float empty_roll_damage = 15.0f;
// True when no kind's range reaches 1 (NaN counts as not reaching it): every roll of the
// profile then deals empty_roll_damage of kind 0.
bool damage_roll_always_empty(const CombatProfile& profile);
AttackResult attack_roll(ByteView balance, std::uint32_t& seed, const CombatProfile& attacker,
                         const CombatProfile& defender, const AttackOptions& options);
// The factor of a creature's damage against the hero for its level band.
double band_factor(ByteView balance, std::int32_t level);
std::uint64_t kill_experience(ByteView balance, const KillInput& kill);
// out is the damage after sparing; true when the hero was spared.
bool spare_hero(std::uint32_t& seed, std::int32_t attacker_level, std::int32_t hero_level, std::int32_t damage,
                std::int32_t hero_life, std::array<bool, 2>& spared, std::int32_t& out);
std::int32_t death_gold_divisor(std::uint8_t difficulty);

std::int32_t regeneration_rate(ByteView balance, std::int32_t combat_state);
std::int32_t regeneration_amount(std::int32_t attribute3, float factor, std::uint8_t difficulty, bool hostile);
std::int32_t accumulate_regeneration(std::int32_t& accumulator, std::int32_t amount, std::int32_t rate, float step,
                                     std::int32_t life, std::int32_t max_life);

}  // namespace orvane::game
