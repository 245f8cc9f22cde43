#include "sample_game/sample_items.hpp"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "sample_game/item_table_writer.hpp"
#include "sample_game/sample_models.hpp"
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

// What the hero screen dresses each class in when no hero file says otherwise: helmets, armour,
// belts, gloves, wings and the weapons of both hands, by the numbers the lineup asks for. 3018
// is the helmet a class 8 figure wears in the world when it has none of its own.
const SampleItem outfits[] = {
    {4007, "Paladinhelm", helmet, 0, 0, 0, 80},      {4004, "Paladinruestung", body_armour, 0, 0, 0, 160},
    {4005, "Paladinguertel", belt, 0, 0, 0, 40},     {4001, "Paladinhandschuhe", gloves, 0, 0, 0, 40},
    {4008, "Lichtklinge", weapon, 1, 1, 3, 240},     {4006, "Lichtfluegel", wings, 0, 0, 0, 900},
    {4054, "Kampfgewand", body_armour, 0, 0, 0, 90}, {1726, "Eichenstab", weapon, 3, 1, 4, 70},
    {3219, "Elfenhelm", helmet, 0, 0, 0, 60},        {1716, "Elfenklinge", weapon, 1, 1, 3, 90},
    {1862, "Parierdolch", weapon, 14, 1, 2, 50},     {1865, "Zwergenaxt", weapon, 2, 2, 3, 110},
    {1743, "Langbogen", weapon, 7, 2, 4, 130},       {4028, "Schattenhaube", helmet, 0, 0, 0, 70},
    {3012, "Dampfhelm", helmet, 0, 0, 0, 90},        {3009, "Dampfpanzer", body_armour, 0, 0, 0, 180},
    {3008, "Dampfguertel", belt, 0, 0, 0, 45},       {3011, "Dampfhandschuhe", gloves, 0, 0, 0, 45},
    {1853, "Dampfhammer", weapon, 2, 2, 3, 150},     {3018, "Schutzbrille", helmet, 0, 0, 0, 30},
    {1222, "Drachenhelm", helmet, 0, 0, 0, 100},     {1220, "Drachenpanzer", body_armour, 0, 0, 0, 200},
    {1219, "Drachenguertel", belt, 0, 0, 0, 50},     {1221, "Drachenhandschuhe", gloves, 0, 0, 0, 50},
    {1246, "Drachenschild", shield, 0, 2, 2, 120},   {1242, "Drachenklinge", weapon, 1, 1, 3, 220},
};
// The outfit item whose blade glows: its effect picture scrolls along u (effect kind 3) under
// its translucent blade.
constexpr std::uint32_t glowing_outfit = 4008;

// The restoring potions the loot rolls and the belt know, and the four kinds of money.
const std::uint32_t potions[] = {5056, 5057, 5058, 5137, 5138, 5139, 5140, 5141, 5142,
                                 5143, 5144, 5145, 5146, 5168, 5169, 5170, 5171, 5172};
const std::pair<std::uint32_t, std::uint32_t> coins[] = {{5132, 1}, {5133, 10}, {5134, 100}, {5135, 1000}};

// The swords' pictures turn the blade a little about the upright axis: enough to shade it, far
// from the quarter turn that shows the flat blade edge-on, which draws nothing (radians).
constexpr std::array<float, 3> blade_turn = {0.0f, 0.0f, 0.35f};

// The weapon slot's picture covers 192 / preview_scale model units upright, centred on the height
// -preview_offset z / preview_scale: each model fills two thirds of it, centred.
void frame_weapon_picture(WeaponRecordSpec& w, Kind kind) {
    const float scale = kind == weapon   ? sample_sword_scale
                        : kind == shield ? sample_shield_scale
                                         : sample_barrel_scale;
    const float height = sample_figure_height * scale;
    w.preview_scale = 128.0f / height;
    w.preview_offset = {0.0f, 0.0f, -64.0f};
}

WeaponRecordSpec record_of(const SampleItem& item) {
    WeaponRecordSpec w;
    frame_weapon_picture(w, item.kind);
    w.name = item.name;
    w.weapon_kind = item.weapon_kind;
    w.width = item.width;
    w.height = item.height;
    w.values.id = item.type;
    w.values.price = item.price;
    w.values.level = 1;
    switch (item.type) {
        case 100:
            w.preview_rotation = blade_turn;
            w.values.damage_min = {2, 0, 0, 0};
            w.values.damage_max = {5, 0, 0, 0};
            w.values.attack = 3;
            break;
        case 101:
            w.preview_rotation = blade_turn;
            w.parent = 100;  // shares the short sword's item look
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
            if (item.kind == weapon) {
                w.values.damage_min = {static_cast<std::uint16_t>(2 + item.price / 50), 0, 0, 0};
                w.values.damage_max = {static_cast<std::uint16_t>(4 + item.price / 25), 0, 0, 0};
                break;
            }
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
        frame_weapon_picture(w, potion);
        w.name = "Trank";
        w.width = w.height = 0;
        w.values.id = type;
        w.values.price = 15 + type % 10 * 5;
        records.push_back(weapon_record_bytes(w));
    }
    for (const auto& [type, amount] : coins) {
        WeaponRecordSpec w;
        frame_weapon_picture(w, money);
        w.name = "Gold";
        w.width = w.height = 0;
        w.values.id = type;
        w.values.price = amount;  // the amount a chest's money gives
        records.push_back(weapon_record_bytes(w));
    }
    for (const SampleItem& item : outfits) records.push_back(weapon_record_bytes(record_of(item)));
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
    for (const SampleItem& item : outfits) {
        ItemTableRecordSpec row = row_of(item.type, item.kind);
        if (item.type == glowing_outfit) {
            row.subclass = 0x10;  // flag word bit 0x100000: the item shows its effect
            row.effect_kind = 3;
            row.effect_texture = sample_item_glow_texture;
            row.texture = sample_glass_blade_texture;
        }
        add(row);
    }
    return rows;
}

std::vector<std::pair<std::uint32_t, std::string>> sample_item_names() {
    std::vector<std::pair<std::uint32_t, std::string>> names = {
        {103, "Hunting Bow"},
        {104, "Dagger"},
        {105, "Battle Staff"},
        {106, "Rune Blade"},
        {110, "Round Shield"},
        {120, "Helmet"},
        {121, "Breastplate"},
        {122, "Belt"},
        {123, "Boots"},
        {124, "Gloves"},
        {125, "Bracers"},
        {126, "Amulet"},
        {127, "Ring"},
        {128, "Shoulder Cannon"},
        {129, "Pauldrons"},
        {130, "Greaves"},
        {131, "Wings"},
        {140, "Scroll"},
        {141, "Rune"},
        {5375, "Blade of the Elders"},
        {1712, "Cudgel"},
        {4007, "Paladin Helmet"},
        {4004, "Paladin Armour"},
        {4005, "Paladin Belt"},
        {4001, "Paladin Gauntlets"},
        {4008, "Blade of Light"},
        {4006, "Wings of Light"},
        {4054, "Battle Robe"},
        {1726, "Oak Staff"},
        {3219, "Elven Helmet"},
        {1716, "Elven Blade"},
        {1862, "Parrying Dagger"},
        {1865, "Dwarven Axe"},
        {1743, "Longbow"},
        {4028, "Shadow Hood"},
        {3012, "Steam Helmet"},
        {3009, "Steam Armour"},
        {3008, "Steam Belt"},
        {3011, "Steam Gauntlets"},
        {1853, "Steam Hammer"},
        {3018, "Goggles"},
        {1222, "Dragon Helmet"},
        {1220, "Dragon Armour"},
        {1219, "Dragon Belt"},
        {1221, "Dragon Gauntlets"},
        {1246, "Dragon Shield"},
        {1242, "Dragon Blade"},
    };
    // Every potion restores life. Money goes without a name: its label is the amount and " Gold".
    for (const std::uint32_t type : potions) names.emplace_back(type, "Healing Potion");
    return names;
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
