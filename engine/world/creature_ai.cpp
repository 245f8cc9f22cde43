/*
 * Drives the fights between the hero and the creatures: who engages, who is targeted, how far a
 * strike reaches, and which pose and sound result. Fight states are made on first request and
 * keyed by creature id; making one draws from the shared seed, so the order of requests affects
 * later random results. update is the per-frame entry: it rebuilds the id index before the hero
 * and creature steps look creatures up, then discards states whose creature is gone. Events and
 * drops collect until the caller takes them, and snapshot and restore carry the lasting fight
 * data.
 */
#include "world/creature_ai.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "render/equipment_parts.hpp"
#include "world/balance_values.hpp"
#include "world/game_session.hpp"
#include "world/lcg.hpp"
#include "world/npc_mover.hpp"
#include "world/path_search.hpp"

namespace orvane::game {

namespace {

bool in_list(std::int32_t t, std::initializer_list<std::int32_t> values) {
    return std::find(values.begin(), values.end(), t) != values.end();
}

// Class 1 reads the first entry, so class 4 gives 1000; a class outside 1 to 9 gives 0 instead of
// reading past the table.
std::int32_t hurt_sound_of(std::int32_t hero_class) {
    static constexpr std::int32_t sounds[9] = {1008, 1002, 1006, 1000, 1004, 1010, 1012, 1013, 1015};
    return hero_class >= 1 && hero_class <= 9 ? sounds[hero_class - 1] : 0;
}

}  // namespace

// The reach of one fighter alone; reach() averages two of these. The armed flag changes the result
// only for type 4 and types 274 to 303 (110 against 80). A type not listed gets 130, and so does
// 0, which reach() passes when there is no hero.
std::int32_t type_reach(std::int32_t t, bool armed) {
    const auto in = [t](std::int32_t a, std::int32_t b) { return t >= a && t <= b; };
    if (t == 1 || in(32, 34) || t == 38 || t == 45 || in(48, 51) || in_list(t, {192, 316, 699})) return 100;
    if (in_list(t, {2, 37, 44, 182, 188, 194, 260, 307, 308, 315, 322, 670, 671, 689, 690})) return 120;
    if (t == 4 || in(274, 303)) return armed ? 110 : 80;
    if (in_list(t, {5, 6, 333})) return 70;
    if (in_list(t, {52, 74, 88}) || in(100, 103)) return 480;
    if (t == 55) return 420;
    if (t == 183) return 300;
    if (t == 187 || in(202, 208) || in(253, 255) || in_list(t, {344, 350, 351, 352, 359})) return 200;
    if (in_list(t, {190, 193, 348})) return 170;
    if (t == 259) return 110;
    return 130;
}

// Values without a case of their own, such as 0, 5 and 7, get 503.
std::int32_t swing_sound(std::int32_t k) {
    if (k == 1 || k == 2 || k == 8) return 500;
    if (k == 3) return 509;
    if (k == 4) return 505;
    if (k == 6) return 504;
    if (k == 9 || k == 10) return 506;
    return 503;
}

// Both ends of a range are included and a single type is written as a range with equal ends: 103
// and 105 match, 104 does not.
bool attack_pauses(std::int32_t t) {
    static constexpr std::int32_t ranges[][2] = {
        {34, 35},   {41, 48},   {52, 53},   {55, 68},   {70, 76},   {80, 81},   {88, 88},   {94, 94},   {96, 98},
        {100, 103}, {105, 105}, {118, 118}, {125, 127}, {130, 130}, {133, 133}, {140, 141}, {143, 146}, {182, 187},
        {190, 192}, {195, 195}, {202, 208}, {212, 212}, {216, 216}, {218, 219}, {247, 256}, {258, 258}, {262, 271},
        {304, 306}, {311, 312}, {319, 321}, {326, 326}, {329, 333}, {335, 336}, {342, 344}, {348, 348}, {350, 354},
        {363, 363}, {512, 512}, {567, 571}, {573, 583}, {693, 693}, {697, 697}, {700, 701}};
    for (const auto& r : ranges) {
        if (t >= r[0] && t <= r[1]) return true;
    }
    return false;
}

// Works without a hero: the hurt sound is then left alone and refresh_hero_weapon only sets its
// defaults.
CreatureAi::CreatureAi(GameSession& s, std::uint32_t sd)
    : session(s), balance(balance_view(*s.game_data)), loot(*s.game_data), seed(sd) {
    // Clamped before the narrowing cast, so a negative option becomes 0 rather than wrapping to a
    // large value. The results 0 to 4 are the ones difficulty_values has columns for.
    difficulty = static_cast<std::uint8_t>(std::clamp(s.options.start.difficulty, 0, 4));
    start_cell = CellPos{s.start_cell_x, s.start_cell_y, s.start_level};
    if (s.hero) hero.hurt_sound = hurt_sound_of(static_cast<std::int32_t>(s.hero->stats.hero_class));
    refresh_hero_weapon();
}

// Null means the creature has no row, and such a creature cannot fight. Types of 0 and below are
// turned away first because the cast would make a negative type a huge key.
const CifRecord* CreatureAi::row_of(const CreatureRecord& c) const {
    if (c.type <= 0) return nullptr;
    return session.game_data->creatures.find(static_cast<std::uint32_t>(c.type));
}

double CreatureAi::motion_rate() const {
    // A speed factor of 0 would leave a death motion running for ever.
    const double r = session.creature_types->speed_factor * 130.0 / 100.0;
    // A speed factor of 1.0 gives 1.3, the same rate the fallback uses.
    return r > 0.01 ? r : 1.3;
}

// A sector is 64 cells wide, hence the shift by 6: cell 130 lies in sector 2. The bounds are
// tested on cells first, so the store is not asked about positions off the map.
bool CreatureAi::sector_loaded(double x, double y) const {
    const std::int32_t cx = cell_of(x);
    const std::int32_t cy = cell_of(y);
    if (cx < 0 || cy < 0 || cx >= world_cells || cy >= world_cells) return false;
    return session.sector_store.find(cx >> 6, cy >> 6) != nullptr;
}

// Entries are appended in list order and creature_index searches them by bisection, so this relies
// on the population being sorted by id. Positions are stored, not pointers; they may go stale when
// the list changes during the frame, which creature_index checks for.
void CreatureAi::rebuild_index() {
    index.clear();
    const auto& list = session.population.creatures;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i].dead) index.emplace_back(list[i].id, static_cast<int>(i));
    }
    ++index_rebuilds;
}

// Gives the position of a living creature in the population list, or -1 when it is dead or
// unknown. The position holds only until the list changes.
int CreatureAi::creature_index(std::int32_t id) {
    const auto& list = session.population.creatures;
    const auto key = static_cast<std::uint32_t>(id);
    const auto it =
        std::lower_bound(index.begin(), index.end(), key,
                         [](const std::pair<std::uint32_t, int>& e, std::uint32_t k) { return e.first < k; });
    if (it != index.end() && it->first == key) {
        const auto i = static_cast<std::size_t>(it->second);
        // The entry counts only if the record at that position still carries the id. A creature
        // that died after the index was built is caught by its own flag, without a second search.
        if (i < list.size() && list[i].id == key) return list[i].dead ? -1 : it->second;
    }
    // Gone, or added or moved since the frame's map was built: the list is sorted by id. A
    // rebuild here would cost a whole population for every fight state of a removed crowd.
    if (id < 0) return -1;
    const CreatureRecord* c = session.population.creature_by_id(static_cast<std::uint32_t>(id));
    if (c == nullptr || c->dead) return -1;
    // The record lies inside the list, so the pointer difference is its position.
    return static_cast<int>(c - list.data());
}

// The defaults are written first, so a missing hero or an empty hand leaves weapon 0, motion set 0
// and sound 502. Call it again whenever the equipment changes; the reach, the poses and the
// footsteps read these cached values.
void CreatureAi::refresh_hero_weapon() {
    hero.weapon = 0;
    hero.motion_set = 0;
    hero.weapon_sound = 502;
    if (!session.hero) return;
    const Inventory& inv = session.hero->inventory;
    const InventoryItem* item = inv.item(inv.equipped(13));
    if (item == nullptr) {
        const InventoryItem* other = inv.item(inv.equipped(12));
        // Slot 12 is consulted only when slot 13 is empty, and an item of kind 13 there does not
        // count as a weapon.
        if (other != nullptr && other->kind != 13) item = other;
    }
    if (item == nullptr) return;
    hero.weapon = static_cast<std::int32_t>(item->type_id);
    hero.motion_set = motion_set_of(item->weapon_kind);
    const ItemTable& table = session.game_data->items;
    if (item->type_id < table.size()) {
        const std::uint32_t sound = table.at(item->type_id).sound_profile();
        // A sound of 0 keeps the default 502. The cap keeps the cast to a signed value from
        // turning negative.
        if (sound != 0) hero.weapon_sound = static_cast<std::int32_t>(std::min<std::uint32_t>(sound, 0x7FFFFFFF));
    }
}

// Returns an item id, or 0 when nothing wielded can strike. Reach, pose, sound and combat profile
// ask here, so they agree on which weapon is in use.
std::int32_t CreatureAi::melee_weapon(const CreatureRecord& c) const {
    // Of the wielded items: the first one-hand weapon, else the main weapon when it is a plain
    // weapon (a shield or a bow in that hand does not strike).
    const GameData& data = *session.game_data;
    const EquipmentSlots slots = pick_wielded_items(data.items, data.weapons, c.equipment);
    if (slots[13] != 0) return static_cast<std::int32_t>(slots[13]);
    if (slots[12] != 0 && item_kind_of(data, slots[12]) == 5) return static_cast<std::int32_t>(slots[12]);
    return 0;
}

// Falls back to 502, the hero's default too, when there is no melee weapon, its id lies outside
// the item table or its sound is 0.
std::int32_t CreatureAi::weapon_sound(const CreatureRecord& c) const {
    const std::int32_t w = melee_weapon(c);
    const ItemTable& table = session.game_data->items;
    if (w > 0 && static_cast<std::uint32_t>(w) < table.size()) {
        const std::uint32_t sound = table.at(static_cast<std::uint32_t>(w)).sound_profile();
        if (sound != 0) return static_cast<std::int32_t>(std::min<std::uint32_t>(sound, 0x7FFFFFFF));
    }
    return 502;
}

// The mean of the hero's and the creature's reach, rounded down: an armed hero of class 4 (110)
// against a creature of type 1 (100) gives 105. A creature that is gone counts as 130, the reach
// of an unlisted type.
std::int32_t CreatureAi::reach(std::int32_t id) {
    const std::int32_t hero_class = session.hero ? static_cast<std::int32_t>(session.hero->stats.hero_class) : 0;
    const std::int32_t h = type_reach(hero_class, hero.weapon != 0);
    const int i = creature_index(id);
    if (i < 0) return (h + 130) / 2;
    const CreatureRecord& c = session.population.creatures[static_cast<std::size_t>(i)];
    return (h + type_reach(c.type, melee_weapon(c) != 0)) / 2;
}

// The hero's end of the line carries -1 in place of a level; aggression_test has compared the
// levels before it asks.
bool CreatureAi::line_of_sight(const CreatureRecord& c) {
    const HeroMotion& h = *session.hero_motion;
    return straight_line_cells(session.cell_grid, CellPos{cell_of(c.x), cell_of(c.y), c.level},
                               CellPos{cell_of(h.x), cell_of(h.y), -1}, nullptr);
}

MotionTiming CreatureAi::motion_timing_of(std::int32_t model, std::int32_t kind, std::int32_t set,
                                          std::int32_t variant) const {
    if (motion_timing) {
        MotionTiming t = motion_timing(model, static_cast<FightMotion>(kind), set, variant);
        // An answer without a usable duration is dropped for the defaults below, since callers
        // divide by the duration or run a motion up to it.
        if (t.has_duration && t.duration > 0.01) return t;
    }
    MotionTiming t;
    t.has_duration = false;
    // Hit and death motions last 1.5, a run cycle 0.8 and the rest 1.0. has_duration stays false,
    // so a caller can tell these from real timings.
    t.duration = kind == motion_hit || kind == motion_death ? 1.5 : kind == motion_run ? 0.8 : 1.0;
    t.block_b1 = 0.5f;
    t.block_b2 = 0.0f;
    t.block_b0 = 1.0f;
    // footsteps reads block_a0 and block_a1 as the points in the cycle where a foot lands; 0 and
    // 0.5 space the two steps evenly.
    t.block_a0 = 0.0f;
    t.block_a1 = 0.5f;
    t.variants = 1;
    return t;
}

void CreatureAi::push_event(std::uint8_t kind, std::int32_t attacker, std::int32_t target, std::int32_t amount,
                            double x, double y, std::int32_t level, std::int32_t sound, std::int32_t flags) {
    events.push_back({kind, attacker, target, amount, x, y, level, sound, flags});
}

void CreatureAi::set_hero_life(std::int32_t life) {
    Hero& h = *session.hero;
    h.set_life(life);
    // Compares the life the hero ended up with, not the argument. Only reaching the maximum clears
    // the spared flags; a partial heal leaves them set.
    if (h.life >= h.profile.max_life) hero.spared = {};
}

// Needs st.level and st.profile.champion to be final: the level feeds the item rolls and the
// profile, and the champion flag is read from the old profile just before the new one replaces it.
void CreatureAi::build_profile(CreatureRecord& c, FightState& st, const CifRecord& row) {
    const GameData& data = *session.game_data;
    const DifficultyValues dv = difficulty_values(balance, difficulty);
    // st.level already includes the difficulty's scaling, while the item rolls take the level
    // without it.
    const std::int32_t unscaled = unscale_level(st.level, dv.level_percent, dv.level_addend);
    std::vector<ItemAttributeBlock> blocks;
    std::vector<std::int32_t> ids;
    for (const std::int32_t id : c.equipment) {
        // Ids without a weapon record are skipped before anything is drawn, so they do not shift
        // the random sequence. The two discarded draws do advance the seed; removing them would
        // change every later roll.
        if (id <= 0 || data.weapons.find(static_cast<std::uint32_t>(id)) == nullptr) continue;
        (void)lcg_draw(seed);
        (void)lcg_draw(seed);
        // A roll that is not ok (no weapon-modifier record, say) still hands back the weapon
        // table's own block: the creature keeps its weapon instead of striking a flat 15.
        const ItemRoll roll = roll_item(loot, seed, static_cast<std::uint32_t>(id), unscaled, difficulty);
        blocks.push_back(roll.block);
        ids.push_back(id);
    }
    CreatureEquipment eq;
    // The pointers are taken only after blocks has stopped growing, because a push_back could move
    // the elements. They stay valid until the function returns, which covers the profile call.
    for (const ItemAttributeBlock& b : blocks) eq.blocks.push_back(&b);
    const std::int32_t weapon = melee_weapon(c);
    const WeaponRecord* record = weapon > 0 ? data.weapons.find(static_cast<std::uint32_t>(weapon)) : nullptr;
    const std::int32_t k = record != nullptr ? motion_set_of(record->weapon_kind) : 0;
    std::int32_t weapon_type = 0;
    // ids and blocks run in parallel. If the creature carries the same weapon id twice, the later
    // roll decides the type.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (ids[i] == weapon) weapon_type = static_cast<std::int32_t>(item_weapon_type(blocks[i]));
    }
    const EquipmentSlots slots = pick_wielded_items(data.items, data.weapons, c.equipment);
    // Weapon kind 14 counts as armed and ranged whatever motion set it maps to; for other weapons
    // the motion set decides.
    if (record != nullptr && record->weapon_kind == 14) {
        eq.armed = true;
        eq.ranged = true;
    } else {
        eq.armed = k != 0 || slots[13] != 0;
        eq.ranged = eq.armed && (k == 7 || k == 12 || k == 13);
    }
    // Dual wielding takes an item of kind 5 in both hands, so a filled second hand alone is not
    // enough.
    const bool dual =
        slots[12] != 0 && slots[13] != 0 && item_kind_of(data, slots[12]) == 5 && item_kind_of(data, slots[13]) == 5;
    eq.weapon_skill = weapon_skill(k, weapon_type, dual);
    st.profile = creature_combat_profile(balance, row, st.level, difficulty, st.profile.champion, eq);
}

// Null means no usable range: no script host, a sector off the grid, values not set, or an upper
// level of 0 or less. The result points into the script host's map, so use it at once.
const SpawnValues* CreatureAi::sector_spawn_values(const CreatureRecord& c) const {
    if (!session.script_host) return nullptr;
    const std::int32_t sx = cell_of(c.x) >> 6;
    const std::int32_t sy = cell_of(c.y) >> 6;
    if (sx < 0 || sx > 99 || sy < 0 || sy > 99) return nullptr;
    const std::map<std::int32_t, SpawnValues>& values = session.script_host->spawn_values;
    // The key is row times 100 plus column: column 3 in row 2 is 203. The limit of 99 above keeps
    // a column from running into the next row's keys.
    const auto it = values.find(sy * 100 + sx);
    if (it == values.end() || !it->second.set || it->second.level_high <= 0) return nullptr;
    return &it->second;
}

// Returns the existing state, or creates one and with it fixes the creature's level, champion
// status, equipment rolls and life. Null only when no state exists and the creature is gone or
// dead. Code that just wants to look should use state_of, which creates nothing and draws nothing.
// A hero must exist, since the level depends on the hero's.
FightState* CreatureAi::fight_state(std::int32_t id) {
    if (auto it = states.find(id); it != states.end()) return &it->second;
    const int i = creature_index(id);
    if (i < 0) return nullptr;
    CreatureRecord& c = session.population.creatures[static_cast<std::size_t>(i)];
    FightState st;
    st.id = id;
    st.hostile = is_hostile(c);
    const CifRecord* row = row_of(c);
    st.fightable = row != nullptr && st.hostile;
    // The level range the sector script set for the creature's sector; without one creatures
    // fight at level 1 before scaling.
    std::int32_t low = 0;
    std::int32_t high = 0;
    st.level = 1;
    if (const SpawnValues* range = sector_spawn_values(c); range != nullptr) {
        low = range->level_low;
        high = range->level_high;
        const std::int32_t hero_level = session.hero->stats.level;
        // Creatures of origin 3 take the varied draw, others the plain one.
        st.level = c.origin == 3 ? spawn_level_varied(balance, seed, hero_level, low, high, difficulty)
                                 : spawn_level(balance, seed, hero_level, low, high, difficulty);
    }
    // The roll comes last in the condition, so the seed advances only for hostile creatures of
    // origin 3 that have a row. A champion's level replaces the one drawn above; without a sector
    // range, low and high are still 0 here.
    if (c.origin == 3 && st.hostile && row != nullptr && champion_roll(balance, seed)) {
        st.profile.champion = true;
        st.level = champion_level(balance, session.hero->stats.level, low, high, difficulty);
    }
    // Has to come before the profile is built, which reads this level.
    st.level = std::max(1, st.level);
    if (row != nullptr) {
        build_profile(c, st, *row);
        // At least 1, so a fresh state does not begin without life.
        st.life = std::max(1, st.profile.max_life);
    }
    const ItemTable& table = session.game_data->items;
    if (c.type > 0 && static_cast<std::uint32_t>(c.type) < table.size()) {
        const std::uint32_t sound = table.at(static_cast<std::uint32_t>(c.type)).sound_profile();
        // Sounds below 1000 are ignored and the state keeps its default voice.
        if (sound >= 1000 && sound <= 0x7FFFFFFF) st.voice_sound = static_cast<std::int32_t>(sound);
    }
    // The creature's own reach, not the average with the hero's that reach() returns.
    st.reach = type_reach(c.type, melee_weapon(c) != 0);
    return &states.emplace(id, std::move(st)).first->second;
}

// Decides whether an idle creature starts to fight the hero. The cheap tests come first;
// fight_state waits until the creature is near and has a row, because it may create a state and
// draw from the seed. If a later test fails, that state remains with kind 0, so the next try meets
// the same level instead of rolling a new one.
void CreatureAi::aggression_test(CreatureRecord& c, std::size_t i) {
    (void)i;
    if (hero_is_down() || !is_hostile(c)) return;
    const HeroMotion& h = *session.hero_motion;
    if (c.level != h.level) return;
    const double dx = c.x - h.x;
    const double dy = c.y - h.y;
    // A coarse box that spares distant creatures the sector lookup and the square root; the radius
    // below is the narrower limit.
    if (std::fabs(dx) > 1500.0 || std::fabs(dy) > 1000.0) return;
    if (!sector_loaded(c.x, c.y)) return;
    const double d = std::hypot(dx, dy);
    if (d > (h.walk_mode != 0 ? 400.0 : 800.0)) return;
    if (row_of(c) == nullptr) return;
    FightState* st = fight_state(static_cast<std::int32_t>(c.id));
    if (st == nullptr) return;
    // Champions and elites attack regardless of level. For the others the unscaled level is
    // compared with the hero's, so the difficulty's scaling does not sway the choice.
    if (!st->profile.champion && !st->profile.elite) {
        const DifficultyValues dv = difficulty_values(balance, difficulty);
        const std::int32_t unscaled = unscale_level(st->level, dv.level_percent, dv.level_addend);
        if (!level_factor_above_floor(balance, unscaled, session.hero->stats.level)) return;
    }
    if (!line_of_sight(c)) return;
    // Kind 1 is the engaged state; from here on creature_steps runs the fight step instead of this
    // test.
    st->kind = 1;
    st->timer = 0.0;
    st->fled = false;
    c.stay_put = true;
    ++statistics[stat_engaged];
}

void CreatureAi::update(double dt) {
    clock += dt;
    rebuild_index();
    tick_01 += dt;
    tick_03 += dt;
    bool tick1 = false;
    bool tick3 = false;
    if (tick_01 >= 0.1) {
        // Keeps only the remainder, so a long frame yields one tick, not several: starting from 0,
        // a step of 0.25 gives one tick and leaves 0.05.
        tick_01 = std::fmod(tick_01, 0.1);
        tick1 = true;
    }
    if (tick_03 >= 0.3) {
        tick_03 = std::fmod(tick_03, 0.3);
        tick3 = true;
    }
    hero_fight_step(dt, tick1);
    creature_steps(dt, tick1, tick3);
    // Runs after both fight steps, so a creature that died or vanished in them loses its state
    // within the same frame.
    drop_gone_states();
    for (DamageNumber& n : numbers) n.age += dt;
    std::erase_if(numbers, [](const DamageNumber& n) { return n.age > 1.8; });
    if (tick1) regenerate();
    footsteps();
}

void CreatureAi::creature_steps(double dt, bool tick1, bool tick3) {
    auto& list = session.population.creatures;
    for (std::size_t i = 0; i < list.size(); ++i) {
        CreatureRecord& c = list[i];
        if (c.dead) continue;
        const auto id = static_cast<std::int32_t>(c.id);
        auto it = states.find(id);
        // Creatures that are not fighting are tested only on the 0.3 tick, which limits the
        // distance and sight checks.
        if ((it == states.end() || it->second.kind == 0) && tick3) {
            aggression_test(c, i);
            // The test may have added a state, so the earlier iterator cannot be reused. A
            // creature that has just engaged takes its first fight step in this same pass.
            it = states.find(id);
        }
        if (it != states.end() && it->second.kind != 0) creature_fight_step(c, it->second, dt, tick1);
    }
}

void CreatureAi::drop_gone_states() {
    for (auto it = states.begin(); it != states.end();) {
        // creature_index also returns -1 for a record marked dead, so dead creatures lose their
        // state here as well as removed ones.
        if (creature_index(it->first) >= 0) {
            ++it;
            continue;
        }
        // Lets go of the target before its state disappears. Only state 1 falls back to 0; a swing
        // in progress (state 2) is left to run out.
        if (hero.target == it->first && !hero_is_down()) {
            hero.target = 0;
            hero.held = false;
            hero.attacks_left = 0;
            if (hero.state == 1) hero.state = 0;
        }
        it = states.erase(it);
    }
}

void CreatureAi::footsteps() {
    const HeroMotion& h = *session.hero_motion;
    if (h.walk_mode == 0 || hero_is_down()) {
        // -1 means there is no previous phase, so the first frame after standing still only
        // records one and makes no step sound.
        hero.footstep_phase = -1.0;
        return;
    }
    const std::int32_t hero_class = static_cast<std::int32_t>(session.hero->stats.hero_class);
    const MotionTiming t =
        motion_timing_of(hero_class, h.walk_mode == 1 ? motion_walk : motion_run, hero.motion_set, 0);
    const double d = t.duration;
    if (d <= 0.01) return;
    const double phase = std::fmod(h.anim_phase, d) / d;
    const double prev = hero.footstep_phase;
    if (prev >= 0.0) {
        const float fractions[2] = {t.block_a0, t.block_a1};
        for (int foot = 0; foot < 2; ++foot) {
            const double f = fractions[foot];
            // The second form handles the cycle starting over. Going from 0.9 to 0.1 passes the
            // foot at 0 but not the one at 0.5; going from 0.4 to 0.6 passes the foot at 0.5 by
            // the first form.
            const bool passed = phase >= prev ? (prev < f && f <= phase) : (f > prev || f <= phase);
            if (!passed) continue;
            const bool heavy = hero_class == 1 || hero_class == 6 || hero_class == 7 || hero_class == 9;
            push_event(10, 0, 0, foot, h.x, h.y, h.level, heavy ? 103 : 102, h.level > 0 ? 7 : 1);
        }
    }
    hero.footstep_phase = phase;
}

// On refusal the current target stays as it was. Kinds 4 and 5 are the dying and dead states.
// Choosing a different creature ends a held attack, while choosing the same one again keeps it.
bool CreatureAi::set_hero_target(std::int32_t id) {
    if (hero_is_down()) return false;
    const FightState* st = fight_state(id);
    if (st == nullptr || !st->fightable || st->kind == 4 || st->kind == 5) return false;
    if (hero.target != id) hero.held = false;
    hero.target = id;
    if (hero.attacks_left <= 0) hero.attacks_left = 1;
    // Only an idle hero starts state 1. In the middle of a swing just the target changes, and the
    // state and its timers are left alone.
    if (hero.state == 0) {
        hero.state = 1;
        hero.timer = 0.0;
        hero.repath_timer = 0.0;
    }
    return true;
}

// Like set_hero_target, but marks the attack as held, and does so only once the target has been
// accepted.
bool CreatureAi::set_hero_target_held(std::int32_t id) {
    if (hero_is_down()) return false;
    const FightState* st = fight_state(id);
    if (st == nullptr || !st->fightable || st->kind == 4 || st->kind == 5) return false;
    hero.held = true;
    hero.target = id;
    if (hero.attacks_left <= 0) hero.attacks_left = 1;
    if (hero.state == 0) {
        hero.state = 1;
        hero.timer = 0.0;
        hero.repath_timer = 0.0;
    }
    return true;
}

// Returns the state from before the change, so the caller can see what was interrupted. A hero who
// is down keeps everything, and a running swing is not cut short.
std::uint8_t CreatureAi::clear_hero_target() {
    const std::uint8_t found = hero.state;
    if (hero_is_down()) return found;
    hero.target = 0;
    hero.attacks_left = 0;
    hero.held = false;
    if (hero.state == 1) hero.state = 0;
    return found;
}

// Uses state_of, so asking neither creates a state nor advances the seed. A creature without a
// state counts as attackable.
bool CreatureAi::can_attack(std::int32_t id) {
    const int i = creature_index(id);
    if (i < 0) return false;
    const CreatureRecord& c = session.population.creatures[static_cast<std::size_t>(i)];
    if (!is_hostile(c) || row_of(c) == nullptr) return false;
    const FightState* st = state_of(id);
    return st == nullptr || (st->kind != 4 && st->kind != 5);
}

const FightState* CreatureAi::state_of(std::int32_t id) const {
    const auto it = states.find(id);
    return it == states.end() ? nullptr : &it->second;
}

// Returns 0 when nobody is in range. The comparison is strict: a creature exactly at distance r is
// left out, and of two equally near the earlier in the list wins.
std::int32_t CreatureAi::nearest_enemy(double r) {
    const HeroMotion& h = *session.hero_motion;
    std::int32_t best = 0;
    double best_d = r;
    for (const CreatureRecord& c : session.population.creatures) {
        if (c.dead || c.level != h.level || !is_hostile(c) || row_of(c) == nullptr) continue;
        const FightState* st = state_of(static_cast<std::int32_t>(c.id));
        if (st != nullptr && (st->kind == 4 || st->kind == 5)) continue;
        const double d = std::hypot(c.x - h.x, c.y - h.y);
        if (d < best_d) {
            best_d = d;
            best = static_cast<std::int32_t>(c.id);
        }
    }
    return best;
}

std::int32_t CreatureAi::creature_at_screen_point(const WorldCamera& cam, double sx, double sy) {
    const HeroMotion& h = *session.hero_motion;
    constexpr double u = cell_world_size;
    constexpr double vscale = 1.92 * 0.8944271909999159;
    std::int32_t best = 0;
    double best_d = std::numeric_limits<double>::infinity();
    for (const CreatureRecord& c : session.population.creatures) {
        if (c.dead || c.level != h.level || !is_hostile(c)) continue;
        const FightState* st = state_of(static_cast<std::int32_t>(c.id));
        if (st != nullptr && (st->kind == 4 || st->kind == 5)) continue;
        if (!sector_loaded(c.x, c.y)) continue;
        // The unarmed reach stands in for body size, so the clickable box does not grow with a
        // weapon.
        const double g = type_reach(c.type, false);
        const double height = session.cell_grid.height_at(c.x, c.y, c.level);
        // The isometric projection: one cell along x moves 48 right and 24 down, one cell along y
        // moves 48 left and 24 down, before zoom.
        const double cx = ((c.x - c.y) * 48.0 / u - cam.x) * cam.zoom + cam.width / 2.0;
        // Half the box width. At zoom 1 a reach of 130 gives about 87; the floor of 18 is not
        // scaled by zoom, so small creatures stay clickable when zoomed out.
        const double w = std::max(18.0, g * 0.35 * 1.92 * cam.zoom);
        const double fy = ((c.x + c.y) * 24.0 / u - cam.y) * cam.zoom + cam.height / 2.0 - height * vscale * cam.zoom;
        const double hh = std::max(50.0, g * 1.2) * vscale * cam.zoom;
        // The box runs from hh above the feet to 12 below them, scaled by zoom. Where boxes
        // overlap, the one whose middle is nearest wins; squared distances are enough for that.
        if (sx < cx - w || sx > cx + w || sy < fy - hh || sy > fy + 12.0 * cam.zoom) continue;
        const double ddx = sx - cx;
        const double ddy = sy - (fy - hh / 2.0);
        const double d = ddx * ddx + ddy * ddy;
        if (d < best_d) {
            best_d = d;
            best = static_cast<std::int32_t>(c.id);
        }
    }
    return best;
}

// The order of the branches is the priority: a swing, dying and lying dead each hide a hit
// reaction, and that hides the fighting stance, which needs a target and a hero standing still.
ActorFightPose CreatureAi::hero_pose() const {
    ActorFightPose p;
    p.motion_set = hero.motion_set;
    const double r = motion_rate();
    if (hero.state == 2) {
        p.kind = 2;
        p.time = hero.attack_rate * hero.timer;
        p.motion = hero.attack_variant;
    } else if (hero.state == 3) {
        p.kind = 4;
        // Stops 0.005 short of the end so the motion holds its last moment: a duration of 1.5 is
        // capped at 1.495.
        p.time = std::min(hero.death_duration - 0.005, r * hero.timer);
        p.motion = hero.death_motion;
    } else if (hero.state == 4) {
        p.kind = 5;
        p.time = std::max(0.0, hero.death_duration - 0.005);
        p.motion = hero.death_motion;
    } else if (hero.react >= 0) {
        p.kind = 3;
        // A negative react means no reaction is running; a running one plays at three times its
        // counter.
        p.time = hero.react * 3;
    } else if (hero.target != 0 && session.hero_motion->walk_mode == 0) {
        p.kind = 1;
        p.time = r * hero.timer;
    }
    return p;
}

// Returns the default pose for a creature that is gone or has no state, and does not create one.
ActorFightPose CreatureAi::creature_pose(std::int32_t id) {
    ActorFightPose p;
    const FightState* st = state_of(id);
    const int i = creature_index(id);
    if (st == nullptr || i < 0) return p;
    const CreatureRecord& c = session.population.creatures[static_cast<std::size_t>(i)];
    const std::int32_t w = melee_weapon(c);
    const WeaponRecord* record = w > 0 ? session.game_data->weapons.find(static_cast<std::uint32_t>(w)) : nullptr;
    p.motion_set = record != nullptr ? motion_set_of(record->weapon_kind) : 0;
    const double r = motion_rate();
    if (st->kind == 2) {
        p.kind = 2;
        p.time = st->attack_rate * st->timer;
    } else if (st->kind == 4) {
        p.kind = 4;
        p.time = std::min(st->death_duration - 0.005, r * st->timer);
        p.motion = st->death_motion;
    } else if (st->kind == 5) {
        p.kind = 5;
        p.time = std::max(0.0, st->death_duration - 0.005);
        p.motion = st->death_motion;
    } else if (st->react >= 0) {
        p.kind = 3;
        p.time = st->react * 3;
    } else if (st->kind == 1 && c.path_index >= c.path.size()) {
        p.kind = 1;
        p.time = r * st->timer;
    }
    return p;
}

// The exchange leaves an empty queue behind, so an event is handed out once.
std::vector<FightEvent> CreatureAi::take_events() { return std::exchange(events, {}); }

std::vector<CreatureDrop> CreatureAi::take_drops() { return std::exchange(drops, {}); }

CreatureAiSnapshot CreatureAi::snapshot() const {
    CreatureAiSnapshot s;
    s.hero = hero;
    for (const auto& [id, st] : states) s.states.push_back(st);
    // Sorted by id so that equal fights give equal snapshots, whatever order the container yields.
    std::sort(s.states.begin(), s.states.end(), [](const FightState& a, const FightState& b) { return a.id < b.id; });
    s.statistics = statistics;
    s.seed = seed;
    s.clock = clock;
    s.tick_01 = tick_01;
    s.tick_03 = tick_03;
    s.start_cell = start_cell;
    return s;
}

// Difficulty and balance are not part of the snapshot and stay as constructed.
void CreatureAi::restore(const CreatureAiSnapshot& s) {
    hero = s.hero;
    states.clear();
    for (const FightState& st : s.states) states.emplace(st.id, st);
    statistics = s.statistics;
    seed = s.seed;
    clock = s.clock;
    tick_01 = s.tick_01;
    tick_03 = s.tick_03;
    start_cell = s.start_cell;
    attack_held = false;
    // Emptied because its positions may not fit the restored population. Until the next update
    // rebuilds it, creature_index searches the population directly.
    index.clear();
    events.clear();
    numbers.clear();
    drops.clear();
}

}  // namespace orvane::game
