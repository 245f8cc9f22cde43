/*
 * Checks the ZIP reader with archives built in memory, written to a temporary directory and opened
 * from there. Opening reads the end record and the central directory, so damage there must fail in
 * the constructor; local headers, sizes, packed data and CRC-32 are judged only when an entry is
 * extracted. Broken archives come from the writer's overrides or from patching single header
 * fields in the finished bytes. The expected messages are compared as exact texts in most places,
 * so rewording an error in the reader means changing it here.
 */
#include "launcher/zip_archive.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample_game/zip_writer.hpp"
#include "support/error_text.hpp"
#include "support/outside_names.hpp"
#include "support/temp_dir.hpp"

namespace {

using orvane::ZipArchive;
using orvane::sample::ZipItem;

std::vector<unsigned char> text_bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Method 0 stores the data as it is, 8 packs it with deflate.
ZipItem zip_item(const std::string& name, const std::string& data, std::uint16_t method = 0) {
    ZipItem z;
    z.name = name;
    z.data = text_bytes(data);
    z.method = method;
    return z;
}

// ZIP fields are little-endian. Higher bits of v are dropped, which put32 relies on when it passes
// its whole value for the low half. The field must already exist, as nothing is appended.
void put16(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}
void put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    put16(b, at, v);
    put16(b, at + 2, v >> 16);
}

class ZipArchiveTest : public ::testing::Test {
protected:
    // A second call with the same name replaces the file, so an archive has to be opened before
    // the next one is put there.
    std::string put(const std::vector<unsigned char>& bytes, const std::string& name = "a.zip") {
        orvane::test::write_bytes(dir.path() / name, {bytes.begin(), bytes.end()});
        return dir.str(name);
    }
    std::string open_error(const std::vector<unsigned char>& bytes) {
        const std::string path = put(bytes);
        // The object is made only for the error its constructor throws.
        return orvane::test::error_of([&] { ZipArchive zip(path); });
    }
    // The error of extracting the only entry.
    std::string extract_error(const std::vector<unsigned char>& bytes) {
        // Opened outside error_of: the directory has to be accepted, and an error at this point
        // fails the test instead of passing for an extraction error.
        ZipArchive zip(put(bytes));
        return orvane::test::error_of([&] { zip.extract(zip.entries().at(0)); });
    }
    // The framework builds a new fixture for each test, so tests don't see each other's files.
    orvane::test::TempDir dir;
};

TEST_F(ZipArchiveTest, ListsAndExtractsStoredAndDeflatedEntries) {
    // 70000 bytes are more than the 65535 that a stored deflate block can hold, which forces the
    // second block.
    std::string big(70000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 7) big[i] = static_cast<char>('a' + i % 26);
    ZipItem stored_block = zip_item("data/big.bin", big, 8);
    stored_block.deflate = orvane::sample::DeflateKind::stored;  // two stored deflate blocks
    const std::vector<ZipItem> items = {zip_item("readme.txt", "hello"), zip_item("data/", ""),
                                        zip_item("data/x.txt", big, 8), stored_block, zip_item("empty.txt", "", 8)};
    ZipArchive zip(put(orvane::sample::zip_file(items)));

    ASSERT_EQ(zip.entries().size(), 5u);
    const auto& e = zip.entries();
    EXPECT_EQ(e[0].name, "readme.txt");
    EXPECT_EQ(e[0].method, 0);
    EXPECT_FALSE(e[0].isDir);
    EXPECT_TRUE(e[1].isDir);
    EXPECT_EQ(e[2].method, 8);
    EXPECT_EQ(e[2].uncompressedSize, big.size());
    // Shows that this entry was really compressed, so that extracting it runs through more than
    // stored blocks.
    EXPECT_LT(e[2].compressedSize, big.size());
    EXPECT_EQ(zip.extract(e[0]), std::vector<std::uint8_t>({'h', 'e', 'l', 'l', 'o'}));
    EXPECT_EQ(zip.extract(e[2]), std::vector<std::uint8_t>(big.begin(), big.end()));
    EXPECT_EQ(zip.extract(e[3]), std::vector<std::uint8_t>(big.begin(), big.end()));
    EXPECT_TRUE(zip.extract(e[4]).empty());
}

TEST_F(ZipArchiveTest, EmptyArchiveAndTooShortFile) {
    ZipArchive empty(put(orvane::sample::zip_file({})));
    EXPECT_TRUE(empty.entries().empty());

    // The end record alone takes 22 bytes, so 21 can't be an archive whatever they contain.
    const std::string path = put(std::vector<unsigned char>(21, 0), "short.zip");
    EXPECT_EQ(orvane::test::error_of([&] { ZipArchive zip(path); }), path + ": kein ZIP (zu kurz)");
}

TEST_F(ZipArchiveTest, FindsEndRecordBehindCommentAndSkipsFalseSignature) {
    std::string comment(100, 'c');
    // A signature inside the comment whose own comment length would run past the file.
    comment.replace(40, 4, std::string("PK\x05\x06", 4));
    // The comment length stands 20 bytes into an end record, here at 40 + 20 = 60. 0x7F7F is
    // 32639, while only 38 bytes follow the false record, so the search must go on to the real
    // one.
    comment[60] = '\x7F';
    comment[61] = '\x7F';
    ZipArchive zip(put(orvane::sample::zip_file({zip_item("a.txt", "abc")}, comment)));
    ASSERT_EQ(zip.entries().size(), 1u);
    EXPECT_EQ(zip.entries()[0].name, "a.txt");
}

TEST_F(ZipArchiveTest, RefusesBrokenDirectories) {
    // zip_layout also gives the positions of the headers, which the patches below use as a base
    // for field offsets.
    const auto base = orvane::sample::zip_layout({zip_item("a.txt", "abc"), zip_item("b.txt", "de")});
    const std::size_t end = base.end_record;
    // Holds because the end record follows the last central header directly.
    const auto directory_size = static_cast<std::uint32_t>(end - base.central_headers[0]);
    struct Case {
        const char* what;
        // Changes a copy of the good archive in place.
        std::function<void(std::vector<unsigned char>&)> patch;
        std::string error;  // after "<path>: "
    };
    // In the end record, +4 and +6 are disk numbers, +8 and +10 the entry counts for this disk and
    // in total, +12 the directory's size and +16 its offset. Both counts are patched together
    // where the total is meant, since unequal counts are taken for a split archive. 0xFFFF and
    // 0xFFFFFFFF are the marks that send a reader to ZIP64 fields. Entries are numbered from 0 in
    // the messages: "Eintrag 1" is b.txt.
    const std::vector<Case> cases = {
        {"no end record", [&](auto& b) { b[end] = 'X'; }, "kein ZIP (Ende des Verzeichnisses fehlt)"},
        {"zip64 count", [&](auto& b) { put16(b, end + 10, 0xFFFF); }, "ZIP64 wird nicht unterstützt"},
        {"zip64 size", [&](auto& b) { put32(b, end + 12, 0xFFFFFFFF); }, "ZIP64 wird nicht unterstützt"},
        {"zip64 offset", [&](auto& b) { put32(b, end + 16, 0xFFFFFFFF); }, "ZIP64 wird nicht unterstützt"},
        {"second disk", [&](auto& b) { put16(b, end + 4, 1); }, "Archiv aus mehreren Teilen wird nicht unterstützt"},
        {"directory disk", [&](auto& b) { put16(b, end + 6, 1); }, "Archiv aus mehreren Teilen wird nicht unterstützt"},
        {"entries here", [&](auto& b) { put16(b, end + 8, 1); }, "Archiv aus mehreren Teilen wird nicht unterstützt"},
        {"directory outside",
         [&](auto& b) { put32(b, end + 16, static_cast<std::uint32_t>(base.central_headers[0] + 1000)); },
         "zentrales Verzeichnis außerhalb der Datei"},
        {"wrong signature", [&](auto& b) { b[base.central_headers[1]] = 'X'; },
         "Eintrag 1 im zentralen Verzeichnis kaputt"},
        {"more entries than directory", [&](auto& b) { put16(b, end + 8, 3), put16(b, end + 10, 3); },
         "Eintrag 2 im zentralen Verzeichnis kaputt"},
        // A count that wrapped past 65,535, or a directory larger than its entries: refused, not
        // read in part.
        {"fewer counted than listed", [&](auto& b) { put16(b, end + 8, 1), put16(b, end + 10, 1); },
         "zentrales Verzeichnis enthält mehr als 1 Einträge"},
        {"none counted", [&](auto& b) { put16(b, end + 8, 0), put16(b, end + 10, 0); },
         "zentrales Verzeichnis enthält mehr als 0 Einträge"},
        {"directory larger than its entries", [&](auto& b) { put32(b, end + 12, directory_size + 4); },
         "Größe des zentralen Verzeichnisses passt nicht: " + std::to_string(directory_size + 4) + " statt " +
             std::to_string(directory_size) + " Byte"},
        {"zip64 entry size", [&](auto& b) { put32(b, base.central_headers[1] + 24, 0xFFFFFFFF); },
         "ZIP64 wird nicht unterstützt (b.txt)"},
        {"zip64 entry offset", [&](auto& b) { put32(b, base.central_headers[0] + 42, 0xFFFFFFFF); },
         "ZIP64 wird nicht unterstützt (a.txt)"},
    };
    for (const Case& c : cases) {
        // A fresh copy, so that the patches don't add up.
        auto bytes = base.bytes;
        c.patch(bytes);
        EXPECT_EQ(open_error(bytes), dir.str("a.zip") + ": " + c.error) << c.what;
    }

    // Name and extra field must lie inside the directory; these errors name no path.
    auto long_name = base.bytes;
    // The name length stands at +28 of a central header and the extra field's length at +30; 500
    // runs past the directory in both cases.
    put16(long_name, base.central_headers[1] + 28, 500);
    EXPECT_EQ(open_error(long_name), "ByteView::sub außerhalb des Bereichs");
    auto long_extra = base.bytes;
    put16(long_extra, base.central_headers[1] + 30, 500);
    EXPECT_EQ(open_error(long_extra), "ByteReader::skip außerhalb des Bereichs");
}

TEST_F(ZipArchiveTest, RefusesFilesOf4GiB) {
    const std::string path = dir.str("huge.zip");
    orvane::test::write_bytes(path, {});
    std::error_code ec;
    // One byte more than the largest 32-bit size, 0xFFFFFFFF.
    std::filesystem::resize_file(path, 0x100000000ull, ec);  // sparse: costs no disk space
    if (ec) GTEST_SKIP() << "no sparse file here";
    EXPECT_EQ(orvane::test::error_of([&] { ZipArchive zip(path); }),
              path + ": größer als 4 GB (ZIP64 wird nicht unterstützt)");
}

// Flag bit 0x0800 declares a name to be UTF-8. Without it byte 0x81 is ü in code page 437 and
// becomes C3 BC; with it the byte is kept, although alone it is not valid UTF-8. ASCII names come
// out the same either way.
TEST_F(ZipArchiveTest, NamesFromCodePage437UnlessMarkedUtf8) {
    ZipItem dos = zip_item("x\x81.txt", "1");
    ZipItem utf8 = zip_item("x\x81.txt", "2");
    utf8.flags = 0x0800;
    ZipArchive zip(put(orvane::sample::zip_file({dos, utf8, zip_item("plain.txt", "3")})));
    EXPECT_EQ(zip.entries()[0].name, "x\xC3\xBC.txt");
    EXPECT_EQ(zip.entries()[1].name, "x\x81.txt");
    EXPECT_EQ(zip.entries()[2].name, "plain.txt");
    EXPECT_EQ(orvane::cp437_to_utf8("\xE1\xFF\x9E", false), "\xC3\x9F\xC2\xA0\xE2\x82\xA7");  // ß, no-break space, ₧
}

TEST_F(ZipArchiveTest, SymlinkOnlyFromUnix) {
    ZipItem dos_same_bits = orvane::sample::zip_symlink("other", "x");
    // The high byte of this field names the system that made the entry. 20 leaves it 0, which
    // stands for DOS, so the Unix file mode in the attributes must not count.
    dos_same_bits.made_by = 20;
    ZipArchive zip(put(orvane::sample::zip_file({orvane::sample::zip_symlink("link", "/etc"), dos_same_bits})));
    EXPECT_TRUE(zip.entries()[0].isSymlink);
    EXPECT_FALSE(zip.entries()[1].isSymlink);
}

TEST_F(ZipArchiveTest, RefusesBadEntriesOnExtraction) {
    struct Case {
        const char* what;
        ZipItem entry;
        std::string error;
    };
    // Takes the entry by value and returns the changed copy, so plain and packed serve all cases
    // unchanged.
    auto with = [](ZipItem z, auto change) {
        change(z);
        return z;
    };
    const ZipItem plain = zip_item("a.txt", "abcde");
    const ZipItem packed = zip_item("a.txt", "abcde", 8);
    // The cases also fix the order of the checks. A stored entry with one size over 512 MiB
    // reports the limit, not the unequal sizes; with both sizes at the limit it gets as far as
    // looking for the data. A packed entry that yields 5 bytes instead of 4 is unpacked and then
    // counted, while 5000 instead of 10 is stopped inside inflate.
    const std::vector<Case> cases = {
        {"encrypted", with(plain, [](ZipItem& z) { z.flags = 1; }), "a.txt: verschlüsselt, wird nicht unterstützt"},
        {"method 12", with(plain, [](ZipItem& z) { z.method = 12; }), "a.txt: Packverfahren 12 wird nicht unterstützt"},
        {"too large", with(plain, [](ZipItem& z) { z.uncompressed_size = 0x20000001; }),
         "a.txt: Eintrag größer als 512 MB"},
        {"too large packed", with(packed, [](ZipItem& z) { z.compressed_size = 0x20000001; }),
         "a.txt: Eintrag größer als 512 MB"},
        // 512 MiB itself passes the limit and fails only because the data is not there.
        {"exactly the limit", with(plain, [](ZipItem& z) { z.compressed_size = z.uncompressed_size = 0x20000000; }),
         "a.txt: Daten außerhalb der Datei"},
        {"sizes differ", with(plain, [](ZipItem& z) { z.uncompressed_size = 4; }), "a.txt: Größen passen nicht"},
        {"one byte more", with(packed, [](ZipItem& z) { z.uncompressed_size = 4; }), "a.txt: entpackt 5 statt 4 Byte"},
        {"fewer bytes", with(packed, [](ZipItem& z) { z.uncompressed_size = 9; }), "a.txt: entpackt 5 statt 9 Byte"},
        {"far more", with(zip_item("a.txt", std::string(5000, 'z'), 8), [](ZipItem& z) { z.uncompressed_size = 10; }),
         "inflate: mehr Ausgabe als erlaubt"},
        {"crc", with(plain, [](ZipItem& z) { z.crc = 1; }), "a.txt: CRC-32 falsch"},
        {"broken stream",
         with(packed,
              [](ZipItem& z) {
                  // Deflate reads from the lowest bit: 1 for the last block, then two bits of
                  // type, here 3, which the format leaves undefined.
                  z.payload = std::vector<unsigned char>{0xFF, 0xFF};
              }),
         "inflate: Blocktyp 3 gibt es nicht"},
    };
    for (const Case& c : cases) EXPECT_EQ(extract_error(orvane::sample::zip_file({c.entry})), c.error) << c.what;

    auto layout = orvane::sample::zip_layout({plain});
    auto no_local = layout.bytes;
    // The only entry's local header starts at byte 0, so this spoils its signature.
    no_local[0] = 'X';
    EXPECT_EQ(extract_error(no_local), "a.txt: lokaler Kopf fehlt");
    auto long_local_name = layout.bytes;
    // The name length at +26 of the local header decides where the data starts: 30 + 200 lies
    // behind the end of this small archive.
    put16(long_local_name, 26, 200);
    EXPECT_EQ(extract_error(long_local_name), "a.txt: Daten außerhalb der Datei");
    auto far_offset = layout.bytes;
    // +42 is the offset of the local header. The archive still opens, as the offset is followed
    // only on extraction.
    put32(far_offset, layout.central_headers[0] + 42, 100000);
    EXPECT_NE(extract_error(far_offset).find("Lesen hinter dem Dateiende"), std::string::npos);
}

// The reader's errors name the archive and its entries in one quoting, on one line: a NUL would
// cut the message where Windows shows it, a line break would forge a line.
TEST_F(ZipArchiveTest, ErrorsShowNamesQuotedOnOneLine) {
    std::size_t named_rows = 0;  // rows whose name this system takes for a file
    for (const orvane::test::OutsideName& n : orvane::test::outside_names()) {
        SCOPED_TRACE(n.shown);
        ZipItem entry = zip_item(n.raw, "abcde");
        entry.flags = 0x0800;  // the name's bytes as they stand
        auto layout = orvane::sample::zip_layout({entry});
        // +20 is the compressed size; the ZIP64 mark makes opening fail with the entry's name in
        // the message.
        put32(layout.bytes, layout.central_headers[0] + 20, 0xFFFFFFFF);
        const std::string zip64 = open_error(layout.bytes);
        EXPECT_EQ(zip64, dir.str("a.zip") + ": ZIP64 wird nicht unterstützt (" + n.shown + ")");
        // The layout above is already built, so this affects only the archive made next, which
        // opens and fails on extraction.
        entry.method = 12;
        const std::string method = extract_error(orvane::sample::zip_file({entry}));
        EXPECT_EQ(method, n.shown + ": Packverfahren 12 wird nicht unterstützt");
        EXPECT_TRUE(orvane::test::one_line(zip64) && orvane::test::one_line(method));
        // Some names can't be used for a file on every system; such rows have been checked as
        // entry names only.
        if (!orvane::test::write_named(dir.str(), n.raw + ".zip", "abc")) continue;
        ++named_rows;
        const std::string path = orvane::join_path(dir.str(), n.raw + ".zip");
        // 3 bytes are too short for an archive, so the error shows the archive's own name, quoted
        // in the same way.
        EXPECT_EQ(orvane::test::error_of([&] { ZipArchive zip(path); }),
                  orvane::join_path(dir.str(), n.shown + ".zip") + ": kein ZIP (zu kurz)");
    }
    // Keeps the file name part from passing because every row was skipped.
    EXPECT_GE(named_rows, 4u);
}

TEST_F(ZipArchiveTest, FlippedDataBitIsCaught) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + "\n";
    auto layout = orvane::sample::zip_layout({zip_item("t.txt", text, 8)});
    // Two places near the start of the entry and one 3 bytes before the directory, at the end of
    // the packed data.
    for (std::size_t at : {std::size_t{40}, std::size_t{100}, layout.central_headers[0] - 3}) {
        auto bytes = layout.bytes;
        bytes[at] ^= 0x10;
        // Where the flipped bit lands decides what notices it: inflate may meet an invalid code,
        // the output may have the wrong length, or the right length with wrong bytes is left to
        // the CRC-32. Any of the three will do.
        const std::string error = extract_error(bytes);
        EXPECT_TRUE(error == "t.txt: CRC-32 falsch" || error.rfind("inflate: ", 0) == 0 ||
                    error.rfind("t.txt: entpackt ", 0) == 0)
            << error;
    }
}

}  // namespace
