/*
 * Pins how PacketReader walks a byte buffer: fixed-width values, raw bytes, length-prefixed
 * strings and the unread tail all advance one shared position. The first read that fails also
 * fails the reader, so a caller can read a whole message and check ok() once at the end.
 */
#include "net/packet_reader.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orvane::net {
namespace {

TEST(PacketReader, ReadsLittleEndianUnaligned) {
    // One byte comes first so that the wider values sit at odd offsets: u16 at 1, u32 at 3, float
    // at 7. Bytes 00 00 80 3F are 0x3F800000, which is 1.0f.
    const std::vector<std::uint8_t> b = {0x7F, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0x00, 0x00, 0x80, 0x3F, 0xAA, 0xBB};
    PacketReader r(b);
    EXPECT_EQ(r.get_u8(), 0x7F);
    EXPECT_EQ(r.get_u16(), 0x1234);
    EXPECT_EQ(r.get_u32(), 0x12345678u);
    EXPECT_EQ(r.get_f32(), 1.0f);
    std::uint8_t two[2] = {};
    EXPECT_TRUE(r.get_bytes(two, 2));
    EXPECT_EQ(two[0], 0xAA);
    EXPECT_EQ(two[1], 0xBB);
    EXPECT_TRUE(r.ok());
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(PacketReader, FirstShortReadMakesEveryLaterReadZero) {
    const std::vector<std::uint8_t> b = {1, 2, 3};
    PacketReader r(b);
    // Four bytes are wanted and three are there, so nothing partial comes back.
    EXPECT_EQ(r.get_u32(), 0u);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.get_u8(), 0);  // a byte remains, but the reader stays failed
    EXPECT_EQ(r.get_u16(), 0);
    EXPECT_EQ(r.get_string(24), "");
    EXPECT_TRUE(r.rest().empty());
    std::uint8_t x = 9;
    EXPECT_FALSE(r.get_bytes(&x, 1));
    // A failed copy leaves the destination as it was.
    EXPECT_EQ(x, 9);
    EXPECT_FALSE(r.ok());

    PacketReader empty(nullptr, 0);
    EXPECT_EQ(empty.get_f32(), 0.0f);
    EXPECT_FALSE(empty.ok());
}

TEST(PacketReader, StringsAreLengthPrefixedAndBounded) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::uint32_t max;
        bool ok;
        std::string text;
    };
    std::vector<std::uint8_t> long_ok = {24};
    // The size counts the length byte: 1 + 24 characters.
    long_ok.resize(25, 'x');
    std::vector<std::uint8_t> too_long = {25};
    too_long.resize(26, 'x');
    const Case cases[] = {
        {{0}, 24, true, ""},
        {{3, 'a', 'b', 'c', 'd'}, 24, true, "abc"},
        {long_ok, 24, true, std::string(24, 'x')},
        {too_long, 24, false, ""},                          // longer than the maximum
        {{5, 'a', 'b', 'c', 'd'}, 24, false, ""},           // fewer bytes than announced
        {{}, 24, false, ""},                                // no length byte
        {{2, 0, 0xFF}, 2, true, std::string("\0\xFF", 2)},  // raw bytes: cleaning comes later
    };
    for (const Case& c : cases) {
        PacketReader r(c.bytes);
        EXPECT_EQ(r.get_string(c.max), c.text);
        EXPECT_EQ(r.ok(), c.ok);
    }

    // The length byte is consumed even when the string then fails.
    const std::vector<std::uint8_t> b = {30, 'a'};
    PacketReader r(b);
    r.get_string(24);
    EXPECT_EQ(r.position(), 1u);
}

TEST(PacketReader, RestIsTheUnreadTail) {
    const std::vector<std::uint8_t> b = {1, 2, 3, 4};
    PacketReader r(b);
    r.get_u8();
    ASSERT_EQ(r.rest().size(), 3u);
    EXPECT_EQ(r.rest()[0], 2);
    // A copy of zero bytes succeeds even with a null destination.
    r.get_bytes(nullptr, 0);
    EXPECT_TRUE(r.ok());
}

}  // namespace
}  // namespace orvane::net
