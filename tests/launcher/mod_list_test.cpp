/*
 * Tests the launcher's mod list against real folders and files in a temporary directory. The
 * fixture helpers lay out mod folders and load_order.txt under "mods", then the tests load the
 * list, change it, save it or hand it to the conflict report. Results are compared as short
 * strings giving folder, switch state and presence, so a single comparison checks both order and
 * flags. Two tests also go through the engine's side, reading a saved order back with
 * read_load_order and checking which mod wins a conflict.
 */
#include "launcher/mod_list.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/file_io.hpp"
#include "data/mod_set.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;
using orvane::ModListEntry;

// Only the exceptional presence state is spelled out: an active entry whose folder does not exist
// becomes "Gone on missing", while an existing inactive one is just "beta off".
std::vector<std::string> folders_of(const std::vector<ModListEntry>& list) {
    std::vector<std::string> out;
    for (const ModListEntry& e : list)
        out.push_back(e.folder + (e.active ? " on" : " off") + (e.exists ? "" : " missing"));
    return out;
}

class ModList : public ::testing::Test {
protected:
    // With an empty mod_ini no file is written at all, which is how the tests get a mod without a
    // mod.ini rather than one with an empty file.
    void mod(const std::string& folder, const std::string& mod_ini = {}) {
        fs::create_directories(dir.path() / "mods" / folder);
        if (!mod_ini.empty()) orvane::test::write_text(dir.path() / "mods" / folder / "mod.ini", mod_ini);
    }
    void order(const std::string& text) { orvane::test::write_text(dir.path() / "mods" / "load_order.txt", text); }
    std::string mods() const { return dir.str("mods"); }

    // GoogleTest builds a new fixture object for each test, so no mods or load order carry over
    // between tests.
    orvane::test::TempDir dir;
};

TEST_F(ModList, BuildsFromLoadOrderThenFolderListing) {
    mod("Alpha", "name = Alpha Mod\nversion = 1.2\nmin_engine = 0.16\n");
    mod("beta");
    mod("Zed");
    mod("apple");
    mod("Bee");
    mod(".git");
    // Traced line by line: Alpha is trimmed of spaces and the carriage return; "#beta" names an
    // existing folder, so it is a switched-off mod; the header, the free-text comment and the bare
    // "#" match no folder and vanish; Gone stays although missing; ALPHA repeats Alpha in another
    // case and is dropped. The unlisted folders apple, Bee and Zed follow, switched off and sorted
    // without regard to case, and .git is left out.
    order(
        "# re-orvaneprime load order header\n"
        "  Alpha  \r\n"
        "#beta\n"
        "# not a folder at all\n"
        "#\n"
        "Gone\n"
        "ALPHA\n"
        "\n");
    const std::vector<ModListEntry> list = orvane::load_mod_list(mods());
    EXPECT_EQ(folders_of(list),
              (std::vector<std::string>{"Alpha on", "beta off", "Gone on missing", "apple off", "Bee off", "Zed off"}));
    EXPECT_EQ(list[0].name, "Alpha Mod");
    EXPECT_EQ(list[0].version, "1.2");
    EXPECT_TRUE(list[0].has_ini);
    // A mod that asks for a newer engine is only flagged; its entry above still reads "Alpha on".
    EXPECT_TRUE(list[0].needs_newer_engine());
    // Without a mod.ini the display name falls back to the folder name.
    EXPECT_EQ(list[1].name, "beta");
    EXPECT_FALSE(list[1].has_ini);
    EXPECT_FALSE(list[1].needs_newer_engine());
    EXPECT_EQ(list[0].path, orvane::resolve_mod_folder(mods(), "Alpha"));

    EXPECT_TRUE(orvane::load_mod_list(dir.str("nowhere")).empty());
    EXPECT_TRUE(orvane::load_mod_list("").empty());
}

TEST_F(ModList, WritesLoadOrderTheEngineReads) {
    mod("Alpha");
    mod("beta");
    mod("Gamma");
    std::vector<ModListEntry> list = orvane::load_mod_list(mods());  // all off: no file yet
    ASSERT_EQ(list.size(), 3u);
    list[0].active = true;
    list[2].active = true;
    list.push_back(orvane::make_mod_entry("Gone", dir.str("mods/Gone"), false));  // off and missing: dropped
    list.push_back(orvane::make_mod_entry("Lost", dir.str("mods/Lost"), true));   // on and missing: kept
    // The preset text shows that a successful save leaves the error string alone.
    std::string error = "unchanged";
    ASSERT_TRUE(orvane::save_load_order(mods(), list, &error));
    EXPECT_EQ(error, "unchanged");
    const std::string text = orvane::test::read_all_text(dir.path() / "mods" / "load_order.txt");
    EXPECT_EQ(text,
              "# re-orvaneprime load order, written by the launcher. One mod folder per line, the top line wins.\n"
              "# The engine skips lines starting with '#'; \"# <folder>\" is a mod that is switched off in the "
              "launcher.\n"
              "Alpha\n"
              "# beta\n"
              "Gamma\n"
              "Lost\n");

    // The engine loads the switched-on mods only; the launcher finds the same list again.
    const auto set = orvane::read_load_order(dir.str("game"), mods());
    // Lost is in the file as an active line but has no folder, so the engine's list has two
    // entries while the launcher's has four.
    ASSERT_EQ(set->entries.size(), 2u);
    EXPECT_EQ(set->entries[0].folder, "Alpha");
    EXPECT_EQ(set->entries[1].folder, "Gamma");
    EXPECT_EQ(folders_of(orvane::load_mod_list(mods())),
              (std::vector<std::string>{"Alpha on", "beta off", "Gamma on", "Lost on missing"}));
}

TEST_F(ModList, SaveCreatesOneFolderLevelOnly) {
    std::string error;
    // Only the last path level may be created: the parent of "newmods" exists, but "a/b" would
    // need "a" first and so fails.
    EXPECT_TRUE(orvane::save_load_order(dir.str("newmods"), {}, &error));
    EXPECT_TRUE(fs::is_regular_file(dir.path() / "newmods" / "load_order.txt"));
    EXPECT_FALSE(orvane::save_load_order(dir.str("a/b"), {}, &error));
    EXPECT_EQ(error, "Could not create " + dir.str("a/b"));
    // A directory occupying the file's name makes the write fail even though the mods folder
    // itself exists.
    fs::create_directories(dir.path() / "blocked" / "load_order.txt");
    // The error pointer is optional, so a failing save must cope with null.
    EXPECT_FALSE(orvane::save_load_order(dir.str("blocked"), {}, nullptr));
    EXPECT_FALSE(orvane::save_load_order(dir.str("blocked"), {}, &error));
    EXPECT_EQ(error, "Could not write " + orvane::join_path(dir.str("blocked"), "load_order.txt"));
}

TEST_F(ModList, SplitsLinesAndMovesEntries) {
    // Only the newline splits, so a carriage return stays on its line and callers have to trim it.
    // A final newline does not add an empty last line, but an empty line in the middle is kept.
    EXPECT_EQ(orvane::split_lines("a\r\n\nb\n"), (std::vector<std::string>{"a\r", "", "b"}));
    EXPECT_EQ(orvane::split_lines("a"), (std::vector<std::string>{"a"}));
    EXPECT_TRUE(orvane::split_lines("").empty());

    std::vector<ModListEntry> list(3);
    list[0].folder = "a";
    list[1].folder = "b";
    list[2].folder = "c";
    // The return value is the entry's index after the call. A move past either end, or from an
    // index outside the list, changes nothing and gives back the index passed in.
    EXPECT_EQ(orvane::move_mod(list, 0, -1), 0u);
    EXPECT_EQ(orvane::move_mod(list, 2, 1), 2u);
    EXPECT_EQ(orvane::move_mod(list, 7, -1), 7u);
    // A huge offset is refused, not clamped: clamping would have returned 2, the last position.
    EXPECT_EQ(orvane::move_mod(list, 0, 0x7FFFFFFF), 0u);
    EXPECT_EQ(folders_of(list), (std::vector<std::string>{"a off missing", "b off missing", "c off missing"}));
    EXPECT_EQ(orvane::move_mod(list, 2, -1), 1u);
    EXPECT_EQ(list[1].folder, "c");
    EXPECT_EQ(list[2].folder, "b");
}

TEST_F(ModList, InstalledModJoinsBelowTheActiveOnes) {
    mod("One");
    mod("Two");
    mod("Three");
    mod("New", "name = Brand New\n");
    order("One\nTwo\n# Three\n");
    std::vector<ModListEntry> list = orvane::load_mod_list(mods());
    // New has no line in the load order, so it was loaded last, at index 3 behind One, Two and
    // Three.
    list.erase(list.begin() + 3);  // as before the install: New not yet listed
    // The new entry goes right after the last active one: One and Two hold 0 and 1, so New takes 2
    // and the inactive Three moves down to 3.
    EXPECT_EQ(orvane::activate_installed_mod(list, mods(), "New"), 2);
    EXPECT_EQ(folders_of(list), (std::vector<std::string>{"One on", "Two on", "New on", "Three off"}));
    EXPECT_EQ(list[2].name, "Brand New");

    // Installing into a listed folder switches it on in its place, with its own folder text.
    EXPECT_EQ(orvane::activate_installed_mod(list, mods(), "three"), 3);
    EXPECT_EQ(folders_of(list), (std::vector<std::string>{"One on", "Two on", "New on", "Three on"}));

    std::vector<ModListEntry> empty;
    EXPECT_EQ(orvane::activate_installed_mod(empty, mods(), "New"), 0);
}

TEST_F(ModList, ConflictReportFollowsTheEngine) {
    mod("First", "name = First\n");
    mod("Second", "name = Second\n");
    mod("Future", "name = Future\nmin_engine = 9.0\n");
    for (const char* m : {"First", "Second", "Future"}) {
        orvane::test::write_text(dir.path() / "mods" / m / "misc" / "shared.dat", m);
    }
    // The two scripts have different file names, so they cannot clash as files; only the function
    // names inside them can, here Foo and FOO.
    orvane::test::write_text(dir.path() / "mods" / "First" / "netscript" / "quests" / "a.nsa", "Foo Bar Same Same");
    orvane::test::write_text(dir.path() / "mods" / "Second" / "netscript" / "quests" / "b.nsa", "FOO Broken");
    order("First\nSecond\nFuture\n");
    const std::vector<ModListEntry> list = orvane::load_mod_list(mods());

    // Without an assembler the report covers file conflicts only, and the top line of the load
    // order wins.
    const std::vector<orvane::ConflictRow> files = orvane::build_conflict_report(dir.str("game"), mods(), list);
    ASSERT_EQ(files.size(), 1u);  // Future needs a newer engine and takes no part
    EXPECT_NE(files[0].key.find("shared.dat"), std::string::npos);
    EXPECT_EQ(files[0].winner, "First");
    EXPECT_EQ(files[0].loser, "Second");

    // A stand-in assembler: each word a function; "Broken" does not assemble.
    const orvane::NetScriptAssembler words = [](const std::string& text) {
        std::vector<orvane::NetScriptFunctionName> out;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(' ', start);
            if (end == std::string::npos) end = text.size();
            const std::string w = text.substr(start, end - start);
            out.push_back({w, w != "Broken"});
            // Steps over the space; after the last word this lands past the end of the text and
            // stops the loop.
            start = end + 1;
        }
        return out;
    };
    const std::vector<orvane::ConflictRow> all = orvane::build_conflict_report(dir.str("game"), mods(), list, words);
    // One file row plus one function row: Foo and FOO match regardless of case, while Bar, the
    // repeated Same within one mod, and Broken add nothing.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].key, "netscript quests: FOO");
    // For functions the winner is the mod lower in the load order, the reverse of the file rule
    // above, and the key shows that mod's spelling.
    EXPECT_EQ(all[1].winner, "Second");
    EXPECT_EQ(all[1].loser, "First");

    // Inactive mods take no part, so switching them all off empties the report even with the
    // assembler supplied.
    std::vector<ModListEntry> off = list;
    for (ModListEntry& e : off) e.active = false;
    EXPECT_TRUE(orvane::build_conflict_report(dir.str("game"), mods(), off, words).empty());
}

}  // namespace
