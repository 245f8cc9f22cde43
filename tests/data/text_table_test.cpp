/*
 * Follows texts from key to string: a key is hashed to a 32-bit id, the id is looked up in a
 * directory kept in ascending order, and the UTF-16LE bytes it points to are converted to UTF-8.
 * set_texts merges further texts into that directory and appends their bytes. load_text_table
 * reads a table from disk and applies the texts of the installed mods, so the tests with mods
 * build a GameFiles before they load. Malformed tables come from text_table_raw, which takes
 * offsets and lengths as given.
 */
#include "data/text_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/byte_sink.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/sample_texts.hpp"
#include "sample_game/text_table_writer.hpp"
#include "support/error_text.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "support/timing.hpp"

namespace orvane {
namespace {

using sample::RawTextEntry;
using test::error_of;

// Spells UTF-16 code units as bytes, low byte first, so 0x20AC becomes AC 20. Unpaired surrogates
// can be written this way too.
std::vector<std::uint8_t> units(std::initializer_list<std::uint16_t> list) {
    std::vector<std::uint8_t> out;
    for (std::uint16_t u : list) {
        out.push_back(static_cast<std::uint8_t>(u & 0xFF));
        out.push_back(static_cast<std::uint8_t>(u >> 8));
    }
    return out;
}

// The length handed on counts bytes, not code units, which lets a test pass an odd number of them.
std::string utf16_text(const std::vector<std::uint8_t>& bytes, int* unpaired = nullptr) {
    return utf16_to_utf8(bytes.data(), bytes.size(), unpaired);
}

TEST(TextKey, HashesKeysCaseBlindForAsciiOnly) {
    EXPECT_EQ(text_key(""), 0u);
    // The value equals h = h * 113 + byte over the upper-case letters: 65 * 113 * 113 + 66 * 113 +
    // 67 = 829985 + 7458 + 67 = 837510.
    EXPECT_EQ(text_key("abc"), 837510u);
    EXPECT_EQ(text_key("ABC"), 837510u);
    EXPECT_EQ(text_key("0"), 48u);
    // Bytes from 0x80 up count as negative: C3 is -61 and A4 is -92, so the sum is -61 * 113 - 92
    // = -6985. Its low 31 bits are 2147483648 - 6985 = 2147476663.
    EXPECT_EQ(text_key("\xC3\xA4"), 2147476663u);
    EXPECT_NE(text_key("\xC3\xA4"), text_key("\xC3\x84"));  // only ASCII letters fold
    EXPECT_EQ(number_text_key(0), 48u);
    EXPECT_EQ(number_text_key(1042), text_key("1042"));
    // The largest 32-bit number has ten digits, the longest decimal key number_text_key has to
    // match.
    EXPECT_EQ(number_text_key(4294967295u), text_key("4294967295"));
}

TEST(TextKey, WrapsLongKeysLikeTheGame) {
    // Long keys overflow 32 bits many times; high bytes drive the sum negative.
    const std::vector<std::string> keys = {"UI_BUSY_SAVE_OVERWRITE_AND_A_MUCH_LONGER_TAIL_0123456789",
                                           std::string(40, '\xFF'), "\x80\x80\x80zz\xE4\xF6\xFC", "ui_ok"};
    // The expected value comes from the sample writer's own key function, so a change to the hash
    // has to be made in both places.
    for (const std::string& key : keys) EXPECT_EQ(text_key(key), sample::sample_text_key(key)) << key;
    EXPECT_EQ(text_key("ui_ok"), text_key("UI_OK"));
}

TEST(TextTable, DecodesTextsFromTheFile) {
    // The ids are given out of order, yet the table below lists them ascending. They compare as
    // unsigned numbers, so 0xFFFFFFFF comes last.
    std::vector<sample::TextSpec> specs = {{text_key("MENU_START"), "Start", 7},
                                           {5, "Caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x97\xA1", 0},
                                           {0xFFFFFFFFu, "", 1}};
    TextTable table(sample::text_table_file(specs));
    ASSERT_EQ(table.entries.size(), 3u);
    EXPECT_EQ(table.entries[0].id, 5u);
    EXPECT_EQ(table.entries[1].id, text_key("MENU_START"));
    EXPECT_EQ(table.entries[1].extra, 7u);
    EXPECT_EQ(table.entries[2].id, 0xFFFFFFFFu);
    EXPECT_EQ(table.text(text_key("menu_start")), "Start");
    EXPECT_EQ(table.text(5), "Caf\xC3\xA9 \xE2\x80\xA6 \xF0\x9F\x97\xA1");
    // A stored empty text and a missing id both read as an empty string; only the entries tell
    // them apart.
    EXPECT_EQ(table.text(0xFFFFFFFFu), "");
    EXPECT_EQ(table.text(6), "");  // no such id: no error
    EXPECT_EQ(table.text(0), "");
}

TEST(TextTable, EmptyFileAndOddLength) {
    // Four zero bytes are a count of 0 with no directory, the shortest table that loads.
    TextTable empty(std::vector<std::uint8_t>(4, 0));
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(empty.text(0), "");

    // The odd last byte of a text is dropped; texts may share bytes and appear in any order.
    std::vector<std::uint8_t> area = units({'H', 'i', 0xD800, 'A'});
    // An entry is id, offset, extra value and length, and offsets count from behind the 4-byte
    // count. Two entries take 32 bytes, so the text area starts at 32. Text 1 covers three bytes
    // from 34: 'i', 0 and the low byte of 0xD800, which is dropped.
    TextTable table(sample::text_table_raw({{1, 32 + 2, 0, 3}, {2, 32, 0, 8}}, area));
    EXPECT_EQ(table.text(1), "i");
    // The literal is split because a hex escape takes every hex digit that follows, so the A would
    // become part of \xBD.
    EXPECT_EQ(table.text(2),
              "Hi\xEF\xBF\xBD"
              "A");
}

TEST(TextTable, RejectsBadFiles) {
    auto build = [](const std::vector<std::uint8_t>& bytes) { TextTable t(bytes); };
    // Three bytes cannot hold the count, so the read itself fails with out_of_range, before the
    // checks that report a runtime_error.
    EXPECT_EQ(error_of<std::out_of_range>([&] { build({0, 0, 0}); }), "ByteView::read außerhalb des Bereichs");

    const std::string overlong = "global.res: Verzeichnis länger als die Datei";
    const std::vector<std::uint8_t> area = units({'a', 'b', 'c', 'd'});
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string error;
    };
    sample::ByteSink huge_count;
    // This count would need a directory of 4294967295 * 16 = 68719476720 bytes, more than 32 bits
    // can express, so the comparison with the file length must not wrap.
    huge_count.u32(0xFFFFFFFFu);
    std::vector<std::uint8_t> short_directory = sample::text_table_raw({{1, 32, 0, 2}, {2, 34, 0, 2}}, {});
    // Count, one full entry, and a second entry one byte short.
    short_directory.resize(4 + 16 + 15);
    // With one entry the text area runs from 16 to 24. Offset 16 with length 10 ends at 26, just
    // past it. Offset 0xFFFFFFF8 with length 16 would wrap to 8 in 32-bit arithmetic, and 16 with
    // 0xFFFFFFFF to 15, so adding the two in 32 bits would let both through.
    const std::vector<Case> cases = {
        {huge_count.bytes, overlong},
        {short_directory, overlong},
        {sample::text_table_raw({{1, 16, 0, 10}}, area), "global.res: Text 0 außerhalb des Textbereichs"},
        {sample::text_table_raw({{1, 0xFFFFFFF8u, 0, 16}}, area), "global.res: Text 0 außerhalb des Textbereichs"},
        {sample::text_table_raw({{1, 16, 0, 0xFFFFFFFFu}}, area), "global.res: Text 0 außerhalb des Textbereichs"},
        // A text that starts inside the directory, although inside the file.
        {sample::text_table_raw({{1, 32, 0, 2}, {2, 30, 0, 2}}, area), "global.res: Text 1 außerhalb des Textbereichs"},
        {sample::text_table_raw({{4, 32, 0, 2}, {4, 34, 0, 2}}, area),
         "global.res: Kennungen nicht aufsteigend bei Eintrag 1"},
        // Unsigned order: 0x80000000 comes after 1.
        {sample::text_table_raw({{1, 48, 0, 2}, {0x80000000u, 48, 0, 2}, {2, 48, 0, 2}}, area),
         "global.res: Kennungen nicht aufsteigend bei Eintrag 2"},
        // The range check of an entry comes before its order check.
        {sample::text_table_raw({{4, 32, 0, 2}, {3, 32, 0, 200}}, area),
         "global.res: Text 1 außerhalb des Textbereichs"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(error_of<std::runtime_error>([&] { build(cases[i].bytes); }), cases[i].error) << "case " << i;
    }
}

TEST(Utf16ToUtf8, ConvertsPairsAndReplacesUnpairedSurrogates) {
    struct Case {
        std::vector<std::uint8_t> input;
        std::string output;
        int unpaired;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    // The first row holds the code points on both sides of each change in UTF-8 length and of the
    // surrogate range; the second the lowest and highest pair, U+10000 and U+10FFFF. In D800 D800
    // DC00 only the first unit is replaced: the unit after an unpaired one must be looked at
    // afresh, or the valid pair would be lost.
    const std::vector<Case> cases = {
        {units({'A', 0x7F, 0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF}),
         "A\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xEF\xBF\xBF", 0},
        {units({0xD800, 0xDC00, 0xDBFF, 0xDFFF}), "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", 0},
        {units({0xD800, 'A'}), fffd + "A", 1},
        {units({0xDC00, 0xD800}), fffd + fffd, 2},
        {units({0xD800, 0xD800, 0xDC00}), fffd + "\xF0\x90\x80\x80", 1},
        {{'A', 0, 'B'}, "A", 0},
        {{}, "", 0},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Starting at -1 shows that the count is written even when nothing is unpaired.
        int unpaired = -1;
        EXPECT_EQ(utf16_text(cases[i].input, &unpaired), cases[i].output) << "case " << i;
        EXPECT_EQ(unpaired, cases[i].unpaired) << "case " << i;
    }
    // A null pointer is allowed with length 0, and the counter may be left out.
    EXPECT_EQ(utf16_to_utf8(nullptr, 0), "");
}

TEST(Utf8ToUtf16le, ConvertsValidSequencesAndReplacesEachBadByte) {
    struct Case {
        std::string input;
        std::vector<std::uint8_t> output;
    };
    // U+1F600 becomes a pair: less 0x10000 it is 0xF600, whose upper ten bits 0x3D give D83D and
    // lower ten bits 0x200 give DE00. A bad sequence yields one U+FFFD for each of its bytes, and
    // decoding resumes at the very next byte, so the A after a lone E2 survives.
    const std::vector<Case> cases = {
        {"A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", units({'A', 0xE4, 0x20AC, 0xD83D, 0xDE00})},
        {"\xF4\x8F\xBF\xBF", units({0xDBFF, 0xDFFF})},
        {"\xC0\x80", units({0xFFFD, 0xFFFD})},                          // overlong
        {"\xE0\x9F\xBF", units({0xFFFD, 0xFFFD, 0xFFFD})},              // overlong three-byte form
        {"\xED\xA0\x80", units({0xFFFD, 0xFFFD, 0xFFFD})},              // encoded surrogate
        {"\xF4\x90\x80\x80", units({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD})},  // past U+10FFFF
        {"\xE2\x82", units({0xFFFD, 0xFFFD})},                          // cut short
        {"\xE2"
         "A",
         units({0xFFFD, 'A'})},
        {"\x80\xF8\xFF", units({0xFFFD, 0xFFFD, 0xFFFD})},
        {"", {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(utf8_to_utf16le(cases[i].input), cases[i].output) << "case " << i;
    }
}

TEST(AppendUtf8, WritesEachLengthAndReplacesCodePointsWithoutUtf8Form) {
    // The values lie at the edges of the one- to four-byte forms; 0x110000 is one past the last
    // code point. The zero byte needs the string constructor with a length, since a plain literal
    // would end there and be empty.
    const std::vector<std::pair<std::uint32_t, std::string>> cases = {
        {0x00, std::string(1, '\0')},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xFFFFFFFFu, "\xEF\xBF\xBD"},
    };
    for (const auto& [cp, expected] : cases) {
        // The text already in the string has to stay in front of what is appended.
        std::string out = "x";
        append_utf8(out, cp);
        EXPECT_EQ(out, "x" + expected) << std::hex << cp;
    }
}

TEST(TextTable, SetTextsReplacesAndAdds) {
    TextTable table(sample::text_table_file({{10, "ten", 99}, {30, "thirty", 0}}));
    const std::size_t file_size = table.bytes.size();
    // Id 20 comes twice: the later text wins and the id counts once, so with id 5 two entries are
    // added.
    const std::size_t added = table.set_texts({{10, "Zehn"}, {20, "zwanzig \xC3\xBC"}, {5, "f\xFF"}, {20, "Zwanzig"}});
    EXPECT_EQ(added, 2u);
    ASSERT_EQ(table.entries.size(), 4u);
    EXPECT_EQ(table.entries[0].id, 5u);
    EXPECT_EQ(table.entries[1].id, 10u);
    EXPECT_EQ(table.entries[1].extra, 99u);  // a replaced text keeps its extra value
    EXPECT_EQ(table.entries[2].id, 20u);
    EXPECT_EQ(table.entries[2].extra, 0u);
    EXPECT_EQ(table.text(10), "Zehn");
    EXPECT_EQ(table.text(20), "Zwanzig");
    EXPECT_EQ(table.text(5), "f\xEF\xBF\xBD");
    EXPECT_EQ(table.text(30), "thirty");
    // Texts are appended; the count at the start stays the file's.
    EXPECT_EQ(table.bytes.size(), file_size + 2 * (4 + 9 + 2 + 7));
    EXPECT_EQ(table.bytes[0], 2u);

    TextTable fresh;
    EXPECT_EQ(fresh.set_texts({{1, "eins"}}), 1u);
    // A table made without a file still begins with a 4-byte count, so the four letters end at 12
    // and their offset, counted from behind the count, is 0.
    EXPECT_EQ(fresh.bytes.size(), 4u + 8u);
    EXPECT_EQ(fresh.text(1), "eins");
    EXPECT_EQ(fresh.entries[0].offset, 0u);
}

// The directory after set_texts is what applying the texts one at a time gives, whatever the
// order of the ids: each id's last text wins, a replaced entry keeps its extra value.
TEST(TextTable, SetTextsInAnyOrderEndsAsTheTextsOneByOne) {
    // The first list adds at both ends of the id range and in the middle while repeating id 7. The
    // second only replaces, so nothing counts as added.
    const std::vector<std::vector<std::pair<std::uint32_t, std::string>>> cases = {
        {{0xFFFFFFFFu, "last"}, {7, "a"}, {0, "first"}, {7, "b"}, {40, "neu"}, {7, "c"}},
        {{50, "x"}, {10, "y"}, {50, "z"}, {10, "w"}},
        {{3, "drei"}},
        {},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        TextTable table(sample::text_table_file({{7, "sieben", 70}, {10, "zehn", 100}, {50, "f\xC3\xBCnfzig", 5}}));
        TextTable reference = table;
        std::size_t reference_added = 0;
        for (const auto& pair : cases[c]) reference_added += reference.set_texts({pair});

        EXPECT_EQ(table.set_texts(cases[c]), reference_added) << "case " << c;
        // Equal bytes mean that texts overwritten within the same call are appended as well, in
        // the order given.
        EXPECT_EQ(table.bytes, reference.bytes) << "case " << c;
        ASSERT_EQ(table.entries.size(), reference.entries.size()) << "case " << c;
        for (std::size_t i = 0; i < table.entries.size(); ++i) {
            const TextEntry& a = table.entries[i];
            const TextEntry& b = reference.entries[i];
            EXPECT_TRUE(a.id == b.id && a.offset == b.offset && a.extra == b.extra && a.length == b.length)
                << "case " << c << " entry " << i;
        }
    }
}

// A mod's named keys are hashed, so their ids come in no order: four times the texts cost about
// four times as much, as they do for ascending ids, not sixteen.
// A long text is converted once and given as the same object while the table stays as it is: the
// texts converted lately are held within a bound, and one that gave way to others is still the
// same object while a caller holds it, however many long texts there are.
TEST(TextTable, ALongTextStaysOneObjectWhileItIsHeld) {
    TextTable table;
    std::vector<std::pair<std::uint32_t, std::string>> texts;
    // Each text is 8 MiB of one letter, from 'b' for id 1 to 'm' for id 12, so a mixed-up text
    // would show.
    for (std::uint32_t id = 1; id <= 12; ++id) texts.emplace_back(id, std::string(std::size_t{8} << 20, 'a' + id));
    table.set_texts(texts);
    std::vector<std::shared_ptr<const std::string>> held;
    for (std::uint32_t id = 1; id <= 12; ++id) held.push_back(table.shared_text(id));
    // 96 MB asked for, more than the table keeps: the ones held are known again.
    for (std::uint32_t id = 1; id <= 12; ++id) {
        // This compares pointers, so an equal text in a new object would fail.
        EXPECT_EQ(table.shared_text(id), held[id - 1]) << id;
        EXPECT_EQ(held[id - 1]->size(), std::size_t{8} << 20);
    }
    // One no caller holds is converted again once it has given way.
    held.clear();
    for (std::uint32_t id = 2; id <= 12; ++id) table.shared_text(id);
    // Only the content is compared, because a new object may land at the address of the freed one.
    EXPECT_EQ(*table.shared_text(1), std::string(std::size_t{8} << 20, 'b'));
    // A change of the table's texts gives the changed text.
    table.set_texts({{1, "neu"}});
    EXPECT_EQ(*table.shared_text(1), "neu");
}

TEST(TextTable, ScatteredIdsCostWhatAscendingIdsCost) {
    const TextTable base(sample::text_table_file({{text_key("MENU_START"), "Start", 0}, {5, "f\xC3\xBCnf", 0}}));
    auto texts = [](std::size_t count, bool named) {
        std::vector<std::pair<std::uint32_t, std::string>> out;
        out.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Keys that differ early, as names do: consecutive numbers would hash to nearly
            // consecutive ids.
            const std::string key = "QUEST_" + std::to_string(static_cast<std::uint32_t>(i) * 2654435761u);
            // Both kinds of input carry the same texts, so they differ only in their ids and the
            // order of those.
            out.emplace_back(named ? text_key(key) : static_cast<std::uint32_t>(i + 1), key);
        }
        return out;
    };
    const std::size_t n = 10000;
    const std::vector<std::vector<std::pair<std::uint32_t, std::string>>> inputs = {
        texts(n, false), texts(4 * n, false), texts(n, true), texts(4 * n, true)};
    std::vector<std::function<void()>> works;
    for (const auto& input : inputs) {
        works.push_back([&base, &input] {
            TextTable table = base;
            // Each run works on a fresh copy of the base table. Fewer texts than given may be
            // added: the base already holds id 5, and two keys may hash to the same id. Half is
            // enough to show that the work was done.
            ASSERT_GT(table.set_texts(input), input.size() / 2);
        });
    }
    // The times stand in the order of inputs. If ascending ids take 10 and 44 and named keys 12
    // and 60, the growth is 5.0 against a limit of 1.25 * 4.4 = 5.5 and passes; sixteenfold growth
    // would not.
    const test::GrowthCheck check = test::growth_check(
        works, [](const std::vector<double>& s) { return s[3] / s[2] < 1.25 * std::max(4.0, s[1] / s[0]); });
    EXPECT_TRUE(check.held) << check.text({"10,000 ascending ids", "40,000", "10,000 named keys", "40,000"});
}

class LoadTextTable : public ::testing::Test {
protected:
    // The installed mods apply to the whole process and would reach later tests. TearDown runs
    // before the fixture's directory is destroyed, so they are gone before their files are.
    void TearDown() override { install_mods(nullptr); }
    test::TempDir dir;
};

TEST_F(LoadTextTable, SampleGameWithItsMods) {
    sample::write_sample_texts(dir.path() / "game");
    sample::write_sample_mods(dir.path() / "game" / "mods");
    const std::string game = dir.str("game");
    GameFiles files(game, join_path(game, "mods"));
    // Capturing starts once GameFiles is built, so the log compared below holds only what loading
    // the table writes.
    test::LogCapture log(dir);
    TextTable table = load_text_table(files.require("scripts/us/global.res"));

    EXPECT_EQ(table.text(text_key("MENU_START")), "Neues Abenteuer");  // the first mod wins
    EXPECT_EQ(table.text(text_key("MENU_BACK")),
              "Zur\xC3\xBC"
              "ck");
    EXPECT_EQ(table.text(text_key("MENU_TITLE")), "Orvane\nHell");  // added by a mod
    EXPECT_EQ(table.text(text_key("UI_MAINMENU_CAMPAIGN_ORVANE")), "Orvane Campaign");
    EXPECT_EQ(table.text(text_key("1046")), "Quit");
    EXPECT_EQ(table.text(number_text_key(3)), "Stone Slab");
    EXPECT_EQ(table.text(text_key("UI_BUSY_2MAINMENU")), "Return to the main menu\xE2\x80\xA6");
    // MENU_TITLE is the new one; the unmodified game has no text for it.
    EXPECT_EQ(log.text(), "Mods: 3 Texte für \"us\" gesetzt (1 neu)\n");
}

TEST_F(LoadTextTable, WithoutModsNothingChangesOrIsLogged) {
    sample::write_sample_texts(dir.path() / "game");
    const std::string game = dir.str("game");
    const std::string path = join_path(game, "scripts/us/global.res");
    {
        // The block ends this capture before the second one starts on the same directory.
        test::LogCapture log(dir);
        TextTable table = load_text_table(path);
        EXPECT_EQ(table.text(text_key("MENU_START")), "Start");
        EXPECT_EQ(table.text(text_key("MENU_TITLE")), "");
        EXPECT_EQ(log.text(), "");
    }
    // An active mod with texts for other tables only.
    sample::put_text(dir.path() / "mods" / "load_order.txt", "other\n");
    sample::put_text(dir.path() / "mods" / "other" / "text" / "quests.txt", "MENU_START=Nein\n");
    GameFiles files(game, dir.str("mods"));
    test::LogCapture log(dir);
    EXPECT_EQ(load_text_table(path).text(text_key("MENU_START")), "Start");
    EXPECT_EQ(log.text(), "");

    // A table that does not exist is an error whose message has to contain the path.
    EXPECT_NE(error_of<std::runtime_error>([&] {
                  load_text_table(join_path(game, "scripts/de/global.res"));
              }).find("scripts/de/global.res"),
              std::string::npos);
}

TEST_F(LoadTextTable, HexKeysAreIdsAndOnlyTheFoldersTableApplies) {
    sample::write_sample_texts(dir.path() / "game");
    sample::put_text(dir.path() / "mods" / "load_order.txt", "m\n");
    // 0x1F is taken as id 31 itself, while 31 without the prefix is hashed as text: 51 * 113 + 49
    // = 5812. With no digits or with wrong ones after 0x, the whole key is hashed like a name.
    sample::put_text(dir.path() / "mods" / "m" / "text" / "us.txt",
                     "0x1F=hex\n31=decimal\n0x=kein Wert\n0xZZ=kein Wert\nMENU_START=us\n");
    sample::put_text(dir.path() / "mods" / "m" / "text" / "global.txt", "MENU_START=global\nMENU_X=x\n");
    const std::string game = dir.str("game");
    GameFiles files(game, dir.str("mods"));
    test::LogCapture log(dir);
    // The table's name for mods is its folder, us, and not the file name global; a path with
    // backslashes gives the same result.
    TextTable table = load_text_table(files.require("scripts\\us\\global.res"));

    EXPECT_EQ(table.text(31), "hex");
    EXPECT_EQ(table.text(text_key("31")), "decimal");
    EXPECT_EQ(table.text(text_key("0x")), "kein Wert");
    EXPECT_EQ(table.text(text_key("0xZZ")), "kein Wert");
    EXPECT_EQ(table.text(text_key("MENU_START")), "us");
    EXPECT_EQ(table.text(text_key("MENU_X")), "");  // a table of another name is not this one
    EXPECT_EQ(log.text(), "Mods: 5 Texte für \"us\" gesetzt (4 neu)\n");
}

}  // namespace
}  // namespace orvane
