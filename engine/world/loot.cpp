/*
 * Rolls what a creature drops and the attributes of each dropped item, taking all chance from one
 * seed passed by reference. LootTable sorts the droppable types into lists by kind once;
 * roll_drops then works out the number of attempts and, for each drop, tries potion, unique item,
 * gold and ordinary item in that order. An ordinary item gets its type from pick_loot_type and its
 * values from roll_item, which fills a block step by step and rates and prices it at the end. The
 * same seed gives the same loot only while the number and order of draws stay as they are,
 * including draws whose result is not used.
 */
#include "world/loot.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "world/balance_values.hpp"
#include "world/combat_rules.hpp"
#include "world/lcg.hpp"
#include "world/saturate_cast.hpp"

namespace orvane::game {

namespace {

// Rows are picked by potion_type; the first two are equal, which doubles the chance of that potion
// among rows 0 to 4. Columns go with rising difficulty.
constexpr std::array<std::array<std::uint32_t, 3>, 6> potion_types{{
    {5169, 5143, 5138},
    {5169, 5143, 5138},
    {5168, 5142, 5137},
    {5170, 5144, 5139},
    {5172, 5146, 5141},
    {5171, 5145, 5140},
}};
// Entry 0 only fills the place of class 0; roll_drops checks for 1 to 9 before it indexes. Classes
// 6 and 7 share a column.
constexpr std::array<std::size_t, 10> class_columns{0, 1, 0, 4, 3, 2, 5, 5, 7, 6};  // by hero class 1..9
constexpr std::array<float, 5> element_share{0.0f, 0.34f, 0.67f, 1.0f, 1.34f};
constexpr std::array<float, 5> grade_factor{1.0f, 1.34f, 1.67f, 2.0f, 2.34f};
// Special values 10..17 grant the class bits of the classes 2, 1, 5, 4, 3, 6, 8 and 9.
constexpr std::array<std::uint32_t, 8> special_class_bits{2, 1, 16, 8, 4, 32, 0x400000, 0x800000};

constexpr std::int32_t drop_attempt_limit = 100;
constexpr std::size_t drop_limit = 100;
constexpr std::int32_t socket_limit = 8;

std::int32_t draw(std::uint32_t& seed) { return lcg_draw(seed); }

// The result is always positive, which roll_item needs because it divides by it.
float level_step(ByteView balance) {
    const float step = balance_float(balance, 4380);
    return step > 0 ? step : 1.0f;  // also for NaN
}

// A difficulty above 4 takes the last share here, while grade_factor_of answers 1.0 for it.
float element_share_of(std::uint8_t d) { return element_share[std::min<std::size_t>(d, 4)]; }
float grade_factor_of(std::uint8_t d) { return d < grade_factor.size() ? grade_factor[d] : 1.0f; }

std::uint32_t kind_of_type(const GameData& data, std::uint32_t type_id) { return item_kind_of(data, type_id); }

// Splits a damage budget big_b over four damage types. Each type that hits gets a weight, the
// weights are scaled so that together they use up the budget, and the spread then opens each share
// into a minimum and maximum. A mod without any damage chance takes no draw and leaves the damage
// at zero.
void roll_damage(std::uint32_t& seed, const WeaponMod& m, float f, std::uint8_t d, ItemAttributeBlock& b) {
    bool any_chance = false;
    for (std::size_t k = 0; k < 4; ++k) any_chance = any_chance || m.damage_chance(k) > 0;
    if (!any_chance) return;
    const float big_b = std::max(1.0f, static_cast<float>(m.power()) * f / 100.0f + 0.5f);
    const float e = element_share_of(d);
    std::array<float, 4> q{};
    std::array<bool, 4> hit{};
    float extra = 0;
    auto range = [&](std::size_t k) { return static_cast<float>(roll_range(seed, m.damage_low(k), m.damage_high(k))); };
    // A chance of 100 always hits and 0 never does. The weight is a rolled percentage of the
    // budget, and the part of it given by the difficulty's element share is collected in extra.
    if (draw(seed) % 100 < m.damage_chance(1)) {
        hit[1] = true;
        q[1] = std::floor(std::max(1.0f, range(1) * big_b / 100.0f));
        extra += std::floor(q[1] * e);
    }
    if (draw(seed) % 100 < m.damage_chance(2)) {
        hit[2] = true;
        q[2] = std::floor(std::max(1.0f, range(2) * (e + 1.0f) * big_b / 100.0f));
        extra += std::floor(q[2] * e);
    }
    // Type 3 is rolled only if types 1 and 2 did not both hit, so at most two of these three
    // occur. The short circuit also saves the draw.
    if (!(hit[1] && hit[2]) && draw(seed) % 100 < m.damage_chance(3)) {
        hit[3] = true;
        q[3] = std::floor(std::max(1.0f, range(3) * (e + 1.0f) * big_b / 100.0f));
        extra += std::floor(q[3] * e);
    }
    const bool others = hit[1] || hit[2] || hit[3];
    // Type 0 comes last because its weight is reduced by what the other hits collected in extra;
    // it may shrink to 0 but not below.
    if (draw(seed) % 100 < m.damage_chance(0)) {
        hit[0] = true;
        q[0] = others ? std::floor(std::max(0.0f, range(0) * big_b / 100.0f - extra)) : std::floor(big_b);
    }
    const float sp = static_cast<float>(m.spread()) / 100.0f;
    auto to_u16 = [](float v) { return saturate_cast<std::uint16_t>(v); };
    // Type 0 alone takes the whole budget and needs no scaling. A budget of 40.5 rounds to 41, and
    // with a spread of 25 percent the range becomes 30 to 51.
    if (hit[0] && !others) {
        const float whole = std::floor(big_b + 0.5f);
        b.damage_min[0] = to_u16(std::floor(std::max(1.0f, (1.0f - sp) * whole)));
        b.damage_max[0] = to_u16(std::floor((sp + 1.0f) * whole));
        return;
    }
    const float u = q[0] + q[1] + q[2] + q[3];
    if (!(u > 0)) return;
    std::array<float, 4> w{};
    // Flooring the shares loses a little of the budget, and the first type with a weight gets it
    // back. Budget 50 with weights 40 and 20 gives 33 and 16; the missing 1 makes the first 34.
    for (std::size_t j = 0; j < 4; ++j) w[j] = std::floor(q[j] * big_b / u);
    for (std::size_t j = 0; j < 4; ++j) {
        if (q[j] > 0) {
            w[j] += std::floor(big_b - (w[0] + w[1] + w[2] + w[3]) + 0.5f);
            break;
        }
    }
    for (std::size_t j = 0; j < 4; ++j) {
        // Types without a share keep zero in both fields, while a type with one gets a minimum of
        // at least 1 even at a large spread.
        if (!(w[j] > 0)) continue;
        b.damage_min[j] = to_u16(std::floor(std::max(1.0f, w[j] - w[j] * sp)));
        b.damage_max[j] = to_u16(std::floor((sp + 1.0f) * w[j]));
    }
}

// Works like the damage split: rolled weights share one budget and the rounding rest goes to the
// first weight. Budget 10.5 with weights 3 and 1 gives 7 and 2, and the rest of 2 makes the first
// 9.
void roll_resistance(std::uint32_t& seed, const WeaponMod& m, float f, ItemAttributeBlock& b) {
    std::array<std::int64_t, 4> w{};
    bool any_chance = false;
    for (std::size_t i = 0; i < 4; ++i) {
        // A type without a chance takes no draw, so the mod's data also decides how far the seed
        // moves.
        if (m.resist_chance(i) <= 0) continue;
        any_chance = true;
        if (draw(seed) % 100 < m.resist_chance(i)) w[i] = roll_range(seed, m.resist_low(i), m.resist_high(i));
    }
    const std::int64_t total = w[0] + w[1] + w[2] + w[3];
    // A zero total would be the divisor below, so it has to leave here.
    if (!any_chance || total <= 0) return;
    const float c = std::max(1.0f, static_cast<float>(m.power()) * f / 100.0f + 0.5f);
    std::array<float, 4> r{};
    for (std::size_t i = 0; i < 4; ++i) {
        r[i] = std::floor(static_cast<float>(w[i]) * c / static_cast<float>(total));
    }
    for (std::size_t i = 0; i < 4; ++i) {
        if (w[i] > 0) {
            r[i] += std::floor(c - (r[0] + r[1] + r[2] + r[3]) + 0.5f);
            break;
        }
    }
    for (std::size_t i = 0; i < 4; ++i) b.resist[i] = saturate_cast<std::int16_t>(r[i]);
}

// Gives at most one bonus: the entries are tried in record order with one draw each, and the first
// that hits ends the search. Earlier entries therefore have the first claim.
void roll_bonus(ByteView balance, std::uint32_t& seed, const WeaponMod& m, std::int32_t level, std::uint8_t d,
                ItemAttributeBlock& b) {
    for (const WeaponModBonus& e : m.record->bonuses) {
        if (draw(seed) % 100 >= e.chance) continue;
        const double g = grade_factor_of(d);
        const std::int32_t t = roll_range(seed, e.low, e.high);
        const std::uint32_t effect = e.no_effect != 0 ? 0 : e.effect;
        const std::uint32_t id = effect & 0xFFFF;
        const double a = t * g;
        const std::int64_t l9 = std::int64_t{level} + 9;
        double c = 0;
        // The rolled value and its cap both carry the grade factor. An effect with a base kind in
        // its upper bits is capped by column 0, and one whose column 2 is practically zero by
        // column 3. The others grow with level instead: roll 20 at level 41 and factor 1.34 gives
        // 50 * 1.34 * 26.8 / 100, about 17.96.
        if ((effect >> 16) != 0) {
            c = std::min<double>(bonus_balance(balance, id, 0) * g, a);
        } else if (bonus_balance(balance, id, 2) < 1.1920929e-7f) {
            c = std::min<double>(bonus_balance(balance, id, 3) * g, a);
        } else {
            c = static_cast<double>(l9) * g * a * 0.01;
        }
        std::int64_t value = 0;
        // Just two id groups ignore c and follow the level alone. At level 31 the sum l9 is 40, so
        // ids 600 to 798 get 4 with the default divisor 10, and ids 1 to 200 get 2 with the
        // default 20.
        if (id >= 600 && id <= 798) {
            value = std::max<std::int64_t>(1, l9 / (e.group_divisor != 0 ? e.group_divisor : 10));
        } else if (id == 0 || id > 200) {
            value = saturate_cast<std::int64_t>(std::max(c, 1.0));
        } else {
            value = std::max<std::int64_t>(1, l9 / (e.level_divisor != 0 ? e.level_divisor : 20));
        }
        for (std::size_t i = 0; i < 8; ++i) {
            // A slot is free only if condition and effect are both 0. With all eight taken the
            // bonus is dropped without a sign.
            if (b.bonus_condition[i] != 0 || b.bonus_effect[i] != 0) continue;
            b.bonus_condition[i] = e.condition;
            b.bonus_effect[i] = effect;
            b.bonus_value[i] = static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
            break;
        }
        return;
    }
}

}  // namespace

// Flattens the ranges on the first call and keeps the array for the rest of the run. They hold 123
// types, the same number roll_drops draws from, so a change to a range must keep that modulus and
// unique_item_type_count in step.
const std::array<std::uint32_t, unique_item_type_count>& unique_item_types() {
    static const std::array<std::uint32_t, unique_item_type_count> types = [] {
        const std::pair<std::uint32_t, std::uint32_t> ranges[] = {
            {5375, 5379}, {5381, 5381}, {5385, 5385}, {5387, 5387}, {5391, 5418}, {5553, 5563}, {5565, 5573},
            {5576, 5587}, {5592, 5598}, {5600, 5600}, {5602, 5602}, {5604, 5604}, {5606, 5606}, {5609, 5609},
            {5611, 5619}, {5621, 5621}, {5623, 5628}, {5634, 5634}, {5636, 5646}, {5767, 5775}, {5777, 5782}};
        std::array<std::uint32_t, unique_item_type_count> out{};
        std::size_t n = 0;
        for (const auto& [first, last] : ranges) {
            for (std::uint32_t t = first; t <= last && n < out.size(); ++t) out[n++] = t;
        }
        return out;
    }();
    return types;
}

// Keeps a pointer to the data, which must outlive the table. Candidates stay in record order, and
// pick_loot_type counts through that order, so another order gives other loot for the same seed.
LootTable::LootTable(const GameData& data) : data_(&data) {
    for (const WeaponRecord& w : data.weapons.records) {
        const std::uint32_t t = w.values.id;
        if (t < 1 || t > 8190 || t >= data.items.size()) continue;
        if ((t >= 5120 && t <= 5131) || t == 5632 || t == 5633) continue;
        const ItemSlot& row = data.items.at(t);
        const std::uint32_t k = row.category();
        // An unused row or a kind outside 1 to 63 keeps the type out of the lists.
        if (row.present == 0 || k < 1 || k > 63) continue;
        const WeaponModRecord* mod = find_weapon_mod(data, t);
        // Without a usable mod roll_item would have nothing to roll from, so such types are not
        // offered.
        if (mod == nullptr || WeaponMod(*mod).weapon_type() == -1) continue;
        lists_[k].push_back({t, WeaponMod(*mod).min_level(), WeaponMod(*mod).rarity(), w.values.required_level,
                             w.values.flags & 0xC0003F});
    }
}

ByteView LootTable::balance() const { return balance_view(*data_); }

// An unknown kind gives a shared empty list, so the returned reference is valid in each case.
const std::vector<LootCandidate>& LootTable::candidates(int kind) const {
    static const std::vector<LootCandidate> none;
    if (kind < 0 || kind >= kind_count) return none;
    return lists_[static_cast<std::size_t>(kind)];
}

// Types in the two derived id ranges have no mod looked up under their own id as long as a parent
// is known: the search climbs to the parent first. Six steps bound the climb, so a ring of parents
// also ends. The result points into data.weapon_mods and is null if no record names the id.
const WeaponModRecord* find_weapon_mod(const GameData& data, std::uint32_t type_id) {
    std::uint32_t id = type_id;
    for (int step = 0; step < 6; ++step) {
        if (!((id >= 2000 && id <= 2999) || (id >= 6500 && id <= 7999))) break;
        const WeaponRecord* w = data.weapons.find(id);
        if (w == nullptr || w->parent == 0) break;
        id = w->parent;
    }
    for (const WeaponModRecord& r : data.weapon_mods) {
        // The count comes from the data and is used as an index bound, so it is held to the five
        // places searched.
        const std::int32_t n = std::clamp(WeaponMod(r).item_count(), 0, 5);
        for (std::int32_t i = 0; i < n; ++i) {
            if (r.values[static_cast<std::size_t>(i)] == id) return &r;
        }
    }
    return nullptr;
}

// Both ends are included and may come in either order; a negative low becomes 0 and a negative
// high becomes 1. Equal ends take no draw. For 3 to 7 the width is 5, and a draw of 12 gives 3 + 2
// = 5. As a draw has 15 bits, the result lies at most 32767 above the lower end.
std::int32_t roll_range(std::uint32_t& seed, std::int32_t low, std::int32_t high) {
    if (low < 0) low = 0;
    if (high < 0) high = 1;
    const std::int32_t a = std::min(low, high);
    const std::int32_t b = std::max(low, high);
    if (a == b) return a;
    const std::int64_t width = std::int64_t{b} - a + 1;
    return static_cast<std::int32_t>(a + draw(seed) % width);
}

// The first roll decides only whether 1 is returned at once; the level itself comes from a second,
// independent draw. The first roll must stay even where its value cannot matter, because it moves
// the seed.
std::int32_t roll_level(std::uint32_t& seed, std::int32_t low, std::int32_t high) {
    if (low < 0) low = 0;
    if (high < 0) high = 1;
    const std::int32_t a = std::min(low, high);
    const std::int32_t b = std::max(low, high);
    const std::int32_t v = roll_range(seed, a, b);
    if (v < 1) return 1;
    if (a == b) return a;
    return static_cast<std::int32_t>(a + draw(seed) % (std::int64_t{b} - a + 1));
}

// Picks evenly among the candidates that pass the filter and returns 0, without the final draw,
// when none does. The reach f is level, counted up to 28, plus 1 to 3: at level 30 rolls of 1 and
// 2 give 2 + 28 = 30. Below level 6 the addend is 1 and takes no draw.
std::uint32_t pick_loot_type(const LootTable& table, std::uint32_t& seed, int kind, std::int32_t level,
                             std::int32_t quality_class, std::int32_t hero_class, bool class_only,
                             bool ignore_required) {
    std::int64_t f = 1;
    if (level >= 6) {
        const std::int32_t q = level / 3;
        const std::int64_t a = roll_range(seed, 1, q);
        const std::int64_t b = roll_range(seed, 1, q);
        f = std::min<std::int64_t>(3, a * b);
    }
    f += std::min(level, 28);
    const std::uint32_t bit = class_bit(hero_class);
    auto matches = [&](const LootCandidate& c) {
        // A required level must lie strictly below f unless it is ignored, whereas a minimum level
        // may equal it. A class mask of 0 counts as open to all classes.
        return c.min_level <= f && c.min_level <= level && c.rarity <= quality_class &&
               (ignore_required || c.required_level < f) &&
               (!class_only || c.class_mask == 0 || (c.class_mask & bit) != 0);
    };
    const std::vector<LootCandidate>& list = table.candidates(kind);
    const auto count = static_cast<std::int64_t>(std::count_if(list.begin(), list.end(), matches));
    if (count == 0) return 0;
    std::int64_t pick = draw(seed) % count;
    for (const LootCandidate& c : list) {
        // The countdown moves only on matching entries, and the filter is the same as in the
        // count, so it reaches 0 before the list ends.
        if (matches(c) && pick-- == 0) return c.type_id;
    }
    return 0;
}

// For results that need no attribute roll: the values are the record's own and the quality is the
// fixed 17.
RolledItem make_rolled_item(const GameData& data, std::int32_t code, std::uint32_t type_id, std::uint32_t kind) {
    RolledItem r;
    r.code = code;
    r.type_id = type_id;
    r.kind = kind;
    r.quality = 17;
    if (const WeaponRecord* w = data.weapons.find(type_id)) {
        r.attributes = w->values;
    } else {
        r.attributes.id = type_id;
    }
    return r;
}

// About 60 percent of the potions come from the last row; the rest spread evenly over the first
// five. Difficulty then picks the column: 0 takes the first, 1 one of the first two, 2 one of the
// last two, and higher ones the last without a draw.
std::uint32_t potion_type(std::uint32_t& seed, std::uint8_t difficulty) {
    std::size_t r = 5;
    if (draw(seed) % 1000 > 600) r = static_cast<std::size_t>(draw(seed) % 5);
    std::size_t c = 2;
    if (difficulty == 0) {
        c = 0;
    } else if (difficulty == 1) {
        c = static_cast<std::size_t>(draw(seed) & 1);
    } else if (difficulty == 2) {
        c = 1 + static_cast<std::size_t>(draw(seed) & 1);
    }
    return potion_types[r][c];
}

// Each step up needs a lucky draw and a level, so from level 20 on type 5135 comes up about once
// in 13 * 7 * 4 = 364. The draw stands before the level test so that it is taken at low levels
// too.
std::uint32_t gold_type(std::uint32_t& seed, std::int32_t level) {
    if (!(draw(seed) % 13 == 0 && level >= 5)) return 5132;
    if (!(draw(seed) % 7 == 0 && level >= 10)) return 5133;
    if (!(draw(seed) % 4 == 0 && level >= 20)) return 5134;
    return 5135;
}

// The base runs in a straight line from the low value at level 1 to the high value at level 101,
// then varies from about a sixth below to a sixth above. With 10 and 1010 at level 31 the base is
// 310, the random part 0 to 103 and the result 259 to 362. The least amount is 1.
std::int32_t gold_amount(ByteView balance, std::uint32_t& seed, std::int32_t level) {
    const std::int64_t low = balance_int(balance, 2220);
    const std::int64_t high = balance_int(balance, 2224);
    const std::int64_t steps = level < 2 ? 0 : std::int64_t{level} - 1;
    std::int64_t b = low + (high - low) * steps / 100;
    const std::int64_t c = b / 3 >= 0 ? draw(seed) % (b / 3 + 1) : 0;
    b = b + c - b / 6;
    if (b < 2) return 1;
    return static_cast<std::int32_t>(std::min<std::int64_t>(b, std::numeric_limits<std::int32_t>::max()));
}

// Rates a block by mean damage plus resistances, as a percentage of the mod's power. Damage 40 to
// 60 at power 50 gives 100; less 25 and times 0.4 it rounds to 30. If all minimums are 0, the
// maximums count in full. The result stays in 1 to 255 because roll_item stores it in a byte.
std::int32_t item_rating(const ItemAttributeBlock& block, std::uint32_t power) {
    float a = 0;
    const bool no_minimum =
        std::all_of(block.damage_min.begin(), block.damage_min.end(), [](auto v) { return v == 0; });
    for (std::size_t k = 0; k < 4; ++k) {
        a += no_minimum ? static_cast<float>(block.damage_max[k])
                        : static_cast<float>(block.damage_min[k] + block.damage_max[k]) / 2.0f;
    }
    float v = a;
    for (const std::int16_t r : block.resist) v += static_cast<float>(r);
    v = std::max(1.0f, v);
    if (power >= 1) v = v * 100.0f / static_cast<float>(power);
    v -= 25.0f;
    const std::int32_t r = saturate_cast<std::int32_t>(std::floor(std::max(1.0f, v) * 100.0f / 250.0f + 0.5f));
    if (r == 0) return 1;
    return std::min(r, 255);
}

// Rating 30 gives 39 * 0.8 - 8.5 = 22.7 and so level 22. The top rating 255 gives 202.
std::int32_t required_level_for(std::int32_t rating) {
    return saturate_cast<std::int32_t>(std::floor(std::max(1.0, (rating + 9.0) * 0.8 - 8.5)));
}

// Only the first triple of an entry is looked at, and it counts only if it starts with -1; the
// socket number is its third value. Both 0 and -1 lead to no sockets in roll_sockets.
std::int32_t socket_count(const BalanceTables& tables, std::int32_t weapon_type) {
    for (const KeyedTriples& entry : tables.table1) {
        if (entry.key != static_cast<std::uint32_t>(weapon_type) || entry.triples.empty()) continue;
        const auto& first = entry.triples.front();
        if (static_cast<std::int32_t>(first[0]) != -1) continue;
        return std::clamp(static_cast<std::int32_t>(first[2]), -1, socket_limit);
    }
    return 0;
}

std::vector<std::uint8_t> roll_sockets(ByteView balance, std::uint32_t& seed, std::int32_t count, std::uint32_t kind,
                                       std::uint8_t difficulty) {
    std::vector<std::uint8_t> sockets;
    count = std::min(count, socket_limit);
    // The draw stands first in the condition, so one is taken even for kinds 8 and 20 and for a
    // count of 0.
    if (draw(seed) % 1000 >= balance_int(balance, 4528) || kind == 8 || kind == 20 || count <= 0) return sockets;
    std::int32_t n = 1;
    if (count >= 2) {
        for (;;) {
            // After the first socket each further one needs its own hit, so the first miss ends
            // the growth, and count is the upper bound.
            if (!(draw(seed) % 1000 < balance_int(balance, 4532))) break;
            n += 1;
            if (n >= count) break;
        }
    }
    const std::int32_t base = difficulty == 0 ? 0 : difficulty == 1 ? 1 : 2;
    for (std::int32_t i = 0; i < n; ++i) {
        // The draw adds 0, 1 or 2, with 2 the rarest at 51 of 251 values. At difficulty 0 the
        // sockets become 1, 1 or 2; at difficulty 2 they become 2, 3 or 3, since a 4 is cut to 3.
        const std::int32_t x = base + (draw(seed) % 251) / 100;
        sockets.push_back(static_cast<std::uint8_t>(x <= 0 ? 1 : x >= 4 ? 3 : x));
    }
    return sockets;
}

ItemRoll roll_item(const LootTable& table, std::uint32_t& seed, std::uint32_t type_id, std::int32_t level,
                   std::uint8_t difficulty) {
    const GameData& data = table.data();
    const ByteView balance = table.balance();
    const WeaponRecord* record = data.weapons.find(type_id);
    ItemRoll out;
    // Until the roll is complete, out holds the record's own values, or an empty block with the
    // type's id. A type that cannot be rolled returns them with ok not set and no draw taken.
    out.block = record != nullptr ? record->values : ItemAttributeBlock{};
    out.block.id = type_id;

    const float step = level_step(balance);
    std::int32_t l = std::min(level, saturate_cast<std::int32_t>(216.0 / step));
    const WeaponModRecord* found = find_weapon_mod(data, type_id);
    const std::uint32_t k = kind_of_type(data, type_id);
    out.level = l;
    if (found == nullptr || k == 16 || k == 28 || WeaponMod(*found).weapon_type() == 29) return out;
    const WeaponMod m(*found);

    ItemAttributeBlock b;
    b.id = type_id;
    // The fresh block takes over just the class bits of the record, and none for kinds 5, 8 and
    // 13; those can get class bits only from the special values below.
    if (record != nullptr && k != 5 && k != 8 && k != 13) b.flags = record->values.flags & 0xC0003F;
    b.flags |= (static_cast<std::uint32_t>(m.weapon_type()) & 0xFF) << 8;

    const float f0 = balance_float(balance, 508);
    const float f1 = balance_float(balance, 512);
    // A straight line from f0 at level 0 to f1 at level 100. It is taken before l is raised to the
    // mod's minimum level, so the raise reaches only the skill level, the bonus and the reported
    // level.
    const float f = f0 + (f1 - f0) / 100.0f * static_cast<float>(l);
    if (static_cast<float>(m.min_level()) * step > static_cast<float>(l)) {
        l = saturate_cast<std::int32_t>(static_cast<float>(m.min_level()) / step);
    }

    roll_damage(seed, m, f, difficulty, b);
    roll_resistance(seed, m, f, b);
    if (draw(seed) % 100 < m.attack_chance()) {
        const double r = roll_range(seed, m.attack_low(), m.attack_high());
        // 0.01f widened to double is slightly less than 0.01, so a product of 100 floors to 0 and
        // not to 1. Writing 0.01 would shift such values.
        b.attack = saturate_cast<std::int16_t>(std::floor(r * f * static_cast<double>(0.01f)));
    }
    if (draw(seed) % 100 < m.defense_chance()) {
        const double r = roll_range(seed, m.defense_low(), m.defense_high());
        b.defense = saturate_cast<std::int16_t>(std::floor(r * f * static_cast<double>(0.01f)));
    }
    for (std::size_t s = 0; s < 3; ++s) {
        const std::int32_t v = m.special_value(s);
        // A special with a chance above 100 or a value of 0 is skipped without a draw.
        if (m.special_chance(s) > 100 || v == 0) continue;
        if (!(draw(seed) % 100 < m.special_chance(s))) continue;
        if (v >= 10 && v <= 17) {
            b.flags |= special_class_bits[static_cast<std::size_t>(v - 10)];
        } else if (v > 100) {
            // Values above 100 name a skill: 137 at level 42 with no divisor set gives skill 37 at
            // level 42 / 5 = 8. If several such specials hit, the last one stands.
            b.skill = static_cast<std::uint8_t>((v - 100) & 0xFF);
            const std::int64_t divisor = m.special_divisor(s) != 0 ? m.special_divisor(s) : 5;
            b.skill_level = static_cast<std::uint8_t>(std::clamp<std::int64_t>(l / divisor, 0, 255));
        }
    }
    // The top byte becomes difficulty + 17, for example 0x13 at difficulty 2. Bits 16 to 19, which
    // item_value reads as the grade, stay 0 here.
    b.flags |= ((static_cast<std::uint32_t>(difficulty) + 17) << 24) | 0x10000000;
    roll_bonus(balance, seed, m, l, difficulty, b);
    const std::vector<std::uint8_t> sockets =
        roll_sockets(balance, seed, socket_count(data.balance, m.weapon_type()), k, difficulty);
    for (std::size_t i = 0; i < sockets.size() && i < b.sockets.size(); ++i) b.sockets[i] = sockets[i];
    const std::int32_t rating = item_rating(b, m.power());
    b.level = static_cast<std::uint8_t>(rating);
    b.required_level = static_cast<std::uint8_t>(std::clamp(required_level_for(rating), 0, 255));
    // The price has to come last, as it reads damage, bonus, flags and sockets of the finished
    // block.
    b.price = item_value(balance, b, k, difficulty);
    out.ok = true;
    out.level = l;
    out.block = b;
    return out;
}

std::vector<RolledItem> roll_drops(const LootTable& table, std::uint32_t& seed, const DropRequest& r) {
    const GameData& data = table.data();
    const ByteView balance = table.balance();
    std::array<std::int32_t, 2> no_marks{};
    // The marks remember the last creature that gave a unique hit and the last that reached the
    // jewel branch. Without a caller's array they last for this one call.
    std::array<std::int32_t, 2>& marks = r.loot_marks != nullptr ? *r.loot_marks : no_marks;

    const DifficultyValues dv = difficulty_values(balance, r.difficulty);
    const std::int32_t l = unscale_level(r.level, dv.level_percent, dv.level_addend);
    const float ratio = static_cast<float>(std::int64_t{l} + 9) / static_cast<float>(std::int64_t{r.hero_level} + 9);
    float lf = level_factor(balance, l, r.hero_level);
    // Judged on the unchanged level factor, before the line below may lift it to 1. A weak
    // champion or elite still raises the bonus but gets no further attempts and takes no draws for
    // them.
    const bool weak = ratio < 1.1f && lf <= 0.04f;
    std::int64_t attempts = balance_int(balance, 4584);
    std::int64_t bonus = 0;
    if (r.champion) {
        bonus = balance_int(balance, 4700);
        if (!weak) attempts += roll_range(seed, 1, balance_int(balance, 4688));
    }
    if (r.elite) {
        bonus += balance_int(balance, 4696);
        if (!weak) attempts += roll_range(seed, 1, balance_int(balance, 4692));
    }
    if (ratio >= balance_float(balance, 2476)) lf = 1.0f;
    // A modded Balance.bin must not stall the frame: attempts and drops are bounded.
    attempts = std::clamp<std::int64_t>(attempts, 0, drop_attempt_limit);

    std::array<std::uint32_t, 18> quality_weights{};
    for (const U32Pair& p : data.balance.pairs_a) {
        // A later pair for the same quality overwrites an earlier one, and a quality of 18 or more
        // is ignored.
        if (p.first < quality_weights.size()) quality_weights[p.first] = p.second;
    }

    std::vector<RolledItem> drops;
    auto one_drop = [&]() -> RolledItem {
        if (r.type > 16 && r.exp_b != 0) {
            // With exp_b at 40 the factor is 1, with 160 it is 2.
            bonus = saturate_cast<std::int64_t>(std::sqrt(r.exp_b * 40.0) * static_cast<double>(bonus) / 40.0);
        }
        // Scales the weights from 1.5 at level factor 0 to 10 at level factor 1.
        const double w = (lf * 0.85 + 0.15) * 10.0;
        const std::int32_t roll = draw(seed) % 10000 + 1;
        const std::int64_t mb = std::min<std::int64_t>(bonus, 700);
        std::int64_t sum = 0;
        std::int32_t quality = 17;
        for (std::size_t i = 0; i < quality_weights.size(); ++i) {
            const double factor = i == 16 ? 1.0 : static_cast<double>(mb) / 100.0 + 1.0;
            // Adds up the weights until the sum passes the roll; if it never does, the quality
            // stays 17. The bonus counts up to 700, a factor of 8, and does not touch quality 16.
            // Weight 20 with bonus 100 at full level factor gives 20 * 2 * 10 = 400 of 10000.
            sum += saturate_cast<std::int32_t>(quality_weights[i] * factor * w + 0.5);
            if (roll < sum) {
                quality = static_cast<std::int32_t>(i);
                break;
            }
        }
        if (draw(seed) % 1000 < balance_int(balance, 2228)) {
            return make_rolled_item(data, RolledItem::code_potion, potion_type(seed, r.difficulty), 9);
        }
        if (r.creature_class != 6 && marks[0] != r.creature_id) {
            const std::int32_t u = draw(seed) % 1000;
            double chance = balance_float(balance, 4524);
            // More kind 28 items and a higher ability sum make a larger, and a larger a makes n
            // and so the chance smaller. With column 2, hero level 30 and a = 120, n is 0.5 and
            // its fourth power 0.0625. The minimum below means this can only lower the base
            // chance, to no less than 0.01 unless the base is smaller.
            const double a = r.kind28_items / static_cast<double>(balance_float(balance, 4516)) + r.ability_sum;
            if (a > 0 && r.hero_class >= 1 && r.hero_class <= 9) {
                const double column =
                    balance_float(balance, 2064 + 4 * class_columns[static_cast<std::size_t>(r.hero_class)]);
                const double n = column * std::max(r.hero_level, 1) / a;
                const double tail = (n > 1 || r.elite || r.champion) ? n : level_factor(balance, r.level, r.hero_level);
                const double v = n * n * n * n * tail;
                chance = std::min(chance, std::max(v, 0.01));
            }
            if (r.elite || r.champion) chance = balance_float(balance, 4520) * chance;
            if (balance_float(balance, 1784) * chance > u) {
                // Set on the hit itself, so a creature whose unique turns into a potion below has
                // used its chance as well. A hit always ends in one of these two results and does
                // not go on to gold.
                marks[0] = r.creature_id;
                const std::uint32_t t = unique_item_types()[static_cast<std::size_t>(draw(seed) % 123)];
                const bool allowed_creature = r.type != 516 && r.type != 592 && r.type != 593;
                if (allowed_creature && t < data.items.size() && data.items.at(t).u16(106) != 0) {
                    return make_rolled_item(data, RolledItem::code_unique, t, data.items.at(t).category());
                }
                return make_rolled_item(data, RolledItem::code_potion, potion_type(seed, r.difficulty), 9);
            }
        }
        bool gold = draw(seed) % 1000 < balance_int(balance, 2212);
        if (!gold && r.creature_class == 6) gold = true;
        // The draw is taken for each class that has no gold yet, though only class 11 can win by
        // it. Class 6 has its gold by now and takes none.
        if (!gold) gold = draw(seed) % 1000 < 600 && r.creature_class == 11;
        if (gold) {
            RolledItem g;
            g.code = RolledItem::code_gold;
            g.type_id = gold_type(seed, r.level);
            g.quality = 17;
            g.gold = gold_amount(balance, seed, r.level);
            return g;
        }
        bool ignore_required = false;
        bool class_only = false;
        std::uint32_t kind = 0;
        // Class 11 can get neither weapons of kind 5 nor the listed kinds, yet both draws are
        // taken for it before it reaches the jewel branch.
        if (draw(seed) % 1000 < balance_int(balance, 2204) && r.creature_class != 11) {
            kind = 5;
            ignore_required = draw(seed) % 3 != 0;
        } else if (draw(seed) % 1000 < balance_int(balance, 2208) && r.creature_class != 11) {
            ignore_required = draw(seed) % 3 != 0;
            kind = drop_kinds[static_cast<std::size_t>(draw(seed) % 11)];
            // One second draw makes kind 29 rarer without ruling it out, as it may come up again.
            if (kind == 29) kind = drop_kinds[static_cast<std::size_t>(draw(seed) % 11)];
        } else if (marks[1] == r.creature_id) {
            kind = 0;
        } else {
            marks[1] = r.creature_id;
            kind = draw(seed) % 3 == 1 ? 20 : 8;
        }
        if (kind != 0) class_only = draw(seed) % 2 == 0;
        std::int32_t quality_class = 0;
        // A low quality number admits rare types: 2 allows rarity up to 14, 15 only up to 1, and
        // 16 and 17 only up to 0. Qualities 0 and 1 are treated as 2.
        if (quality < 2) {
            quality = 2;
            quality_class = 14;
        } else if (quality <= 15) {
            quality_class = 16 - quality;
        }
        std::uint32_t type = kind != 0 ? pick_loot_type(table, seed, static_cast<int>(kind), r.level, quality_class,
                                                        r.hero_class, class_only, ignore_required)
                                       : 0;
        const std::uint32_t wanted = kind;
        // With no kind or no fitting candidate the drop becomes type 1712, while wanted_kind keeps
        // what was asked for.
        if (type == 0) {
            type = 1712;
            kind = 5;
        }
        // Takes the difficulty out of the creature's level: level 70 with addend 10 and 50 percent
        // gives 60 / 1.5 = 40. Quality up to 15 then rolls 40 to 42, quality 16 gives 40 without a
        // draw, and quality 17 rolls 20 to 40.
        const float divisor = static_cast<float>(dv.level_percent) / 100.0f + 1.0f;
        const std::int32_t lv = saturate_cast<std::int32_t>(
            std::floor(static_cast<float>(std::int64_t{r.level} - dv.level_addend) / divisor));
        std::int32_t level = 0;
        if (quality <= 15) {
            level =
                roll_level(seed, lv, saturate_cast<std::int32_t>(std::floor(static_cast<float>(lv) * 1.05f + 0.5f)));
        } else if (quality == 16) {
            level = std::max(1, lv);
        } else {
            level = roll_level(seed, lv / 2, lv);
        }
        RolledItem item;
        item.code = RolledItem::code_item;
        item.type_id = type;
        item.kind = kind;
        item.wanted_kind = wanted;
        item.quality = quality;
        item.level = level;
        // The block is taken without asking for ok, so a type that cannot be rolled drops with its
        // record's own values.
        item.attributes = roll_item(table, seed, type, level, r.difficulty).block;
        return item;
    };

    for (std::int64_t attempt = 0; attempt < attempts && drops.size() < drop_limit; ++attempt) {
        std::int64_t t = saturate_cast<std::int64_t>(balance_float(balance, 1792));
        if (r.elite || r.champion)
            t = saturate_cast<std::int64_t>(static_cast<double>(t) * balance_float(balance, 1800));
        // t is a chance in thousandths and may exceed 1000: 2500 gives two sure drops and a third
        // at 50 percent. Each pass above 1000 yields a drop, so drop_limit also bounds a huge t.
        while (t > 0 && drops.size() < drop_limit) {
            if (draw(seed) % 1000 < t) drops.push_back(one_drop());
            t -= 1000;
        }
    }
    return drops;
}

}  // namespace orvane::game
