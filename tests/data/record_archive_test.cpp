/*
 * Tests how RecordArchive opens an OBJ file, fetches records through a cache of pages and decodes
 * them into static and floor records. Each test builds the file's bytes with the sample writers,
 * stores them in a TempDir of its own and opens the archive on that path. The layout relied on is
 * a 256-byte header, a directory of 12 bytes per record, then the records, so record i starts at
 * 256 + 12 x count + i x record size. The page tests choose their counts and record numbers from
 * this sum; another layout would move them off the page positions they aim at.
 */
#include "data/record_archive.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sample_game/record_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using test::error_of;

// count records of 64 bytes; record i has i in its type field and a byte pattern elsewhere.
std::vector<unsigned char> static_records(std::uint32_t count) {
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(count) * 64);
    for (std::uint32_t i = 0; i < count; ++i) {
        sample::StaticRecordSpec r;
        r.type = i;
        r.next = i + 1;
        // Negative from record 1 on, so the signed field is filled with high bits as well.
        r.anchor_x = -static_cast<std::int32_t>(i);
        // Cut to 8 bits: record 37 gives 259 - 256 = 3. The pattern repeats after 256 records, so
        // type, next and anchor_x are what tell distant records apart.
        r.filler = static_cast<std::uint8_t>(i * 7);
        std::vector<unsigned char> b = sample::static_record_bytes(r);
        out.insert(out.end(), b.begin(), b.end());
    }
    return out;
}

std::string write_static(const test::TempDir& dir, std::uint32_t count, const std::string& name = "Static.PAK") {
    std::string path = dir.str(name);
    test::write_bytes(path, sample::record_file("OBJ", 1, 64, static_records(count)));
    return path;
}

// Without records there is no directory either, so data_start stays at 256, right behind the
// header. Opening accepts that, and only asking for a record fails, with its number and the path
// in the message.
TEST(RecordArchive, EmptyFloorFileOpensButHasNoRecords) {
    test::TempDir dir;
    std::string path = dir.str("Floor.PAK");
    test::write_bytes(path, sample::record_file("OBJ", 3, 16, {}));
    RecordArchive floor(path, "OBJ", 16);
    EXPECT_EQ(floor.count, 0u);
    EXPECT_EQ(floor.version, 3);
    EXPECT_EQ(floor.data_start, 256u);
    EXPECT_EQ(floor.path(), path);
    EXPECT_EQ(error_of([&] { floor.record(0); }), "Datensatz 0 fehlt in " + path);
    EXPECT_THROW(floor.floor_record(7), std::out_of_range);
}

TEST(RecordArchive, OpeningChecksHeaderSizeAndDirectory) {
    test::TempDir dir;
    // Five records take 256 + 5 x 12 + 5 x 64 = 636 bytes. With five, directory entries 0, 2 and 4
    // are the first, the middle and the last, and the cases below damage exactly these.
    std::vector<unsigned char> good = sample::record_file("OBJ", 1, 64, static_records(5));
    // Works on a copy of good, so each case carries a single fault and its error can come from
    // nothing else.
    auto with = [&](auto change) {
        std::vector<unsigned char> b = good;
        change(b);
        return b;
    };
    // Writes v with the lowest byte first: 1 becomes 01 00 00 00.
    auto set_u32 = [](std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
    };
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        std::string error;  // the path is appended
    };
    // The record count starts at byte 4 of the file. In the directory the damaged word starts at
    // byte 4 of its 12-byte entry, for entry 2 at 256 + 24 + 4 = 284.
    const Case cases[] = {
        {"255 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 255), "PAK zu klein: "},
        {"wrong tag", with([](auto& b) { b[2] = 'B'; }), "keine OBJ-Datei: "},
        {"one byte more", with([](auto& b) { b.push_back(0); }), "Datensätze füllen die Datei nicht genau: "},
        {"one byte less", with([](auto& b) { b.pop_back(); }), "Datensätze füllen die Datei nicht genau: "},
        {"count wraps 32 bits", with([&](auto& b) { set_u32(b, 4, 0xFFFFFFFF); }),
         "Datensätze füllen die Datei nicht genau: "},
        {"entry 0", with([&](auto& b) { set_u32(b, 256 + 4, 0); }), "Verzeichnis nicht lückenlos: "},
        {"entry 2", with([&](auto& b) { set_u32(b, 256 + 24 + 4, 1); }), "Verzeichnis nicht lückenlos: "},
        {"entry 4", with([&](auto& b) { set_u32(b, 256 + 48 + 4, 1); }), "Verzeichnis nicht lückenlos: "},
    };
    for (const Case& c : cases) {
        std::string path = dir.str(std::string(c.what) + ".PAK");
        test::write_bytes(path, c.bytes);
        std::string expected = c.error + path;
        // Directory errors also name the entry after the path. Skipping the 6 characters of "entry
        // " leaves its number, so "entry 4" gives " Eintrag 4"; the labels of these cases must
        // keep that form.
        if (c.error == "Verzeichnis nicht lückenlos: ") expected += std::string(" Eintrag ") + (c.what + 6);
        EXPECT_EQ(error_of([&] { RecordArchive(path, "OBJ", 64); }), expected) << c.what;
    }
    // Entries 1 and 3 are not tested: records are addressed by arithmetic alone.
    std::string gap = dir.str("gap.PAK");
    test::write_bytes(gap, with([&](auto& b) { set_u32(b, 256 + 12 + 4, 0); }));
    EXPECT_NO_THROW(RecordArchive(gap, "OBJ", 64));
}

TEST(RecordArchive, RecordsStraddlingAPageComeBackWhole) {
    test::TempDir dir;
    // 256 + 12 x 2637 = 31900; record 525 starts at 65500 and record 1549 at 131036,
    // each 36 bytes before the end of its page.
    std::string path = write_static(dir, 2637);
    // The page edges are multiples of 65536, so record 525 has 36 bytes in the first page and 28
    // in the second and has to be joined from both.
    RecordArchive archive(path, "OBJ", 64);
    std::vector<unsigned char> all = static_records(2637);
    auto expected = [&](std::uint32_t i) {
        return std::vector<unsigned char>(all.begin() + 64 * i, all.begin() + 64 * (i + 1));
    };
    // Copies the bytes out at once, since a view may point into memory that a later read
    // overwrites.
    auto bytes = [](ByteView v) { return std::vector<unsigned char>(v.data, v.data + v.size); };

    ByteView first = archive.record(525);
    EXPECT_EQ(bytes(first), expected(525));
    EXPECT_EQ(archive.static_record(525).type, 525u);
    EXPECT_EQ(archive.static_record(525).next, 526u);
    ByteView second = archive.record(1549);
    EXPECT_EQ(bytes(second), expected(1549));
    // Both views share the scratch buffer: the second read replaced the first's bytes.
    EXPECT_EQ(first.data, second.data);
    EXPECT_EQ(bytes(first), expected(1549));
    // Records on either side of the boundary come straight from their pages.
    EXPECT_EQ(bytes(archive.record(524)), expected(524));
    // Record 526 starts at 65564, 28 bytes into the second page, where record 525 ends.
    EXPECT_EQ(bytes(archive.record(526)), expected(526));
    // The last record ends with the file at 200668. Its page starts at 196608 and holds only 4060
    // bytes, so this also covers a page that is not full.
    EXPECT_EQ(bytes(archive.record(2636)), expected(2636));
}

TEST(RecordArchive, LeastRecentlyUsedPageIsDroppedAfter96) {
    test::TempDir dir;
    // The directory takes 100 x 1024 x 12 bytes, which puts data_start at 1229056, and the records
    // fill 100 pages' worth of bytes. That leaves room for 97 whole pages of records, one more
    // than the cache keeps.
    const std::uint32_t count = 100 * 1024;
    std::string path = write_static(dir, count);
    RecordArchive archive(path, "OBJ", 64);
    // data_start lies inside page 18, which still holds directory bytes, so the test begins at
    // page 19, the first one with nothing but records.
    const std::uint64_t first_page = archive.data_start / 65536 + 1;
    // A record that starts 128 bytes into page p.
    auto in_page = [&](std::uint64_t p) {
        // For page 19 this is (1245184 + 128 - 1229056) / 64 = 254. data_start is a multiple of 64
        // here, so the division is exact and no record crosses a page edge: one record costs at
        // most one page read.
        return static_cast<std::uint32_t>((p * 65536 + 128 - archive.data_start) / 64);
    };
    auto reads_for = [&](std::uint64_t p) {
        // Only the difference is used, so reads made while opening the file don't count.
        std::uint64_t before = archive.page_reads;
        EXPECT_EQ(archive.static_record(in_page(p)).type, in_page(p));
        return archive.page_reads - before;
    };

    // A first visit to each page must cost exactly one read. Any other number would mean the page
    // was already held or was fetched twice.
    for (std::uint64_t p = 0; p < 97; ++p) ASSERT_EQ(reads_for(first_page + p), 1u) << p;
    EXPECT_EQ(reads_for(first_page + 96), 0u);
    EXPECT_EQ(reads_for(first_page), 1u);  // dropped when the 97th page came in

    RecordArchive fresh(path, "OBJ", 64);
    auto fresh_reads = [&](std::uint64_t p) {
        std::uint64_t before = fresh.page_reads;
        fresh.record(in_page(p));
        return fresh.page_reads - before;
    };
    // Fills a new cache to its limit without dropping a page. The steps below depend on this
    // order: touching first_page again must save it, which a cache that drops the page loaded
    // first would fail.
    for (std::uint64_t p = 0; p < 96; ++p) fresh_reads(first_page + p);
    EXPECT_EQ(fresh_reads(first_page), 0u);       // used again: now the most recent
    EXPECT_EQ(fresh_reads(first_page + 96), 1u);  // drops first_page + 1, the least recent
    EXPECT_EQ(fresh_reads(first_page), 0u);
    EXPECT_EQ(fresh_reads(first_page + 1), 1u);
}

TEST(RecordArchive, FloorRecordSplitsTheTileWord) {
    test::TempDir dir;
    std::string path = dir.str("Floor.PAK");
    std::vector<unsigned char> records = sample::floor_record_bytes({});
    // All bits set shows the width of both tile fields: 131071 is 2^17 - 1 and 32767 is 2^15 - 1,
    // together the 32 bits of one word. It can't show which bits belong to which field; the mixed
    // record with 5 and 3 does that.
    std::vector<unsigned char> all_set(16, 0xFF);
    records.insert(records.end(), all_set.begin(), all_set.end());
    std::vector<unsigned char> mixed = sample::floor_record_bytes({0x11223344, 5, 3, 0xAABBCCDD, 0});
    records.insert(records.end(), mixed.begin(), mixed.end());
    test::write_bytes(path, sample::record_file("OBJ", 1, 16, records));

    RecordArchive floor(path, "OBJ", 16);
    FloorRecord f = floor.floor_record(1);
    EXPECT_EQ(f.floor_param, 0xFFFFFFFFu);
    EXPECT_EQ(f.tile, 131071u);
    EXPECT_EQ(f.second_tile, 32767u);
    EXPECT_EQ(f.floor_extra, 0xFFFFFFFFu);
    EXPECT_EQ(f.next, 0xFFFFFFFFu);
    FloorRecord g = floor.floor_record(2);
    EXPECT_EQ(g.floor_param, 0x11223344u);
    EXPECT_EQ(g.tile, 5u);
    EXPECT_EQ(g.second_tile, 3u);
    EXPECT_EQ(g.floor_extra, 0xAABBCCDDu);
    EXPECT_EQ(g.next, 0u);
}

// The fields get values that differ from one another and from the filler, so a read at a wrong
// offset shows up as a wrong number. The negative anchor_x checks that the sign survives.
TEST(RecordArchive, StaticRecordReadsItsUnalignedFields) {
    test::TempDir dir;
    sample::StaticRecordSpec r;
    r.building_id = 0x01020304;
    r.type = 77;
    r.flags = 0x850;
    r.param_12 = 0xBEEF;
    r.anchor_x = -123456;
    r.anchor_y = 654321;
    r.param_23 = 0x23232323;
    r.param_27 = 0x27272727;
    r.next = 0x31313131;
    r.param_39 = 0x39393939;
    r.floor_value = 0x4343;
    r.param_45 = 0x45;
    r.overlay_params = {1, 2, 3, 4, 5};
    r.param_51 = 0x51;
    r.filler = 0xEE;  // bytes no field is read from
    std::string path = dir.str("Static.PAK");
    test::write_bytes(path, sample::record_file("OBJ", 1, 64, sample::static_record_bytes(r)));

    RecordArchive archive(path, "OBJ", 64);
    StaticRecord s = archive.static_record(0);
    EXPECT_EQ(s.object_id, r.building_id);
    EXPECT_EQ(s.type, r.type);
    EXPECT_EQ(s.flags, r.flags);
    EXPECT_EQ(s.param_12, r.param_12);
    EXPECT_EQ(s.anchor_x, r.anchor_x);
    EXPECT_EQ(s.anchor_y, r.anchor_y);
    EXPECT_EQ(s.first_floor, r.param_23);
    EXPECT_EQ(s.param_27, r.param_27);
    EXPECT_EQ(s.next, r.next);
    EXPECT_EQ(s.param_39, r.param_39);
    EXPECT_EQ(s.floor_value, r.floor_value);
    EXPECT_EQ(s.floor_grid, r.param_45);
    EXPECT_EQ(s.overlay_params, r.overlay_params);
    EXPECT_EQ(s.floor_height, r.param_51);

    // A record size the opener gives wrongly for a floor file is caught by the size test.
    EXPECT_THROW(RecordArchive(path, "OBJ", 16), std::runtime_error);
}

}  // namespace
}  // namespace orvane
