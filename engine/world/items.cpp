/*
 * Applies the item rules as functions without state: arguments and the balance view go in, a
 * result comes out. Making an item joins the type's row, its weapon record and an optional
 * attribute block. The equip check looks at a class table for kind 5, then at the block's own
 * requirements, and stops at the first refusal. Restoring turns a strength and a divisor index
 * into a percentage and then into a capped new value. Pricing sums terms for damage, resistance,
 * attack and defense, then multiplies by bonus, grade and socket factors, with floors between the
 * steps that make their order part of the result.
 */
#include "world/items.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "world/balance_values.hpp"
#include "world/saturate_cast.hpp"

namespace orvane::game {

namespace {

// The price rule divides by the grade factor; these are single-precision 1/1, 1/1.33, 1/1.66,
// 1/2 and 1/2.33 and not the exact inverses of the roll's grade factors.
constexpr std::array<float, 5> grade_inverse{1.0f, 0.75187969f, 0.60240966f, 0.5f, 0.42918456f};

bool is_jewel_kind(std::uint32_t kind) { return kind == 8 || kind == 20; }

}  // namespace

std::uint32_t item_kind_of(const GameData& data, std::uint32_t type_id) {
    if (type_id >= data.items.size()) return 0;
    return data.items.at(type_id).category();
}

// The kind has to be set before the size, which may fall back on it. A given block replaces the
// record's values as a whole, its id included, while weapon kind and size still come from the
// record. The item's own id stays 0.
InventoryItem make_inventory_item(const GameData& data, std::uint32_t type_id, const ItemAttributeBlock* block) {
    InventoryItem item;
    item.type_id = type_id;
    item.kind = item_kind_of(data, type_id);
    const WeaponRecord* record = data.weapons.find(type_id);
    item.weapon_kind = record != nullptr ? record->weapon_kind : 0;
    item.size = item_size_word(type_id, item.kind, record);
    if (block != nullptr) {
        item.attributes = *block;
    } else if (record != nullptr) {
        item.attributes = record->values;
    } else {
        item.attributes.id = type_id;
    }
    return item;
}

// Width is the low byte and height the high byte, so 0x0301 is one cell wide and three high. A
// record counts only if both its sides are non-zero; otherwise the kind decides, and an unknown
// kind takes a single cell.
std::uint16_t item_size_word(std::uint32_t type_id, std::uint32_t kind, const WeaponRecord* record) {
    if (type_id == 4007) return 0x0202;
    if (record != nullptr && record->width != 0 && record->height != 0) {
        return static_cast<std::uint16_t>(record->width | (record->height << 8));
    }
    switch (kind) {
        case 5:
            switch (type_id) {
                case 1715:
                case 1716:
                case 1717:
                case 1736:
                case 1763:
                case 1766:
                    return 0x0401;
                default:
                    return 0x0301;
            }
        case 6:
        case 13:
            return 0x0302;
        case 16:
            return 0x0201;
        case 17:
        case 18:
        case 21:
        case 22:
        case 23:
            return 0x0202;
        case 19:
        case 24:
            return 0x0102;
        default:
            return 0x0101;
    }
}

// The bits together make 0xC0003F, the mask that check_requirements cuts from the flags. Classes 6
// and 7 share a bit, so a mask cannot tell them apart. An unknown class gets 0 and fails each mask
// that names just some classes.
std::uint32_t class_bit(std::int32_t hero_class) {
    switch (hero_class) {
        case 1:
            return 1;
        case 2:
            return 2;
        case 3:
            return 4;
        case 4:
            return 8;
        case 5:
            return 16;
        case 6:
        case 7:
            return 32;
        case 8:
            return 0x400000;
        case 9:
            return 0x800000;
        default:
            return 0;
    }
}

std::int32_t check_requirements(const ItemAttributeBlock& block, const HeroSheet& sheet) {
    // Bit 0x40 refuses the item to every hero, whatever the class mask says.
    if ((block.flags & 0x40) != 0) return 1;
    const std::uint32_t m = block.flags & 0xC0003F;
    // An empty mask and a full one both open the item to all classes. With mask 3, a hero of class
    // 3 has bit 4, the AND gives 0 and the item is refused.
    if (m != 0 && m != 0xC0003F && (m & class_bit(sheet.hero_class)) == 0) return 1;
    if (block.required_level > sheet.level) return 2;
    // The block lists its requirements in another order than the hero sheet: required[1] is
    // compared with attributes[2] and required[3] with attributes[1]. Sheet attributes 3 and 4
    // take no part.
    const std::array<std::size_t, 4> attribute_of{0, 2, 5, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        if (block.required[i] > sheet.attributes[attribute_of[i]]) return 3;
    }
    if (block.skill != 0) {
        std::int32_t level = 0;
        for (const SkillLevel& s : sheet.skills) {
            if (s.id == block.skill) level = s.level;
        }
        // A skill that is not on the sheet counts as level 0 and fails even when the block asks
        // for level 0.
        if (level <= 0 || level < block.skill_level) return 4;
    }
    return 0;
}

bool class_can_use_item(std::int32_t hero_class, std::uint32_t weapon_kind, std::uint32_t type_id) {
    if (type_id >= 1800 && type_id <= 1804) return false;
    if (hero_class == 8 && (weapon_kind == 4 || weapon_kind == 7 || weapon_kind == 12)) return false;
    if (hero_class == 9 && weapon_kind == 7) return false;
    if (weapon_kind == 3) return hero_class == 2 || hero_class == 8;
    return true;
}

// Translates the numeric codes of check_requirements; its class code 1 lands in the default
// branch. An item that fails on class and on level reports the class.
InventoryResult check_equip_requirements(const InventoryItem& item, const HeroSheet& sheet) {
    if (item.kind == 5 && !class_can_use_item(sheet.hero_class, item.weapon_kind, item.type_id)) {
        return inventory_wrong_class;
    }
    switch (check_requirements(item.attributes, sheet)) {
        case 0:
            return inventory_ok;
        case 2:
            return inventory_level_too_low;
        case 3:
            return inventory_attribute_too_low;
        case 4:
            return inventory_skill_missing;
        default:
            return inventory_wrong_class;
    }
}

std::int32_t restore_item_kind(std::uint32_t type_id) {
    switch (type_id) {
        case 3999:
        case 5056:
        case 5057:
        case 5058:
        case 5140:
        case 5145:
        case 5171:
            return 1;
        case 5137:
        case 5142:
        case 5168:
            return 2;
        case 5059:
        case 5060:
        case 5061:
        case 5138:
        case 5143:
        case 5169:
            return 3;
        case 5139:
        case 5144:
        case 5170:
            return 4;
        case 5062:
        case 5063:
        case 5064:
        case 5141:
        case 5146:
        case 5172:
            return 5;
        default:
            return 0;
    }
}

// Knows just the seven types that restore_item_kind puts in kind 1. The -1 of all others makes
// restore_percent give 0 and apply_restore leave the value unchanged.
std::int32_t restore_item_strength(std::uint32_t type_id) {
    switch (type_id) {
        case 3999:
        case 5058:
        case 5140:
            return 2;
        case 5057:
        case 5145:
            return 1;
        case 5056:
        case 5171:
            return 0;
        default:
            return -1;
    }
}

std::int32_t restore_percent(ByteView balance, std::int32_t strength, std::int32_t divisor_index) {
    // Outside these the offsets would read neighbouring values of other meaning.
    if (strength < 0 || strength > 2 || divisor_index < 0 || divisor_index > 2) return 0;
    std::int32_t q = balance_int(balance, 4604 + 4 * static_cast<std::size_t>(divisor_index));
    // A divisor below 2 counts as 1, which keeps zero and negative values out of the division. A
    // table value of 60 with divisor 3 gives 20 percent.
    if (q < 2) q = 1;
    return std::min(100, balance_int(balance, 4592 + 4 * static_cast<std::size_t>(strength)) / q);
}

std::int32_t apply_restore(ByteView balance, std::int32_t strength, std::int32_t divisor_index, std::int32_t current,
                           std::int32_t maximum, bool& changed) {
    changed = false;
    if (strength < 0 || strength > 2 || divisor_index < 0 || divisor_index > 2) return current;
    if (current >= maximum) return current;
    changed = true;
    const std::int64_t percent = restore_percent(balance, strength, divisor_index);
    // The percentage is taken of the maximum, not of what is lacking: 50 of 200 with 30 percent
    // becomes 110, and 170 of 200 stops at 200. The 64-bit sum keeps large values from overflowing
    // before the cap.
    const std::int64_t v =
        std::min<std::int64_t>(maximum, std::int64_t{current} + std::int64_t{maximum} * percent / 100);
    return static_cast<std::int32_t>(std::max<std::int64_t>(v, std::numeric_limits<std::int32_t>::min()));
}

// A row holds six floats in 24 bytes. Effects 800 to 869 have their own rows from offset 2524 on;
// these end at 4204, where four shared rows for the other id groups follow. The group tests rely
// on their order, as the last branch takes whatever is left.
float bonus_balance(ByteView balance, std::uint32_t effect_id, std::int32_t column) {
    std::int64_t offset = 0;
    if (effect_id >= 800 && effect_id <= 869) {
        offset = std::int64_t{effect_id} * 24 - 16676;
    } else if (effect_id < 200) {
        offset = 4204;
    } else if (effect_id > 999) {
        offset = 4228;
    } else if (effect_id >= 600 && effect_id <= 799) {
        offset = 4252;
    } else {
        offset = 4276;
    }
    offset += 4 * std::int64_t{column};
    // A negative offset would become a huge position in the cast to size_t, so it is refused here.
    if (offset < 0) throw std::out_of_range("ByteView::read außerhalb des Bereichs");
    return balance_float(balance, static_cast<std::size_t>(offset));
}

std::uint32_t item_value(ByteView balance, const ItemAttributeBlock& block, std::uint32_t kind,
                         std::int32_t grade_index) {
    if (kind == 9) return block.price;
    if (kind == 16) return block.price != 0 ? block.price : 600;
    if (block.id >= 5132 && block.id <= 5135) return block.price;

    constexpr std::array<std::size_t, 4> damage_weight{712, 640, 664, 688};
    constexpr std::array<std::size_t, 4> resist_weight{724, 652, 676, 700};
    float d = 0;
    float a = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        d += static_cast<float>(block.damage_min[i] + block.damage_max[i]) * 0.5f *
             balance_float(balance, damage_weight[i]);
        a += static_cast<float>(block.resist[i]) * balance_float(balance, resist_weight[i]);
    }
    // Adds c0 + c1*x + c2*x*x to the running total v and floors the sum. With coefficients 5, 2
    // and 0.5, x = 10 adds 75. A term is skipped when its input is zero, so its constant c0 is not
    // added either.
    auto quadratic = [&](std::size_t o, double x, double v) {
        const double c0 = balance_float(balance, o);
        const double c1 = balance_float(balance, o + 4);
        const double c2 = balance_float(balance, o + 8);
        return std::floor(c0 + c2 * x * x + c1 * x + v);
    };
    double v = 0;
    if (d > 0) v = quadratic(516, d, 0);
    if (a > 0) v = quadratic(528, a, v);
    if (block.attack != 0) v = quadratic(616, block.attack, v);
    if (block.defense != 0) v = quadratic(628, block.defense, v);

    const float g = grade_inverse[static_cast<std::size_t>(std::clamp(grade_index, 0, 4))];
    double m = 1;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::uint32_t e = block.bonus_effect[i] & 0xFFFF;
        if (e == 0 || (e >= 840 && e <= 867)) continue;
        const std::size_t group = e < 200                  ? 0
                                  : e > 999                ? 1
                                  : (e >= 600 && e <= 798) ? 2
                                  : (e >= 815 && e <= 819) ? 3
                                                           : 4;
        const float b3 = bonus_balance(balance, e, 3);
        const float b4 = bonus_balance(balance, e, 4);
        const float b5 = bonus_balance(balance, e, 5);
        const double x = block.bonus_value[i];
        const std::uint32_t base_kind = (block.bonus_effect[i] >> 16) & 0xFF;
        // A bonus works in one of two ways. Without a base kind and with column 3 at zero it adds
        // coefficient times value to v; otherwise it raises the multiplier m, provided column 4 is
        // positive. At grade factor 0.5, value 40 and column 4 = 5 the share is 4, below a cap of
        // 10, so m grows by 0.4.
        if (base_kind == 0 && b3 == 0) {
            v += std::max(0.0, balance_float(balance, 540 + 4 * group) * x);
        } else if (b4 > 0) {
            const double share = g * (is_jewel_kind(kind) ? b5 : 1.0f) * x / b4;
            m += std::floor(std::min<double>(b3, share)) / 10;
        }
    }
    // Multiplying after the loop lets m act on the added bonuses too, whatever their slot order.
    if (m > 1) v = std::floor(m * v);
    // Bits 16 to 19 of the flags raise the price by an eighth per grade, or by half for jewel
    // kinds: grade 4 gives 1.5 times or 3 times.
    const double grade = (block.flags >> 16) & 15;
    v = std::floor((grade / (is_jewel_kind(kind) ? 2.0 : 8.0) + 1.0) * v);
    for (const std::uint8_t s : block.sockets) {
        // The floor after each socket matters: 105 becomes 115 and then 126.
        if (s >= 1 && s <= 3) v = std::floor(v * 1.1);
    }
    if (kind == 28) v = std::floor(v / 50);
    // Written as a negation so that NaN also falls back to the stored price.
    if (!(v > 0)) return block.price;
    return saturate_cast<std::uint32_t>(balance_float(balance, 4588) * v);
}

// Joins a value part f and a level part big_l as big_l * f / (big_l + f), so with both positive
// the result stays below the smaller one: 100 and 300 give 75. The factor on value shrinks towards
// 1 as b grows; b = 2 gives 1.5 to the power 0.26, about 1.11, and b of 0 or less about 1.87.
std::int32_t item_value_curve(ByteView balance, std::uint32_t value, std::int32_t b, std::int32_t c, std::int32_t d) {
    const double r = (b > 0 ? 1.0 / b : 10.0) + 1.0;
    const double p = std::pow(r, -(std::log(0.9) / std::log(1.5)));
    const float kept = 1.0f - (1.0f - static_cast<float>(p));
    const double f = std::floor(static_cast<double>(kept) * value);
    const double l = std::max(d, 1);
    const double big_l = c * 10.0 / (l + 9) * balance_float(balance, 2300) * l * l / 15 +
                         (std::max(b, 0) + 20.0) * (balance_float(balance, 2296) / 20.0 * l);
    // Keeps the division from a zero or negative sum and from NaN.
    if (!(big_l + f > 0)) return 0;
    return saturate_cast<std::int32_t>(big_l * f / (big_l + f));
}

}  // namespace orvane::game
