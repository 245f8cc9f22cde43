/*
 * These tests follow a mod list from the text of load_order.txt to the set that the engine shares
 * between threads. A line is trimmed, resolved to a folder and joined with that folder's mod.ini;
 * entries that are doubled, missing or too new for the engine end up in the skipped list, and the
 * rest are compared for conflicts. Most cases build a mods folder in a TempDir, start a LogCapture
 * before read_load_order and then check both the set and the German log text. The tests of the
 * installed set begin and end with install_mods(nullptr), because that state outlives a single
 * test.
 */
#include "data/mod_set.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <string>
#include <thread>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using test::LogCapture;

// The names stay in load order, so comparing with a list checks the order as well as the members.
std::vector<std::string> names_of(const ModSet& set) {
    std::vector<std::string> out;
    for (const ModEntry& e : set.entries) out.push_back(e.name);
    return out;
}

TEST(ModSet, SplitTextLinesKeepsEmptyLines) {
    using Lines = std::vector<std::string>;
    // Empty text is one empty line, not zero lines.
    EXPECT_EQ(split_text_lines(""), Lines{""});
    EXPECT_EQ(split_text_lines("a\r\nb\n"), (Lines{"a", "b", ""}));
    // Only one carriage return is taken off the end of each line, so "a\r\r\n" leaves "a\r". The
    // last line loses its carriage return even without a newline after it.
    EXPECT_EQ(split_text_lines("a\r\r\n\nb\r"), (Lines{"a\r", "", "b"}));
}

TEST(ModSet, NoLoadOrderGivesEmptySetAndNoLog) {
    test::TempDir dir;
    LogCapture log(dir);
    // A mod folder on disk does not count by itself; without load_order.txt it is not loaded.
    std::filesystem::create_directories(dir.path() / "mods" / "A");
    // The three cases are an empty mods path, a folder without load_order.txt and a folder that
    // does not exist. Each gives a usable empty set instead of null, and the log stays silent.
    for (const std::string& mods : {std::string(), dir.str("mods"), dir.str("missing")}) {
        std::shared_ptr<ModSet> set = read_load_order("G", mods);
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(set->game_folder, "G");
        EXPECT_TRUE(set->entries.empty());
        EXPECT_TRUE(set->skipped.empty());
    }
    EXPECT_EQ(log.text(), "");
}

TEST(ModSet, EmptyOrCommentOnlyLoadOrderLogsZeroMods) {
    test::TempDir dir;
    // A load order that exists but names no mod still logs its headline with a count of 0, which
    // sets it apart from a missing file.
    for (const char* text : {"", "# only a comment\n\n   \n  # another\n"}) {
        LogCapture log(dir);
        test::write_text(dir.path() / "mods" / "load_order.txt", text);
        std::shared_ptr<ModSet> set = read_load_order("G", dir.str("mods"));
        EXPECT_TRUE(set->entries.empty());
        const std::string path = join_path(dir.str("mods"), "load_order.txt");
        EXPECT_EQ(log.text(), "Mods: 0 aktiv (" + path + "), Engine 0.15\n") << text;
    }
}

TEST(ModSet, LoadOrderSkipsDuplicatesMissingFoldersAndComments) {
    test::TempDir dir;
    const std::filesystem::path mods = dir.path() / "mods";
    test::write_text(mods / "ModA" / "data" / "x.txt", "a");
    std::filesystem::create_directories(mods / "Mod#2");
    test::write_text(mods / "AFile", "not a folder");
    // The byte order mark, the blanks and the carriage return around the first ModA must all go
    // before the folder is looked up. A # makes a comment only as the first character after the
    // blanks, so the line Mod#2 names a folder. AFile exists but is no directory and is reported
    // like a missing folder.
    test::write_text(mods / "load_order.txt",
                     "\xEF\xBB\xBF  ModA  \r\n"
                     "moda\n"
                     "# ModA\n"
                     "   # Mod#2\n"
                     "Missing\n"
                     "AFile\n"
                     "Mod#2\n"
                     "ModA\\\n");
    LogCapture log(dir);
    std::shared_ptr<ModSet> set = read_load_order("G", dir.str("mods"));

    ASSERT_EQ(set->entries.size(), 3u);
    EXPECT_EQ(set->entries[0].folder, "ModA");
    EXPECT_EQ(set->entries[0].path, join_path(dir.str("mods"), "ModA"));
    EXPECT_FALSE(set->entries[0].has_ini);
    // Without a mod.ini the name is whatever follows the last separator. "ModA\" ends in one, so
    // its name is empty, and the conflict text below shows "" for it.
    EXPECT_EQ(names_of(*set), (std::vector<std::string>{"ModA", "Mod#2", ""}));
    // Duplicates are found by comparing the written lines without regard to case. This catches
    // moda, but not "ModA\", which becomes an entry of its own.
    EXPECT_EQ(set->entries[2].path, join_path(dir.str("mods"), "ModA\\"));
    EXPECT_EQ(set->skipped, (std::vector<std::string>{"moda: steht doppelt in load_order.txt", "Missing: Ordner fehlt",
                                                      "AFile: Ordner fehlt"}));
    EXPECT_EQ(set->mod_folders(),
              (std::vector<std::string>{set->entries[0].path, set->entries[1].path, set->entries[2].path}));
    // The same folder twice under two spellings: the second loses everything it has.
    EXPECT_EQ(set->conflicts, (std::vector<std::string>{"data/x.txt: \"ModA\" gewinnt vor \"\""}));

    std::string text = log.text();
    // Skipped lines are logged before the content summary, and conflicts after it. x.txt is
    // reached through two entries but counts as 1 file, since only the winner's copy is kept.
    EXPECT_NE(text.find("Mod übersprungen: moda: steht doppelt in load_order.txt\n"
                        "Mod übersprungen: Missing: Ordner fehlt\n"
                        "Mod übersprungen: AFile: Ordner fehlt\n"
                        "Mod-Inhalt: 3 Mods: 0 Texturen, 0 Modelle, 0 Töne, 0 Texte, 0 Tabellenzeilen, "
                        "0 Skriptdateien, 1 Dateien\n"
                        "Mod-Konflikt: data/x.txt: \"ModA\" gewinnt vor \"\"\n"),
              std::string::npos)
        << text;
}

TEST(ModSet, LoadOrderLineWithANulByteNamesNoFolder) {
    test::TempDir dir;
    const std::filesystem::path mods = dir.path() / "mods";
    std::filesystem::create_directories(mods / "ModA" / "sub");
    // The length is passed because a plain C string would end at the NUL: 4 + 1 + 3 + 1 = 9 bytes.
    // ModA and ModA/sub both exist, so a path cut off at the NUL would wrongly find a folder.
    test::write_text(mods / "load_order.txt", std::string("ModA\0sub\n", 9));
    LogCapture log(dir);
    std::shared_ptr<ModSet> set = read_load_order("G", dir.str("mods"));
    EXPECT_TRUE(set->entries.empty());
    // The log shows the NUL escaped: the line would end at it.
    EXPECT_EQ(set->skipped, (std::vector<std::string>{"ModA\\x00sub: Ordner fehlt"}));
    EXPECT_NE(log.text().find("Mod übersprungen: ModA\\x00sub: Ordner fehlt\n"), std::string::npos) << log.text();
}

TEST(ModSet, ResolveModFolderJoinsRelativeLines) {
    struct Case {
        const char* mods;
        const char* line;
        const char* path;
    };
    // A drive letter with a colon or two leading slashes mark a path that is not joined to the
    // mods folder; only its slashes are turned. One leading backslash does not count, so "\X"
    // becomes "M\\X". A mods path that already ends in a separator gets no second one, and an
    // empty one leaves the line alone.
    const Case cases[] = {
        {"M", "C:/Mods/X", "C:\\Mods\\X"}, {"M", "d:rel", "d:rel"}, {"M", "//server/share", "\\\\server\\share"},
        {"M", "\\\\srv/x", "\\\\srv\\x"},  {"M", "\\X", "M\\\\X"},  {"M", "a/b/", "M\\a\\b\\"},
        {"M\\", "./a", "M\\.\\a"},         {"", "a", "a"},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_mod_folder(c.mods, c.line), c.path) << c.line;
}

TEST(ModSet, IniTextReadsKeysValuesAndQuotes) {
    // Section headers are passed over, so author under [Other] lands in the same map as the keys
    // of [Mod]. Keys are lowered and a later one replaces an earlier one, so VERSION overwrites
    // version. A line splits at its first equals sign, and quotes go only as an outer pair, so a
    // single one stays.
    std::map<std::string, std::string> v = parse_ini_text(
        "[Mod]\n"
        "Name = \"My \"Big\" Mod\"\n"
        "; name = comment\n"
        "# name = comment\n"
        "no equals sign\n"
        " = no key\n"
        "version=1\n"
        "VERSION = 2 ; not a comment\n"
        "empty=\n"
        "quote=\"\n"
        "[Other]\n"
        "author=x=y\n");
    EXPECT_EQ(v, (std::map<std::string, std::string>{{"name", "My \"Big\" Mod"},
                                                     {"version", "2 ; not a comment"},
                                                     {"empty", ""},
                                                     {"quote", "\""},
                                                     {"author", "x=y"}}));
    // The second key is tried only if the first is absent; a key that is present but empty gives
    // its empty value.
    EXPECT_EQ(ini_value(v, "empty", "version"), "");
    EXPECT_EQ(ini_value(v, "missing", "author"), "x=y");
    EXPECT_EQ(ini_value(v, "missing", "gone"), "");
}

TEST(ModSet, ModIniFillsEntryAndKeysWinOverAliases) {
    test::TempDir dir;
    test::write_text(dir.path() / "full" / "mod.ini",
                     "name=\"My Mod\"\nversion=1.2\nauthor=\nautor=Ignored\nbeschreibung=Beschrieben\n"
                     "mindestversion=0.9\n");
    test::write_text(dir.path() / "unnamed" / "MOD.INI", "NAME=\nAutor=Anna\nDescription=Text\nmin_engine=0.1\n");
    std::filesystem::create_directories(dir.path() / "bare");

    // The first argument is the line from the load order and is kept as folder; the second is the
    // place that is read. The two need not agree.
    ModEntry full = read_mod_ini("sub/full", dir.str("full"));
    EXPECT_TRUE(full.has_ini);
    EXPECT_EQ(full.folder, "sub/full");
    EXPECT_EQ(full.path, dir.str("full"));
    EXPECT_EQ(full.name, "My Mod");
    EXPECT_EQ(full.version, "1.2");
    EXPECT_EQ(full.author, "");  // present though empty: the alias is not read
    EXPECT_EQ(full.description, "Beschrieben");
    EXPECT_EQ(full.min_engine, "0.9");

    // An empty NAME counts as no name, so the last part of the folder line is used. Both kinds of
    // slash separate parts.
    ModEntry unnamed = read_mod_ini("x\\y/unnamed", dir.str("unnamed"));
    EXPECT_TRUE(unnamed.has_ini);  // the file name matches without regard to case
    EXPECT_EQ(unnamed.name, "unnamed");
    EXPECT_EQ(unnamed.author, "Anna");
    EXPECT_EQ(unnamed.description, "Text");
    EXPECT_EQ(unnamed.min_engine, "0.1");

    ModEntry bare = read_mod_ini("bare", dir.str("bare"));
    EXPECT_FALSE(bare.has_ini);
    EXPECT_EQ(bare.name, "bare");
    EXPECT_EQ(bare.version, "");
    // Nothing follows the closing backslash, so the fallback name is empty, as for "ModA\" in the
    // load order test.
    EXPECT_EQ(read_mod_ini("deep\\bare\\", dir.str("bare")).name, "");
}

TEST(ModSet, VersionsCompareNumberByNumber) {
    using V = std::vector<int>;
    // Reading stops at the first character that fits neither a number nor a dot between numbers:
    // "1.2beta.3" gives 1 and 2, and the 3 is lost. Text that begins with no number counts as
    // version 0.
    EXPECT_EQ(parse_version("1.2"), (V{1, 2}));
    EXPECT_EQ(parse_version("1."), (V{1}));
    EXPECT_EQ(parse_version(""), (V{0}));
    EXPECT_EQ(parse_version("1.2beta.3"), (V{1, 2}));
    EXPECT_EQ(parse_version("beta"), (V{0}));
    EXPECT_EQ(parse_version("0.15.0"), (V{0, 15, 0}));
    // The flag reports that a part was clamped to 2147483647. The next call must clear it again,
    // since that same number written out fits an int and is no overflow.
    bool overflow = false;
    EXPECT_EQ(parse_version("1.99999999999", &overflow), (V{1, 2147483647}));
    EXPECT_TRUE(overflow);
    EXPECT_EQ(parse_version("2147483647", &overflow), (V{2147483647}));
    EXPECT_FALSE(overflow);

    struct Case {
        const char* a;
        const char* b;
        int result;
    };
    // Missing parts count as 0, so "0.15" equals "0.15.0". Parts are compared as integers, not as
    // decimals: 9 is less than 15, which makes 0.9 older than 0.15. Two versions that both
    // overflow are equal.
    const Case cases[] = {
        {"0.15", "0.15.0", 0},
        {"0.9", "0.15", -1},
        {"0.16", "0.15", 1},
        {"1", "0.15", 1},
        {"0.15.1", "0.15", 1},
        {"", "0", 0},
        {"x", "0.15", -1},
        {"2147483647", "0.15", 1},
        // A number beyond an int is newer than every engine, whatever stands before it.
        {"0.99999999999", "1.0", 1},
        {"1.0", "4294967296", -1},
        {"99999999999", "99999999999", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(compare_versions(c.a, c.b), c.result) << c.a << " vs " << c.b;
}

TEST(ModSet, MinEngineNewerThanTheEngineSkipsTheMod) {
    test::TempDir dir;
    const std::filesystem::path mods = dir.path() / "mods";
    // The engine is 0.15, so the first five load and the last five are skipped. An empty
    // min_engine and "beta" both read as 0 and therefore never block a mod.
    const char* versions[] = {"0.15", "0.15.0", "0.9",    "",           "beta",
                              "0.16", "1",      "0.15.1", "4294967296", "0.99999999999"};
    std::string order;
    for (std::size_t i = 0; i < std::size(versions); ++i) {
        std::string folder = "m" + std::to_string(i);
        // The name N5 differs from the folder m5 to show that this skip message uses the name from
        // mod.ini, whereas a missing folder is reported by its line.
        test::write_text(mods / folder / "mod.ini",
                         "name=N" + std::to_string(i) + "\nmin_engine=" + versions[i] + "\n");
        order += folder + "\n";
    }
    test::write_text(mods / "load_order.txt", order);
    LogCapture log(dir);
    std::shared_ptr<ModSet> set = read_load_order("G", dir.str("mods"));
    EXPECT_EQ(names_of(*set), (std::vector<std::string>{"N0", "N1", "N2", "N3", "N4"}));
    EXPECT_EQ(set->skipped, (std::vector<std::string>{
                                "N5: braucht Engine 0.16, diese ist 0.15",
                                "N6: braucht Engine 1, diese ist 0.15",
                                "N7: braucht Engine 0.15.1, diese ist 0.15",
                                "N8: braucht Engine 4294967296, diese ist 0.15",
                                "N9: braucht Engine 0.99999999999, diese ist 0.15",
                            }));
    EXPECT_NE(log.text().find("Mod übersprungen: N9: braucht Engine 0.99999999999, diese ist 0.15\n"),
              std::string::npos);
}

TEST(ModSet, LogListsEachModWithItsIniValues) {
    test::TempDir dir;
    const std::filesystem::path mods = dir.path() / "mods";
    std::filesystem::create_directories(mods / "plain");
    test::write_text(mods / "rich" / "mod.ini", "name=Reich\nversion=2.0\nauthor=Anna\ndescription=Mehr Gold\n");
    test::write_text(mods / "half" / "mod.ini", "author=Bert\n");
    test::write_text(mods / "load_order.txt", "plain\nrich\nhalf\n");
    LogCapture log(dir);
    read_load_order("G", dir.str("mods"));
    const std::string order = join_path(dir.str("mods"), "load_order.txt");
    // A value that mod.ini does not give disappears together with its separator: half has no
    // version and no description, so neither a double blank nor a colon is left behind.
    EXPECT_EQ(log.text(),
              "Mods: 3 aktiv (" + order +
                  "), Engine 0.15\n"
                  "  1. plain [plain]\n"
                  "  2. Reich 2.0 von Anna [rich]: Mehr Gold\n"
                  "  3. half von Bert [half]\n"
                  "Mod-Inhalt: 3 Mods: 0 Texturen, 0 Modelle, 0 Töne, 0 Texte, 0 Tabellenzeilen, 0 Skriptdateien, "
                  "0 Dateien\n");
}

TEST(ModSet, CurrentSetIsNeverNullAndReadersKeepTheirSet) {
    // Installing null selects an empty set, and the pointer comparisons show that it is the same
    // object each time.
    install_mods(nullptr);
    std::shared_ptr<const ModSet> empty = current_mods();
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->entries.empty());
    EXPECT_EQ(current_mods(), empty);

    std::shared_ptr<ModSet> first = ModSet::create();
    first->game_folder = "first";
    install_mods(first);
    std::shared_ptr<const ModSet> held = current_mods();
    EXPECT_EQ(held, first);
    // From here only the installed slot and held own the first set. Installing the second one
    // leaves held as its last owner.
    first.reset();

    std::shared_ptr<ModSet> second = ModSet::create();
    second->game_folder = "second";
    install_mods(second);
    EXPECT_EQ(held->game_folder, "first");  // still alive through the reader's pointer
    EXPECT_EQ(current_mods()->game_folder, "second");

    install_mods(nullptr);
    EXPECT_EQ(current_mods(), empty);
}

// The installer replaces the shared set while this thread reads it, to show that a reader gets
// either the old set or the new one, complete.
TEST(ModSet, ReadersOnOneThreadAndInstallsOnAnotherKeepEverySetWhole) {
    install_mods(nullptr);
    constexpr int rounds = 3000;
    std::atomic<bool> done{false};
    std::thread installer([&] {
        for (int i = 0; i < rounds; ++i) {
            std::shared_ptr<ModSet> set = ModSet::create();
            set->game_folder = "set " + std::to_string(i);
            // The number of entries follows from the number in the name, so the reader can check
            // one against the other: "set 7" must have 7 % 5 = 2 entries.
            set->entries.resize(static_cast<std::size_t>(i % 5));
            install_mods(std::move(set));
        }
        done = true;
    });
    int read = 0;
    int wrong = 0;
    // The second condition guarantees ten reads even if the installer finishes before this loop
    // starts.
    while (!done || read < 10) {
        // A set read here stays whole while the other thread replaces it.
        const std::shared_ptr<const ModSet> set = current_mods();
        if (set == nullptr) {
            ++wrong;
        } else if (!set->game_folder.empty()) {
            // "set " has four characters, so the rest is the number. The empty set installed at
            // the start has no name and is left out by the condition above.
            const int number = std::stoi(set->game_folder.substr(4));
            if (set->entries.size() != static_cast<std::size_t>(number % 5)) ++wrong;
        }
        ++read;
    }
    // Only after the join is it certain that the last install, "set 2999", has happened. A
    // joinable std::thread must also not be destroyed.
    installer.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(current_mods()->game_folder, "set " + std::to_string(rounds - 1));
    install_mods(nullptr);
}

}  // namespace
}  // namespace orvane
