/*
 * Checks the save payload format from both ends: a payload is assembled from a header, core
 * sections and extensions, then read back, or damaged to provoke one particular error text.
 * Fixture supplies the values and section bodies, body_of collects what a section writer emits,
 * and sealed and unsealed add or strip the closing checksum. Header faults show up even under a
 * stale checksum, but a fault inside a section is reached only when the payload is sealed again
 * after the change. The tests share no state; those that need the sample data build their own
 * Fixture.
 */
#include "savefile/save_payload.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sample_game/byte_sink.hpp"
#include "support/error_text.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Offsets are plain byte positions and need no alignment: the first section tag is read at 43.
std::uint32_t u32_at(const Bytes& b, std::size_t at) { return ByteView(b).read<std::uint32_t>(at); }

using sample::put_u32;

// Runs a section writer on an empty buffer, so the result is the section body alone, without tag
// or length.
Bytes body_of(const std::function<void(Bytes&)>& write) {
    Bytes b;
    write(b);
    return b;
}

// One sample game state with values chosen at the edges of what the format accepts. Tests copy
// single parts and push them just past the edge.
struct Fixture {
    SaveHeader header = make_save_header(3, 0, true, 2, 77, 12, 123.5, "Aldra");
    WalkerSnapshot walker;
    std::map<std::uint32_t, std::uint16_t> floors{{9, 0x0003}, {4, 0x8001}};
    // The entry with -1 in its second field is the one the writer drops. The third entry also ends
    // in false yet is written, so that last flag does not decide it.
    std::vector<CreatureWalkEntry> walks{{5, 0, 1.0, 2.0, 3.0, true}, {6, -1, 0, 0, 0, false}, {8, 2, 4, 5, 6, false}};
    SavedMusicRequest music{"dungeon", 7, 0, -1};
    NpcMoverRandomState mover{12345, 0.05, 0.25};
    // 9999 is the highest sector key used here; 10000 is refused in the broken payload cases.
    SavedSectorScripts sectors{3, 4, {403, 9999}, {}, {0, 504}};

    Fixture() {
        walker.x = 1000.25;
        walker.y = 20.5;
        walker.level = 15;  // the highest level a walker stands on
        walker.flag = true;
        walker.gait = 2;
        walker.path = {{1, 2}, {3, 4}};
        walker.pathIndex = 2;  // equal to the point count is allowed
        walker.animationPhase = 0.75;
        walker.building = 42;
        walker.pointBeforeTarget = {7, 8};
        walker.target = {3, 4};
        walker.targetLevel = 1;
        walker.keepFollowing = true;
        walker.lastGait = 1;
    }

    // Every core section; the ones owned by the running game carry stand-in bodies.
    std::vector<SaveSection> core(bool with_optional = true) const {
        // Without the optional sections, "WALK" and "MUSI" are left out and the payload must still
        // load; the load then reports them through walkPresent and musicPresent.
        std::vector<SaveSection> s;
        s.push_back({save_tag("TIME"), body_of([&](Bytes& b) { write_time_section(b, 123.5); })});
        s.push_back({save_tag("HERO"), body_of([&](Bytes& b) { write_hero_section(b, walker, floors); })});
        if (with_optional) {
            s.push_back({save_tag("WALK"), body_of([&](Bytes& b) { write_walk_section(b, walker, walks); })});
        }
        for (const char* tag : {"CHAR", "POPU", "COMB", "SCRP", "HOST"}) {
            // Reading the four characters as one number gives the same value as save_tag, which
            // the round trip relies on when it looks up "COMB". The body is the tag's first letter
            // followed by 1 and 2.
            s.push_back({ByteView(tag, 4).read<std::uint32_t>(0), Bytes{static_cast<std::uint8_t>(tag[0]), 1, 2}});
        }
        if (with_optional) {
            s.push_back({save_tag("MUSI"), body_of([&](Bytes& b) { write_music_section(b, music); })});
        }
        s.push_back({save_tag("BRAN"), body_of([&](Bytes& b) { write_npc_mover_section(b, mover); })});
        s.push_back({save_tag("SECT"), body_of([&](Bytes& b) { write_sector_section(b, sectors); })});
        return s;
    }
};

// Appends a correct "CRC0" section to the bytes.
Bytes sealed(Bytes b) {
    // The checksum has to be taken before anything is appended, because it covers only the bytes
    // in front of its own section.
    std::uint32_t crc = save_crc32(b.data(), b.size());
    append_u32(b, save_crc_tag);
    append_u32(b, 4);
    append_u32(b, crc);
    return b;
}

// The closing section is 12 bytes: tag, length and checksum value, four each. The payload must be
// at least that long.
Bytes unsealed(const Bytes& payload) { return Bytes(payload.begin(), payload.end() - 12); }

// Loads into a throwaway result with no list for unknown sections and no session reader, and hands
// back the text of the std::runtime_error for comparison.
std::string load_error(const Bytes& b) {
    LoadedSave loaded;
    return test::error_of<std::runtime_error>([&] { read_save_payload(b.data(), b.size(), loaded, nullptr); });
}

TEST(SavePayload, RoundTripKeepsHeaderSectionsAndExtensions) {
    Fixture f;
    // Extensions may have an empty body and may repeat a tag, unlike core sections, where a second
    // "TIME" is an error.
    const std::vector<SaveSection> extensions{
        {save_tag("INTR"), {1, 2, 3}}, {save_tag("XTRA"), {}}, {save_tag("XTRA"), {9}}};
    const Bytes payload = assemble_save_payload(f.header, f.core(), extensions);

    // The layout as stored: identifier, version, difficulty byte, name, closing checksum.
    EXPECT_EQ(std::string(payload.begin(), payload.begin() + 4), "OPX1");
    // Offsets follow from the fixed header fields: the name length sits at 34, the name starts at
    // 38, and its 5 letters put the first section tag at 43.
    EXPECT_EQ(u32_at(payload, 4), 2u);
    EXPECT_EQ(payload[16], 1);
    EXPECT_EQ(payload[17], 2);
    EXPECT_EQ(u32_at(payload, 18), 77u);
    EXPECT_EQ(u32_at(payload, 34), 5u);
    EXPECT_EQ(u32_at(payload, 43), save_tag("TIME"));
    EXPECT_EQ(u32_at(payload, payload.size() - 12), save_tag("CRC0"));
    // The stored value covers everything up to the closing section, header included, hence the
    // size minus 12.
    EXPECT_EQ(u32_at(payload, payload.size() - 4), save_crc32(payload.data(), payload.size() - 12));
    EXPECT_EQ(verify_save_payload(payload.data(), payload.size()), "");

    // The game's own sections go to the session reader, each as its whole body.
    struct Recorder : SessionSectionReader {
        // Keyed by tag, so the count of 5 checked later means one entry for each section the
        // running game owns.
        std::map<std::uint32_t, Bytes> bodies;
        void read_section(std::uint32_t tag, SaveReader& r) override {
            // The reader is bounded to one section: draining it for "COMB" yields exactly the
            // three bytes that were written.
            Bytes& b = bodies[tag];
            while (r.remaining() != 0) b.push_back(r.read_u8());
        }
    } recorder;
    LoadedSave loaded;
    // Starts with a leftover entry to show that loading replaces the list instead of adding to it;
    // otherwise four entries would come back.
    std::vector<SaveSection> unknown{{save_tag("OLD!"), {}}};
    const SaveHeader h = read_save_payload(payload.data(), payload.size(), loaded, &unknown, &recorder);
    EXPECT_EQ(h.heroClass, 3u);
    EXPECT_TRUE(h.addonWorld);
    EXPECT_EQ(h.startValue, 77u);
    EXPECT_EQ(h.heroLevel, 12u);
    EXPECT_EQ(h.playTime, 123.5);
    EXPECT_EQ(h.heroName, "Aldra");
    EXPECT_EQ(loaded.playTime, 123.5);
    EXPECT_EQ(loaded.walker, f.walker);
    EXPECT_EQ(loaded.floorMap, f.floors);
    EXPECT_TRUE(loaded.walkPresent);
    ASSERT_EQ(loaded.creatureWalks.size(), 2u);  // the one not wandering is not written
    EXPECT_EQ(loaded.creatureWalks[0], f.walks[0]);
    EXPECT_EQ(loaded.creatureWalks[1], f.walks[2]);
    EXPECT_TRUE(loaded.musicPresent);
    EXPECT_EQ(loaded.music, f.music);
    EXPECT_EQ(loaded.npcMover, f.mover);
    EXPECT_EQ(loaded.sectorScripts, f.sectors);
    EXPECT_EQ(recorder.bodies.size(), 5u);
    EXPECT_EQ(recorder.bodies.at(save_tag("COMB")), (Bytes{'C', 1, 2}));
    ASSERT_EQ(unknown.size(), 3u);  // replaced, duplicates kept in order
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(unknown[i].tag, extensions[i].tag);
        EXPECT_EQ(unknown[i].body, extensions[i].body);
    }

    ByteView intr = find_save_section(payload.data(), payload.size(), save_tag("INTR"));
    EXPECT_EQ(Bytes(intr.data, intr.data + intr.size), (Bytes{1, 2, 3}));
    // A tag that does not occur gives an empty view, not an error.
    EXPECT_TRUE(find_save_section(payload.data(), payload.size(), save_tag("NONE")).empty());
    // The search does not depend on the checksum.
    Bytes damaged = payload;
    // Flips the last byte, which belongs to the stored checksum value, so the sections themselves
    // stay intact.
    damaged.back() ^= 0xFF;
    EXPECT_EQ(find_save_section(damaged.data(), damaged.size(), save_tag("INTR")).size, 3u);
}

TEST(SavePayload, HeaderClampsAndOptionalSectionsMayBeMissing) {
    // Out-of-range values are clamped, not refused: difficulty 300 becomes 255 to fit its single
    // byte, level -3 becomes 0, and a 300-letter name is cut to 256, the longest the reader
    // accepts.
    const SaveHeader h = make_save_header(1, 2, false, 300, 1, -3, 0.0, std::string(300, 'n'));
    EXPECT_EQ(h.difficulty, 255u);
    EXPECT_EQ(h.heroLevel, 0u);
    EXPECT_EQ(h.heroName, std::string(256, 'n'));
    EXPECT_EQ(make_save_header(1, 2, false, -5, 1, 1, 0, "").difficulty, 0u);

    Fixture f;
    f.header = h;
    // Loading this also shows that the session reader may be omitted although the payload carries
    // sections meant for it.
    const Bytes payload = assemble_save_payload(f.header, f.core(false), {});
    LoadedSave loaded;
    const SaveHeader read = read_save_payload(payload.data(), payload.size(), loaded, nullptr);
    EXPECT_EQ(read.heroName, std::string(256, 'n'));
    EXPECT_EQ(read.difficulty, 255u);
    EXPECT_FALSE(loaded.walkPresent);
    EXPECT_FALSE(loaded.musicPresent);
    // Without "WALK" the walker stands where it was saved and heads for its last path point.
    EXPECT_EQ(loaded.walker.pointBeforeTarget, (SavePoint{f.walker.x, f.walker.y}));
    EXPECT_EQ(loaded.walker.target, (SavePoint{3, 4}));
    // The fixture's own target level is 1, so -1 shows the value was filled in by the reader. The
    // last gait likewise comes from the current gait, 2, not from the saved 1.
    EXPECT_EQ(loaded.walker.targetLevel, -1);
    EXPECT_EQ(loaded.walker.lastGait, 2);

    EXPECT_EQ(peek_save_header(payload.data(), payload.size()).ok, true);
    // Peeking reports a failure in the returned header instead of throwing. Twenty bytes end in
    // the middle of the start value at 18 to 21.
    const SaveHeader bad = peek_save_header(payload.data(), 20);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.error, "Spielstand ist abgeschnitten");
}

TEST(SavePayload, WriterRefusesCoreTagsAsExtensions) {
    Fixture f;
    // "CRC0" does not count as a core tag for is_core_save_tag, yet it is reserved all the same: a
    // second one would be read as a checksum in the middle of the payload.
    for (std::uint32_t tag : {save_tag("HERO"), save_tag("CRC0")}) {
        EXPECT_EQ(test::error_of([&] {
                      assemble_save_payload(f.header, f.core(), {{tag, {}}});
                  }),
                  "Kennung eines Zusatzabschnitts gehört dem Kern")
            << tag;
    }
}

TEST(SavePayload, BrokenPayloadsFailWithTheirReason) {
    Fixture f;
    const Bytes good = assemble_save_payload(f.header, f.core(), {});
    // The name starts at 38 and "Aldra" has 5 letters, so the header ends at 43.
    const std::size_t header_end = 38 + 5;
    const Bytes header_only(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(header_end));

    // Replaces one core body, keeping the payload sealed.
    auto with_body = [&](const char(&tag)[5], const Bytes& body) {
        std::vector<SaveSection> core = f.core();
        for (SaveSection& s : core) {
            if (s.tag == save_tag(tag)) s.body = body;
        }
        // Assembling again computes a fresh checksum, so the load gets as far as parsing the
        // replaced body.
        return assemble_save_payload(f.header, core, {});
    };
    auto with_raw_tail = [&](const Bytes& tail) {
        // The tail goes behind the last core section and in front of a new checksum, so the
        // section framing is what fails, not the checksum.
        Bytes b = unsealed(good);
        b.insert(b.end(), tail.begin(), tail.end());
        return sealed(b);
    };
    auto header_with = [&](std::size_t at, std::uint32_t value) {
        // The checksum is left stale on purpose: getting the header's own error proves the header
        // is checked before the checksum.
        Bytes b = good;
        put_u32(b, at, value);
        return b;
    };
    Bytes bad_bool = good;
    bad_bool[16] = 2;
    Bytes changed_name = good;
    // The first letter of the name. The header still parses, so only the checksum can notice the
    // change.
    changed_name[38] = 'X';
    Bytes not_crc = good;
    // Turns the closing tag "CRC0" into "XRC0".
    not_crc[not_crc.size() - 12] = 'X';
    WalkerSnapshot far = f.walker;
    // The path has two points, so 2 is the last index allowed and 3 is the first one refused.
    far.pathIndex = 3;
    WalkerSnapshot gait = f.walker;
    gait.gait = 3;
    WalkerSnapshot last_gait = f.walker;
    last_gait.lastGait = 3;
    Bytes hero_body = body_of([&](Bytes& b) { write_hero_section(b, f.walker, f.floors); });
    // Two 8-byte coordinates and a 4-byte level come first, which puts the flag at 20.
    hero_body[20] = 2;  // the walker flag

    // Error texts are compared in full, so a case passes only if its intended check fires first.
    // Lengths are set to miss by little: "XTRA" claims 5 bytes with 4 present, which would reach
    // into the checksum section, and "TIME" gets 9 bytes where 8 are read.
    const struct {
        const char* what;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"empty", {}, "Spielstand ist abgeschnitten"},
        {"wrong identifier", header_with(0, save_tag("OPX2")), "Kein Spielstand dieses Spiels (Kennung OPX1 fehlt)"},
        {"version 0", header_with(4, 0), "Spielstandversion 0 wird nicht gelesen"},
        {"version 3", header_with(4, 3), "Spielstandversion 3 wird nicht gelesen"},
        {"bad bool in header", bad_bool, "Ungültiger Wahrheitswert im Spielstand"},
        {"name length 257", header_with(34, 257), "Name im Kopf des Spielstands zu lang"},
        {"name past the end", Bytes(good.begin(), good.begin() + 40), "Name im Kopf des Spielstands zu lang"},
        {"cut in the header", Bytes(good.begin(), good.begin() + 30), "Spielstand ist abgeschnitten"},
        {"no room for a checksum", header_only, "Spielstand ist abgeschnitten"},
        {"cut after the header", Bytes(good.begin(), good.end() - 1), "Spielstand ist abgeschnitten (Prüfsumme fehlt)"},
        {"last section not CRC0", not_crc, "Spielstand ist abgeschnitten (Prüfsumme fehlt)"},
        {"checksum covers the header", changed_name, "Prüfsumme des Spielstands stimmt nicht (beschädigt)"},
        {"header and checksum only", sealed(header_only), "Pflichtabschnitt fehlt im Spielstand"},
        {"short section head", with_raw_tail({'A', 'B', 'C', 'D', 0}), "Abschnittskopf abgeschnitten"},
        {"section into the checksum", with_raw_tail({'X', 'T', 'R', 'A', 5, 0, 0, 0, 1, 2, 3, 4}),
         "Abschnittslänge über das Ende des Spielstands"},
        {"checksum in the middle", with_raw_tail({'C', 'R', 'C', '0', 0, 0, 0, 0}), "Prüfsumme mitten im Spielstand"},
        {"core tag twice", with_raw_tail({'T', 'I', 'M', 'E', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
         "Abschnitt doppelt im Spielstand"},
        {"trailing bytes in a section", with_body("TIME", Bytes(9, 0)), "Überzählige Bytes am Ende eines Abschnitts"},
        {"section cut short", with_body("BRAN", Bytes(19, 0)), "Spielstand ist abgeschnitten"},
        {"bad bool in a section", with_body("HERO", hero_body), "Ungültiger Wahrheitswert im Spielstand"},
        {"hero gait", with_body("HERO", body_of([&](Bytes& b) { write_hero_section(b, gait, f.floors); })),
         "Ungültige Gangart des Helden"},
        {"path index past the path",
         with_body("HERO", body_of([&](Bytes& b) { write_hero_section(b, far, f.floors); })),
         "Wegposition des Helden außerhalb des Wegs"},
        {"last gait", with_body("WALK", body_of([&](Bytes& b) { write_walk_section(b, last_gait, {}); })),
         "Ungültiger Wert für Letzte Gangart des Helden"},
        {"sector key 10000", with_body("SECT", body_of([&](Bytes& b) {
                                           // The key is written without complaint; the range is
                                           // enforced on loading.
                                           write_sector_section(b, {0, 0, {10000}, {}, {}});
                                       })),
         "Sektorkennung außerhalb des Bereichs"},
        {"string past the end", with_body("MUSI", {4, 0, 0, 0, 'a', 'b', 'c'}),
         "Zeichenkette über das Ende des Spielstands"},
        {"huge list count", with_body("SECT", {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
         "Listenlänge über das Ende des Spielstands"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(load_error(c.bytes), c.error) << c.what;
    }
}

TEST(SavePayload, ReaderRulesAndHeroChoice) {
    // Two length-prefixed byte runs: 3 with its three bytes, then 2 with only one byte left, so
    // the second read fails.
    const Bytes bytes{3, 0, 0, 0, 1, 2, 3, 2, 0, 0, 0, 7};
    SaveReader r(bytes.data(), bytes.size());
    EXPECT_EQ(r.read_bytes(), (Bytes{1, 2, 3}));
    EXPECT_EQ(test::error_of([&] { r.read_bytes(); }), "Bytefolge über das Ende des Spielstands");
    SaveReader lists(bytes.data(), 8);
    EXPECT_EQ(lists.check_list_length(0), 3u);  // size 0 counts as 1: 3 <= 4 bytes left
    // A fresh reader is needed because the check consumes the count. With 2 bytes per element, 3
    // elements need 6 bytes and only 4 are left.
    SaveReader too_many(bytes.data(), 8);
    EXPECT_EQ(test::error_of([&] { too_many.check_list_length(2); }), "Listenlänge über das Ende des Spielstands");

    const SaveHeader h = make_save_header(3, 1, true, 300, 9, 5, 1.0, "x");
    // The header stores 255 for difficulty 300, so the choice must be clamped the same way before
    // comparing. That is why 300 matches here while 254 is refused below.
    EXPECT_NO_THROW(check_save_choice(h, 3, 1, true, 300, 9));
    const char* refused =
        "Der Spielstand gehört zu einer anderen Heldenwahl (Klasse, Feldzug, Schwierigkeit oder Startwert)";
    EXPECT_EQ(test::error_of([&] { check_save_choice(h, 4, 1, true, 300, 9); }), refused);
    EXPECT_EQ(test::error_of([&] { check_save_choice(h, 3, 1, false, 300, 9); }), refused);
    EXPECT_EQ(test::error_of([&] { check_save_choice(h, 3, 1, true, 254, 9); }), refused);
    EXPECT_EQ(test::error_of([&] { check_save_choice(h, 3, 1, true, 300, 1); }), refused);
}

TEST(SavePayload, CrcIsTheZlibOne) {
    const std::string text = "123456789";
    // 0xCBF43926 is the well-known CRC-32 check value for the digits 1 to 9.
    EXPECT_EQ(save_crc32(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0xCBF43926u);
    EXPECT_TRUE(is_core_save_tag(save_tag("SECT")));
    EXPECT_FALSE(is_core_save_tag(save_tag("CRC0")));
    EXPECT_FALSE(is_core_save_tag(save_tag("INTR")));
}

}  // namespace
}  // namespace orvane
