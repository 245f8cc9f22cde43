/*
 * Checks which files the movie view picks for a -movie value, how it reads a time in seconds, and
 * where it stands among the preview views. Nothing is played: the movie files contain only the
 * letter x, and the runs of the view end because no file matches. The lists depend on which files
 * exist, so the fixture's set of names, with its gaps, is what the expected results rest on.
 */
#include "tools/movie_preview.hpp"

#include <gtest/gtest.h>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "shell/launch_args.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "tools/preview_registry.hpp"

namespace orvane {
namespace {

class MoviePreviewList : public ::testing::Test {
protected:
    // The set holds both publisher logos, leaves out act6 and act7, and includes 14.wmv, whose
    // name could be mistaken for a movie number.
    void SetUp() override {
        for (const char* name :
             {"DUNMERE.WMV", "Skarn.WMV", "PUBLISHER.WMV", "OEM.WMV", "INTRO.WMV", "EXTRO.WMV", "act1.WMV", "act2.WMV",
              "act3.WMV", "act4.WMV", "act5.WMV", "act8.WMV", "14.wmv", "Custom.WMV"}) {
            test::write_text(dir.path() / "game" / "movie" / name, "x");
        }
    }
    void TearDown() override { set_command_line(previous_words); }

    // The file names of a list, lower-cased, without their folders.
    std::vector<std::string> names(const std::string& value) {
        // Opened anew on each call, so a file removed in the middle of a test is gone from the
        // next list.
        GameFiles files(dir.str("game"), "");
        std::vector<std::string> out;
        for (const std::string& path : movie_preview_list(files, value)) {
            // Cuts after the last slash of either kind. If there is none, npos + 1 wraps to 0 and
            // the whole path remains.
            out.push_back(to_lower(path.substr(path.find_last_of("\\/") + 1)));
        }
        return out;
    }

    test::TempDir dir;
    std::vector<std::string> previous_words = command_line();
};

using Names = std::vector<std::string>;

TEST_F(MoviePreviewList, BuildsTheListFromTheMovieSwitch) {
    const Names logos{"dunmere.wmv", "skarn.wmv", "oem.wmv"};  // one publisher logo only
    // No value, "start" and number 13 all stand for the start logos.
    EXPECT_EQ(names(""), logos);
    EXPECT_EQ(names("start"), logos);
    EXPECT_EQ(names("13"), logos);
    // The act movies 1 to 4 only, and only what exists.
    EXPECT_EQ(names("all"), (Names{"dunmere.wmv", "skarn.wmv", "oem.wmv", "intro.wmv", "act1.wmv", "act2.wmv",
                                   "act3.wmv", "act4.wmv", "extro.wmv"}));
    // Number 10 leads to act8. Number 9 has no file in the folder and gives an empty list, with no
    // fallback to the logos.
    EXPECT_EQ(names("10"), Names{"act8.wmv"});
    EXPECT_EQ(names("9"), Names{});
    // 0 and 14 are file names.
    EXPECT_EQ(names("14"), Names{"14.wmv"});
    EXPECT_EQ(names("0"), Names{});
    // Names match in any letter case, with or without the extension.
    EXPECT_EQ(names("INTRO"), Names{"intro.wmv"});
    EXPECT_EQ(names("intro.WMV"), Names{"intro.wmv"});
    EXPECT_EQ(names("custom"), Names{"custom.wmv"});
    EXPECT_EQ(names("Custom.WMV"), Names{"custom.wmv"});
    EXPECT_EQ(names("nosuch"), Names{});

    // Without Skarn.WMV the other publisher logo plays.
    std::filesystem::remove(dir.path() / "game" / "movie" / "Skarn.WMV");
    // The replacement takes the same place in the order, between the first logo and the last.
    EXPECT_EQ(names("start"), (Names{"dunmere.wmv", "publisher.wmv", "oem.wmv"}));
}

TEST(MoviePreviewSeconds, NonsenseCountsAsZero) {
    EXPECT_EQ(movie_preview_seconds("2.5"), 2.5);
    // The text 1e999 is too large for a double, so it is treated like infinity; callers get a
    // finite time of at least 0.
    for (const char* text : {"-1", "nan", "inf", "-inf", "abc", "1e999", ""}) {
        EXPECT_EQ(movie_preview_seconds(text), 0.0) << text;
    }
    EXPECT_EQ(movie_preview_seconds(nullptr), 0.0);
}

TEST_F(MoviePreviewList, NoMovieFoundEndsWithOne) {
    test::LogCapture log(dir);
    GameFiles files(dir.str("game"), "");
    LaunchArgs args;
    set_command_line({"orvane", "-preview", "movie", "-movie", "nosuch"});
    EXPECT_EQ(run_movie_preview(args, files), 1);
    // This game folder was never created, so even the default list, logged as "start", comes out
    // empty.
    GameFiles empty(dir.str("nothing"), "");
    set_command_line({"orvane", "-preview", "movie"});
    EXPECT_EQ(run_movie_preview(args, empty), 1);
    EXPECT_NE(log.text().find("movie: kein Film gefunden für \"nosuch\"\n"), std::string::npos);
    EXPECT_NE(log.text().find("movie: kein Film gefunden für \"start\"\n"), std::string::npos);
}

TEST(PreviewRegistry, ListsTheMovieViewBeforeTheWorld) {
    const auto& rows = preview_views();
    // Gives the row of a view by its name, or -1 if it is not registered.
    auto at = [&](const char* name) {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (std::string(rows[i].name) == name) return static_cast<int>(i);
        }
        return -1;
    };
    // Stops the test when the view is missing, because -1 cast to an index would read outside the
    // rows.
    ASSERT_GE(at("movie"), 0);
    EXPECT_LT(at("textures"), at("movie"));
    EXPECT_EQ(at("movie") + 1, at("world"));
    EXPECT_STREQ(rows[static_cast<std::size_t>(at("movie"))].help,
                 "Filme aus movie/*.wmv über DirectShow (-movie <name>|start|all|1..13, -at, -mute, -frame/-out)");
}

}  // namespace
}  // namespace orvane
