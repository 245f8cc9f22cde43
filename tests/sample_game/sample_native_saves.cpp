#include "sample_game/sample_native_saves.hpp"

#include <cstring>

#include "sample_game/hero_file_writer.hpp"
#include "sample_game/sample_parts.hpp"

namespace orvane::sample {
namespace {

enum : std::uint32_t { long_sword = 101, battle_axe = 102 };
enum : std::uint32_t { hero_id = 500, horse_id = 501, sword_id = 11, axe_id = 12 };

void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

void put_float(std::vector<unsigned char>& b, std::size_t at, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    put32(b, at, bits);
}

// A creature object: the creature block begins 16 bytes before the object's mark.
std::vector<unsigned char> creature_object(const HeroValuesSpec& values, std::uint32_t id, std::uint32_t type,
                                           const NativeSaveSpec& spec) {
    std::vector<unsigned char> b = hero_values_bytes(values);
    put32(b, 8, 1);  // object kind
    put32(b, 12, 0xBAADBEEF);
    const std::size_t mark = 16;
    put32(b, mark + 10, id);
    put32(b, mark + 14, type);
    put32(b, mark + 24, static_cast<std::uint32_t>(spec.x));
    put32(b, mark + 28, static_cast<std::uint32_t>(spec.y));
    b[mark + 32] = spec.level;
    put_float(b, mark + 79, 0.0f);
    put_float(b, mark + 83, 2.0f);
    return b;
}

std::vector<unsigned char> item_object(std::uint32_t id, std::uint32_t type, std::uint16_t damage) {
    ItemValuesSpec v;
    v.id = type;
    v.price = 40;
    v.level = 1;
    v.damage_min = {2, 0, 0, 0};
    v.damage_max = {damage, 0, 0, 0};
    std::vector<unsigned char> b(4, 0);
    put32(b, 0, 2);  // object kind of an item
    const std::vector<unsigned char> record = hero_item_bytes(HeroItemSpec{id, type, 0, {}, v, 0xBAADBEEF});
    b.insert(b.end(), record.begin(), record.end());
    return b;
}

}  // namespace

std::vector<unsigned char> native_save_bytes(const NativeSaveSpec& spec) {
    HeroValuesSpec hero;
    hero.mark_1 = 0xFEEDF00D;
    hero.mark_2 = 0xC0DEF00D;
    hero.mark_3 = 0xDEADBEEF;
    hero.hero_class = static_cast<std::int32_t>(spec.hero_class);
    hero.level = 7;
    hero.experience = 12345;
    hero.gold = 777;
    hero.max_life = 90;
    hero.life = 60;
    hero.attributes = {10, 15, 10, 10, 10, 10};
    hero.skill_ids[0] = 2;
    hero.skill_levels[0] = 1;
    hero.equipped[0] = sword_id;
    hero.entries = {{1, 2, 3, 4, 5, 6, 7, 8}};

    std::vector<unsigned char> objects;
    auto add = [&](const std::vector<unsigned char>& b) { objects.insert(objects.end(), b.begin(), b.end()); };
    add(creature_object(hero, hero_id, spec.hero_class, spec));
    if (spec.riding) {
        HeroValuesSpec horse = hero;
        horse.equipped = {};
        horse.equipped[18] = hero_id;  // the rider
        horse.hero_class = 0;
        add(creature_object(horse, horse_id, 77, spec));
    }
    // A wolf near the hero, alive, and a chest that was emptied.
    HeroValuesSpec wolf = hero;
    wolf.equipped = {};
    wolf.max_life = 30;
    wolf.life = 25;
    NativeSaveSpec wolf_place = spec;
    wolf_place.x += 200;
    add(creature_object(wolf, 600, 2, wolf_place));
    add(item_object(sword_id, long_sword, 9));
    add(item_object(axe_id, battle_axe, 12));

    // Triggers and sectors: two trigger states, sector 1 started, sector 2 with stored creatures.
    std::vector<unsigned char> sectors(264, 0);
    put32(sectors, 0, 0xFACEDEAD);
    put32(sectors, 260, 2);
    for (std::uint16_t state : {std::uint16_t{1}, std::uint16_t{0x8001}}) {
        std::vector<unsigned char> t(20, 0);
        put32(t, 0, 0xDEAFFEED);
        t[10] = static_cast<unsigned char>(state);
        t[11] = static_cast<unsigned char>(state >> 8);
        sectors.insert(sectors.end(), t.begin(), t.end());
    }
    std::vector<unsigned char> tail(8, 0);
    put32(tail, 0, 0xDEADC0DE);
    put32(tail, 4, 3);
    sectors.insert(sectors.end(), tail.begin(), tail.end());
    for (std::uint32_t flags : {0x400u, 0x800u}) {
        std::vector<unsigned char> record(140 + 76, 0);
        put32(record, 0, flags);
        put32(record, 136, 1);
        sectors.insert(sectors.end(), record.begin(), record.end());
    }
    std::vector<unsigned char> end(4, 0);
    put32(end, 0, 8);
    sectors.insert(sectors.end(), end.begin(), end.end());

    std::vector<unsigned char> engine(16, 0);
    put32(engine, 10, spec.riding ? horse_id : hero_id);

    HeroContainerSpec pack;
    pack.width = 8;
    pack.height = 4;
    pack.cells = {{0, axe_id, 1, 0, 0}};
    std::vector<unsigned char> backpack(4448 * 18 + 8, 0);
    put32(backpack, 0, spec.backpack ? 18 : 17);
    for (std::size_t k : {std::size_t{1}, std::size_t{17}}) {
        put32(backpack, 4448 * k + 4, 0xDEADC0DE);
        HeroContainerSpec c = pack;
        if (k == 17) c.cells.clear();
        const std::vector<unsigned char> block = hero_container_bytes(c);
        std::copy(block.begin(), block.end(), backpack.begin() + static_cast<std::ptrdiff_t>(4448 * k + 8));
    }

    HeroInfoSpec info;
    info.level = 7;
    info.hero_class = static_cast<std::int32_t>(spec.hero_class);
    info.name = "Björn";
    info.equipment_types.assign(19, 0);
    info.equipment_types[0] = long_sword;

    std::vector<unsigned char> name(spec.name.begin(), spec.name.end());
    name.push_back(0);
    std::vector<unsigned char> thumbnail(0x6000, 0);
    for (std::size_t i = 0; i < thumbnail.size(); i += 2) {
        thumbnail[i] = static_cast<unsigned char>(i / 256);
        thumbnail[i + 1] = 0x0F;
    }

    // Head words from offset 8: class at 20, campaign at 36, time and date from 72, the mark at
    // 124 and the difficulty at 132.
    std::vector<std::uint32_t> words(32, 0);
    auto word = [&](std::size_t offset, std::uint32_t v) { words[(offset - 8) / 4] = v; };
    word(20, spec.hero_class);
    word(36, spec.campaign);
    word(44, 1);
    word(84, 14);
    word(88, 30);
    word(92, 2004);
    word(96, 3);
    word(100, 21);
    word(108, 18);
    word(112, 5);
    word(124, 0xBAADF00D);
    word(132, spec.difficulty);

    return container_file("AMS", 27,
                          {{128, engine},
                           {129, sectors},
                           {131, name},
                           {141, backpack, true},
                           {147, thumbnail, true},
                           {160, objects, true},
                           {195, hero_info_bytes(info)}},
                          words);
}

void write_sample_native_saves(const std::filesystem::path& game) {
    put_file(game / "Save" / "GAME00.PAK", native_save_bytes(NativeSaveSpec{}));
}

}  // namespace orvane::sample
