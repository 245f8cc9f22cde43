/*
 * Checks the CRC-32 routine against the standard check value and against a separate implementation
 * from the sample game writer. The third argument carries the CRC of the bytes before, so a buffer
 * can be hashed in pieces.
 */
#include "data/crc32.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sample_game/png_writer.hpp"

namespace {

TEST(Crc32, CheckValueAndChaining) {
    const std::string digits = "123456789";
    const auto* d = reinterpret_cast<const std::uint8_t*>(digits.data());
    EXPECT_EQ(orvane::crc32(d, 9, 0), 0xCBF43926u);
    EXPECT_EQ(orvane::crc32(d + 4, 5, orvane::crc32(d, 4, 0)), 0xCBF43926u);
    // No bytes means the earlier CRC comes back unchanged.
    EXPECT_EQ(orvane::crc32(d, 0, 0x12345678u), 0x12345678u);
}

TEST(Crc32, EveryLengthAndSplitMatchesTheBitwiseDefinition) {
    std::vector<std::uint8_t> data(1200);
    std::uint32_t seed = 1;
    for (auto& v : data) {
        seed = seed * 1664525u + 1013904223u;
        // Bits 23 to 30 of the state become the byte; the unsigned arithmetic wraps, so the data
        // is the same on each run.
        v = static_cast<std::uint8_t>(seed >> 23);
    }
    // Lengths and alignments around the 16- and 64-byte steps of the wide paths.
    for (std::size_t start : {0u, 1u, 7u, 15u}) {
        for (std::size_t n = 0; n + start <= data.size(); n += (n < 300 ? 1 : 97)) {
            ASSERT_EQ(orvane::crc32(data.data() + start, n, 0), orvane::sample::writer_crc32(data.data() + start, n))
                << start << " " << n;
        }
    }
    const std::uint32_t whole = orvane::crc32(data.data(), data.size(), 0);
    for (std::size_t cut : {1u, 63u, 64u, 65u, 600u, 1199u}) {
        EXPECT_EQ(orvane::crc32(data.data() + cut, data.size() - cut, orvane::crc32(data.data(), cut, 0)), whole);
    }
}

}  // namespace
