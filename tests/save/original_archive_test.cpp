/*
 * Checks the container that hero files and saved games share: a head, a directory of 12-byte slots
 * from byte 256 on, then the section bodies. The tests build small archives with the sample writer
 * and patch single words to reach one check at a time. read_original_archive yields the used slots
 * with stored sizes worked out from their offsets, and original_section_bytes then turns one such
 * entry into its content, raw or inflated. The offsets used for patching all rest on that slot
 * size.
 */
#include "savefile/original_archive.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "sample_game/byte_sink.hpp"
#include "sample_game/hero_file_writer.hpp"
#include "sample_game/png_writer.hpp"
#include "support/error_text.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

using sample::put_u32;

// The values wrap after 255, so contents longer than 256 bytes repeat, yet neighbouring bytes
// still differ and a body read from a shifted start does not match.
Bytes filled(std::size_t n, unsigned char first) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>(first + i);
    return b;
}

std::string archive_error(const Bytes& b) {
    return test::error_of([&] { read_original_archive(b.data(), b.size()); });
}

// A slot of type 0 is unused and gives no entry. The smallest file accepted is 448 bytes, the room
// for 16 slots (256 + 16 * 12), even though this one declares a single slot.
TEST(OriginalArchive, ChecksHeadCountAndDirectory) {
    Bytes b = sample::container_file("AMH", 3, {{0, {}, false}});
    ASSERT_EQ(b.size(), 448u);
    const OriginalArchive empty = read_original_archive(b.data(), b.size());
    EXPECT_EQ(empty.kind, "AMH");
    EXPECT_EQ(empty.version, 3);
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(archive_error(Bytes(b.begin(), b.end() - 1)), "AMH: Datei zu klein");

    Bytes bad_kind = b;
    bad_kind[2] = 'X';
    EXPECT_EQ(archive_error(bad_kind), "AMH: Kennung fehlt");

    Bytes count = b;
    for (std::uint32_t n : {0u, 65u, 0xFFFFFFFFu}) {
        put_u32(count, 4, n);
        EXPECT_EQ(archive_error(count), "AMH: unplausible Zahl der Plätze") << n;
    }
    // 64 slots end the directory at byte 1024.
    Bytes full(1024, 0);
    full[0] = 'A', full[1] = 'M', full[2] = 'S';
    put_u32(full, 4, 64);
    EXPECT_TRUE(read_original_archive(full.data(), full.size()).entries.empty());
    // With 1023 bytes the file is still above the smallest size, so the check of the directory's
    // length is the one that answers.
    full.pop_back();
    EXPECT_EQ(archive_error(full), "AMH: Verzeichnis länger als die Datei");
}

// The directory does not store how long a body is in the file; that length is the distance to the
// next used offset or to the file's end. Four slots end the directory at 304, so the bodies start
// at 304, 344 and 354.
TEST(OriginalArchive, StoredSizesRunToTheNextUsedSection) {
    const Bytes a = filled(40, 1), c = filled(10, 100);
    Bytes b = sample::container_file("AMS", 27, {{7, a, false}, {0, {}, false}, {9, c, false}, {7, {}, false}});
    const OriginalArchive archive = read_original_archive(b.data(), b.size());
    ASSERT_EQ(archive.entries.size(), 3u);
    EXPECT_EQ(archive.entries[0].offset, 256u + 48u);
    EXPECT_EQ(archive.entries[0].stored_size, 40u);  // the empty slot between does not cut it short
    EXPECT_EQ(archive.entries[1].stored_size, 10u);
    EXPECT_EQ(archive.entries[2].stored_size, b.size() - archive.entries[2].offset);  // padding up to 448
    // Two sections have type 7, and find gives the first in directory order.
    EXPECT_EQ(archive.find(7), &archive.entries[0]);
    EXPECT_EQ(archive.find(8), nullptr);
    EXPECT_EQ(original_section_by_type(b.data(), b.size(), archive, 9), c);
    EXPECT_TRUE(original_section_by_type(b.data(), b.size(), archive, 8).empty());
    // The last section's body runs to the file's end: 448 - (304 + 50) bytes of padding.
    EXPECT_EQ(original_section_bytes(b.data(), b.size(), archive.entries[2], nullptr), Bytes(94, 0));

    // Two used slots at one offset: the first one is empty.
    Bytes same = b;
    // This is the offset word of slot 2, at byte 4 of the slot. Set to 304 like that of slot 0, it
    // leaves a distance of 0 for the first body.
    put_u32(same, 256 + 24 + 4, archive.entries[0].offset);
    const OriginalArchive twins = read_original_archive(same.data(), same.size());
    EXPECT_EQ(twins.entries[0].stored_size, 0u);
    // Starts as true to show that the call writes the flag for an empty body too.
    bool packed = true;
    EXPECT_TRUE(original_section_bytes(same.data(), same.size(), twins.entries[0], &packed).empty());
    EXPECT_FALSE(packed);

    Bytes inside = b;
    // Byte 276 lies before the directory's end at 304. The next two cases set slot 2 to 303, just
    // before slot 0, and slot 3 to 449, one past the file's 448 bytes.
    put_u32(inside, 256 + 4, 256 + 20);  // inside the directory
    EXPECT_EQ(archive_error(inside), "AMH: Abschnitte nicht in Reihenfolge");
    Bytes falling = b;
    put_u32(falling, 256 + 24 + 4, archive.entries[0].offset - 1);
    EXPECT_EQ(archive_error(falling), "AMH: Abschnitte nicht in Reihenfolge");
    Bytes beyond = b;
    put_u32(beyond, 256 + 36 + 4, static_cast<std::uint32_t>(b.size() + 1));
    EXPECT_EQ(archive_error(beyond), "AMH: Abschnitte nicht in Reihenfolge");
}

TEST(OriginalArchive, InflatesPackedBodiesToTheirDeclaredSize) {
    const Bytes content = filled(300, 7);
    Bytes b = sample::container_file("AMH", 1, {{5, content, true}, {6, filled(8, 0), false}});
    const OriginalArchive archive = read_original_archive(b.data(), b.size());
    bool packed = false;
    EXPECT_EQ(original_section_bytes(b.data(), b.size(), archive.entries[0], &packed), content);
    EXPECT_TRUE(packed);

    // Changes only a copy of the entry, so the packed stream stays intact and the declared size
    // alone decides the result.
    auto error_with_size = [&](std::uint32_t unpacked) {
        OriginalSectionEntry e = archive.entries[0];
        e.unpacked_size = unpacked;
        return test::error_of([&] { original_section_bytes(b.data(), b.size(), e, nullptr); });
    };
    EXPECT_EQ(error_with_size(0), "AMH: Abschnitt mit unplausibler Größe");
    EXPECT_EQ(error_with_size(0x2000001), "AMH: Abschnitt mit unplausibler Größe");
    // One byte too many is noticed only after inflating, by comparing sizes. One too few is
    // stopped by the inflater itself, which gets the declared size as its output limit.
    EXPECT_EQ(error_with_size(301), "AMH: entpackte Größe stimmt nicht");
    EXPECT_EQ(error_with_size(299), "inflate: mehr Ausgabe als erlaubt");

    Bytes long_stream = b;
    // The word behind the mark holds the length of the packed stream. The whole stored size also
    // covers the mark and this word, so a stream of that length would run past the section.
    put_u32(long_stream, archive.entries[0].offset + 4, archive.entries[0].stored_size);
    EXPECT_EQ(test::error_of(
                  [&] { original_section_bytes(long_stream.data(), long_stream.size(), archive.entries[0], nullptr); }),
              "ByteView::sub außerhalb des Bereichs");

    // A 31-byte body that starts with the mark is raw.
    Bytes short_body = filled(31, 0);
    put_u32(short_body, 0, original_packed_mark);
    // The empty second section ends the first at exactly 31 bytes. Without it the body would run
    // on through the padding to the file's end and no longer be that short.
    Bytes raw = sample::container_file("AMH", 1, {{5, short_body, false}, {6, {}, false}});
    const OriginalArchive r = read_original_archive(raw.data(), raw.size());
    EXPECT_EQ(original_section_bytes(raw.data(), raw.size(), r.entries[0], &packed), short_body);
    EXPECT_FALSE(packed);

    OriginalSectionEntry outside = r.entries[0];
    // The body does not start at byte 0, so a length equal to the whole file must reach past its
    // end.
    outside.stored_size = static_cast<std::uint32_t>(raw.size());
    EXPECT_EQ(test::error_of([&] { original_section_bytes(raw.data(), raw.size(), outside, nullptr); }),
              "ByteView::sub außerhalb des Bereichs");
}

// Each refused archive breaks just one of the two conditions: the first has the right version with
// the wrong kind, the second the right kind with version 26.
TEST(OriginalArchive, SaveCheckWantsKindAmsAndVersion27) {
    const Bytes ams = sample::container_file("AMS", 27, {{1, filled(4, 0), false}});
    EXPECT_EQ(read_original_save_archive(ams.data(), ams.size()).entries.size(), 1u);
    const Bytes hero = sample::container_file("AMH", 27, {{1, filled(4, 0), false}});
    EXPECT_EQ(test::error_of([&] { read_original_save_archive(hero.data(), hero.size()); }),
              "Kein Spielstand des Originals (Kennung AMS fehlt)");
    const Bytes old = sample::container_file("AMS", 26, {{1, filled(4, 0), false}});
    EXPECT_EQ(test::error_of([&] { read_original_save_archive(old.data(), old.size()); }),
              "Spielstand der Version 26, gelesen wird nur 27");
}

}  // namespace
}  // namespace orvane
