/*
 * Writes small archives to a temporary directory, opens them with PakArchive and checks the header
 * fields, the directory and the end worked out for each entry. That end comes from the sorted list
 * of distinct data offsets and the file size, not from the entry's own size field. The last test
 * checks read_tagged_header, which does similar checks on bytes already in memory. Broken input is
 * compared by its full message.
 */
#include "data/pak_archive.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sample_game/pak_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace {

using orvane::PakArchive;
using orvane::sample::PakRawEntry;

// The constructor reads the header and directory, so building the object is enough to bring out
// the error.
std::string open_error(const std::string& path) {
    return orvane::test::error_of<std::exception>([&] { PakArchive pak(path); });
}

TEST(PakArchive, ReadsHeaderDirectoryAndEntryEnds) {
    orvane::test::TempDir dir;
    // Three directory entries of 12 bytes follow the 256-byte header, so the data starts at 292.
    // The middle slot is empty and takes no data.
    auto file = orvane::sample::pak_archive_file("TEX", 3, {{2, {1, 2, 3}}, {0, {}}, {7, {4, 5}}});
    file[8] = 0xAB;
    orvane::test::write_bytes(dir.path() / "a.pak", file);

    const PakArchive pak(dir.str("a.pak"));
    EXPECT_EQ(pak.tag, "TEX");
    EXPECT_EQ(pak.version, 3);
    EXPECT_EQ(pak.count, 3u);
    ASSERT_EQ(pak.header.size(), 256u);
    EXPECT_EQ(pak.header[8], 0xAB);
    EXPECT_EQ(pak.path(), dir.str("a.pak"));
    const std::uint32_t data = 256 + 36;
    EXPECT_EQ(pak.entry(0).state, 2u);
    EXPECT_EQ(pak.entry(0).offset, data);
    EXPECT_EQ(pak.entry(0).size, 3u);
    EXPECT_EQ(pak.entry(2).offset, data + 3);
    // The empty slot adds no offset. Entry 0 ends where entry 2 starts, and entry 2, the last
    // block, ends with the file.
    EXPECT_EQ(pak.entry_offsets, (std::vector<std::uint32_t>{data, data + 3}));
    EXPECT_EQ(pak.entry_end(0), data + 3);
    EXPECT_EQ(pak.entry_end(1), data);  // empty slot: the first data block
    EXPECT_EQ(pak.entry_end(2), file.size());
    EXPECT_EQ(pak.file->read(pak.entry(2).offset, 2), (std::vector<std::uint8_t>{4, 5}));
}

TEST(PakArchive, SharedGapsAndStrayOffsets) {
    orvane::test::TempDir dir;
    // 256 + 60 = 316. With 20 data bytes the file ends at 336, so data + 10 = 326 lies inside and
    // data + 50 = 366 does not.
    const std::uint32_t data = 256 + 5 * 12;
    // Two slots share a block, one points into the directory, one past the end, and the
    // last block's size field is wrong.
    const std::vector<PakRawEntry> entries = {
        {1, data, 4}, {1, data, 4}, {1, 100, 9}, {1, data + 10, 999}, {1, data + 50, 1}};
    const auto file = orvane::sample::pak_raw_file("MDL", 1, entries, std::vector<unsigned char>(20, 9));
    orvane::test::write_bytes(dir.path() / "b.pak", file);

    const PakArchive pak(dir.str("b.pak"));
    // The shared offset is listed once, and the stray offsets 100 and 366 are left out.
    EXPECT_EQ(pak.entry_offsets, (std::vector<std::uint32_t>{data, data + 10}));
    EXPECT_EQ(pak.entry_end(0), data + 10);
    EXPECT_EQ(pak.entry_end(1), data + 10);
    // An offset in front of the data gets the start of the first block as its end.
    EXPECT_EQ(pak.entry_end(2), data);
    EXPECT_EQ(pak.entry_end(3), file.size());
    // The end, 336, lies before this entry's own offset, 366. Code that takes end minus offset
    // must compare first, or the unsigned result wraps.
    EXPECT_EQ(pak.entry_end(4), file.size());
}

TEST(PakArchive, RecordFilesAndEmptyArchives) {
    orvane::test::TempDir dir;
    // Just a header with a count of 5000 and no directory behind it. It opens under the tag WPN
    // and keeps the count, while a bare TEX header with a count fails in the Errors test.
    orvane::test::write_bytes(dir.path() / "w.pak", orvane::sample::pak_header("WPN", 1, 5000));
    const PakArchive records(dir.str("w.pak"));
    EXPECT_EQ(records.count, 5000u);
    EXPECT_TRUE(records.entries.empty());
    // Caught by hand because both the type and the message matter; FAIL covers the case that
    // nothing is thrown.
    try {
        records.entry(0);
        FAIL();
    } catch (const std::out_of_range& e) {
        EXPECT_EQ(std::string(e.what()), "PAK-Eintrag 0 fehlt in " + dir.str("w.pak"));
    }

    orvane::test::write_bytes(dir.path() / "e.pak", orvane::sample::pak_archive_file("TEX", 1, {}));
    const PakArchive empty(dir.str("e.pak"));
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_TRUE(empty.entry_offsets.empty());
    // This index would be negative as a signed 32-bit number, so a signed bounds check would let
    // it through.
    EXPECT_THROW(empty.entry(4000000000u), std::out_of_range);
}

TEST(PakArchive, Errors) {
    orvane::test::TempDir dir;
    orvane::test::write_bytes(dir.path() / "short.pak", std::vector<std::uint8_t>(255, 0));
    EXPECT_EQ(open_error(dir.str("short.pak")), "PAK zu klein: " + dir.str("short.pak"));

    // A directory that ends exactly at the end of the file is fine; one entry more is not.
    auto exact = orvane::sample::pak_header("TEX", 1, 2);
    exact.resize(256 + 24, 0);
    orvane::test::write_bytes(dir.path() / "exact.pak", exact);
    EXPECT_EQ(PakArchive(dir.str("exact.pak")).entries.size(), 2u);
    auto over = orvane::sample::pak_header("TEX", 1, 3);
    over.resize(256 + 24, 0);
    orvane::test::write_bytes(dir.path() / "over.pak", over);
    EXPECT_EQ(open_error(dir.str("over.pak")), "PAK-Verzeichnis länger als die Datei: " + dir.str("over.pak"));
    // A count whose directory passes 32 bits.
    orvane::test::write_bytes(dir.path() / "huge.pak", orvane::sample::pak_header("TEX", 1, 0xFFFFFFFFu));
    // In 32 bits 0xFFFFFFFF * 12 + 256 wraps to 244, which is less than the 256 bytes present, so
    // the sum has to be made in a wider type.
    EXPECT_EQ(open_error(dir.str("huge.pak")), "PAK-Verzeichnis länger als die Datei: " + dir.str("huge.pak"));

    EXPECT_EQ(open_error(dir.str("missing.pak")), "Datei nicht lesbar: " + dir.str("missing.pak"));
}

// "x.pak" is just the name put into the message; the bytes come from the view.
std::string header_error(const std::vector<unsigned char>& bytes, const std::string& tag, std::uint8_t version) {
    return orvane::test::error_of<std::runtime_error>(
        [&] { orvane::read_tagged_header(orvane::ByteView(bytes.data(), bytes.size()), "x.pak", tag, version); });
}

TEST(ReadTaggedHeader, ChecksTagVersionAndDirectory) {
    auto file = orvane::sample::pak_header("ITM", 2, 2);
    file.resize(256 + 24, 0);
    EXPECT_EQ(orvane::read_tagged_header(orvane::ByteView(file.data(), file.size()), "x.pak", "ITM", 2), 2u);
    // A wrong tag, a wrong version and a header cut to 255 bytes share one message, which names
    // the expected tag.
    EXPECT_EQ(header_error(file, "OBJ", 2), "keine OBJ-Datei: x.pak");
    EXPECT_EQ(header_error(file, "ITM", 3), "keine ITM-Datei: x.pak");
    EXPECT_EQ(header_error(std::vector<unsigned char>(file.begin(), file.begin() + 255), "ITM", 2),
              "keine ITM-Datei: x.pak");
    file.pop_back();
    EXPECT_EQ(header_error(file, "ITM", 2), "Verzeichnis länger als die Datei: x.pak");
    // 357913920 * 12 + 256 is exactly 2^32, so a 32-bit sum would be 0 and pass the length check.
    auto big = orvane::sample::pak_header("ITM", 2, 357913920u);
    EXPECT_EQ(header_error(big, "ITM", 2), "Verzeichnis länger als die Datei: x.pak");
}

}  // namespace
