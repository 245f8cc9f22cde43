/*
 * Checks how a save slot goes to disk and comes back: slot() builds a record, write_slot_file
 * stores it under a numbered name, and the read and list calls must return the same values. One
 * test also reads the raw bytes at fixed offsets, so a changed layout fails even when writer and
 * reader still agree. The others feed in damaged bytes, block the temporary file, and check how
 * slots are numbered and scanned.
 */
#include "savefile/save_slot_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/byte_view.hpp"
#include "data/file_io.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Image test_thumbnail() {
    Image image;
    image.width = 128;
    image.height = 96;
    image.pixels.resize(128 * 96);
    // Each pixel holds its own index under a full alpha byte, from 0xFF000000 to 0xFF002FFF, so
    // swapped, shifted or missing pixels show up in a comparison.
    for (std::size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = 0xFF000000u | static_cast<std::uint32_t>(i);
    return image;
}

SaveSlotFile slot(int number, const std::string& name, Bytes payload) {
    SaveSlotFile file;
    file.slot = number;
    file.name = name;
    // The time needs 33 bits, so cutting it to 32 on the way would fail the round trip.
    file.saveTime = 0x1'2345'6789ull;
    file.thumbnail = test_thumbnail();
    file.payload = std::move(payload);
    return file;
}

TEST(SaveSlotFile, RoundTripKeepsNameTimeThumbnailAndPayload) {
    test::TempDir dir;
    const std::string folder = dir.str("save");  // created by the writer
    ASSERT_TRUE(write_slot_file(folder, slot(7, "Vor dem Turm", {1, 2, 3, 4})));
    EXPECT_FALSE(is_file(join_path(folder, "GAME07.OPX.tmp")));

    const Bytes bytes = read_file(join_path(folder, "GAME07.OPX"));
    // 18 bytes up to the name, 12 for the name, 4 for the thumbnail byte count, 128 * 96 * 4 =
    // 49152 for the pixels, 4 for the payload length and 4 for the payload. The size is asserted
    // first because the fixed offsets below need that many bytes.
    ASSERT_EQ(bytes.size(), 26u + 12 + 49152 + 4);
    // The head and the payload are written apart; the file is the bytes built in one piece.
    EXPECT_EQ(bytes, build_slot_file_bytes(slot(7, "Vor dem Turm", {1, 2, 3, 4})));
    const ByteView v(bytes);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "OPXF");
    EXPECT_EQ(v.read<std::uint32_t>(4), 1u);
    EXPECT_EQ(v.read<std::uint64_t>(8), 0x1'2345'6789ull);
    EXPECT_EQ(v.read<std::uint16_t>(16), 12u);
    EXPECT_EQ(v.read<std::uint32_t>(30), 49152u);
    EXPECT_EQ(v.read<std::uint32_t>(34 + 4), 0xFF000001u);  // second pixel of the top row
    EXPECT_EQ(v.read<std::uint32_t>(34 + 49152), 4u);

    SaveSlotFile read;
    ASSERT_TRUE(read_slot_file(folder, 7, read));
    EXPECT_EQ(read.slot, 7);
    EXPECT_EQ(read.name, "Vor dem Turm");
    EXPECT_EQ(read.saveTime, 0x1'2345'6789ull);
    EXPECT_EQ(read.thumbnail.width, 128);
    EXPECT_EQ(read.thumbnail.height, 96);
    EXPECT_EQ(read.thumbnail.pixels, test_thumbnail().pixels);
    EXPECT_EQ(read.payload, (Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(read_slot_file(folder, 8, read));

    // A long name keeps its first 255 bytes; a picture of another size is not stored.
    SaveSlotFile other = slot(2, std::string(300, 'a'), {9});
    // Size and pixel count are changed together, so the picture is consistent in itself and only
    // its size speaks against storing it.
    other.thumbnail.width = 64;
    other.thumbnail.height = 48;
    other.thumbnail.pixels.resize(64 * 48);
    ASSERT_TRUE(write_slot_file(folder, other));
    const std::vector<SaveSlotFile> listed = list_slot_files(folder);
    // Slot 2 was written after slot 7 but comes first: the list is ordered by slot number.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].slot, 2);
    EXPECT_EQ(listed[0].name, std::string(255, 'a'));
    EXPECT_TRUE(listed[0].thumbnail.empty());
    EXPECT_TRUE(listed[0].payload.empty());  // the scan keeps no payloads
    EXPECT_EQ(listed[1].slot, 7);
    EXPECT_EQ(listed[1].name, "Vor dem Turm");
    EXPECT_EQ(listed[1].thumbnail.pixels.size(), 128u * 96);
}

TEST(SaveSlotFile, RefusesDamagedFiles) {
    SaveSlotFile file = slot(1, "abc", {5, 6, 7});
    file.thumbnail = Image{};
    const Bytes good = build_slot_file_bytes(file);  // 18 + 3 + 4 + 4 + 3 bytes
    ASSERT_EQ(good.size(), 32u);
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    auto cut = [&](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size)); };
    Bytes extra = good;
    extra.push_back(0xEE);
    // Overwrites the thumbnail byte count, which starts at 18 + 3 = 21, low byte first: 1000 =
    // 0x3E8 gives E8 03 00 00.
    auto counted = [&](std::uint32_t count) {
        Bytes b = good;
        for (int i = 0; i < 4; ++i) b[21 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(count >> (8 * i));
        return b;
    };

    // The cuts end inside a field: 12 leaves four of the eight time bytes, 20 two of the three
    // name letters, 27 two of the four payload length bytes. 1000 is not the byte count of a 128 x
    // 96 picture; 49152 is, but runs past the 32 bytes.
    const struct {
        const char* what;
        Bytes bytes;
        bool readable;
    } cases[] = {
        {"whole", good, true},
        {"extra bytes after the payload", extra, true},
        {"magic", changed(3, 'G'), false},
        {"version", changed(4, 2), false},
        {"cut in the time", cut(12), false},
        {"cut in the name", cut(20), false},
        {"thumbnail count 1000", counted(1000), false},
        {"thumbnail count beyond the end", counted(49152), false},
        {"payload one byte short", cut(31), false},
        {"no payload length", cut(27), false},
    };
    for (const auto& c : cases) {
        SaveSlotFile out;
        EXPECT_EQ(read_slot_file_bytes(c.bytes, out, true), c.readable) << c.what;
        if (c.readable) {
            EXPECT_EQ(out.name, "abc");
            EXPECT_EQ(out.payload, (Bytes{5, 6, 7}));
        }
    }
}

TEST(SaveSlotFile, FailedWriteLeavesTheOldSlot) {
    test::TempDir dir;
    const std::string folder = dir.str();
    ASSERT_TRUE(write_slot_file(folder, slot(3, "alt", {1})));

    // The temporary name is taken by a folder, so the new file cannot be written.
    std::filesystem::create_directory(dir.path() / "GAME03.OPX.tmp");
    // Old and new differ in name and payload length, so a partly replaced slot would be noticed.
    EXPECT_FALSE(write_slot_file(folder, slot(3, "neu", {2, 2})));
    SaveSlotFile read;
    ASSERT_TRUE(read_slot_file(folder, 3, read));
    EXPECT_EQ(read.name, "alt");
    EXPECT_EQ(read.payload, (Bytes{1}));

    // With the folder gone the same write succeeds, so the taken name was the only obstacle.
    std::filesystem::remove(dir.path() / "GAME03.OPX.tmp");
    ASSERT_TRUE(write_slot_file(folder, slot(3, "neu", {2, 2})));
    ASSERT_TRUE(read_slot_file(folder, 3, read));
    EXPECT_EQ(read.name, "neu");

    // A save folder that is a file fails without throwing.
    test::write_bytes(dir.path() / "blocked", {0});
    EXPECT_FALSE(write_slot_file(dir.str("blocked"), slot(1, "x", {})));
    EXPECT_FALSE(write_slot_file(folder, slot(-1, "x", {})));
}

TEST(SaveSlotFile, NamesNumberingAndScan) {
    EXPECT_EQ(slot_file_name(0), "GAME00.OPX");
    EXPECT_EQ(slot_file_name(7), "GAME07.OPX");
    EXPECT_EQ(slot_file_name(99), "GAME99.OPX");
    EXPECT_EQ(original_save_name(3), "GAME03.PAK");
    // Numbers are padded to two digits but not cut to two.
    EXPECT_EQ(original_save_name(100), "GAME100.PAK");

    test::TempDir dir;
    const std::string folder = dir.str("save");
    EXPECT_EQ(first_free_slot(folder), 1);  // slot 0 belongs to the quick save
    std::filesystem::create_directory(dir.path() / "save");
    // One junk byte is enough to occupy a slot, since the search does not ask whether the file is
    // readable. With 1 to 99 taken it returns -1 and does not fall back to slot 0.
    for (int i = 1; i < 100; ++i) test::write_bytes(dir.path() / "save" / slot_file_name(i), {'x'});
    EXPECT_EQ(first_free_slot(folder), -1);
    EXPECT_TRUE(delete_slot_file(folder, 42));
    EXPECT_FALSE(delete_slot_file(folder, 42));
    EXPECT_EQ(first_free_slot(folder), 42);

    // Files of a refused format are left out silently.
    ASSERT_TRUE(write_slot_file(folder, slot(0, "QUICKSAVE", {1})));
    std::vector<SaveSlotFile> listed;
    std::string log;
    {
        test::LogCapture capture(dir);
        listed = list_slot_files(folder);
        log = capture.text();
    }
    // The 98 junk files (1 to 99 without 42) are still there, yet only the real one is listed.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].slot, 0);
    EXPECT_EQ(listed[0].name, "QUICKSAVE");
    EXPECT_EQ(log, "");

    const std::string native = dir.str("Save");
    EXPECT_TRUE(list_original_saves(native).empty());
    for (const char* name : {"GAME03.PAK", "GAME00.PAK", "GAME100.PAK", "GAME512.PAK", "GAME7.PAK"}) {
        test::write_bytes(dir.path() / "Save" / name, {0});
    }
    // GAME7 lacks the padding and 512 is beyond the accepted numbers, while 100 still counts. The
    // result is sorted, whatever the order of creation.
    EXPECT_EQ(list_original_saves(native), (std::vector<int>{0, 3, 100}));
}

}  // namespace
}  // namespace orvane
