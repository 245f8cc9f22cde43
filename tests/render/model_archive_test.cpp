/*
 * Builds small model archives in memory, writes them to a temporary directory and checks what
 * ModelArchive makes of them. Models come first in the directory and motions after them, so one
 * entry index covers both kinds, and a motion number is turned into an index by adding the model
 * count. The tests cover the heads read at opening, lookup by name or motion number, the error
 * text for damaged files, and loose files from an installed mod set that take the place of packed
 * data. Mods are looked up while an archive is being opened, so they must be installed before
 * that.
 */
#include "render/model_archive.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "data/mod_set.hpp"
#include "sample_game/byte_sink.hpp"
#include "sample_game/mdl_writer.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;
using test::error_of;

const std::string long_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // 32 bytes: no NUL in the head

Bytes blob(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The fields get values that differ from one another and from the defaults, so a field read from
// the wrong place shows up. The first slots and slot 255 are filled to cover both ends of the
// list, and one slot is negative to check the sign.
sample::MdlModel hero() {
    sample::MdlModel m;
    m.name = "Hero.grn";
    m.grn = blob("hero grn bytes");
    m.motion_slots = {0, 2, -7};
    m.motion_slots.resize(256, 0);
    m.motion_slots[255] = 1;
    m.scale = 1.5f;
    m.spare = {2.0f, -3.0f};
    m.extra_a = 0xA1B2C3D4;
    m.extra_b = 0xBEEF;
    return m;
}

// Models HERO, EMPTY (no data), the 32-byte name; motions IDLE, WALK.
Bytes main_archive() {
    // The order of the lists at the end fixes the entry indices used throughout the tests: models
    // 0 to 2, then motions 3 and 4.
    sample::MdlModel empty;
    empty.name = "EMPTY.GRN";
    sample::MdlModel full_name;
    full_name.name = long_name;
    full_name.grn = blob("x");
    sample::MdlMotion idle;
    idle.name = "IDLE.GRN";
    idle.grn = blob("idle motion");
    idle.extra_a = 7;
    idle.extra_b = 9;
    sample::MdlMotion walk;
    walk.name = "HERO.GRN";  // a motion sharing a model's name
    walk.grn = blob("walk");
    return sample::mdl_archive_file({hero(), empty, full_name}, {idle, walk}, 0x12345678);
}

// Offsets of the fixture's layout: header, 5 directory entries, then the heads in order.
constexpr std::size_t directory_at = 256;
// Reads the offset straight from the file bytes, so the expected values do not depend on the
// reader under test. Directory entries are 12 bytes long with a little-endian offset at byte 4;
// for entry 3 that is 256 + 36 + 4 = 296.
std::uint32_t entry_offset(const Bytes& file, std::size_t i) {
    const std::size_t at = directory_at + 12 * i + 4;
    return static_cast<std::uint32_t>(file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24);
}
using sample::put_u32;

TEST(ModelArchive, ReadsHeaderAndHeads) {
    test::TempDir dir;
    const std::string path = dir.str("models.pak");
    const Bytes file = main_archive();
    test::write_bytes(path, file);
    ModelArchive mdl(path);

    EXPECT_EQ(mdl.path(), path);
    EXPECT_EQ(mdl.model_count, 3u);
    EXPECT_EQ(mdl.motion_count, 2u);
    EXPECT_EQ(mdl.entry_count(), 5u);
    EXPECT_EQ(mdl.model_head_size, 1194u);
    EXPECT_EQ(mdl.motion_head_size, 256u);
    EXPECT_EQ(mdl.header_word, 0x12345678u);
    EXPECT_TRUE(mdl.replaced.empty());

    const MdlEntry& h = mdl.entry(0);
    EXPECT_EQ(h.name, "Hero.grn");
    EXPECT_TRUE(h.is_model);
    EXPECT_EQ(h.pak.offset, entry_offset(file, 0));
    // The directory size covers head and data together; the 14 is the length of the text stored as
    // hero's data.
    EXPECT_EQ(h.pak.size, 1194u + 14u);
    EXPECT_EQ(h.data_offset, h.pak.offset + 1194);
    EXPECT_EQ(h.data_size, 14u);
    EXPECT_EQ(h.extra_a, 0xA1B2C3D4u);
    EXPECT_EQ(h.extra_b, 0xBEEF);
    EXPECT_EQ(h.motion_slots, hero().motion_slots);
    EXPECT_EQ(h.scale, 1.5f);
    EXPECT_EQ(h.spare[0], 2.0f);
    EXPECT_EQ(h.spare[1], -3.0f);
    // A name that fills its field has no terminating NUL, so reading must stop after 32 bytes.
    EXPECT_EQ(mdl.entry(2).name, long_name);

    const MdlEntry& idle = mdl.entry(3);
    EXPECT_FALSE(idle.is_model);
    EXPECT_EQ(idle.name, "IDLE.GRN");
    EXPECT_EQ(idle.extra_a, 7u);
    EXPECT_EQ(idle.extra_b, 9);
    EXPECT_EQ(idle.data_offset, idle.pak.offset + 256);
    // Motions have no slot list, scale or spare values of their own; these fields keep their
    // defaults.
    EXPECT_TRUE(idle.motion_slots.empty());
    EXPECT_EQ(idle.scale, 1.0f);
    EXPECT_EQ(idle.spare[0], 1.0f);
    EXPECT_EQ(idle.spare[1], 1.0f);

    EXPECT_EQ(mdl.read_entry(0), blob("hero grn bytes"));
    EXPECT_EQ(mdl.read_entry(3), blob("idle motion"));
    EXPECT_EQ(mdl.read_entry(4), blob("walk"));
    // No data: no offset test at opening, and nothing to read.
    EXPECT_EQ(mdl.entry(1).data_size, 0u);
    EXPECT_TRUE(mdl.read_entry(1).empty());

    // 5 is the first index past the end, and 0xFFFFFFFF is what -1 becomes as an unsigned index.
    // Both calls must give the same message.
    for (std::uint32_t bad : {5u, 0xFFFFFFFFu}) {
        const std::string expected = "MDL-Eintrag " + std::to_string(bad) + " fehlt in " + path;
        EXPECT_EQ(error_of<std::out_of_range>([&] { mdl.entry(bad); }), expected);
        EXPECT_EQ(error_of<std::out_of_range>([&] { mdl.read_entry(bad); }), expected);
    }
}

TEST(ModelArchive, FindsByNameAndMotionNumber) {
    test::TempDir dir;
    const std::string path = dir.str("models.pak");
    test::write_bytes(path, main_archive());
    ModelArchive mdl(path);

    struct Case {
        std::string name;
        bool models;
        int expected;
    };
    const Case cases[] = {
        {"hero", true, 0},
        {"HERO.GRN", true, 0},
        {"hErO.gRn", true, 0},
        {"empty", true, 1},
        {"hero", false, 4},  // the motion of that name
        {"idle", true, -1},  // motions are not models
        {"idle.grn", false, 3},
        {"", true, -1},
        {"her", true, -1},
        // Cut to 32 characters after ".GRN" is appended, then compared with the stored name.
        {"abcdefghijklmnopqrstuvwxyz0123456789xy", true, 2},
        {"abcdefghijklmnopqrstuvwxyz01234", true, -1},  // 31 + ".GRN" is another name
    };
    // Lookup ignores case, adds a missing ".GRN" and searches only the requested kind. The whole
    // name must match, which is why "her" finds nothing.
    for (const Case& c : cases) EXPECT_EQ(mdl.find(c.name, c.models), c.expected) << c.name << " " << c.models;

    EXPECT_EQ(mdl.motion_entry_index(0), 3);
    // Motion 1 is entry 3 + 1 = 4.
    EXPECT_EQ(mdl.motion_entry_index(1), 4);
    EXPECT_EQ(mdl.motion_entry_index(2), -1);
    // In 32 bits, 3 + 0xFFFFFFFF wraps to 2, the index of a model, so the number has to be tested
    // before it is added.
    EXPECT_EQ(mdl.motion_entry_index(0xFFFFFFFFu), -1);
}

TEST(ModelArchive, RejectsBrokenFilesWithTheirMessage) {
    test::TempDir dir;
    const std::string path = dir.str("models.pak");
    const Bytes good = main_archive();
    const std::uint32_t idle_at = entry_offset(good, 3);
    const std::uint32_t walk_at = entry_offset(good, 4);

    struct Case {
        const char* what;
        Bytes file;
        std::string message;
    };
    std::vector<Case> cases;
    // Copies the good file and overwrites one 32-bit word, so each case differs from a readable
    // archive only in the field it is about.
    auto patched = [&](std::size_t at, std::uint32_t v) {
        Bytes f = good;
        put_u32(f, at, v);
        return f;
    };
    {
        Bytes f = good;
        f[0] = 'T';
        cases.push_back({"tag", f, "keine MDL-Datei: " + path});
    }
    // Byte 8 holds the model count. 2 models and 2 motions make 4, which disagrees with the 5
    // directory entries.
    cases.push_back({"counts", patched(8, 2), "MDL-Kopf unerwartet: " + path});
    cases.push_back({"model head size", patched(16, 1193), "MDL-Kopf unerwartet: " + path});
    cases.push_back({"motion head size", patched(20, 48), "MDL-Kopf unerwartet: " + path});
    {
        // 0xFFFFFFFF + 6 wraps to the entry count 5 in 32 bits.
        Bytes f = patched(8, 0xFFFFFFFFu);
        put_u32(f, 12, 6);
        cases.push_back({"wrapping counts", f, "MDL-Kopf unerwartet: " + path});
    }
    {
        // The last motion's head ends 4 bytes past the file, although its first 48 bytes are there.
        Bytes f = patched(directory_at + 12 * 4 + 4, static_cast<std::uint32_t>(good.size()) - 252);
        cases.push_back({"motion head past end", f, "MDL-Eintrag 4 hinter dem Dateiende: " + path});
    }
    {
        // Only 1000 bytes remain from this offset, fewer than the 1194 a model head needs.
        Bytes f = patched(directory_at + 4, static_cast<std::uint32_t>(good.size()) - 1000);
        cases.push_back({"model head past end", f, "MDL-Eintrag 0 hinter dem Dateiende: " + path});
    }
    // Word 36 of a motion head is the data offset and word 40 the data size, both counted in bytes
    // from the head. Data must begin right behind the 256-byte head, and 255 would overlap its
    // last byte.
    cases.push_back(
        {"data offset", patched(idle_at + 36, idle_at + 255), "MDL-Eintrag 3 (IDLE.GRN): Datenoffset passt nicht"});
    // The entry holds the 4 bytes of "walk", so a size of 5 is one too many.
    cases.push_back({"data size", patched(walk_at + 40, 5), "MDL-Eintrag 4 (HERO.GRN): Datenoffset passt nicht"});
    // Added in 32 bits, this size would wrap to one less than the data offset and slip past a
    // plain end check.
    cases.push_back(
        {"huge data size", patched(walk_at + 40, 0xFFFFFFFFu), "MDL-Eintrag 4 (HERO.GRN): Datenoffset passt nicht"});

    for (const Case& c : cases) {
        test::write_bytes(path, c.file);
        // The constructor itself must throw, so a damaged archive is never handed to a caller. The
        // file is rewritten under one path, which keeps the expected messages valid.
        EXPECT_EQ(error_of<std::runtime_error>([&] { ModelArchive m(path); }), c.message) << c.what;
    }
}

TEST(ModelArchive, ModFilesReplaceEntriesWhenOpened) {
    test::TempDir dir;
    const std::string path = dir.str("models.pak");
    test::write_bytes(path, main_archive());
    const std::string loose_hero = dir.str("mod/models/hero.grn");
    test::write_bytes(loose_hero, {1, 2, 3});
    const std::string missing = dir.str("mod/models/IDLE.grn");  // listed, then deleted

    auto set = ModSet::create();
    // Mod files are keyed by upper-case name without the suffix, and the key does not tell models
    // from motions.
    set->models["HERO"] = {loose_hero, 0};
    set->models["IDLE"] = {missing, 0};
    install_mods(set);
    test::LogCapture log(dir);
    // The log capture has to exist already, because the replacement message is written during
    // opening.
    ModelArchive mdl(path);
    install_mods(nullptr);  // an open archive keeps its replacements

    // The model and the motion named HERO.GRN share the mod's file.
    ASSERT_EQ(mdl.replaced.size(), 3u);
    EXPECT_EQ(mdl.replaced.at(0), loose_hero);
    EXPECT_EQ(mdl.replaced.at(4), loose_hero);
    EXPECT_EQ(mdl.replaced.at(3), missing);
    EXPECT_EQ(mdl.read_entry(0), (Bytes{1, 2, 3}));
    EXPECT_EQ(mdl.read_entry(4), (Bytes{1, 2, 3}));
    EXPECT_EQ(mdl.read_entry(1), Bytes{});
    // The missing file was accepted at opening and counts in the log line. Reading it throws
    // instead of falling back to the packed motion.
    EXPECT_THROW(mdl.read_entry(3), std::runtime_error);
    EXPECT_EQ(log.text(), "Mods: 3 Einträge in " + path + " durch lose GRN-Dateien ersetzt\n");

    // Opened after the mods were removed, the same file gives an archive without replacements.
    ModelArchive plain(path);
    EXPECT_TRUE(plain.replaced.empty());
}

}  // namespace
}  // namespace orvane
