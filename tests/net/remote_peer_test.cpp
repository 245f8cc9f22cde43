#include "net/remote_peer.hpp"

#include <gtest/gtest.h>

namespace orvane::net {
namespace {

TEST(SnapshotBufferTest, KeepsTheSendersOrderAndSamplesBehindTime) {
    SnapshotBuffer b;
    HeroState s;
    double speed = -1;
    EXPECT_FALSE(b.sample(0, s, speed));

    b.push(1000, HeroState{0, 0, 0, 1, 0}, 10.0);
    b.push(1050, HeroState{10, 0, 0, 1, 0}, 10.05);
    b.push(1050, HeroState{99, 99, 0, 1, 0}, 10.06);  // not newer: dropped
    b.push(1020, HeroState{77, 77, 0, 1, 0}, 10.07);  // older: dropped
    ASSERT_EQ(b.samples().size(), 2u);

    // 0.1 s behind: halfway between the two samples.
    ASSERT_TRUE(b.sample(10.125, s, speed));
    EXPECT_NEAR(s.x, 5.0f, 1e-3);
    EXPECT_NEAR(speed, 200.0, 1e-6);

    // A jump farther than the snap distance or to another floor is not slid through.
    b.push(1100, HeroState{5000, 0, 0, 1, 0}, 10.1);
    ASSERT_TRUE(b.sample(10.17, s, speed));
    EXPECT_EQ(s.x, 10.0f);
    ASSERT_TRUE(b.sample(10.19, s, speed));
    EXPECT_EQ(s.x, 5000.0f);

    for (std::uint32_t i = 0; i < 100; ++i) b.push(2000 + i * 50, HeroState{}, 11.0 + i * 0.05);
    EXPECT_EQ(b.samples().size(), SnapshotBuffer::max_samples);
}

}  // namespace
}  // namespace orvane::net
