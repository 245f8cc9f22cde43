#include "sample_game/sample_heroes.hpp"

#include <string>

#include "sample_game/hero_file_writer.hpp"
#include "sample_game/sample_parts.hpp"

namespace orvane::sample {

namespace {

// Item numbers of the sample game's weapons (see sample_tables.cpp).
enum : std::uint32_t { short_sword = 100, long_sword = 101, battle_axe = 102 };

HeroFileSpec template_hero(std::int32_t hero_class) {
    HeroFileSpec hero;
    hero.info.level = 1;
    hero.info.hero_class = hero_class;
    hero.info.name = "Vorlage " + std::to_string(hero_class);
    hero.info.equipment_types.assign(19, 0);
    // What the class's figure shows: a short sword in the right hand, a round shield in the left.
    hero.info.equipment_types[13] = 100;
    hero.info.equipment_types[12] = 110;
    hero.values.hero_class = hero_class;
    hero.values.level = 1;
    hero.values.attributes = {10, 10, 10, 10, 10, 10};
    hero.values.attributes[static_cast<std::size_t>(hero_class - 1) % 6] = 15;
    hero.values.skill_ids[0] = static_cast<std::uint8_t>(hero_class);
    hero.values.skill_levels[0] = 1;
    hero.values.gold = 50;
    hero.backpack.width = 8;
    hero.backpack.height = 4;
    hero.second_container.width = 8;
    hero.second_container.height = 4;
    if (hero_class == 1) {
        // A new hero of class 1 starts with two weapons in the backpack, so the inventory window
        // has items to show.
        ItemValuesSpec sword;
        sword.id = short_sword;
        sword.price = 30;
        sword.level = 1;
        sword.damage_min = {2, 0, 0, 0};
        sword.damage_max = {5, 0, 0, 0};
        ItemValuesSpec axe = sword;
        axe.id = battle_axe;
        axe.damage_max = {8, 0, 0, 0};
        hero.items = {{21, short_sword, 0, {}, sword}, {22, battle_axe, 0, {}, axe}};
        hero.backpack.cells = {{0, 21, 0, 0, 0}, {3, 22, 0, 0, 0}};
    }
    return hero;
}

ItemValuesSpec sword_values(std::uint32_t type, std::uint16_t damage_max) {
    ItemValuesSpec v;
    v.id = type;
    v.price = 40;
    v.level = 1;
    v.damage_min = {2, 0, 0, 0};
    v.damage_max = {damage_max, 0, 0, 0};
    return v;
}

HeroFileSpec saved_hero() {
    HeroFileSpec hero = template_hero(2);
    hero.packed = true;
    hero.info.level = 7;
    hero.info.name = "Björn";
    hero.info.equipment_types[0] = long_sword;
    hero.info.flags = {0, 1, 0, 0, 0, 0};  // finished the first difficulty
    hero.values.mark_1 = 0xFEEDF00D;
    hero.values.mark_2 = 0xC0DEF00D;
    hero.values.mark_3 = 0xDEADBEEF;
    hero.values.level = 7;
    hero.values.experience = 12345;
    hero.values.gold = 777;
    hero.values.hero_byte = 3;
    hero.values.hero_word = 0x1234;
    hero.values.skill_ids[1] = 9;
    hero.values.skill_levels[1] = 2;
    hero.values.equipped[0] = 11;  // the long sword below
    hero.values.entries = {{1, 2, 3, 4, 5, 6, 7, 8}, {10, 20, 30, 40, 50, 60, 70, 80}};
    HeroItemSpec sword{11, long_sword, 0, {}, sword_values(long_sword, 9)};
    HeroItemSpec axe{12, battle_axe, 0, {sword_values(battle_axe, 10)}, sword_values(battle_axe, 12)};
    HeroItemSpec spare{13, short_sword, 0, {}, sword_values(short_sword, 5)};
    hero.items = {sword, axe, spare};
    hero.backpack.cells = {{0, 12, 1, 0, 0}, {10, 13, 0, 0, 0}};
    hero.backpack.weapon_sets[0] = 11;
    hero.backpack.weapon_sets[1] = 12;
    return hero;
}

HeroFileSpec second_saved_hero() {
    // A class the add-on world has scripts for, old enough for the add-on campaign: a start from
    // the hero files plays there.
    HeroFileSpec hero = template_hero(1);
    hero.info.name = "Alwine";
    hero.info.level = 25;
    hero.values.level = 25;
    hero.backpack.with_weapon_sets = false;
    return hero;
}

}  // namespace

void write_sample_heroes(const std::filesystem::path& game) {
    // One template for every class the game offers, class c in Hero0(c - 1).ptx.
    for (int c = 1; c <= 9; ++c) {
        const std::string name = "Hero0" + std::to_string(c - 1) + ".ptx";
        put_file(game / "Templates" / name, hero_file_bytes(template_hero(c)));
    }
    put_file(game / "Save" / "hero00.pax", hero_file_bytes(saved_hero()));
    put_file(game / "Save" / "hero02.pax", hero_file_bytes(second_saved_hero()));
}

}  // namespace orvane::sample
