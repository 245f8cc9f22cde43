/*
 * Checks siphash_2_4 against fixed 64-bit results, then checks that one flipped bit in the key or
 * the message changes the hash, and that the overload for a 64-bit word agrees with the one for
 * bytes. The first and last tests fill the key with the same bytes 00 to 0f, so the length-8
 * result also serves as a fixed value for the word form.
 */
#include "data/siphash.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvane {
namespace {

// The reference implementation's vectors: key 00 01 .. 0f, message 00 01 .. (n-1), the
// 8-byte result read little-endian.
TEST(SipHashTest, MatchesTheReferenceVectors) {
    struct Case {
        std::size_t length;
        std::uint64_t mac;
    };
    // SipHash takes the message in 8-byte blocks, so the lengths sit on both sides of block ends:
    // 7, 8, 9, then 15, 16, then 31, 32, 33.
    const Case cases[] = {
        {0, 0x726fdb47dd0e0e31ull},  {1, 0x74f839c593dc67fdull},  {2, 0x0d6c8009d9a94f5aull},
        {3, 0x85676696d7fb7e2dull},  {4, 0xcf2794e0277187b7ull},  {5, 0x18765564cd99a68dull},
        {6, 0xcbc9466e58fee3ceull},  {7, 0xab0200f58b01d137ull},  {8, 0x93f5f5799a932462ull},
        {9, 0x9e0082df0ba9e4b0ull},  {14, 0xf723ca908e7af2eeull}, {15, 0xa129ca6149be45e5ull},
        {16, 0x3f2acc7f57c29bdbull}, {31, 0x32d892fad841c342ull}, {32, 0x7127512f72f27cceull},
        {33, 0xa7f32346f95978e3ull}, {62, 0xe51b38608ef25f57ull}, {63, 0x958a324ceb064572ull},
    };
    SipKey key;
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(i);
    for (const Case& c : cases) {
        std::vector<std::uint8_t> message(c.length);
        for (std::size_t i = 0; i < c.length; ++i) message[i] = std::uint8_t(i);
        EXPECT_EQ(siphash_2_4(key, message), c.mac) << "length " << c.length;
    }
}

TEST(SipHashTest, EveryKeyBitAndMessageBitCounts) {
    SipKey key{};
    const std::vector<std::uint8_t> message{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
    const std::uint64_t base = siphash_2_4(key, message);
    for (std::size_t bit = 0; bit < key.size() * 8; ++bit) {
        SipKey other = key;
        // Bit 13, for example, is byte 1 with mask 0x20.
        other[bit / 8] ^= std::uint8_t(1u << (bit % 8));
        EXPECT_NE(siphash_2_4(other, message), base) << "key bit " << bit;
    }
    for (std::size_t bit = 0; bit < message.size() * 8; ++bit) {
        std::vector<std::uint8_t> other = message;
        other[bit / 8] ^= std::uint8_t(1u << (bit % 8));
        EXPECT_NE(siphash_2_4(key, other), base) << "message bit " << bit;
    }
    // A trailing zero byte is a different message.
    std::vector<std::uint8_t> longer = message;
    // The final block is padded with zeros, so the extra zero alone would change nothing; the
    // length stored in that block, 15 instead of 14, makes the difference.
    longer.push_back(0);
    EXPECT_NE(siphash_2_4(key, longer), base);
}

// The word form is the hash of the word's eight little-endian bytes.
TEST(SipHashTest, AWordHashesAsItsEightBytes) {
    SipKey key;
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = std::uint8_t(i);
    for (const std::uint64_t word : {0ull, 1ull, 0x0706050403020100ull, 20753ull * 7, ~0ull}) {
        std::vector<std::uint8_t> bytes(8);
        for (std::size_t i = 0; i < 8; ++i) bytes[i] = std::uint8_t(word >> (8 * i));
        EXPECT_EQ(siphash_2_4(key, word), siphash_2_4(key, bytes)) << word;
    }
    // Low byte first, this word is 00 01 .. 07, the length-8 message of the reference vectors.
    EXPECT_EQ(siphash_2_4(key, 0x0706050403020100ull), 0x93f5f5799a932462ull);
}

}  // namespace
}  // namespace orvane
