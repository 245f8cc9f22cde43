// What fallen creatures leave behind: rolled items become ground items scattered around the place,
// thrown according to the ground's height, and the hero can pick them up.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interact/interact_fixture.hpp"
#include "world/lcg.hpp"

namespace orvane::interact {
namespace {

// Each rolled code goes through loot_item_of with the same type, kind, level and price, so amount
// and rolled are the fields that tell the codes apart.
TEST(GroundDrops, RolledItemsBecomeLootItems) {
    struct Case {
        std::int32_t code;
        std::int32_t gold;
        std::int32_t amount;
        bool rolled;
    };
    // Gold is carried over as the amount for code_gold only: 25 becomes 25, while the potion's 7
    // is dropped and its amount stays 0.
    const Case cases[] = {{game::RolledItem::code_item, 0, 0, true},
                          {game::RolledItem::code_gold, 25, 25, false},
                          {game::RolledItem::code_potion, 7, 0, false},
                          {game::RolledItem::code_unique, 0, 0, false}};
    for (const Case& c : cases) {
        game::RolledItem r;
        r.code = c.code;
        r.type_id = 4711;
        r.kind = 9;
        r.level = 12;
        r.gold = c.gold;
        r.attributes.price = 333;
        const LootItem item = loot_item_of(r);
        EXPECT_EQ(item.amount, c.amount) << c.code;
        EXPECT_EQ(item.rolled, c.rolled) << c.code;
        EXPECT_EQ(item.type_id, 4711u);
        EXPECT_EQ(item.kind, 9u);
        EXPECT_EQ(item.level, 12);
        EXPECT_EQ(item.attributes.price, 333u);
        EXPECT_EQ(item.name_text, 0u);
        EXPECT_TRUE(item.inserted.empty());
    }
}

TEST(GroundDrops, TheTossDependsOnTheTypeAndTheGroundHeight) {
    // Money and the types that do not fly lie still and take nothing of the seed.
    for (const std::uint32_t type : {5120u, 5135u, 5375u, 5631u}) {
        std::uint32_t seed = 99;
        EXPECT_EQ(toss_vector(type, 0.0, seed), (std::array<float, 3>{0.0f, 0.0f, 0.0f})) << type;
        EXPECT_EQ(seed, 99u);
    }
    struct Case {
        double height;
        double scale;
    };
    // The scale is the larger root t of 190 t - (290.81 / 2) t² = height: 380 / 290.81, about
    // 1.307, at height 0 and about 1.357 at -10. At 190 / 60 = 3.1667 and at 50 it is 1/60, and
    // NaN counts as height 0.
    const Case cases[] = {{0.0, (190.0 + 190.0) / 290.81},
                          {-10.0, (std::sqrt(36100.0 + 5816.2) + 190.0) / 290.81},
                          {3.1666666666666665, 1.0 / 60.0},
                          {50.0, 1.0 / 60.0},
                          {std::numeric_limits<double>::quiet_NaN(), (190.0 + 190.0) / 290.81}};
    for (const Case& c : cases) {
        std::uint32_t seed = 1234;
        // The copy replays the seed's draws, one for each axis in index order. A remainder of 12
        // at height 0 gives (12 - 6) * 1.307, about 7.84. The final comparison of both seeds shows
        // that no further draw was taken.
        std::uint32_t copy = seed;
        const std::array<float, 3> toss = toss_vector(5119, c.height, seed);
        for (int i = 0; i < 3; ++i) {
            const double expected = (game::lcg_draw(copy) % 13 - 6) * c.scale;
            EXPECT_NEAR(toss[static_cast<std::size_t>(i)], expected, 1e-5) << c.height;
        }
        EXPECT_EQ(seed, copy);
    }
}

TEST(GroundDrops, DropsAreScatteredAroundTheFallenCreatureAndCanBePickedUp) {
    RunningGame g;
    // The fixture stops after 100 start steps whether or not the game has started, so the phase is
    // checked before hero_motion is used.
    ASSERT_EQ(g.session.phase, 6);
    Interaction& in = g.interaction;
    const double x = g.session.hero_motion->x;
    const double y = g.session.hero_motion->y;
    const std::int32_t level = g.session.hero_motion->level;
    LootItem gold;
    gold.type_id = 5132;
    gold.amount = 40;
    LootItem sword;
    sword.type_id = 1;
    // The drops are appended in the order of the list, so index before is the gold; the pick-up at
    // the end relies on this.
    const std::size_t before = in.ground_items.size();
    in.place_drops({gold, sword, sword}, x, y, level);
    ASSERT_EQ(in.ground_items.size(), before + 3);
    for (std::size_t i = before; i < in.ground_items.size(); ++i) {
        const game::WorldObject* shown = in.find_object(in.ground_items[i].object_id);
        ASSERT_NE(shown, nullptr);
        EXPECT_TRUE(shown->ground_item);
        EXPECT_EQ(shown->level, level);
        const double dx = std::fabs(shown->exact_x - x);
        const double dy = std::fabs(shown->exact_y - y);
        // 5 to 25 units along each axis, or right at the place when the scattered cell is blocked.
        EXPECT_TRUE((dx >= 5 && dx <= 25 && dy >= 5 && dy <= 25) || (dx == 0 && dy == 0)) << dx << "," << dy;
        // The cell has to follow the scattered position, not the place of the fall.
        EXPECT_EQ(shown->cell_x, game::cell_of(shown->exact_x));
    }
    // Outside the world no cell is walkable: everything lies on the place itself.
    in.place_drops({sword}, 20.0, 30.0, 0);
    const game::WorldObject* outside = in.find_object(in.ground_items.back().object_id);
    ASSERT_NE(outside, nullptr);
    EXPECT_DOUBLE_EQ(outside->exact_x, 20.0);
    EXPECT_DOUBLE_EQ(outside->exact_y, 30.0);

    const std::int64_t purse = in.bag.gold;
    ASSERT_TRUE(in.pick_up(static_cast<std::int32_t>(in.ground_items[before].object_id)));
    // Three drops and the sword outside the world made before + 4; taking the gold leaves before +
    // 3.
    EXPECT_EQ(in.ground_items.size(), before + 3);
    EXPECT_EQ(in.bag.gold, purse + 40);
}

}  // namespace
}  // namespace orvane::interact
