/*
 * Checks that equal seeds replay equal draws and that zero draws are repeated.
 */
#include "net/os_random.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace orvane::net {
namespace {

TEST(OsRandomTest, SeededSourcesReplayAndNonZeroDrawsSkipZero) {
    RandomSource a = seeded_random(7), b = seeded_random(7);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a(), b());
    EXPECT_NE(seeded_random(0)(), 0u);

    // The lambda yields 0, 0, 42, so the helper must call it exactly three times.
    int calls = 0;
    EXPECT_EQ(nonzero_draw([&] { return ++calls < 3 ? 0u : 42u; }), 42u);
    EXPECT_EQ(calls, 3);
    EXPECT_NE(nonzero_draw([] { return 0u; }), 0u);  // a broken source does not hang
}

}  // namespace
}  // namespace orvane::net
