#include "world/actor_scene.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvane::scene {
namespace {

// Actors on upper floors show only when the hero's floor mask starts at their floor; a mask of
// two bits counts by its lowest one.
TEST(ActorScene, LowestFloorOfAMask) {
    struct Case {
        std::uint16_t mask;
        std::int32_t floor;
    };
    const Case cases[] = {{0x0001, 0}, {0x0002, 1}, {0x0006, 1}, {0x0004, 2}, {0x8000, 15}, {0x0000, 16}};
    for (const Case& c : cases) EXPECT_EQ(lowest_floor(c.mask), c.floor) << c.mask;
}

TEST(ActorScene, AnchorAndFacing) {
    double ax = 0.0, ay = 0.0;
    actor_anchor(53.66563, 0.0, ax, ay);
    EXPECT_NEAR(ax, 48.0, 1e-9);
    EXPECT_NEAR(ay, 24.0, 1e-9);

    double c = 0.0, s = 0.0;
    actor_facing(0.0, 0.0, c, s);  // no direction: facing (1, 0)
    EXPECT_EQ(c, 1.0);
    EXPECT_EQ(s, 0.0);
    actor_facing(1.0, 1.0, c, s);  // down the screen
    EXPECT_NEAR(c, 0.0, 1e-12);
    EXPECT_NEAR(s, 1.0, 1e-12);
    actor_facing(1.0, -1.0, c, s);  // to the right
    EXPECT_NEAR(c, 1.0, 1e-12);
    EXPECT_NEAR(s, 0.0, 1e-12);
}

TEST(ActorScene, HitsFrontMostFirst) {
    std::vector<ActorHit> hits(4);
    const double ys[] = {10.0, 30.0, 20.0, 30.0};
    for (std::size_t i = 0; i < hits.size(); ++i) {
        hits[i].id = static_cast<std::uint32_t>(i);
        hits[i].anchor_y = ys[i];
    }
    const std::vector<ActorHit> sorted = hits_front_first(hits);
    ASSERT_EQ(sorted.size(), 4u);
    // Nearer to the viewer (larger y) first; equal places keep their drawing order.
    EXPECT_EQ(sorted[0].id, 1u);
    EXPECT_EQ(sorted[1].id, 3u);
    EXPECT_EQ(sorted[2].id, 2u);
    EXPECT_EQ(sorted[3].id, 0u);
}

}  // namespace
}  // namespace orvane::scene
