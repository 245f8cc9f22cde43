/*
 * Tests the header check for PAK files whose records follow the header without a directory. The
 * helper builds a file from a tag, version, count and body length, and read_record_pak_header
 * either returns the header or throws an error that starts with the expected tag.
 */
#include "data/record_pak_header.hpp"

#include <gtest/gtest.h>

#include "sample_game/pak_writer.hpp"
#include "support/error_text.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

Bytes file(const std::string& tag, std::uint8_t version, std::uint32_t count, std::size_t body) {
    Bytes b = sample::pak_header(tag, version, count);
    // The body's content plays no part in these tests, only its length does.
    b.resize(b.size() + body, 0xAB);
    return b;
}

TEST(RecordPakHeader, AcceptsRecordsThatFillTheFileExactly) {
    const Bytes ok = file("WPN", 8, 3, 3 * 322);
    const RecordPakHeader h = read_record_pak_header(ByteView(ok), "WPN", 8, 322);
    EXPECT_EQ(h.tag, "WPN");
    EXPECT_EQ(h.version, 8);
    EXPECT_EQ(h.count, 3u);
    // A count of 0 with nothing behind the header is a valid file.
    const Bytes empty = file("CIF", 0, 0, 0);
    EXPECT_EQ(read_record_pak_header(ByteView(empty), "CIF", 0, 86).count, 0u);
}

TEST(RecordPakHeader, RejectsEveryMismatchWithTheExpectedTag) {
    struct Case {
        Bytes bytes;
        std::string tag;
        std::uint8_t version;
        std::uint32_t record_size;
        std::string error;
    };
    Bytes short_file(100, 0);
    // The order of the checks shows here: the 100 zero bytes have a wrong tag too, yet the size is
    // reported. The wrapping case has 70 body bytes, just what 86 x 49941481 leaves in 32 bits, so
    // only a wider product rejects it.
    const Case cases[] = {
        {short_file, "MHP", 1, 198, "MHP: Datei zu klein"},
        {file("CIF", 1, 0, 0), "CIF", 0, 86, "CIF: unerwartete Kennung CIF v1"},
        {file("WPX", 8, 0, 0), "WPN", 8, 322, "WPN: unerwartete Kennung WPX v8"},
        {file("WPN", 8, 2, 2 * 322 + 1), "WPN", 8, 322, "WPN: Datensätze füllen die Datei nicht genau"},
        {file("WPN", 8, 2, 2 * 322 - 1), "WPN", 8, 322, "WPN: Datensätze füllen die Datei nicht genau"},
        // 86 x 0x02FA0BE9 passes 32 bits and wraps to a small number in 32-bit arithmetic.
        {file("CIF", 0, 0x02FA0BE9u, 86u * 0x02FA0BE9u), "CIF", 0, 86, "CIF: Datensätze füllen die Datei nicht genau"},
        {file("MHP", 1, 0xFFFFFFFFu, 0), "MHP", 1, 198, "MHP: Datensätze füllen die Datei nicht genau"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(test::error_of<std::runtime_error>(
                      [&] { read_record_pak_header(ByteView(c.bytes), c.tag, c.version, c.record_size); }),
                  c.error);
    }
}

}  // namespace
}  // namespace orvane
