// The population's ids, name indexes and removals; the behaviour flags, facing and type values.

#include "world/population.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "data/creature_table.hpp"
#include "data/item_table.hpp"
#include "world/cell_grid.hpp"
#include "world/creature_types.hpp"

namespace orvane::game {
namespace {

CreatureRecord named(const std::string& name, std::uint8_t origin = 0, double cx = 0, double cy = 0) {
    CreatureRecord c;
    c.name = name;
    c.origin = origin;
    c.x = (cx + 0.5) * cell_world_size;
    c.y = (cy + 0.5) * cell_world_size;
    return c;
}

TEST(Population, OneCounterAndCaseBlindNames) {
    Population p;
    EXPECT_EQ(p.add_creature(named("Wolf"))->id, 100u);
    WorldObject chest;
    chest.name = "Truhe";
    EXPECT_EQ(p.add_object(chest)->id, 101u);
    EXPECT_EQ(p.add_creature(named("WOLF"))->id, 102u);
    ASSERT_NE(p.creature_by_name(script::NameKey("wolf")), nullptr);
    EXPECT_EQ(p.creature_by_name(script::NameKey("wOlF"))->id, 102u);  // the one added last
    p.creatures.back().dead = true;
    // The earlier one lives, but the index names the dead one.
    EXPECT_EQ(p.creature_by_name(script::NameKey("Wolf")), nullptr);
    p.restore({p.creatures, p.objects, p.next_id});
    ASSERT_NE(p.creature_by_name(script::NameKey("Wolf")), nullptr);
    EXPECT_EQ(p.creature_by_name(script::NameKey("Wolf"))->id, 100u);
    EXPECT_EQ(p.object_by_name(script::NameKey("TRUHE"))->id, 101u);
    EXPECT_EQ(p.next_id, 103u);
}

TEST(Population, RemovalsByNameAndBySectorThenCompact) {
    Population p;
    p.add_creature(named(""));
    p.add_creature(named("Skelett", 2, 3200, 3200));   // sector (50, 50)
    p.add_creature(named("Wanderer", 2, 3300, 3200));  // created in (50, 50), walked to (51, 50)
    p.add_creature(named("Haendler", 1, 3210, 3210));  // origin 1 stays
    EXPECT_EQ(p.remove_by_name(script::NameKey("")), 0u);  // an unnamed creature never matches
    EXPECT_EQ(p.remove_sector_spawns(50, 50), 1u);
    EXPECT_TRUE(p.creatures[1].dead);
    EXPECT_FALSE(p.creatures[2].dead);
    EXPECT_EQ(p.remove_sector_spawns(51, 50), 1u);
    EXPECT_EQ(p.remove_by_name(script::NameKey("HAENDLER")), 1u);
    EXPECT_EQ(p.living_creature_count(), 1u);
    EXPECT_EQ(p.count_by_origin(0, true), 1u);
    p.compact();
    ASSERT_EQ(p.creatures.size(), 1u);
    EXPECT_EQ(p.creatures[0].id, 100u);
}

// Removal by name and the group question go through indexes: they find every living record
// under any spelling, visit each index entry once over its life, and survive compact and restore.
TEST(Population, NameAndGroupIndexesFindEveryLivingRecordOnce) {
    Population p;
    CreatureRecord a = named("Wolf");
    a.group = 3;
    CreatureRecord b = named("WOLF");
    b.group = 3;
    p.add_creature(a);
    p.add_creature(b);
    WorldObject o;
    o.name = "wolf";
    p.add_object(o);
    p.add_creature(named("Schaf"));
    p.creatures[0].dead = true;  // killed in a fight, still indexed

    std::size_t visited = 99;
    EXPECT_EQ(p.remove_by_name(script::NameKey("wOLF"), &visited), 2u);
    EXPECT_EQ(visited, 3u);
    EXPECT_TRUE(p.creatures[1].dead);
    EXPECT_TRUE(p.objects[0].removed);
    EXPECT_EQ(p.remove_by_name(script::NameKey("Wolf"), &visited), 0u);
    EXPECT_EQ(visited, 0u);

    EXPECT_TRUE(p.group_is_dead(3, &visited));
    EXPECT_EQ(visited, 2u);
    EXPECT_TRUE(p.group_is_dead(3, &visited));
    EXPECT_EQ(visited, 0u);
    EXPECT_FALSE(p.group_is_dead(0, &visited));  // the sheep lives
    EXPECT_EQ(visited, 1u);
    EXPECT_TRUE(p.group_is_dead(12));

    // A restored game indexes what lives in it; compact drops the entries of what it erased.
    p.creatures[1].dead = false;
    p.restore({p.creatures, p.objects, p.next_id});
    EXPECT_FALSE(p.group_is_dead(3));
    p.creatures[2].dead = true;  // the sheep
    p.compact();
    EXPECT_EQ(p.creatures_by_name.count(script::NameKey("schaf")), 0u);
    EXPECT_EQ(p.remove_by_name(script::NameKey("WOLF"), &visited), 1u);
    EXPECT_EQ(visited, 1u);
    EXPECT_TRUE(p.group_is_dead(3));
}

TEST(Population, BehaviourFlagsTypeFlagsAndFacing) {
    int hostile = -1;
    EXPECT_EQ(behaviour_flags({18, 69, 133, 19}, &hostile), 0x2002002u);
    EXPECT_EQ(hostile, -1);
    EXPECT_EQ(behaviour_flags({47}, nullptr), 64u);
    EXPECT_EQ(behaviour_flags({8}, &hostile), 0u);
    EXPECT_EQ(hostile, 1);
    EXPECT_EQ(type_behaviour_flags(529), 0u);
    EXPECT_EQ(type_behaviour_flags(530), 64u);
    EXPECT_EQ(type_behaviour_flags(544), 16u);
    EXPECT_EQ(type_behaviour_flags(567), 64u);
    double x = 0;
    double y = 0;
    facing_from_angle(0, x, y);
    EXPECT_NEAR(x, 1 / std::sqrt(2.0), 1e-12);
    EXPECT_NEAR(y, -1 / std::sqrt(2.0), 1e-12);
    facing_from_angle(90, x, y);
    EXPECT_NEAR(x, 0.7071067811865476, 1e-12);
    EXPECT_NEAR(y, 0.7071067811865476, 1e-12);
    EXPECT_EQ(lower_cased("Gr\xC3\x9C\xC3\x9F WOLF"), "gr\xC3\x9C\xC3\x9F wolf");  // ASCII letters only
}

TEST(CreatureTypes, ValuesFromBothTablesAndDefaults) {
    ItemTable items;
    items.slots.resize(40);
    ItemSlot& wolf = items.at(31);
    wolf.present = 1;
    const char name[] = "Wolf.mdl";
    std::copy(name, name + sizeof name - 1, wolf.record.begin() + 55);
    wolf.record[46] = 32;
    wolf.set_u32(20, 70);
    CreatureTable creatures;
    CifRecord row;
    row.id = 31;
    row.creature_class = 4;
    row.flags = 0x10;
    row.speed_run = 320;
    creatures.records.push_back(row);
    creatures.by_id[31] = 0;
    CifRecord beyond;  // a row of a type past the item table
    beyond.id = 5000;
    beyond.speed_walk = 90;
    creatures.records.push_back(beyond);
    creatures.by_id[5000] = 1;
    CreatureTypes types(items, creatures, 1.25);
    const CreatureTypeInfo& w = types.info(31);
    EXPECT_EQ(w.slot_state, 1);
    EXPECT_EQ(w.name, "Wolf.mdl");
    EXPECT_EQ(w.kind, 32);
    EXPECT_EQ(w.creature_class, 4);
    EXPECT_TRUE(w.table_flag);
    EXPECT_EQ(w.walk_speed, 100);  // 0 in the row keeps the default
    EXPECT_EQ(w.run_speed, 320);
    EXPECT_EQ(w.hit_size, 70u);
    EXPECT_EQ(&types.info(31), &w);  // computed once
    const CreatureTypeInfo& b = types.info(5000);
    EXPECT_TRUE(b.in_table);
    EXPECT_EQ(b.walk_speed, 90);
    EXPECT_EQ(&types.info(5000), &b);
    for (std::uint32_t t : {0u, 0xFFFFFFFFu, 1000u, 30727u * 7}) {
        const CreatureTypeInfo& d = types.info(t);
        EXPECT_EQ(d.type, t);
        EXPECT_EQ(d.walk_speed, 100);
        EXPECT_EQ(d.run_speed, 200);
        EXPECT_EQ(d.hit_size, 50u);
        EXPECT_FALSE(d.in_table);
    }
    // Only the types that exist are kept: slot 31 and the row of 5000, not the numbers asked about.
    EXPECT_EQ(types.cached(), 2u);
}

}  // namespace
}  // namespace orvane::game
