#include "net/packet_writer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "net/packet_reader.hpp"

namespace orvane::net {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(PacketWriter, WritesLittleEndianAndRoundTrips) {
    PacketWriter w;
    w.put_u8(0x01);
    w.put_u16(0x0302);
    w.put_u32(0x07060504);
    w.put_f32(-2.5f);
    w.put_u64(0x0F0E0D0C0B0A0908ull);
    w.put_bytes(Bytes{0xEE});
    EXPECT_EQ(w.bytes(), (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x00, 0x00, 0x20,
                                0xC0, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0xEE}));

    PacketReader r(w.bytes());
    EXPECT_EQ(r.get_u8(), 0x01);
    EXPECT_EQ(r.get_u16(), 0x0302);
    EXPECT_EQ(r.get_u32(), 0x07060504u);
    EXPECT_EQ(r.get_f32(), -2.5f);
    EXPECT_EQ(r.get_u32(), 0x0B0A0908u);
    EXPECT_EQ(r.get_u32(), 0x0F0E0D0Cu);
    EXPECT_EQ(r.get_u8(), 0xEE);
    EXPECT_TRUE(r.ok());
}

TEST(PacketWriter, StringsAreCutAtCharacterBoundaries) {
    // 300 bytes of two-byte characters: at most 255 bytes, never half a character.
    std::string long_text;
    for (int i = 0; i < 150; ++i) long_text += "\xC3\xA9";
    PacketWriter w;
    w.put_string(long_text, 255);
    ASSERT_EQ(w.bytes()[0], 254);
    ASSERT_EQ(w.bytes().size(), 255u);
    EXPECT_EQ((w.bytes()[254] & 0xC0), 0x80);  // ends on a whole character

    // The 24th byte is the first half of a two-byte character: 23 bytes go out.
    const std::string name = std::string(23, 'a') + "\xC3\xA9" + "b";
    PacketWriter w2;
    w2.put_string(name, 24);
    EXPECT_EQ(w2.bytes()[0], 23);
    EXPECT_EQ(w2.bytes().size(), 24u);

    PacketWriter w3;
    w3.put_string("", 24);
    w3.put_string("abc", 1000);  // the length byte caps at 255 whatever the maximum
    EXPECT_EQ(w3.bytes(), (Bytes{0, 3, 'a', 'b', 'c'}));
}

TEST(PacketWriter, PadsToLengthButNeverShortens) {
    PacketWriter w;
    w.put_bytes(Bytes(14, 0x11));
    w.pad_to(128);
    ASSERT_EQ(w.bytes().size(), 128u);
    EXPECT_EQ(w.bytes()[13], 0x11);
    for (std::size_t i = 14; i < 128; ++i) EXPECT_EQ(w.bytes()[i], 0) << i;
    w.pad_to(16);
    EXPECT_EQ(w.bytes().size(), 128u);
}

}  // namespace
}  // namespace orvane::net
