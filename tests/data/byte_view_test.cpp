/*
 * Checks bounds-checked reads on a byte buffer through ByteView, which reads at an absolute
 * offset, and ByteReader, which wraps a view and moves pos forward. Both report a range error as
 * std::out_of_range with a German text that names the failing method. The reader's reads go
 * through the view, so their error text is the view's own.
 */
#include "data/byte_view.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>
#include "support/error_text.hpp"

namespace orvane {
namespace {

TEST(ByteView, ReadsLittleEndianUnaligned) {
    const std::vector<std::uint8_t> b = {0x01, 0x02, 0x03, 0x04, 0x05, 0x00, 0x00, 0x80, 0x3F};
    ByteView v(b);
    EXPECT_EQ(v.read<std::uint8_t>(0), 0x01);
    EXPECT_EQ(v.read<std::uint16_t>(1), 0x0302);
    EXPECT_EQ(v.read<std::uint32_t>(1), 0x05040302u);
    EXPECT_EQ(v.read<std::int8_t>(8), 0x3F);
    // Bytes 6 and 7 are 0x00 and 0x80, so the value is 0x8000, which is -32768 once signed.
    EXPECT_EQ(v.read<std::int16_t>(6), static_cast<std::int16_t>(0x8000));
    EXPECT_FLOAT_EQ(v.read<float>(5), 1.0f);
}

TEST(ByteView, BoundsChecks) {
    const std::vector<std::uint8_t> b(10);
    ByteView v(b);
    const std::string read_err = "ByteView::read außerhalb des Bereichs";
    const std::string sub_err = "ByteView::sub außerhalb des Bereichs";
    // Four bytes from offset 7 would end at 11 in a 10-byte buffer, while offset 6 ends exactly at
    // 10.
    EXPECT_EQ(test::error_of<std::out_of_range>([&] { v.read<std::uint32_t>(7); }), read_err);
    EXPECT_NO_THROW(v.read<std::uint32_t>(6));
    EXPECT_EQ(test::error_of<std::out_of_range>([&] { v.read<std::uint8_t>(10); }), read_err);
    // Offset + 4 wraps to 2 here, so a check that adds first would let this read through.
    EXPECT_EQ(
        test::error_of<std::out_of_range>([&] { v.read<std::uint32_t>(std::numeric_limits<std::size_t>::max() - 1); }),
        read_err);

    EXPECT_EQ(v.sub(10, 0).size, 0u);
    EXPECT_EQ(v.sub(2, 8).data, b.data() + 2);
    EXPECT_EQ(test::error_of<std::out_of_range>([&] { v.sub(2, 9); }), sub_err);
    EXPECT_EQ(test::error_of<std::out_of_range>([&] { v.sub(11, 0); }), sub_err);
    EXPECT_EQ(test::error_of<std::out_of_range>([&] { v.sub(1, std::numeric_limits<std::size_t>::max()); }), sub_err);
}

TEST(ByteReader, AdvancesAndStopsAtTheEnd) {
    const std::vector<std::uint8_t> b = {1, 0, 2, 0, 0, 0, 9};
    ByteReader r{ByteView(b)};
    EXPECT_EQ(r.read<std::uint16_t>(), 1);
    EXPECT_EQ(r.read<std::uint32_t>(), 2u);
    EXPECT_EQ(r.remaining(), 1u);
    EXPECT_EQ(test::error_of<std::out_of_range>([&] { r.read<std::uint16_t>(); }),
              "ByteView::read außerhalb des Bereichs");
    // The failed read left pos at 6, so the last byte can still be skipped.
    EXPECT_EQ(r.pos, 6u);
    EXPECT_EQ(test::error_of<std::out_of_range>([&] { r.skip(2); }), "ByteReader::skip außerhalb des Bereichs");
    r.skip(r.remaining());
    EXPECT_EQ(r.remaining(), 0u);
    EXPECT_EQ(test::error_of<std::out_of_range>([&] { r.skip(1); }), "ByteReader::skip außerhalb des Bereichs");
    EXPECT_NO_THROW(r.skip(0));
}

}  // namespace
}  // namespace orvane
