/*
 * Runs the mods tool on sample scripts in a temporary game folder and checks its log, its return
 * value and the listing file it writes. A test first puts its mods on disk, then starts the tool
 * through a helper that sets the command line and opens the game with its mods folder. Expected
 * listings come from the script tree's own dump, so the tests fix the file's header, order and
 * line ends, not the script syntax. Command line and installed mods are shared by the whole
 * process and are put back after each test.
 */
#include "tools/mods_preview.hpp"

#include <gtest/gtest.h>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_scripts.hpp"
#include "script/net_script_listing.hpp"
#include "script/script_tree.hpp"
#include "shell/launch_args.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

class ModsPreview : public ::testing::Test {
protected:
    void SetUp() override { sample::write_sample_scripts(dir.path() / "game"); }
    void TearDown() override {
        install_mods(previous);
        set_command_line(previous_words);
    }

    // The load order file is written again with all folders added so far, so mods load in the
    // order of the calls: after hell and dunkel it reads "hell\ndunkel\n".
    void add_mod(const std::string& folder, const std::string& ini) {
        test::write_text(dir.path() / "game" / "mods" / folder / "mod.ini", ini);
        order += folder + "\n";
        test::write_text(dir.path() / "game" / "mods" / "load_order.txt", order);
    }
    // Puts the program name and the view in front of the given switches. args keeps its default
    // values, so the tool has to take -tree, -function and -out from the command line set here.
    int run(std::vector<std::string> words) {
        words.insert(words.begin(), {"orvane", "-preview", "mods"});
        set_command_line(words);
        GameFiles files(dir.str("game"), dir.str("game/mods"));
        LaunchArgs args;
        return run_mods_preview(args, files);
    }
    // Dumps one function from a freshly opened game, without going through the tool. As it opens
    // the same mods folder, it should be called with the mods in the state that the run saw.
    std::string listing(const std::string& function) {
        GameFiles files(dir.str("game"), dir.str("game/mods"));
        script::ScriptTree tree = script::load_game_script_tree(files, sample::sample_script_folder);
        const int index = tree.tables.find_function(function);
        return script::dump_script_tree(tree, index);
    }

    test::TempDir dir;
    std::string order;
    // This and the words below are read while the fixture is constructed, before SetUp and before
    // a run can replace them.
    std::shared_ptr<const ModSet> previous = current_mods();
    std::vector<std::string> previous_words = command_line();
};

TEST_F(ModsPreview, WithoutModsOrTreeOnlyTheCountIsLogged) {
    test::LogCapture log(dir);
    EXPECT_EQ(run({}), 0);
    // Comparing the whole log, instead of searching in it, shows that no second line was written.
    EXPECT_EQ(log.text(), std::string("Mod-Werkzeug: 0 aktive Mods, Engine 0.15\n"));
}

TEST_F(ModsPreview, LogsEachModItsSummaryAndConflicts) {
    // The required engine equals the running one, 0.15, and the mod is still accepted. The second
    // mod names no engine, which the log shows as "-".
    add_mod("hell", "name=Hell\nversion=1.0\nauthor=Team\ndescription=Licht\nmin_engine=0.15\n");
    add_mod("dunkel", "name=Dunkel\nversion=0.3\nauthor=Team\ndescription=Schatten\n");
    // Both mods bring the same texture path, which produces the conflict expected further down.
    test::write_text(dir.path() / "game" / "mods" / "hell" / "textures" / "a.png", "x");
    test::write_text(dir.path() / "game" / "mods" / "dunkel" / "textures" / "a.png", "y");
    test::LogCapture log(dir);
    EXPECT_EQ(run({"-tree", sample::sample_script_folder}), 0);  // no -function: listing only
    const std::string text = log.text();
    const std::size_t start = text.find("Mod-Werkzeug: 2 aktive Mods, Engine 0.15\n");
    // Must stop the test here, since start is used as an offset below and npos would make that sum
    // wrap.
    ASSERT_NE(start, std::string::npos) << text;
    // The run leaves its mod set installed, so the paths can be read from current_mods()
    // afterwards; entries follow the load order.
    const std::string hell = "  Hell 1.0 von Team: Licht (min_engine 0.15, " + current_mods()->entries[0].path + ")\n";
    const std::string dunkel =
        "  Dunkel 0.3 von Team: Schatten (min_engine -, " + current_mods()->entries[1].path + ")\n";
    // The count line is 41 bytes long with its newline, so the two mod lines have to follow it
    // directly and in load order.
    EXPECT_EQ(text.substr(start + 41, hell.size() + dunkel.size()), hell + dunkel) << text;
    EXPECT_NE(text.find("  " + current_mods()->summary() + "\n"), std::string::npos) << text;
    ASSERT_FALSE(current_mods()->conflicts.empty());
    EXPECT_NE(text.find("  Konflikt: " + current_mods()->conflicts[0] + "\n"), std::string::npos) << text;
    // Without -function no listing is written, so the log must not report a written file.
    EXPECT_EQ(text.find("geschrieben"), std::string::npos);
}

TEST_F(ModsPreview, AllFunctionsFromIndexOneEachFollowedByANewline) {
    const std::string out = dir.str("alle.nsa");
    test::LogCapture log(dir);
    EXPECT_EQ(run({"-tree", sample::sample_script_folder, "-function", "*", "-out", out}), 0);

    const std::size_t count = sample::sample_script_spec().functions.size();
    std::string expected = std::string("; ") + sample::sample_script_folder + ", aus orvane.exe -preview mods\n";
    // Starts at 1 because "*" leaves out the function at index 0.
    for (std::size_t i = 1; i < count; ++i) {
        expected += listing(sample::sample_script_spec().functions[i].name) + "\n";
    }
    EXPECT_EQ(test::read_all_text(out), expected);
    EXPECT_NE(log.text().find("Mod-Werkzeug: " + out + " geschrieben\n"), std::string::npos) << log.text();
    // The output path with .tmp added must not be left behind after a successful run.
    EXPECT_FALSE(is_file(out + ".tmp"));
}

// The mod's script holds one good and one faulty function. The faulty one is dropped alone while
// its neighbour is kept, hence "0 ersetzt, 1 neu".
TEST_F(ModsPreview, MergesTheModsScriptsOnce) {
    add_mod("neu", "name=Neu\n");
    test::write_text(dir.path() / "game" / "mods" / "neu" / "netscript" / "bin" / "TYPE_NPC_LUMINAR" / "neu.nsa",
                     "funktion \"Neue_Quest\"\n"
                     "  AddGold 02:50\n"
                     "ende\n"
                     "funktion \"Kaputt\"\n"
                     "  AddGold 28:300\n"
                     "ende\n");
    const std::string out = dir.str("alle.nsa");
    test::LogCapture log(dir);
    EXPECT_EQ(run({"-tree", sample::sample_script_folder, "-function", "*", "-out", out}), 0);
    const std::string text = log.text();
    auto count = [](const std::string& haystack, const std::string& needle) {
        std::size_t n = 0;
        // Searching on from at + 1 also counts matches that overlap.
        for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count(text, "Mods: Skriptbaum bin/TYPE_NPC_LUMINAR: 0 Funktionen ersetzt, 1 neu\n"), 1u) << text;
    // The shorter text also catches a second merge with other numbers, for example one that
    // replaces the function added by the first.
    EXPECT_EQ(count(text, "Mods: Skriptbaum"), 1u) << text;
    EXPECT_EQ(count(text, "Mod \"Neu\": Funktion \"Kaputt\" hat Fehler und bleibt weg\n"), 1u) << text;
    EXPECT_EQ(count(test::read_all_text(out), "Neue_Quest"), 1u);
}

TEST_F(ModsPreview, OneFunctionIsFoundInAnyLetterCase) {
    const std::string out = dir.str("one.nsa");
    // The file exists beforehand so that remains of old text would show up in the comparison.
    test::write_text(out, "an older, longer listing that must be replaced as a whole\n");
    EXPECT_EQ(run({"-tree", sample::sample_script_folder, "-function", "quest_WOLFSPLAGE", "-out", out}), 0);
    // A single function is followed by no extra newline, unlike each function in the listing of
    // all.
    EXPECT_EQ(test::read_all_text(out), std::string("; ") + sample::sample_script_folder +
                                            ", aus orvane.exe -preview mods\n" + listing("Quest_Wolfsplage"));
}

// An unknown name is reported through the log and the return value 1, not by an exception, and the
// output file is not created.
TEST_F(ModsPreview, UnknownFunctionWritesNothingAndReturnsOne) {
    const std::string out = dir.str("none.nsa");
    test::LogCapture log(dir);
    EXPECT_EQ(run({"-tree", sample::sample_script_folder, "-function", "Gibtsnicht", "-out", out}), 1);
    EXPECT_FALSE(is_file(out));
    EXPECT_NE(log.text().find(std::string("Mod-Werkzeug: Funktion \"Gibtsnicht\" gibt es in ") +
                              sample::sample_script_folder + " nicht\n"),
              std::string::npos)
        << log.text();
}

// The tool does not create missing folders. Unlike an unknown name, this failure reaches the
// caller as an exception.
TEST_F(ModsPreview, UnwritableOutputThrowsAndLeavesNoTemporaryFile) {
    const std::string out = dir.str("missing/folder/x.nsa");
    EXPECT_THROW(run({"-tree", sample::sample_script_folder, "-function", "*", "-out", out}), std::runtime_error);
    EXPECT_FALSE(is_file(out));
    EXPECT_FALSE(is_file(out + ".tmp"));
}

// Arguments are the -out value or null, the function and the program's folder. A given path is
// used unchanged; otherwise the file is named after the function as typed, with "alle" in place of
// "*".
TEST(ModsPreviewPath, DefaultNameKeepsTheLetterCaseBesideTheProgram) {
    EXPECT_EQ(script_listing_path(nullptr, "*", "prog"), join_path("prog", "alle.nsa"));
    EXPECT_EQ(script_listing_path(nullptr, "Quest_WOLF", "prog"), join_path("prog", "Quest_WOLF.nsa"));
    EXPECT_EQ(script_listing_path("x/y.txt", "*", "prog"), "x/y.txt");
}

}  // namespace
}  // namespace orvane
