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

TEST(SnapshotBufferTest, ClockOffsetFallsAtOnceAndRisesTwoMillisecondsASample) {
    SnapshotBuffer b;
    HeroState s;
    double speed = -1;
    b.push(1000, HeroState{0, 0, 0, 1, 0}, 10.0);  // offset 9.0
    // A slower path: each sample comes 0.1 s after the one before though sent 0.05 s apart, and
    // raises the offset by 2 ms only, to 9.010 after five.
    for (std::uint32_t i = 1; i <= 5; ++i) {
        b.push(1000 + 50 * i, HeroState{10.0f * static_cast<float>(i), 0, 0, 1, 0}, 10.0 + 0.1 * i);
    }
    ASSERT_TRUE(b.sample(10.235, s, speed));  // sender time 1.125: between 1.10 and 1.15
    EXPECT_NEAR(s.x, 25.0f, 1e-3);
    EXPECT_NEAR(speed, 200.0, 1e-6);

    // A sample that comes faster than all before it lowers the offset at once (to 9.0).
    b.push(1300, HeroState{60, 0, 0, 1, 0}, 10.30);
    ASSERT_TRUE(b.sample(10.375, s, speed));  // sender time 1.275
    EXPECT_NEAR(s.x, 55.0f, 1e-3);

    // Late samples change nothing: neither the list nor the timeline.
    b.push(1290, HeroState{999, 0, 0, 1, 0}, 10.31);
    b.push(1300, HeroState{999, 0, 0, 1, 0}, 10.32);
    ASSERT_EQ(b.samples().size(), 7u);
    ASSERT_TRUE(b.sample(10.375, s, speed));
    EXPECT_NEAR(s.x, 55.0f, 1e-3);

    // Past the newest sample the last position holds, without extrapolation or speed.
    ASSERT_TRUE(b.sample(20.0, s, speed));
    EXPECT_EQ(s.x, 60.0f);
    EXPECT_EQ(speed, 0.0);
    // Before the oldest the oldest holds.
    ASSERT_TRUE(b.sample(5.0, s, speed));
    EXPECT_EQ(s.x, 0.0f);
}

}  // namespace
}  // namespace orvane::net
