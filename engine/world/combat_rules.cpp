/*
 * Turns creature rows or hero stats, worn items and skills into a CombatProfile, then rolls
 * attacks between two such profiles and works out levels, experience and regeneration. Both
 * profile builders run the same chain: attributes without items, item totals, attributes with
 * items, skill bonuses, ratings, resistances, life; each step reads what the step before it
 * produced. Tuning numbers are read from the balance bytes at fixed offsets. Nothing is remembered
 * between calls: random rolls advance a seed owned by the caller, so the number and order of draws
 * decide every later roll made from that seed. Integer sums that could overflow are formed in 64
 * bits and brought back to the 32-bit range.
 */
#include "world/combat_rules.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/balance_values.hpp"
#include "world/lcg.hpp"
#include "world/saturate_cast.hpp"

namespace orvane::game {

namespace {

// Sums are formed in 64 bits and held at the 32-bit limits here, so 2147483647 + 1 stays
// 2147483647 instead of wrapping to a negative value.
std::int32_t clamp_int32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

// Difficulty 0 reads the last of six columns, 1 to 4 read columns 0 to 3, and anything higher
// reads column 3 like difficulty 4. Column 4 is not reached from here.
std::size_t difficulty_column(std::uint8_t difficulty) {
    if (difficulty == 0) return 5;
    return static_cast<std::size_t>(std::min<std::uint8_t>(difficulty, 4) - 1);
}

Attributes add_attributes(const Attributes& a, const Attributes& b) {
    Attributes out{};
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = clamp_int32(std::int64_t{a[i]} + b[i]);
    return out;
}

// The hit roll's ratings: shares of the attributes, kept with their fractions.
float attack_rating(const Attributes& a, float items) {
    // Attributes 2 and 0 count half each: with a[0] = 30, a[2] = 50 and 4 from items the rating is
    // 40 + 4 = 44.
    return static_cast<float>((static_cast<double>(a[2]) * 50.0 + static_cast<double>(a[0]) * 50.0) / 100.0) + items;
}

// Here attribute 2 weighs 80 percent and attribute 0 only 20: a[0] = 30 and a[2] = 50 give 6 + 40
// = 46 before items.
float defence_rating(const Attributes& a, float items) {
    return static_cast<float>((static_cast<double>(a[2]) * 80.0 + static_cast<double>(a[0]) * 20.0) / 100.0) + items;
}

// Item bonuses name the attributes 1, 2, 3 as 0, 2, 1 and 4..6 as 3..5.
constexpr std::array<std::size_t, 6> bonus_attribute_index{0, 2, 1, 3, 4, 5};

}  // namespace

// The curve starts at x on level 1, reaches z when level - 1 equals y, and flattens towards 2z - x
// for a positive y. With x = 10, y = 9 and z = 30, level 1 gives 10, level 10 gives 30, and no
// level reaches 50. A level of 0 or less means no bonus, and y = 0 is caught because it would
// divide by zero.
float balance_curve(ByteView balance, std::size_t offset, std::int32_t level) {
    const double x = balance_float(balance, offset);
    const double y = balance_float(balance, offset + 4);
    const double z = balance_float(balance, offset + 8);
    if (level <= 0 || y == 0) return 0.0f;
    return static_cast<float>(x + (z - x) * 2.0 * (1.0 - 1.0 / ((level - 1) / y + 1.0)));
}

// Each setting is a row of six four-byte entries, and j is the byte offset of the column within
// the row. Difficulty 2 maps to column 1, so j is 4 and attack_factor comes from offset 1812.
DifficultyValues difficulty_values(ByteView balance, std::uint8_t difficulty) {
    const std::size_t j = 4 * difficulty_column(difficulty);
    DifficultyValues v;
    v.attack_factor = balance_float(balance, 1808 + j);
    v.life_factor = balance_float(balance, 1832 + j);
    v.damage_to_hero_factor = balance_float(balance, 1856 + j);
    v.resistance_factor = balance_float(balance, 1880 + j);
    v.experience_factor = balance_float(balance, 1904 + j);
    v.spawn_low_offset = balance_int(balance, 1928 + j);
    v.spawn_high_offset = balance_int(balance, 2444 + j);
    v.level_percent = balance_int(balance, 4536 + j);
    v.level_addend = balance_int(balance, 4560 + j);
    return v;
}

// Each level above the first adds a tenth of the base, and the integer division drops the fraction
// of the whole growth, not of each level. Base 25 at level 4 grows by 3 * 25 / 10 = 7 to 32 before
// points and bonus. A negative sum becomes 0, so later formulas get no negative attribute.
Attributes derived_attributes(std::int32_t level, const Attributes& base, const Attributes& points,
                              const Attributes& bonus) {
    Attributes out{};
    for (std::size_t i = 0; i < out.size(); ++i) {
        const std::int64_t v = (std::int64_t{level} - 1) * base[i] / 10 + base[i] + points[i] + bonus[i];
        out[i] = v < 1 ? 0 : clamp_int32(v);
    }
    return out;
}

// Sums what the worn items give and raises the levels in skills in place, so it has to run before
// skill_bonuses reads them. Percentage effects are taken from the attributes passed in; both
// callers pass values derived without item bonuses, so an item cannot raise the base of its own
// percentage. Null blocks are skipped.
EquipmentTotals equipment_totals(const std::vector<const ItemAttributeBlock*>& blocks, std::int32_t hero_class,
                                 const Attributes& attributes, std::vector<SkillLevel>& skills) {
    EquipmentTotals t;
    for (const ItemAttributeBlock* b : blocks) {
        if (b == nullptr) continue;
        for (std::size_t k = 0; k < 4; ++k) {
            t.min_damage[k] += b->damage_min[k];
            t.max_damage[k] += b->damage_max[k];
            t.resist[k] += b->resist[k];
        }
        t.attack += b->attack;
        t.defense += b->defense;
        for (std::size_t i = 0; i < 8; ++i) {
            // The effect word packs the id in its low 16 bits and the base kind in the next 8:
            // 0x00030321 is id 801 with base kind 3. The condition word holds the condition in its
            // low byte, the class in bits 8 to 11 and the resistance flag in bit 15.
            const std::uint32_t id = b->bonus_effect[i] & 0xFFFF;
            const std::uint32_t base_kind = (b->bonus_effect[i] >> 16) & 0xFF;
            const std::uint32_t condition = b->bonus_condition[i] & 0xFF;
            const std::int32_t class_nibble = (b->bonus_condition[i] >> 8) & 0xF;
            const bool resist_flag = (b->bonus_condition[i] & 0x8000) != 0;
            if (id == 0 || (condition != 0 && condition != 13)) continue;
            // Classes 0 and 7 fit everyone. Creatures are passed as class 0, so effects bound to
            // another class do nothing for them.
            if (class_nibble != 0 && class_nibble != 7 && class_nibble != hero_class) continue;
            float x = 0;
            // Kind 0 is a flat value, and kinds 1 to 6 take the value as a percentage of one
            // attribute: 20 on an attribute of 150 gives 30. A higher kind leaves x at 0, so the
            // effect adds nothing.
            if (base_kind == 0) {
                x = b->bonus_value[i];
            } else if (base_kind <= 6) {
                x = static_cast<float>(b->bonus_value[i]) *
                    static_cast<float>(attributes[bonus_attribute_index[base_kind - 1]]) * 0.01f;
            }
            if (id >= 801 && id <= 804) {
                const std::size_t k = id - 801;
                // The same four ids serve two purposes: with the flag set they add resistance,
                // otherwise they shift both ends of the damage range by the same amount.
                if (resist_flag) {
                    t.resist[k] += x;
                } else {
                    t.min_damage[k] += x;
                    t.max_damage[k] += x;
                }
            } else if (id >= 805 && id <= 808) {
                // Percentages are stored as fractions, 25 as 0.25, because the profile builders
                // add them to 1 to form a factor.
                t.damage_percent[id - 805] += x / 100;
            } else if (id == 809) {
                t.attack_percent += x / 100;
            } else if (id == 810) {
                t.defense_percent += x / 100;
            } else if (id == 811) {
                t.speed = clamp_int32(std::int64_t{t.speed} + saturate_cast<std::int32_t>(x));
            } else if (id == 812) {
                t.speed2 = clamp_int32(std::int64_t{t.speed2} + saturate_cast<std::int32_t>(x));
            } else if (id >= 815 && id <= 820) {
                // Ids 816 and 817 name attributes 2 and 1, the same swap as in
                // bonus_attribute_index; 818 to 820 map straight to 3 to 5.
                const std::size_t a = id == 815 ? 0 : id == 816 ? 2 : id == 817 ? 1 : id - 815;
                t.attributes[a] = clamp_int32(std::int64_t{t.attributes[a]} + saturate_cast<std::int32_t>(x));
            } else if (id >= 600 && id <= 798) {
                // Ids 600 to 798 stand for skills 1 to 199, so 607 raises skill 8. An item only
                // raises skills already in the list and never adds one, and the result stops at
                // 255.
                for (SkillLevel& s : skills) {
                    if (s.id != static_cast<std::int32_t>(id) - 599) continue;
                    s.level = clamp_int32(
                        std::min<std::int64_t>(255, std::int64_t{s.level} + saturate_cast<std::int32_t>(x)));
                }
            }
        }
    }
    return t;
}

// The attack and defence bonuses are multipliers that begin at the caller's start values, 1 plus
// the item percentages, and grow by curve percent * 0.01. The critical value stays in whole
// points, because the profile builders add it to the speed. Entries with an id or level of 0 or
// less are ignored.
SkillBonuses skill_bonuses(ByteView balance, const std::vector<SkillLevel>& skills, std::int32_t weapon_skill,
                           bool shield, float attack_start, float defence_start) {
    SkillBonuses s;
    s.attack_bonus = attack_start;
    s.defence_bonus = defence_start;
    for (const SkillLevel& e : skills) {
        const std::int32_t k = e.level;
        if (e.id <= 0 || k <= 0) continue;
        std::size_t o = 0;
        // Cases that set o are weapon skills and count only if they match weapon_skill below; the
        // others act at once, whatever weapon is held. An o of 0 marks a skill without a weapon
        // curve, which works because no weapon curve starts at offset 0.
        switch (e.id) {
            case 2:
                s.damage_bonus += balance_curve(balance, 64, k) * 0.01f;
                break;
            case 3:
                o = 184;
                break;
            case 4:
                o = 112;
                break;
            case 5:
                o = 136;
                break;
            case 6:
                o = 208;
                break;
            case 7:
                o = 232;
                break;
            case 13:
                o = 160;
                break;
            case 24:
                o = 88;
                break;
            case 8:
                s.attack_bonus += balance_curve(balance, 376, k) * 0.01f;
                s.defence_bonus += balance_curve(balance, 388, k) * 0.01f;
                break;
            case 9:
                s.defence_bonus += balance_curve(balance, shield ? 436 : 424, k) * 0.01f;
                break;
            case 10:
                // Only passed through here: max_life turns this level into extra life. It is
                // stored, not added, so a second entry for the skill would replace the first.
                s.skill10_level = k;
                break;
            case 11:
                for (std::size_t i = 0; i < 4; ++i) s.resistance_bonus[i] = balance_curve(balance, 448 + 12 * i, k);
                break;
            default:
                break;
        }
        if (o != 0 && e.id == weapon_skill) {
            // Each weapon skill has two curves side by side. A curve is three floats, so the
            // second one starts 12 bytes after the first.
            s.attack_bonus += balance_curve(balance, o, k) * 0.01f;
            s.critical += balance_curve(balance, o + 12, k);
        }
    }
    return s;
}

namespace {

// A straight line from k + 9 at level 0 to 165 at level 156, going on at the same slope above
// that. Callers use a tenth of it as the growth factor for base attributes.
float level_weight(ByteView balance, std::int32_t level) {
    const float k = balance_float(balance, 28);
    return (156.0f - k) * static_cast<float>(level) / 156.0f + k + 9.0f;
}

}  // namespace

// Gives the four additions to the damage factors. Base attributes grow with the level weight while
// points and bonuses count as they are: h = 20, base 30, points 5, bonus 3 and a divisor of 34
// give (3 + 5 + 60) / 34 = 2. Entries 1 and 3 use a pair of attributes and count the points twice.
// A ranged weapon changes only entry 0, from attribute 0 to attribute 2.
std::array<float, 4> attribute_ratings(ByteView balance, std::int32_t level, const Attributes& base,
                                       const Attributes& points, const Attributes& bonus, bool ranged) {
    const float h = level_weight(balance, level);
    const std::size_t r = ranged ? 2 : 0;
    auto f = [](std::int64_t v) { return static_cast<float>(v); };
    std::array<float, 4> out{};
    out[0] = (f(bonus[r]) + f(points[r]) + f(base[r]) * h / 10) / balance_float(balance, 32);
    out[1] = (f(std::int64_t{base[0]} + base[2]) * h / 10 + f(2 * (std::int64_t{points[0]} + points[2])) +
              f(std::int64_t{bonus[0]} + bonus[2])) /
             balance_float(balance, 36);
    out[2] = (f(bonus[4]) + f(points[4]) + f(base[4]) * h / 10) / balance_float(balance, 40);
    out[3] = (f(std::int64_t{base[1]} + base[5]) * h / 10 + f(2 * (std::int64_t{points[1]} + points[5])) +
              f(std::int64_t{bonus[1]} + bonus[5])) /
             balance_float(balance, 44);
    return out;
}

// The final attributes give each kind its basic value, extra is added to that, and the
// level-weighted attribute 1 then scales the sum. With v = 100 over a divisor of 4, extra 5 and w
// = 50 over 100, the result is (25 + 5) * 1.5 = 45. Items passed in extra are therefore scaled as
// well.
std::array<float, 4> resistances(ByteView balance, std::int32_t level, const Attributes& base, const Attributes& points,
                                 const Attributes& bonus, const Attributes& attributes,
                                 const std::array<float, 4>& extra) {
    const float w = level_weight(balance, level) * static_cast<float>(base[1]) / 10 + static_cast<float>(points[1]) +
                    static_cast<float>(bonus[1]);
    const std::array<float, 4> v{static_cast<float>(std::int64_t{attributes[3]} + attributes[1]),
                                 static_cast<float>(attributes[2]), static_cast<float>(attributes[4]),
                                 static_cast<float>(std::int64_t{attributes[5]} + attributes[1])};
    std::array<float, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        const float r =
            (v[i] / balance_float(balance, 12 + 4 * i) + extra[i]) * (w / balance_float(balance, 48 + 4 * i) + 1.0f);
        // The argument order matters: std::max returns its first argument when the comparison is
        // false, as it is for NaN.
        out[i] = std::max(0.0f, r);  // NaN becomes 0 here too
    }
    return out;
}

// Life grows as a power of the two base attributes at this level, scaled by how far the final
// attributes exceed them. Bases of 30 and 30 at level 11 give n = 120 and an exponent of 1.5; with
// final attributes also summing to 120, life is 120^1.5 * 10 / 31, about 424. A base sum below 60
// raises the exponent, so weak rows catch up with level.
std::int32_t max_life(ByteView balance, std::int32_t base0, std::int32_t base3, std::int32_t attribute0,
                      std::int32_t attribute3, std::int32_t level, std::int32_t skill10, bool hero_like, bool champion,
                      std::int32_t row_id, std::int32_t creature_class, std::uint8_t difficulty) {
    const std::int64_t l1 = std::int64_t{level} - 1;
    // The per-level growth is divided by 10 for each attribute separately, as in
    // derived_attributes, so without points or bonuses n equals the sum of the two derived
    // attributes.
    const std::int64_t n = l1 * base0 / 10 + l1 * base3 / 10 + base0 + base3;
    std::int32_t life = 0;
    if (n > 0) {
        const double e = std::max<std::int64_t>(0, 60 - std::int64_t{base0} - base3) * 0.0039963233 + 1.5;
        life = saturate_cast<std::int32_t>(std::pow(static_cast<double>(n), e) *
                                           static_cast<double>(std::int64_t{attribute3} + attribute0) /
                                           static_cast<double>(n) * 10.0 / 31.0);
    }
    // The curve is a percentage on top: 50 turns 400 life into 600. It comes before the champion
    // factor, which therefore multiplies this gain too.
    if (skill10 > 0) {
        life =
            saturate_cast<std::int32_t>(balance_curve(balance, 412, skill10) * static_cast<double>(life) * 0.01 + life);
    }
    if (champion) {
        float m = balance_float(balance, 2244);
        // The two adjustments can combine: row 53 with creature class 10 gets both the threefold
        // factor and the one for the difficulty, while rows 137 and 701 only get the threefold
        // one.
        if (row_id == 53 || row_id == 137 || row_id == 701) m *= 3;
        if (creature_class == 10 && row_id != 137 && row_id != 701) {
            m *= difficulty == 0 ? 1.8f : difficulty == 1 ? 2.8f : 4.0f;
        }
        life = saturate_cast<std::int32_t>(static_cast<float>(life) * m);
    }
    // A life of zero is replaced before the creature scaling, so the 100 is still multiplied for
    // creatures. Hero-like profiles leave on the next line and get neither the level factor nor
    // the difficulty factor.
    if (life == 0) life = 100;
    if (hero_like) return life;
    std::array<float, 5> x{};
    std::array<float, 5> y{};
    for (std::size_t i = 0; i < 5; ++i) {
        x[i] = balance_float(balance, 736 + 8 * i);
        y[i] = balance_float(balance, 740 + 8 * i);
    }
    // A level below the first point uses the first segment; a segment without width gives its
    // start value, where the straight line would divide by zero.
    const float l = static_cast<float>(level);
    // Starting from the last segment covers levels beyond the last point, which continue along its
    // line without a limit. Between points the value is interpolated: points (10, 1.0) and (20,
    // 2.0) give 1.5 at level 15. A level on a shared point takes the lower segment.
    std::size_t s = 3;
    if (l < x[0]) {
        s = 0;
    } else {
        for (std::size_t i = 0; i < 3; ++i) {
            if (x[i] <= l && l <= x[i + 1]) {
                s = i;
                break;
            }
        }
    }
    const float t = x[s + 1] == x[s] ? y[s] : y[s] + (y[s + 1] - y[s]) / (x[s + 1] - x[s]) * (l - x[s]);
    const float factor = difficulty_values(balance, difficulty).life_factor;
    return std::max(1, saturate_cast<std::int32_t>(factor * t * static_cast<float>(life)));
}

// Builds a creature's profile from its row, its level and its equipment. The order is fixed:
// equipment_totals needs attributes and may raise the skills, the final attributes need its
// totals, and everything after that reads both. Attribute points do not exist for creatures, so
// empty sets are passed for them.
CombatProfile creature_combat_profile(ByteView balance, const CifRecord& row, std::int32_t level,
                                      std::uint8_t difficulty, bool champion, const CreatureEquipment& equipment) {
    CombatProfile p;
    p.level = std::max(1, level);
    p.hero_like = row.creature_class == 1;
    p.row_id = static_cast<std::int32_t>(row.id);
    p.creature_class = row.creature_class;
    p.champion = champion;

    std::size_t skill_count = 0;
    // Higher levels unlock more of the row's skills, each at a third of the creature's level: at
    // level 21 there are three skills of level 7. Below level 3 there are none, which also keeps
    // p.level / 3 from being 0.
    if (p.level >= 36) {
        skill_count = 8;
    } else if (p.level >= 21) {
        skill_count = 3;
    } else if (p.level >= 7) {
        skill_count = 2;
    } else if (p.level >= 3) {
        skill_count = 1;
    }
    std::vector<SkillLevel> skills;
    for (std::size_t i = 0; i < skill_count; ++i) {
        // The index runs on from skills into skills_extra, so the two arrays act as one list of
        // eight.
        const std::int32_t id = i < row.skills.size() ? row.skills[i] : row.skills_extra[i - row.skills.size()];
        skills.push_back({id, p.level / 3});
    }

    Attributes base{};
    for (std::size_t i = 0; i < 6; ++i) base[i] = row.base[i];
    // Attributes without items serve as the base for the items' percentage effects; the final ones
    // are derived again from the row, so nothing is counted twice.
    const Attributes first = derived_attributes(p.level, base, Attributes{}, Attributes{});
    const EquipmentTotals t = equipment_totals(equipment.blocks, 0, first, skills);
    p.attributes = derived_attributes(p.level, base, Attributes{}, t.attributes);
    const Attributes& a = p.attributes;

    std::array<float, 4> extra{};
    // Maps the row's bonus kinds 1 to 6 to attribute indices, in a different order from the item
    // bonuses; kind 7 is marked -1 and uses the level instead.
    static constexpr std::array<int, 7> sources{0, 1, 3, 4, 2, 5, -1};
    for (std::size_t i = 0; i < 6; ++i) {
        const std::int32_t kind = row.bonus_kind[i];
        const std::int32_t target = row.bonus_target[i];
        if (kind < 1 || kind > 7 || target < 1 || target > 8 || row.bonus_class[i] != 0) continue;
        const int src = sources[static_cast<std::size_t>(kind - 1)];
        const float source = static_cast<float>(src < 0 ? p.level : a[static_cast<std::size_t>(src)]);
        const float h = source * static_cast<float>(row.bonus_value[i]) / 100.0f;
        // Targets 1 to 4 are damage kinds and 5 to 8 resistances. An armed creature drops the
        // row's damage bonuses but keeps its resistances.
        if (target <= 4) {
            if (equipment.armed) continue;
            const auto k = static_cast<std::size_t>(target - 1);
            p.max_damage[k] += h;
            // The low end is half the high end plus 1: a bonus of 60 gives 31 to 60. Below 2 the
            // low end lies above the high one, and damage_roll swaps such bounds when it uses its
            // stepped range.
            p.min_damage[k] += h * 0.5f + 1.0f;
        } else {
            extra[static_cast<std::size_t>(target - 5)] += h;
        }
    }
    // An unarmed creature whose row gives no damage of kind 0 gets a basic hit from its attributes
    // and level: a[0] = 40, a[2] = 20 and level 10 give 15.5 to 20.
    if (!equipment.armed && p.max_damage[0] <= 0) {
        p.max_damage[0] = static_cast<float>((2.0 * a[0] + a[2]) * 0.15 + p.level * 0.5);
        p.min_damage[0] = static_cast<float>((static_cast<double>(a[0]) + a[2]) * 0.175 + p.level * 0.5);
    }

    const SkillBonuses s = skill_bonuses(balance, skills, equipment.weapon_skill, false, 1.0f + t.attack_percent,
                                         1.0f + t.defense_percent);
    const std::array<float, 4> r =
        attribute_ratings(balance, p.level, base, Attributes{}, t.attributes, equipment.ranged);
    for (std::size_t i = 0; i < 4; ++i) {
        // The shares are added together before multiplying, not compounded: 0.25 from items, 1, a
        // rating of 2 and 0.3 from skills make 3.55, so 10 damage becomes 35.5. Item resistance
        // joins extra here because resistances is called right after the loop.
        p.damage_factor[i] = t.damage_percent[i] + 1.0f + r[i] + s.damage_bonus;
        p.min_damage[i] = (p.min_damage[i] + t.min_damage[i]) * p.damage_factor[i];
        p.max_damage[i] = (p.max_damage[i] + t.max_damage[i]) * p.damage_factor[i];
        extra[i] += t.resist[i];
    }
    p.resistance = resistances(balance, p.level, base, Attributes{}, t.attributes, a, extra);
    if (*std::max_element(s.resistance_bonus.begin(), s.resistance_bonus.end()) > 0) {
        for (std::size_t i = 0; i < 4; ++i) p.resistance[i] *= 1.0f + s.resistance_bonus[i] / 100.0f;
    }

    p.attack_bonus = s.attack_bonus;
    p.defence_bonus = s.defence_bonus;
    p.attack = attack_rating(a, t.attack);
    // Without a bonus the rating keeps its fraction; with one the product is converted to a whole
    // number. Removing the test would change the ratings of creatures without a bonus.
    if (p.attack_bonus != 1.0f) {
        p.attack = static_cast<float>(saturate_cast<std::int32_t>(double{p.attack} * p.attack_bonus));
    }
    p.defence = defence_rating(a, t.defense);
    if (p.defence_bonus != 1.0f) {
        p.defence = static_cast<float>(saturate_cast<std::int32_t>(double{p.defence} * p.defence_bonus));
    }

    // The most demanding item alone sets the level against which speed_for_item_level measures the
    // creature.
    std::int32_t item_level = 0;
    for (const ItemAttributeBlock* b : equipment.blocks) {
        if (b != nullptr) item_level = std::max<std::int32_t>(item_level, b->required_level);
    }
    std::int32_t weapon_skill_level = 0;
    for (const SkillLevel& e : skills) {
        if (e.id == equipment.weapon_skill) weapon_skill_level = e.level;
    }
    // The range of 100 to 220 is applied before the item-level reduction, so that reduction starts
    // from at most 220.
    const auto speed = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{t.speed} + 140 + saturate_cast<std::int32_t>(s.critical), 100, 220));
    p.speed = speed_for_item_level(speed, item_level, p.level, weapon_skill_level);
    p.speed2 = 130;
    // Difficulties 3 and 4 replace both speeds for creatures that are not hero-like, including
    // what items, skills and the item-level reduction gave.
    if (!p.hero_like && difficulty == 3) {
        p.speed = 170;
        p.speed2 = 160;
    } else if (!p.hero_like && difficulty == 4) {
        p.speed = 200;
        p.speed2 = 190;
    }
    // The row's bare base values set the growth curve while a[0] and a[3] already include items.
    // The skill level comes from skill_bonuses, so item bonuses to that skill count as well.
    p.max_life = max_life(balance, row.base[0], row.base[3], a[0], a[3], p.level, s.skill10_level, p.hero_like,
                          champion, p.row_id, p.creature_class, difficulty);
    p.damping = {row.damping_0, row.damping_1, row.damping_2, row.damping_3};
    return p;
}

// Follows the creature chain with the hero's points, class, shield and weapon. It differs in that
// speed is not reduced for item levels and life takes no difficulty or level factor.
CombatProfile hero_combat_profile(ByteView balance, const CifRecord& row, const HeroCombatInput& input) {
    CombatProfile p;
    p.hero_like = true;
    p.level = std::max(1, input.level);
    p.row_id = input.hero_class;
    p.creature_class = 1;

    const Attributes first = derived_attributes(p.level, input.base, input.points, Attributes{});
    // A copy, because equipment_totals raises the levels in place and the input is const. The
    // raised levels are handed back in p.skills.
    std::vector<SkillLevel> skills = input.skills;
    const EquipmentTotals t = equipment_totals(input.item_blocks, input.hero_class, first, skills);
    // The hero's other bonuses join the items' only now, so percentage effects on items, worked
    // out from first, count neither of them.
    const Attributes bonus = add_attributes(input.bonus, t.attributes);
    p.attributes = derived_attributes(p.level, input.base, input.points, bonus);

    const SkillBonuses s = skill_bonuses(balance, skills, input.weapon_skill, input.shield, 1.0f + t.attack_percent,
                                         1.0f + t.defense_percent);
    const std::array<float, 4> r = attribute_ratings(balance, p.level, input.base, input.points, bonus, input.ranged);
    for (std::size_t i = 0; i < 4; ++i) {
        p.damage_factor[i] = t.damage_percent[i] + 1.0f + r[i] + s.damage_bonus;
        p.min_damage[i] = t.min_damage[i] * p.damage_factor[i];
        p.max_damage[i] = t.max_damage[i] * p.damage_factor[i];
    }
    p.resistance = resistances(balance, p.level, input.base, input.points, bonus, p.attributes, t.resist);
    for (std::size_t i = 0; i < 4; ++i) p.resistance[i] *= 1.0f + s.resistance_bonus[i] / 100.0f;

    p.attack_bonus = s.attack_bonus;
    p.defence_bonus = s.defence_bonus;
    const Attributes& a = p.attributes;
    p.attack = attack_rating(a, t.attack);
    if (p.attack_bonus != 1.0f) {
        p.attack = static_cast<float>(saturate_cast<std::int32_t>(double{p.attack} * p.attack_bonus));
    }
    p.defence = defence_rating(a, t.defense);
    if (p.defence_bonus != 1.0f) {
        p.defence = static_cast<float>(saturate_cast<std::int32_t>(double{p.defence} * p.defence_bonus));
    }
    p.speed = static_cast<std::int32_t>(
        std::clamp<std::int64_t>(std::int64_t{t.speed} + 140 + saturate_cast<std::int32_t>(s.critical), 100, 220));
    // Item bonuses count towards the second speed here, and it has no 100 to 220 range; creatures
    // use fixed values instead.
    p.speed2 = clamp_int32(std::int64_t{t.speed2} + 130);
    p.max_life =
        max_life(balance, row.base[0], row.base[3], a[0], a[3], p.level, s.skill10_level, true, false, p.row_id, 1, 0);
    p.skills = std::move(skills);
    return p;
}

// The item pointers refer to the blocks inside stats, so stats must outlive the input and its
// block vector must not be changed meanwhile. The level is the effective one, not the stored one.
// Weapon skill, shield and ranged are not filled in here.
HeroCombatInput hero_combat_input(const HeroStats& stats) {
    HeroCombatInput in;
    in.hero_class = static_cast<std::int32_t>(stats.hero_class);
    in.level = stats.effective_level;
    in.base = stats.base;
    in.points = stats.points;
    in.bonus = stats.bonus;
    in.skills = stats.skills;
    for (const ItemAttributeBlock& b : stats.item_blocks) in.item_blocks.push_back(&b);
    return in;
}

// Joins the saved hero with its class row: the row supplies the base attributes, the record the
// points spent, skills and items. Empty skill entries are dropped, and a level below 1 is read as
// 1.
HeroStats hero_stats_from_record(const HeroFileData& record, const CifRecord& row) {
    HeroStats s;
    s.hero_class = static_cast<std::uint32_t>(record.values.hero_class);
    s.experience = record.values.experience;
    s.gold = record.values.gold;
    s.level = s.effective_level = std::max<std::int32_t>(1, record.values.level);
    for (std::size_t i = 0; i < 6; ++i) {
        s.base[i] = row.base[i];
        s.points[i] = record.values.attributes[i];
    }
    for (std::size_t i = 0; i < record.values.skill_ids.size(); ++i) {
        if (record.values.skill_ids[i] != 0)
            s.skills.push_back({record.values.skill_ids[i], record.values.skill_levels[i]});
    }
    const auto& types = record.info.equipment_types;
    for (std::size_t i = 0; i < s.slot_types.size() && i < types.size(); ++i) s.slot_types[i] = types[i];
    // Equipped slots hold item ids. Zero is an empty slot, the first item with the id is used, and
    // an id without an item adds nothing.
    for (const std::uint32_t id : record.values.equipped) {
        if (id == 0) continue;
        for (const OriginalItem& item : record.items) {
            if (item.id != id) continue;
            s.item_blocks.push_back(item.own_values);
            break;
        }
    }
    return s;
}

// The order decides, since the tests overlap: dual wins over everything, and kind 7 with type 2
// gives 4 because the type is tested before the kind. The result 0 means no weapon skill;
// skill_bonuses then matches nothing, as it ignores ids of 0.
std::int32_t weapon_skill(std::int32_t weapon_kind, std::int32_t weapon_type, bool dual) {
    if (dual) return 6;
    if (weapon_kind == 10 || weapon_type == 10) return 13;
    if (weapon_kind == 0) return 24;
    if (weapon_type < 5) return 4;
    if (weapon_type == 5 || weapon_type == 6 || weapon_type == 22) return 5;
    if (weapon_type == 21 || weapon_type == 23 || weapon_type == 24) return 3;
    if (weapon_kind == 7 || weapon_kind == 12 || weapon_kind == 13 || weapon_kind == 14) return 7;
    return 0;
}

float attack_rate(ByteView balance, std::int32_t speed, float factor1, float factor2) {
    return balance_float(balance, 1788) * (static_cast<float>(speed) / 100.0f * factor1) * factor2;
}

// A wearer whose level plus skill falls short of the item's level loses speed by the square of the
// ratio: 27 against 36 gives 36 / 45 = 0.8, so a speed of 200 becomes 128. The reduced speed does
// not drop below 100.
std::int32_t speed_for_item_level(std::int32_t speed, std::int32_t item_level, std::int32_t level,
                                  std::int32_t skill_level) {
    const std::int64_t have = std::int64_t{level} + skill_level;
    if (have >= item_level) return speed;
    const double q = (static_cast<double>(have) + 9.0) / (static_cast<double>(item_level) + 9.0);
    return std::max(100, saturate_cast<std::int32_t>(speed * q * q));
}

// Gives the experience at which the level ends, not where it starts: level 1 yields 301, cut to
// 300, and level_for_xp turns 300 into level 2. Levels above 216 count as 216. That value,
// 2586931600, needs the 64-bit arithmetic and still fits the unsigned result.
std::uint32_t xp_for_level(std::int32_t level) {
    if (level < 1) return 0;
    const std::int64_t l = std::min(level, 216);
    const std::int64_t v = (((l + 40) * l + 150) * l + 200) * l - 90;
    return static_cast<std::uint32_t>(v / 100 * 100);
}

std::int32_t level_for_xp(std::uint32_t experience) {
    for (std::int32_t l = 1; l <= 215; ++l) {
        if (experience < xp_for_level(l)) return l;
    }
    return 216;
}

// The cap is one below xp_for_level(216), so capped experience stays within the last level.
std::uint32_t cap_experience(std::uint64_t experience) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(experience, 2586931599u));
}

// 5 gives 3 and 4 gives 2, while zero and negative numbers give 1. Widening keeps the + 1 from
// overflowing at the largest value.
std::int32_t half_rounded_up(std::int32_t n) {
    return (n <= 0 ? 1 : static_cast<std::int32_t>((std::int64_t{n} + 1) / 2));
}

// Applies the percentage first, then the addend, and rounds halves up: level 10 with 50 percent
// and 3 gives floor(18.5) = 18.
std::int32_t scale_level(std::int32_t level, std::int32_t percent, std::int32_t addend) {
    const double v = std::floor(level * (percent / 100.0 + 1.0) + addend + 0.5);
    const std::int32_t r = saturate_cast<std::int32_t>(v);
    return r < 2 ? 1 : r;
}

// Undoes scale_level up to rounding: 18 with 50 percent and 3 gives 15 / 1.5 = 10. A level not
// above the addend has nothing left to divide and becomes 1.
std::int32_t unscale_level(std::int32_t level, std::int32_t percent, std::int32_t addend) {
    if (addend >= level) return 1;
    const double v = std::floor(static_cast<double>(std::int64_t{level} - addend) / (percent / 100.0 + 1.0) + 0.5);
    return std::max(1, saturate_cast<std::int32_t>(v));
}

// Rates level_a against level_b by the ratio of the levels plus 9. The factor is 0.04 up to lo,
// rises in a straight line to hi, is 1 up to top and then falls as top / r, but not below 0.04.
// For level_b up to 10, lo lies three levels below it: against 10, level 7 gives 16 / 19 and thus
// 0.04. From 92 on it lies fifteen levels below.
float level_factor(ByteView balance, std::int32_t level_a, std::int32_t level_b) {
    const double b = level_b;
    const double r = (level_a + 9.0) / (b + 9.0);
    double lo = 0;
    if (level_b <= 10) {
        lo = (b + 6.0) / (b + 9.0);
    } else if (level_b >= 92) {
        lo = (b - 6.0) / (b + 9.0);
    } else {
        lo = balance_float(balance, 2472);
    }
    const double hi = balance_float(balance, 2480);
    const double top = balance_float(balance, 2476);
    if (r <= lo) return 0.04f;
    if (r < hi) return static_cast<float>(std::max(0.04, (r - lo) / (hi - lo)));
    if (r <= top) return 1.0f;
    return static_cast<float>(std::max(0.04, top / r));
}

namespace {

// Repeats the choice of lo in level_factor; both have to change together, or
// level_factor_above_floor would disagree with the factor itself.
double level_floor(ByteView balance, std::int32_t level_b) {
    const double b = level_b;
    if (level_b <= 10) return (b + 6.0) / (b + 9.0);
    if (level_b >= 92) return (b - 6.0) / (b + 9.0);
    return balance_float(balance, 2472);
}

}  // namespace

// Tests only the rising side of level_factor. A level_a far above level_b still counts as above
// the floor, even where top / r has brought the factor down again.
bool level_factor_above_floor(ByteView balance, std::int32_t level_a, std::int32_t level_b) {
    const double r = (level_a + 9.0) / (level_b + 9.0);
    const double lo = level_floor(balance, level_b);
    const double hi = balance_float(balance, 2480);
    return r > lo && (r - lo) / (hi - lo) > 0.04;
}

// The range counts only when both low and high are positive. A hero below or above it gets the
// nearest end, and one inside gets the hero's level plus 0 or 1. Only that last case draws, so the
// seed does not move otherwise. The upper end limits the level again after scaling, so scaling
// cannot carry it past the range.
std::int32_t spawn_level(ByteView balance, std::uint32_t& seed, std::int32_t hero_level, std::int32_t low,
                         std::int32_t high, std::uint8_t difficulty) {
    const DifficultyValues dv = difficulty_values(balance, difficulty);
    const bool ranged = low > 0 && high > 0;
    std::int64_t level = hero_level;
    std::int64_t hi = 0;
    if (ranged) {
        const std::int64_t lo = std::int64_t{low} + dv.spawn_low_offset;
        hi = std::int64_t{high} + dv.spawn_high_offset;
        if (hero_level < lo) {
            level = lo;
        } else if (hero_level > hi) {
            level = hi;
        } else {
            level = std::int64_t{hero_level} + (lcg_draw(seed) & 1);
        }
    }
    std::int32_t r = scale_level(clamp_int32(level), dv.level_percent, dv.level_addend);
    // A range offset from a mod can push the limit below 1; a level stays at least 1.
    if (ranged) r = std::max(1, clamp_int32(std::min<std::int64_t>(r, hi)));
    return r;
}

// Like spawn_level, but the upper end applies only after the random spread and the scaling, so a
// hero far above the range still ends at hi. Levels below 6 take one draw, those below 250 two,
// and higher ones none.
std::int32_t spawn_level_varied(ByteView balance, std::uint32_t& seed, std::int32_t hero_level, std::int32_t low,
                                std::int32_t high, std::uint8_t difficulty) {
    const DifficultyValues dv = difficulty_values(balance, difficulty);
    const bool ranged = low > 0 && high > 0;
    std::int64_t level = hero_level;
    std::int64_t hi = 0;
    if (ranged) {
        const std::int64_t lo = std::int64_t{low} + dv.spawn_low_offset;
        hi = std::int64_t{high} + dv.spawn_high_offset;
        level = hero_level >= lo ? hero_level : std::min(lo, hi);
    }
    if (level < 6) {
        level += lcg_draw(seed) & 1;
    } else if (level < 250) {
        const std::int32_t p = lcg_draw(seed);
        const std::int32_t q = lcg_draw(seed);
        if (level < 30) {
            // Averaging two draws makes the middle values more frequent. This band spreads from -1
            // to +2: low bits 3 and 2 give 5 / 2 - 1 = 1, so level 20 becomes 21.
            level += ((p & 3) + (q & 3)) / 2 - 1;
        } else if (level < 90) {
            level += ((p % 6) + (q % 6)) / 2 - 2;
        } else {
            level += ((p % 10) + (q % 10)) / 2 - 3;
        }
    }
    std::int64_t r = std::min(scale_level(clamp_int32(level), dv.level_percent, dv.level_addend), 300);
    if (ranged) r = std::min(r, hi);
    return std::max(1, clamp_int32(r));
}

// Unlike spawn_level, each end counts on its own when positive, and no draw is made. The champion
// bonus also lifts the upper end but not the lower: hero level 10, bonus 3, high 8 and no offset
// give min(13, 11) = 11 before scaling. The upper end is applied last and wins if the two
// conflict.
std::int32_t champion_level(ByteView balance, std::int32_t hero_level, std::int32_t low, std::int32_t high,
                            std::uint8_t difficulty) {
    const DifficultyValues dv = difficulty_values(balance, difficulty);
    const std::int64_t bonus = balance_int(balance, 2236);
    std::int64_t level = hero_level + bonus;
    if (low > 0) level = std::max(level, std::int64_t{low} + dv.spawn_low_offset);
    if (high > 0) level = std::min(level, bonus + dv.spawn_high_offset + high);
    return scale_level(clamp_int32(level), dv.level_percent, dv.level_addend);
}

bool champion_roll(ByteView balance, std::uint32_t& seed) {
    const std::int32_t v = lcg_draw(seed);
    return static_cast<float>(v % 1001) < balance_float(balance, 1804);
}

// Rolls each damage kind between its bounds, with steps chosen from the maximum of kind 0 for all
// four. The number of draws depends on the profile, so another profile can leave the seed in a
// different place.
std::array<float, 4> damage_roll(std::uint32_t& seed, const CombatProfile& profile) {
    std::array<float, 4> out{};
    const float s = profile.max_damage[0];
    bool reached_one = false;
    for (std::size_t i = 0; i < 4; ++i) {
        const double lo = profile.min_damage[i];
        const double hi = profile.max_damage[i];
        double damage = 0;
        if (s >= 10000) {
            damage = (lcg_draw(seed) % 101) * (hi - lo) * 0.01 + lo;
        } else {
            // Below 100 the roll goes in hundredths, below 1000 in tenths, then in whole points.
            // Bounds of 2.5 and 4 become 250 and 400; a draw of 1000 gives 1000 % 151 = 94, so 344
            // and a damage of 3.44.
            const std::int32_t m = s < 100 ? 100 : s < 1000 ? 10 : 1;
            std::int64_t a = saturate_cast<std::int32_t>(lo * m);
            std::int64_t b = saturate_cast<std::int32_t>(hi * m);
            if (a < 0) a = 0;
            if (b < 0) b = 1;
            if (a > b) std::swap(a, b);
            // Equal bounds take no draw. The swap before this keeps the span positive for the
            // modulo.
            if (b > a) a += lcg_draw(seed) % (b - a + 1);
            damage = static_cast<double>(a) / m;
        }
        out[i] = static_cast<float>(damage);
        if (out[i] >= 1.0f) reached_one = true;
    }
    // When no kind reaches 1, only kind 0 is replaced; the others keep their fractions.
    if (!reached_one) out[0] = empty_roll_damage;
    return out;
}

// Judges by the maxima alone and makes no draw, so it relies on minima that do not exceed them.
bool damage_roll_always_empty(const CombatProfile& profile) {
    return std::none_of(profile.max_damage.begin(), profile.max_damage.end(), [](float v) { return v >= 1.0f; });
}

// Interpolates between five level bounds and their factors: bounds 20 and 40 with 1.0 and 2.0 give
// 1.5 at level 30. Levels outside the first three bands use the last one, where the clamp keeps
// the share between 0 and 1. A factor that is not finite and positive becomes 1, which leaves the
// damage unchanged.
double band_factor(ByteView balance, std::int32_t level) {
    std::size_t s = 3;
    for (std::size_t i = 0; i < 3; ++i) {
        if (balance_int(balance, 2044 + 4 * i) <= level && level <= balance_int(balance, 2048 + 4 * i)) {
            s = i;
            break;
        }
    }
    const double lo_level = balance_int(balance, 2044 + 4 * s);
    const double hi_level = balance_int(balance, 2048 + 4 * s);
    const double lo = balance_float(balance, 1964 + 4 * s);
    const double hi = balance_float(balance, 1968 + 4 * s);
    double f = lo;
    if (hi_level != lo_level) f = lo + (hi - lo) * std::clamp((level - lo_level) / (hi_level - lo_level), 0.0, 1.0);
    if (!std::isfinite(f) || !(f > 0)) return 1.0;
    return f;
}

// Resolves one attack: adjusts the ratings, rolls damage, rolls the hit, then reduces each kind by
// resistance and damping. The draws come in a fixed order, defender's damage, attacker's damage,
// hit, and one more for an armed hit; moving one changes every later result from the seed. A miss
// returns early with the chance set and an amount of 0.
AttackResult attack_roll(ByteView balance, std::uint32_t& seed, const CombatProfile& attacker,
                         const CombatProfile& defender, const AttackOptions& options) {
    const DifficultyValues dv = difficulty_values(balance, options.difficulty);
    double atk = attacker.attack;
    double def = defender.defence;
    std::array<double, 4> res{};
    for (std::size_t i = 0; i < 4; ++i) res[i] = defender.resistance[i];
    // A defender that is not a hero loses defence when its level is below the attacker's, once the
    // attacker is above level 6. Resistances take twice the factor, so 0.3 leaves 30 percent of
    // the defence but 60 percent of the resistances.
    if (!options.hero_defends && defender.level < attacker.level && attacker.level > 6) {
        const double f = std::max(0.04, static_cast<double>(level_factor(balance, defender.level, attacker.level)));
        def *= f;
        for (double& r : res) r *= f < 1 ? 2 * f : f;
    }
    if (attacker.champion) atk *= balance_float(balance, 2260);
    if (defender.champion) def *= balance_float(balance, 2252);
    const bool creature_hits_hero = !options.hero_attacks && options.hero_defends;
    if (creature_hits_hero) atk *= dv.attack_factor;
    if (options.hero_attacks && !options.hero_defends) {
        def *= dv.attack_factor;
        for (double& r : res) r *= dv.resistance_factor;
    }
    (void)damage_roll(seed, defender);  // only advances the seed
    const std::array<float, 4> dmg = damage_roll(seed, attacker);

    AttackResult out;
    out.amount = 0;
    double chance = 0;
    if (atk > 0) {
        // The chance is atk / (atk + def) for ordinary values: 60 against 40 gives 1 - 1 / 2.5 =
        // 0.6. A defence close to zero uses a ratio of 10000 instead of dividing by it.
        const double n = std::fabs(def) > 0.001 ? atk / def : 10000.0;
        chance = 1.0 - 1.0 / (n + 1.0);
    }
    out.chance = static_cast<float>(chance);
    const std::int32_t v = lcg_draw(seed);
    // The roll runs in steps of 0.001 from 0 to 1, and the comparison includes equality, so a roll
    // of 0 hits even at a chance of 0.
    out.hit = chance >= (v % 1001) * 0.001;
    if (!out.hit) return out;
    if (options.armed) (void)lcg_draw(seed);

    for (std::size_t i = 0; i < 4; ++i) {
        out.damage[i] = dmg[i];
        if (creature_hits_hero) out.damage[i] *= dv.damage_to_hero_factor;
    }
    // The exponent makes resistance count for less when a non-hero attacker has the higher level.
    // A lead of 50 levels gives q = 0.75 and e = 2; no lead would give 1. Holding q at 0.99 keeps
    // the logarithm finite from 100 levels on.
    double e = 1.0;
    if (!options.hero_attacks && attacker.level > defender.level) {
        double q = ((attacker.level - defender.level) / 100.0 + 1.0) * 0.5;
        if (q >= 1) q = 0.99;
        e = -std::log2(1.0 - std::max(0.0, q));
    }
    const std::size_t d = std::min<std::size_t>(options.difficulty, 4);
    const double global = static_cast<double>(balance_float(balance, 0)) * balance_float(balance, 4);
    double total = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        double part = 0;
        const double damage = out.damage[i];
        if (damage > 0) {
            // The share that gets through depends on damage against resistance: 30 against 30
            // gives half, 15, and with e = 2 three quarters, 22.5. The damping percentage is then
            // taken off, so 25 leaves 75 percent of that.
            const double n = std::fabs(res[i]) > 0.001 ? damage / res[i] : 10000.0;
            part = (1.0 - 1.0 / std::pow(n + 1.0, e)) * damage;
        }
        part *= global * (100.0 - defender.damping[i][d]) / 100.0;
        out.dealt[i] = static_cast<float>(part);
        total += part;
    }
    // From here on only the total changes; dealt keeps the amounts per kind from before the band
    // factor and the cap, so its sum can differ from the total.
    if (creature_hits_hero && !attacker.champion) total *= band_factor(balance, attacker.level);
    if (options.hero_defends) {
        static constexpr double g[5] = {0.5, 0.625, 0.75, 0.875, 1.0};
        // The cap on damage to heroes follows the attacker's level with the difficulty's raise
        // taken out. An unscaled level of 7 gives a base of 96, and 96^1.5 * 0.32258 * 0.5 is
        // about 152 on difficulty 0.
        const double base = (unscale_level(attacker.level, dv.level_percent, dv.level_addend) + 9.0) * 6.0;
        const auto cap = static_cast<float>(std::pow(base, 1.5) * double{0.32258f} * g[d]);
        if (static_cast<double>(cap) < total) total = cap;
    }
    out.total = static_cast<float>(total);
    // A hit takes at least 1 life, even when resistance and damping leave nothing.
    out.amount = std::max(1, saturate_cast<std::int32_t>(total + 0.5));
    return out;
}

// Starts from a reward linear in the creature's level and multiplies the reductions for the hero's
// level onto it. With exp_a = 50, exp_b = 10 and level 20 the start is 250 times the difficulty's
// factor. Both levels count as at least 1.
std::uint64_t kill_experience(ByteView balance, const KillInput& kill) {
    const std::int32_t a = std::max(1, kill.creature_level);
    const std::int32_t c = std::max(1, kill.hero_level);
    const std::uint8_t d = kill.difficulty;
    const DifficultyValues dv = difficulty_values(balance, d);
    double g = (static_cast<double>(kill.exp_b) * a + kill.exp_a) * dv.experience_factor;
    if (d <= 2) {
        // The difficulty indexes this row directly, not through difficulty_column. Beyond level h
        // the reward falls with the square: h = 40 and hero level 80 leave a quarter.
        const std::int32_t h = balance_int(balance, 2444 + 4 * std::size_t{d});
        if (h > 0 && c > h) g *= (static_cast<double>(h) * h) / (static_cast<double>(c) * c);
    }
    if (kill.champion) g *= 1.5;
    g *= level_factor(balance, a, c);
    // The highest band is tested first because its levels also meet the lower conditions. Level
    // 100 loses 1.5 percent, and at 125 the factor is 0.98^26, about 0.59.
    if (c >= 150) {
        g *= std::pow(0.975, c - 109);
    } else if (c >= 125) {
        g *= std::pow(0.98, c - 99);
    } else if (c >= 100) {
        g *= std::pow(0.985, c - 99);
    }
    if (d <= 3) {
        const std::int64_t t = balance_int(balance, 2488 + 4 * std::size_t{d});
        const std::int64_t u = balance_int(balance, 2492 + 4 * std::size_t{d});
        // The reward fades out in a straight line: with t = 50 and u = 100 it is 40/41 at level
        // 61, 21/41 at level 80 and 0 from 101 on. The second test prevents a division by zero.
        // The return below still grants at least 1.
        if (c > t + 10 && u - t - 9 != 0) {
            g *= std::max(0.0, static_cast<double>(u - c + 1) / static_cast<double>(u - t - 9));
        }
    }
    return saturate_cast<std::uint64_t>(std::max(1.0, g));
}

// Turns a deadly blow into one the hero survives, at most twice for the same spared flags. The
// draw is made before any test, so the seed advances alike whatever the outcome. When it returns
// false, out holds the damage unchanged.
bool spare_hero(std::uint32_t& seed, std::int32_t attacker_level, std::int32_t hero_level, std::int32_t damage,
                std::int32_t hero_life, std::array<bool, 2>& spared, std::int32_t& out) {
    out = damage;
    (void)lcg_draw(seed);
    // Read from the seed after the draw, this bit shifts the level test: the attacker must be at
    // least 4 levels above the hero when it is set and 5 when it is clear.
    const std::int64_t b = (seed >> 16) & 1;
    if (spared[0] && spared[1]) return false;
    if (std::int64_t{attacker_level} - 4 + b <= hero_level) return false;
    if (damage < hero_life) return false;
    // Leaves about a ninth of the life: 90 takes 80 and keeps 10. Below 9 the ninth is 0, so the
    // second bound keeps 1 instead, as when 5 takes 4.
    out = std::max(0, std::min(hero_life - hero_life / 9, hero_life - 1));
    if (!spared[0]) {
        spared[0] = true;
    } else {
        spared[1] = true;
    }
    return true;
}

std::int32_t death_gold_divisor(std::uint8_t difficulty) {
    static constexpr std::int32_t divisors[5] = {20, 10, 7, 5, 2};
    return divisors[std::min<std::uint8_t>(difficulty, 4)];
}

std::int32_t regeneration_rate(ByteView balance, std::int32_t combat_state) {
    return balance_int(balance, combat_state == 0 ? 2284 : combat_state == 1 ? 2288 : 2292);
}

// An attribute of 15 gives 30 before the factor. For hostile creatures this drops to floor(22.5) =
// 22 on difficulty 3 and 15 on difficulty 4.
std::int32_t regeneration_amount(std::int32_t attribute3, float factor, std::uint8_t difficulty, bool hostile) {
    double base = 2.0 * attribute3;
    if (hostile && difficulty == 3) base = std::floor(1.5 * attribute3);
    if (hostile && difficulty == 4) base = attribute3;
    return saturate_cast<std::int32_t>(base * factor);
}

// Collects regeneration in units of 1/4096 life, so small steps are not lost between calls. With
// amount 100, rate 50 and step 0.5 each call adds 2500: the first returns 0, the second reaches
// 5000, returns 1 and keeps 904. The accumulator belongs to the caller and is cleared when life is
// full or gone. The gain is not limited to max_life here.
std::int32_t accumulate_regeneration(std::int32_t& accumulator, std::int32_t amount, std::int32_t rate, float step,
                                     std::int32_t life, std::int32_t max_life) {
    if (life <= 0 || life >= max_life) {
        accumulator = 0;
        return 0;
    }
    accumulator = saturate_cast<std::int32_t>(static_cast<float>(amount) * static_cast<float>(rate) * step +
                                              static_cast<float>(accumulator));
    if (accumulator < 4096) return 0;
    const std::int32_t gain = accumulator >> 12;
    accumulator &= 0xFFF;
    return gain;
}

}  // namespace orvane::game
