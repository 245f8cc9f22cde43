#include "sample_game/sample_items.hpp"

#include <cstdint>
#include <cstring>
#include <string>

#include "sample_game/item_table_writer.hpp"
#include "sample_game/weapon_table_writer.hpp"

namespace orvane::sample {

namespace {

// Item kinds (byte 46 of an item row) as the item rules tell them apart.
enum Kind : std::uint8_t {
    body_armour = 6,
    ring = 8,
    potion = 9,
    weapon = 5,
    shield = 13,
    scroll = 16,
    helmet = 17,
    boots = 18,
    belt = 19,
    amulet = 20,
    shoulders = 21,
    bracers = 22,
    greaves = 23,
    gloves = 24,
    wings = 25,
    money = 27,  // no rule reads the kind of money
    rune = 28,
    cannon = 33,
};

constexpr std::uint32_t sword_sounds = 1;  // sndProfiles.pak
// The figure every sample item is drawn with, on the ground, in the hand and as a picture.
const char* const item_model = "BARREL.GRN";

struct SampleItem {
    std::uint32_t type;
    const char* name;
    Kind kind;
    std::uint8_t weapon_kind;
    std::uint8_t width;  // 0: the kind's size
    std::uint8_t height;
    std::uint32_t price;
};

// Weapons of several kinds (one-handed, two-handed, a bow, an off-hand dagger, a staff for two
// classes), a shield, armour for every equipment slot, jewels, a scroll, a rune, a socketed and
// a unique weapon. The first three keep their places: the hero files refer to them.
const SampleItem equipment[] = {
    {100, "Kurzschwert", weapon, 1, 1, 3, 40},
    {101, "Langschwert", weapon, 1, 1, 4, 95},
    {102, "Streitaxt", weapon, 2, 2, 3, 120},
    {103, "Jagdbogen", weapon, 7, 2, 4, 150},
    {104, "Dolch", weapon, 14, 1, 2, 30},
    {105, "Kampfstab", weapon, 3, 1, 4, 60},
    {106, "Runenklinge", weapon, 1, 1, 3, 200},
    {110, "Rundschild", shield, 0, 2, 2, 70},
    {120, "Helm", helmet, 0, 0, 0, 45},
    {121, "Brustpanzer", body_armour, 0, 0, 0, 110},
    {122, "Guertel", belt, 0, 0, 0, 20},
    {123, "Stiefel", boots, 0, 0, 0, 35},
    {124, "Handschuhe", gloves, 0, 0, 0, 25},
    {125, "Armschienen", bracers, 0, 0, 0, 30},
    {126, "Amulett", amulet, 0, 0, 0, 300},
    {127, "Ring", ring, 0, 0, 0, 250},
    {128, "Schulterkanone", cannon, 0, 0, 0, 400},
    {129, "Schulterstuecke", shoulders, 0, 0, 0, 60},
    {130, "Beinschienen", greaves, 0, 0, 0, 55},
    {131, "Fluegel", wings, 0, 0, 0, 900},
    {140, "Schriftrolle", scroll, 0, 0, 0, 0},
    {141, "Rune", rune, 0, 0, 0, 500},
    {5375, "Klinge der Vorzeit", weapon, 1, 1, 3, 2000},
    {1712, "Knueppel", weapon, 1, 1, 3, 10},  // what a kill drops when nothing of the wanted kind fits
};

// The restoring potions the loot rolls and the belt know, and the four kinds of money.
const std::uint32_t potions[] = {5056, 5057, 5058, 5137, 5138, 5139, 5140, 5141, 5142,
                                 5143, 5144, 5145, 5146, 5168, 5169, 5170, 5171, 5172};
const std::pair<std::uint32_t, std::uint32_t> coins[] = {{5132, 1}, {5133, 10}, {5134, 100}, {5135, 1000}};

WeaponRecordSpec record_of(const SampleItem& item) {
    WeaponRecordSpec w;
    w.name = item.name;
    w.weapon_kind = item.weapon_kind;
    w.width = item.width;
    w.height = item.height;
    w.values.id = item.type;
    w.values.price = item.price;
    w.values.level = 1;
    switch (item.type) {
        case 100:
            w.preview_rotation = {0.0f, 0.0f, 1.5707964f};  // a quarter turn about the upright axis, in radians
            w.values.damage_min = {2, 0, 0, 0};
            w.values.damage_max = {5, 0, 0, 0};
            w.values.attack = 3;
            break;
        case 101:
            w.preview_rotation = {0.0f, 0.0f, 1.5707964f};  // a quarter turn about the upright axis, in radians
            w.parent = 100;                                 // shares the short sword's item look
            w.values.required_level = 4;
            w.values.damage_min = {4, 0, 0, 0};
            w.values.damage_max = {9, 0, 0, 0};
            w.values.attack = 3;
            break;
        case 102:
            w.values.level = 0;
            w.values.damage_min = {6, 0, 0, 0};
            w.values.damage_max = {12, 0, 0, 0};
            w.values.bonus_condition = {1, 0, 0, 0, 0, 0, 0, 0};
            w.values.bonus_effect = {7, 0, 0, 0, 0, 0, 0, 0};
            w.values.bonus_value = {-2, 0, 0, 0, 0, 0, 0, 0};
            w.values.smith_level = 2;
            break;
        case 103:
            w.values.damage_min = {3, 0, 0, 0};
            w.values.damage_max = {8, 0, 0, 0};
            w.values.flags = 0x02 | 0x10;  // classes 2 and 5
            break;
        case 104:
            w.values.damage_min = {1, 0, 0, 0};
            w.values.damage_max = {4, 0, 0, 0};
            break;
        case 105:
            w.values.damage_min = {3, 2, 0, 0};
            w.values.damage_max = {6, 5, 0, 0};
            w.values.skill = 3;
            w.values.skill_level = 1;
            break;
        case 106:
            w.values.damage_min = {5, 0, 0, 0};
            w.values.damage_max = {10, 0, 0, 0};
            w.values.sockets = {1, 2, 0, 0, 0, 0, 0, 0};
            w.values.flags = 2u << 16;  // grade 2
            break;
        case 110:
            w.values.defense = 6;
            w.values.resist = {3, 0, 0, 0};
            break;
        case 126:
        case 127:
            w.values.bonus_effect = {815, 0, 0, 0, 0, 0, 0, 0};
            w.values.bonus_value = {2, 0, 0, 0, 0, 0, 0, 0};
            break;
        case 1712:
            w.values.damage_min = {1, 0, 0, 0};
            w.values.damage_max = {3, 0, 0, 0};
            break;
        case 128:
            w.values.flags = 0x400000;  // class 8 only
            w.values.damage_min = {8, 0, 0, 0};
            w.values.damage_max = {16, 0, 0, 0};
            break;
        case 5375:
            w.values.flags = 3u << 16;
            w.values.required_level = 3;
            w.values.damage_min = {9, 4, 0, 0};
            w.values.damage_max = {15, 8, 0, 0};
            w.values.bonus_effect = {805, 0, 0, 0, 0, 0, 0, 0};
            w.values.bonus_value = {10, 0, 0, 0, 0, 0, 0, 0};
            break;
        default:
            w.values.defense = static_cast<std::int16_t>(item.price / 20);
            w.values.resist = {static_cast<std::int16_t>(item.price / 30), 0, 0, 0};
            break;
    }
    return w;
}

ItemTableRecordSpec row_of(std::uint32_t type, std::uint8_t kind) {
    ItemTableRecordSpec row;
    row.kind = 4;
    row.category = kind;
    row.name = kind == weapon ? "SCHWERT.GRN" : kind == shield ? "SCHILD.GRN" : item_model;
    row.resource_id = type;
    row.addon_target = static_cast<std::uint16_t>(type);
    if (kind == weapon) row.sound_profile = sword_sounds;
    return row;
}

void put_float(std::vector<unsigned char>& v, std::size_t offset, float f) { std::memcpy(v.data() + offset, &f, 4); }
void put_int(std::vector<unsigned char>& v, std::size_t offset, std::int32_t i) {
    std::memcpy(v.data() + offset, &i, 4);
}

}  // namespace

std::vector<std::vector<unsigned char>> sample_weapon_records() {
    std::vector<std::vector<unsigned char>> records;
    for (const SampleItem& item : equipment) records.push_back(weapon_record_bytes(record_of(item)));
    for (const std::uint32_t type : potions) {
        WeaponRecordSpec w;
        w.name = "Trank";
        w.width = w.height = 0;
        w.values.id = type;
        w.values.price = 15 + type % 10 * 5;
        records.push_back(weapon_record_bytes(w));
    }
    for (const auto& [type, amount] : coins) {
        WeaponRecordSpec w;
        w.name = "Gold";
        w.width = w.height = 0;
        w.values.id = type;
        w.values.price = amount;  // the amount a chest's money gives
        records.push_back(weapon_record_bytes(w));
    }
    return records;
}

std::vector<ItemSlotRecord> sample_item_rows() {
    std::vector<ItemSlotRecord> rows;
    auto add = [&rows](const ItemTableRecordSpec& row) {
        rows.push_back({static_cast<std::uint32_t>(rows.size()), item_table_record_bytes(row)});
    };
    for (const SampleItem& item : equipment) {
        ItemTableRecordSpec row = row_of(item.type, item.kind);
        if (item.type == 5375) row.unique_drop = 1;
        add(row);
    }
    for (const std::uint32_t type : potions) add(row_of(type, potion));
    for (const auto& coin : coins) add(row_of(coin.first, money));
    return rows;
}

std::vector<WeaponModSpec> sample_weapon_mods() {
    // Values: ids 0..4, id count 5, power 6, spread 7, damage 8..19 (chance, low, high for four
    // kinds), resistances 20..31, attack 32..34, defence 35..37, weapon type 38, minimum level 39,
    // rarity 40, specials 41..49 and their values 50..52.
    auto mod = [](std::initializer_list<std::uint32_t> ids, std::uint32_t weapon_type) {
        WeaponModSpec m;
        std::size_t i = 0;
        for (const std::uint32_t id : ids) m.values[i++] = id;
        m.values[5] = static_cast<std::uint32_t>(ids.size());
        m.values[6] = 100;
        m.values[7] = 20;
        m.values[38] = weapon_type;
        return m;
    };
    WeaponModSpec blades = mod({100, 101}, 1);
    blades.values[8] = 100;
    blades.values[9] = 50;
    blades.values[10] = 100;
    blades.values[11] = 20;  // fire now and then
    blades.values[12] = 20;
    blades.values[13] = 50;
    blades.values[32] = 50;
    blades.values[33] = 10;
    blades.values[34] = 40;
    blades.bonuses = {{30 | (0u << 16), 815, 1 | (5u << 16), 0, 0, 0}, {20, 5, 2 | (6u << 16), 0, 0, 0}};
    WeaponModSpec rare_blades = blades;
    rare_blades.values = mod({106, 5375}, 1).values;
    rare_blades.values[8] = 100;
    rare_blades.values[9] = 80;
    rare_blades.values[10] = 140;
    rare_blades.values[39] = 5;   // minimum level
    rare_blades.values[40] = 4;   // rarity
    rare_blades.values[41] = 50;  // a special: a required skill
    rare_blades.values[50] = 103;
    WeaponModSpec heavy = mod({102, 103, 104, 105}, 2);
    heavy.values[8] = 100;
    heavy.values[9] = 60;
    heavy.values[10] = 120;
    heavy.values[14] = 30;  // cold
    heavy.values[15] = 10;
    heavy.values[16] = 40;
    heavy.values[35] = 30;
    heavy.values[36] = 5;
    heavy.values[37] = 20;
    WeaponModSpec armour = mod({110, 120, 121, 122, 123}, 20);
    armour.values[20] = 100;
    armour.values[21] = 50;
    armour.values[22] = 100;
    armour.values[23] = 40;
    armour.values[24] = 10;
    armour.values[25] = 40;
    armour.values[35] = 80;
    armour.values[36] = 10;
    armour.values[37] = 40;
    armour.values[44] = 30;  // a special: usable by class 1 as well
    armour.values[51] = 11;
    WeaponModSpec more_armour = armour;
    more_armour.values = mod({124, 125, 128, 129, 130}, 21).values;
    for (std::size_t i = 20; i <= 25; ++i) more_armour.values[i] = armour.values[i];
    WeaponModSpec jewels = mod({126, 127, 131}, 22);
    jewels.values[32] = 60;
    jewels.values[33] = 5;
    jewels.values[34] = 25;
    jewels.bonuses = {{100, 816, 1 | (3u << 16), 0, 0, 0}};
    return {blades, rare_blades, heavy, armour, more_armour, jewels};
}

std::vector<unsigned char> sample_balance_values() {
    std::vector<unsigned char> v(4800, 0);
    put_float(v, 1788, 1.0f);  // hero speed and attack rate
    // Combat ratings and resistances.
    put_float(v, 0, 1.0f);
    put_float(v, 4, 1.0f);
    for (std::size_t o = 12; o <= 24; o += 4) put_float(v, o, 10.0f);
    put_float(v, 28, 100.0f);
    for (std::size_t o = 32; o <= 44; o += 4) put_float(v, o, 100.0f);
    for (std::size_t o = 48; o <= 60; o += 4) put_float(v, o, 100.0f);
    for (std::size_t j = 0; j < 6; ++j) {
        for (std::size_t o : {1808, 1832, 1856, 1880, 1904}) put_float(v, o + 4 * j, 1.0f);
    }
    // Level factor: full worth from the same level up to half again as high.
    put_float(v, 2472, 0.8f);
    put_float(v, 2476, 1.5f);
    put_float(v, 2480, 1.0f);
    // Item values and prices.
    put_float(v, 520, 4.0f);
    put_float(v, 524, 0.05f);
    put_float(v, 532, 3.0f);
    put_float(v, 620, 2.0f);
    put_float(v, 632, 2.0f);
    for (std::size_t o = 540; o <= 556; o += 4) put_float(v, o, 5.0f);
    for (std::size_t o : {712, 640, 664, 688, 724, 652, 676, 700}) put_float(v, o, 1.0f);
    put_float(v, 4588, 1.0f);
    put_float(v, 2296, 20.0f);
    put_float(v, 2300, 1.0f);
    // Potions restore a quarter, half or all.
    put_int(v, 4592, 25);
    put_int(v, 4596, 50);
    put_int(v, 4600, 100);
    for (std::size_t o : {4604, 4608, 4612}) put_int(v, o, 1);
    // Loot.
    put_float(v, 508, 100.0f);
    put_float(v, 512, 300.0f);
    put_float(v, 4380, 1.0f);
    put_int(v, 4528, 200);
    put_int(v, 4532, 300);
    put_int(v, 4584, 1);
    put_int(v, 4688, 2);
    put_int(v, 4692, 2);
    put_int(v, 4696, 100);
    put_int(v, 4700, 200);
    put_float(v, 1784, 1.0f);
    put_float(v, 1792, 600.0f);
    put_float(v, 1800, 2.0f);
    put_int(v, 2228, 150);
    put_int(v, 2212, 300);
    put_int(v, 2204, 300);
    put_int(v, 2208, 400);
    put_int(v, 2220, 5);
    put_int(v, 2224, 500);
    put_float(v, 4516, 1.0f);
    put_float(v, 4520, 2.0f);
    put_float(v, 4524, 5.0f);
    for (std::size_t c = 0; c < 8; ++c) put_float(v, 2064 + 4 * c, 1.0f);
    // Creature life curve (level, factor) and regeneration rates in and out of combat.
    const float life_levels[5] = {1.0f, 10.0f, 30.0f, 60.0f, 100.0f};
    for (std::size_t i = 0; i < 5; ++i) {
        put_float(v, 736 + 8 * i, life_levels[i]);
        put_float(v, 740 + 8 * i, 1.0f);
    }
    put_int(v, 2284, 20);
    put_int(v, 2288, 40);
    put_int(v, 2292, 80);
    return v;
}

void add_sample_socket_entries(BalanceSpec& balance) {
    // Weapon type 1 (blades) takes up to two sockets, type 20 (armour) one.
    balance.table1.push_back({1, {{0xFFFFFFFFu, 0, 2}}});
    balance.table1.push_back({20, {{0xFFFFFFFFu, 0, 1}}});
}

}  // namespace orvane::sample
