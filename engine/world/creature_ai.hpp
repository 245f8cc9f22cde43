#pragma once

// The fight layer of one running game: which creatures attack the hero, one fight state per
// creature drawn into a fight, the hero's attack orders, the poses of the fights and what
// happened (blows, misses, deaths, experience, drops, footsteps) as fight events.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "data/byte_view.hpp"
#include "data/keyed_hash.hpp"
#include "render/motion_timing.hpp"
#include "render/world_camera.hpp"
#include "world/combat_rules.hpp"
#include "world/items.hpp"
#include "world/loot.hpp"
#include "world/population.hpp"

namespace orvane::game {

class GameSession;

// The motion set a weapon kind fights with: kind 14 shares set 12.
inline std::int32_t motion_set_of(std::uint32_t weapon_kind) {
    return weapon_kind == 14 ? 12 : static_cast<std::int32_t>(weapon_kind);
}
struct SpawnValues;

struct HeroFight {
    std::int32_t weapon = 0;
    std::int32_t motion_set = 0;
    std::int32_t weapon_sound = 502;
    std::int32_t hurt_sound = 0;
    std::uint8_t state = 0;  // 0 idle, 1 engaging, 2 attacking, 3 dying, 4 dead
    double timer = 0.0;
    std::int32_t target = 0;
    bool held = false;
    std::int32_t attacks_left = 0;
    double attack_duration = 1.0;
    double attack_rate = 1.0;
    double hit_moment = 0.5;
    double second_hit_moment = -1.0;
    std::uint8_t hits_done = 0;
    std::int32_t attack_variant = 0;
    double repath_timer = 0.0;
    double react = -1.0;
    std::int32_t death_motion = 174;
    double death_duration = 1.5;
    double combat_until = 0.0;
    std::int32_t regen = 0;
    std::array<bool, 2> spared{};
    double footstep_phase = -1.0;
    std::int32_t deaths = 0;
};

struct FightState {
    std::int32_t id = 0;
    std::int32_t level = 1;
    CombatProfile profile;
    std::int32_t life = 0;
    std::uint8_t kind = 0;  // 0 idle, 1 engaging, 2 attacking, 3 fleeing, 4 dying, 5 dead
    double timer = 0.0;
    double attack_duration = 1.0;
    double attack_rate = 1.0;
    double hit_moment = 0.5;
    bool hit_done = false;
    bool chained = false;
    double react = -1.0;
    std::int32_t death_motion = 174;
    double death_duration = 1.5;
    bool fled = false;
    bool fightable = false;
    bool hostile = false;
    double chase_x = 0.0;
    double chase_y = 0.0;
    double alert_until = 0.0;
    std::int32_t regen = 0;
    std::int32_t voice_sound = 0;
    std::int32_t reach = 130;
};

struct FightEvent {
    std::uint8_t kind = 0;
    std::int32_t attacker = 0;
    std::int32_t target = 0;
    std::int32_t amount = 0;
    double x = 0.0;
    double y = 0.0;
    std::int32_t level = 0;
    std::int32_t sound = 0;
    std::int32_t flags = 0;
};

struct DamageNumber {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    std::int32_t level = 0;
    std::int32_t amount = 0;
    std::int32_t kind = 0;  // 0 the hero lost life, 1 a creature
    double age = 0.0;
};

struct CreatureDrop {
    RolledItem item;
    double x = 0.0;
    double y = 0.0;
    std::int32_t level = 0;
    std::int32_t creature = 0;
    double time = 0.0;
};

struct ActorFightPose {
    std::uint8_t kind = 0;  // 0 none, 1 ready, 2 attack, 3 hit reaction, 4 dying, 5 dead
    double time = 0.0;
    std::int32_t motion_set = 0;
    std::int32_t motion = 0;
};

struct CreatureAiSnapshot {
    HeroFight hero;
    std::vector<FightState> states;  // sorted by creature id
    std::array<std::uint64_t, 12> statistics{};
    std::uint32_t seed = 0;
    double clock = 0.0;
    double tick_01 = 0.0;
    double tick_03 = 0.0;
    CellPos start_cell;
};

// The statistics, in their saved order.
enum FightStatistic : std::size_t {
    stat_hero_attacks,
    stat_hero_hits,
    stat_creature_attacks,
    stat_creature_hits,
    stat_kills,
    stat_drops,
    stat_hero_deaths,
    stat_engaged,
    stat_fled,
    stat_levels,
    stat_life_taken,
    stat_life_lost,
};

// Motion kinds of the timing questions.
enum : std::int32_t { motion_attack = 1, motion_hit = 2, motion_death = 3, motion_run = 4, motion_walk = 5 };

std::int32_t type_reach(std::int32_t type, bool armed);
std::int32_t swing_sound(std::int32_t weapon_kind);
// The types whose attacks pause between blows.
bool attack_pauses(std::int32_t type);

class CreatureAi {
public:
    using TimingFunction = std::function<MotionTiming(std::int32_t, FightMotion, std::int32_t, std::int32_t)>;

    CreatureAi(GameSession& session, std::uint32_t seed);

    void update(double dt);
    bool set_hero_target(std::int32_t id);
    bool set_hero_target_held(std::int32_t id);
    std::uint8_t clear_hero_target();
    bool can_attack(std::int32_t id);
    const FightState* state_of(std::int32_t id) const;
    bool hero_is_down() const { return hero.state == 3 || hero.state == 4; }
    std::int32_t nearest_enemy(double max_distance);
    std::int32_t creature_at_screen_point(const WorldCamera& camera, double x, double y);
    ActorFightPose hero_pose() const;
    ActorFightPose creature_pose(std::int32_t id);
    std::vector<FightEvent> take_events();
    std::vector<CreatureDrop> take_drops();
    const std::vector<DamageNumber>& damage_numbers() const { return numbers; }
    CreatureAiSnapshot snapshot() const;
    void restore(const CreatureAiSnapshot& s);

    // Internal steps, open for the tests.
    FightState* fight_state(std::int32_t id);
    int creature_index(std::int32_t id);
    std::int32_t reach(std::int32_t id);
    bool line_of_sight(const CreatureRecord& creature);
    MotionTiming motion_timing_of(std::int32_t model, std::int32_t kind, std::int32_t set, std::int32_t variant) const;
    void refresh_hero_weapon();
    std::int32_t melee_weapon(const CreatureRecord& creature) const;
    // The level range of the creature's sector (SpawnValues), or null when the sector has none.
    const SpawnValues* sector_spawn_values(const CreatureRecord& creature) const;
    std::int32_t weapon_sound(const CreatureRecord& creature) const;
    void push_event(std::uint8_t kind, std::int32_t attacker, std::int32_t target, std::int32_t amount, double x,
                    double y, std::int32_t level, std::int32_t sound, std::int32_t flags);
    void set_hero_life(std::int32_t life);

    // The steps of a frame, in their order.
    void hero_fight_step(double dt, bool tick);
    // Fight steps of the creatures in fights, and on a 0.3 s tick the aggression tests.
    void creature_steps(double dt, bool tick_01, bool tick_03);
    // Erases the fight states whose creature is gone, and the hero's order on one.
    void drop_gone_states();
    void creature_fight_step(CreatureRecord& creature, FightState& state, double dt, bool tick);
    void start_hero_attack(CreatureRecord& creature);
    void hero_strikes_creature(CreatureRecord& creature);
    void start_creature_attack(CreatureRecord& creature, FightState& state, bool chained);
    void creature_strikes_hero(CreatureRecord& creature, FightState& state);
    void kill_creature(CreatureRecord& creature, FightState& state);
    void reward_kill(CreatureRecord& creature, FightState& state, const CifRecord& row);
    void kill_hero();
    std::int32_t choose_death_motion(bool has_motion_228);
    void death_draw(std::int32_t model);
    void regenerate();

    GameSession& session;
    ByteView balance;
    LootTable loot;
    std::array<std::int32_t, 2> loot_marks{};
    std::uint32_t seed;
    std::uint8_t difficulty = 0;
    TimingFunction motion_timing;
    HeroFight hero;
    std::unordered_map<std::int32_t, FightState, KeyedIntHash> states;
    // The living creatures' ids with their positions in the population's list, in the list's order
    // (by id), built at the start of every frame: a search costs the same whatever ids a save chose.
    std::vector<std::pair<std::uint32_t, int>> index;
    std::uint64_t index_rebuilds = 0;
    std::vector<FightEvent> events;
    std::vector<DamageNumber> numbers;
    std::vector<CreatureDrop> drops;
    std::array<std::uint64_t, 12> statistics{};
    bool death_help = false;
    std::int32_t death_helps = 0;
    double clock = 0.0;
    double tick_01 = 0.0;
    double tick_03 = 0.0;
    CellPos start_cell;
    bool attack_held = false;

private:
    bool is_hostile(const CreatureRecord& c) const { return c.hostile || (c.behaviour & 1) != 0; }
    const CifRecord* row_of(const CreatureRecord& c) const;
    bool target_valid();
    double motion_rate() const;
    void build_profile(CreatureRecord& creature, FightState& state, const CifRecord& row);
    void rebuild_index();
    void aggression_test(CreatureRecord& creature, std::size_t i);
    void footsteps();
    bool sector_loaded(double x, double y) const;
};

}  // namespace orvane::game
