#include "data/os_random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace orvane {
namespace {

TEST(OsRandomTest, TheSystemSourceNeverRepeatsItself) {
    // 128 bits twice: equal blocks (or zero blocks) mean the source is not random at all.
    std::array<std::uint8_t, 16> a{}, b{}, zero{};
    os_random_fill(a.data(), a.size());
    os_random_fill(b.data(), b.size());
    EXPECT_NE(a, b);
    EXPECT_NE(a, zero);
    EXPECT_NE(b, zero);

    // A longer request is filled to its end.
    std::vector<std::uint8_t> big(4096, 0);
    os_random_fill(big.data(), big.size());
    EXPECT_GT(std::count_if(big.end() - 64, big.end(), [](std::uint8_t v) { return v != 0; }), 32);

    std::vector<std::uint32_t> draws;
    for (int i = 0; i < 16; ++i) draws.push_back(os_random());
    std::sort(draws.begin(), draws.end());
    EXPECT_EQ(std::adjacent_find(draws.begin(), draws.end()), draws.end());
}

}  // namespace
}  // namespace orvane
