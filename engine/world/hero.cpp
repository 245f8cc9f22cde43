/*
 * Builds the player's character from a hero record, either a hero file or a class template, and
 * keeps its combat values in step with its inventory. Both routes run apply_template, which fills
 * stats, points, equipment and backpack. recompute then copies the equipped items into the stats,
 * derives the profile from them and notes the inventory's change counter. After later equipment
 * changes refresh_if_changed has to run, or the profile stays at the old items. Life is set after
 * a recompute, because it is clamped to the profile's maximum.
 */
#include "world/hero.hpp"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "data/log.hpp"
#include "world/balance_values.hpp"
#include "world/hero_template.hpp"

namespace orvane::game {

namespace {

// The ids in slots, cells and weapon sets may name an item the record does not hold; callers skip
// the null.
const OriginalItem* first_item_with_id(const HeroFileData& record, std::uint32_t id) {
    for (const OriginalItem& item : record.items) {
        if (item.id == id) return &item;
    }
    return nullptr;
}

// Adds in 64 bits and clamps, so points stop at the limits instead of wrapping: 2147483647 plus 5
// stays 2147483647.
std::int32_t add_points(std::int32_t points, std::int64_t more) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(std::int64_t{points} + more,
                                                              std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

// The record's id is carried over because the weapon set pass in apply_template asks the inventory
// for items by that id.
InventoryItem item_from_record(const GameData& data, const OriginalItem& record_item) {
    InventoryItem item = make_inventory_item(data, record_item.type, &record_item.own_values);
    item.id = record_item.id;
    item.name_text = record_item.item_word;
    item.inserted = record_item.extra_values;
    return item;
}

// Leaves creature_row null and the profile at its defaults; both callers run apply_template next.
Hero::Hero(const GameData& data, std::int32_t inventory_class, std::string name_)
    : game_data(&data), name(std::move(name_)), inventory(inventory_class) {}

Hero::Hero(const GameData& data, const HeroFileData& record, std::string name_)
    : Hero(data, record.values.hero_class, std::move(name_)) {
    apply_template(record, record.values.hero_class, true);
}

Hero Hero::from_class_template(const GameData& data, std::int32_t hero_class, std::string name) {
    // Class 7 is drawn and started as class 6 but keeps its own number everywhere else.
    const std::int32_t template_class = hero_class == 7 ? 6 : hero_class;
    const HeroFileData* found = nullptr;
    for (const HeroFileData& t : data.hero_templates) {
        if (t.values.hero_class == template_class) found = &t;
    }
    if (found == nullptr) throw std::runtime_error("Keine Heldenvorlage für Klasse " + std::to_string(hero_class));
    // The hero is built with the requested class, so a class 7 hero gets class 6's items but looks
    // up its own creature row.
    Hero hero(data, hero_class, std::move(name));
    hero.apply_template(*found, hero_class, false);
    // apply_template has already copied the template's gold into the stats, so the second
    // recompute is needed to bring the 0 there too.
    hero.inventory.set_gold(0);
    hero.recompute();
    return hero;
}

void Hero::apply_template(const HeroFileData& record, std::int32_t hero_class, bool with_weapon_sets) {
    // A negative class skips the lookup, since the cast would turn -1 into 4294967295. Without a
    // row this throws before stats or inventory are touched.
    creature_row =
        hero_class < 0 ? nullptr : class_creature_row(game_data->creatures, static_cast<std::uint32_t>(hero_class));
    if (creature_row == nullptr) {
        creature_row = nullptr;
        throw std::runtime_error("Kein Creature.pak-Satz für Klasse " + std::to_string(hero_class));
    }
    stats = hero_stats_from_record(record, *creature_row);
    // Set after the record is read, so that a class taken from another class's template does not
    // stay in the stats.
    stats.hero_class = static_cast<std::uint32_t>(hero_class);
    abilities = record.values.entries;
    attribute_points = record.values.hero_byte;
    skill_points = record.values.hero_word;
    inventory.set_gold(record.values.gold);

    for (std::int32_t slot = 0; slot < Inventory::slot_count; ++slot) {
        const std::uint32_t id = record.values.equipped[static_cast<std::size_t>(slot)];
        if (id == 0) continue;
        if (const OriginalItem* item = first_item_with_id(record, id)) {
            inventory.put_in_slot(item_from_record(*game_data, *item), slot);
        }
    }
    // A width of at least 1 keeps the division below valid. With width 10, cell index 23 lands in
    // column 3, row 2.
    const std::uint32_t width = std::max<std::uint32_t>(record.backpack.width(), 1);
    for (const OriginalContainerCell& cell : record.backpack.cells) {
        const OriginalItem* item = first_item_with_id(record, cell.item_id);
        if (item == nullptr) continue;
        // Items that do not fit are dropped, as the game does with a broken file.
        inventory.put_at(item_from_record(*game_data, *item), static_cast<std::int32_t>(cell.index % width),
                         static_cast<std::int32_t>(std::min<std::uint32_t>(cell.index / width, 0x7FFFFFFF)));
    }
    if (with_weapon_sets) {
        for (const std::uint32_t id : record.backpack.weapon_sets) {
            const OriginalItem* item = first_item_with_id(record, id);
            // Items already placed through a slot or a backpack cell are skipped, or they would
            // exist twice.
            if (item == nullptr || inventory.item(id) != nullptr) continue;
            if (inventory.add_to_backpack(item_from_record(*game_data, *item)) == 0) {
                log_line("Held: kein Platz im Rucksack für Gegenstand %u eines Waffensatzes", item->type);
            }
        }
    }
    recompute();
    set_life(profile.max_life);
}

// The stats are filled from the inventory first, because hero_combat_input reads them.
void Hero::recompute() {
    stats.item_blocks = inventory.equipped_blocks();
    inventory.equipped_types(stats.slot_types);
    stats.gold = inventory.gold;

    HeroCombatInput input = hero_combat_input(stats);
    const InventoryItem* main = inventory.item(inventory.equipped(13));
    const InventoryItem* off = inventory.item(inventory.equipped(12));
    // Slot 13 gives the weapon; slot 12 stands in only when 13 is empty and its item is not of
    // kind 13, which counts as a shield below.
    const InventoryItem* weapon = main != nullptr ? main : (off != nullptr && off->kind != 13 ? off : nullptr);
    std::int32_t kind = 0;
    std::int32_t type = 0;
    if (weapon != nullptr) {
        // Weapon kind 14 is treated as 12 and so counts as ranged as well. With no weapon both
        // numbers stay 0.
        kind = weapon->weapon_kind == 14 ? 12 : static_cast<std::int32_t>(weapon->weapon_kind);
        type = static_cast<std::int32_t>(item_weapon_type(weapon->attributes));
    }
    const bool dual = main != nullptr && off != nullptr && main->kind == 5 && off->kind == 5;
    input.weapon_skill = weapon_skill(kind, type, dual);
    input.ranged = kind == 7 || kind == 12 || kind == 13;
    input.shield = off != nullptr && off->kind == 13;

    const CifRecord no_row{};
    profile = hero_combat_profile(balance_view(*game_data), creature_row != nullptr ? *creature_row : no_row, input);
    changes_seen = inventory.changes;
}

// Keeps current life but cuts it to a lowered maximum: life 120 becomes 100 when the maximum drops
// to 100, and stays 120 when it rises to 150.
bool Hero::refresh_if_changed() {
    if (changes_seen == inventory.changes) return false;
    recompute();
    set_life(life);
    return true;
}

// The sum is taken in 64 bits so the cap sees the true total. A level gain pays out points and
// refills life; without one only the experience changes.
void Hero::add_experience(std::uint32_t n) {
    stats.experience = cap_experience(std::uint64_t{stats.experience} + n);
    const std::int32_t level = level_for_xp(stats.experience);
    if (level <= stats.level) return;
    // Each level gives one attribute point and half the number of skills in skill points: 3 levels
    // with 4 skills give 3 and 6.
    const std::int64_t gained = std::int64_t{level} - stats.level;
    attribute_points = add_points(attribute_points, gained);
    skill_points = add_points(
        skill_points,
        gained * half_rounded_up(static_cast<std::int32_t>(std::min<std::size_t>(stats.skills.size(), 0x7FFFFFFF))));
    stats.level = stats.effective_level = level;
    recompute();
    set_life(profile.max_life);
}

// A modded Balance.bin can make the maximum negative; life never goes below 0.
void Hero::set_life(std::int32_t v) { life = std::max(0, std::min(v, profile.max_life)); }

// The attributes come from the profile, so they are only as fresh as the last recompute.
HeroSheet Hero::sheet() const {
    return HeroSheet{static_cast<std::int32_t>(stats.hero_class), stats.level, profile.attributes, stats.skills};
}

// Name and creature_row are not in the snapshot and stay as they are. The profile is derived anew
// before life is set, since the saved life is clamped against it.
void Hero::restore(HeroSnapshot snapshot) {
    stats = std::move(snapshot.stats);
    abilities = std::move(snapshot.abilities);
    attribute_points = snapshot.attribute_points;
    skill_points = snapshot.skill_points;
    inventory = std::move(snapshot.inventory);
    recompute();
    set_life(snapshot.life);
}

}  // namespace orvane::game
