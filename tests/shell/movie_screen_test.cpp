/*
 * Checks how movie numbers and names map to files, and how the movie screen treats the Escape key
 * and files it can't open. The screen borrows a renderer and a window; while it lives it takes
 * over what Escape does in that window, and its destructor puts the earlier setting back. A movie
 * that fails to start is reported in the log and to the caller, with the same reason in both.
 */
#include "shell/movie_screen.hpp"

#include <gtest/gtest.h>

#include "render/soft_renderer.hpp"
#include "shell/window.hpp"
#include "shell_test_support.hpp"
#include "support/log_capture.hpp"
#include "support/outside_names.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// The acts begin at movie 3, so 3 gives act1 and 10 gives act8. 0 and 14 lie just outside the
// range and give an empty list.
TEST(MovieFiles, NumbersGiveTheirFilesInPlayOrder) {
    using Files = std::vector<std::string>;
    EXPECT_EQ(movie_files(1), Files{"INTRO.WMV"});
    EXPECT_EQ(movie_files(2), Files{"EXTRO.WMV"});
    EXPECT_EQ(movie_files(3), Files{"act1.WMV"});
    EXPECT_EQ(movie_files(10), Files{"act8.WMV"});
    EXPECT_EQ(movie_files(11), Files{"EXTRODV.WMV"});
    EXPECT_EQ(movie_files(12), Files{"INTRODV.WMV"});
    EXPECT_EQ(movie_files(13), (Files{"DUNMERE.WMV", "Skarn.WMV", "PUBLISHER.WMV", "OEM.WMV"}));
    EXPECT_TRUE(movie_files(0).empty());
    EXPECT_TRUE(movie_files(14).empty());
}

TEST(KnownMovie, FindsRowsIgnoringCaseAndTheExtension) {
    for (const char* name : {"INTRO", "intro.wmv", "Intro.WMV"}) {
        // The name may come with or without its extension, and the row keeps its own spelling
        // whatever the case of the query.
        const KnownMovie* row = known_movie(name);
        ASSERT_NE(row, nullptr) << name;
        EXPECT_STREQ(row->file, "Intro.wmv");
        EXPECT_EQ(row->movie, 1);
    }
    ASSERT_NE(known_movie("EXTRODV"), nullptr);
    EXPECT_EQ(known_movie("EXTRODV")->audio_rate, 48000);
    // Near misses: a cut or doubled extension, an empty name, the extension alone, and a stray
    // byte in front.
    for (const char* name : {"act5", "intro.wm", "intro.wmv.wmv", "", "wmv", "\xC4intro"}) {
        EXPECT_EQ(known_movie(name), nullptr) << name;
    }
    // Only A-Z are folded.
    EXPECT_EQ(lower_copy("AcT\xC4Z"), "act\xC4z");
}

// Members are built in the order declared, so background mode is on before the window is created
// and ends after it is gone.
class MovieScreenTest : public ::testing::Test {
protected:
    test::BackgroundMode background{true};
    Window window{"Filme", 320, 240, false};
    SoftRenderer renderer{nullptr, ScreenMode{DisplayMode::window, 400, 240, false}};
};

TEST_F(MovieScreenTest, EscapeSkipsOnlyWhileTheScreenLives) {
    // Switched on first, so that there is a setting for the screen to suspend and restore.
    window.set_escape_quits(true);
    {
        MovieScreen screen(renderer, window);
        window.key_event(keys::escape, true);
        EXPECT_FALSE(window.quit_requested());
        // Released here so that the press after the block is a new one.
        window.key_event(keys::escape, false);
    }
    window.key_event(keys::escape, true);
    EXPECT_TRUE(window.quit_requested());

    // A window where Escape did not quit stays so.
    Window game("Spiel", 320, 240, false);
    game.set_escape_quits(false);
    { MovieScreen screen(renderer, game); }
    // Would fail if the destructor simply switched Escape back on instead of restoring what it
    // found.
    EXPECT_FALSE(game.escape_quits());
}

TEST_F(MovieScreenTest, AMissingMovieIsSkippedWithItsReason) {
    test::TempDir dir;
    test::LogCapture log(dir);
    MovieScreen screen(renderer, window);
    std::string error;
    const std::string path = dir.str("movie/nosuch.wmv");
    EXPECT_FALSE(screen.start(path, &error, 1, 0.0));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(screen.playing());
    // With nothing playing, update reports false at once, so a loop driven by it ends.
    EXPECT_FALSE(screen.update());
    // The log line is built from the path and the very text handed back in error.
    EXPECT_NE(log.text().find("Film übersprungen: " + path + ": " + error + "\n"), std::string::npos) << log.text();

    // A name from outside reaches the log line and the reason escaped, on every line it is in.
    for (const test::OutsideName& name : test::outside_names()) {
        SCOPED_TRACE(name.shown);
        const std::string raw = dir.str("movie") + "/" + name.raw + ".wmv";
        const std::string shown = dir.str("movie") + "/" + name.shown + ".wmv";
        EXPECT_FALSE(screen.start(raw, &error, 1, 0.0));
        EXPECT_TRUE(test::one_line(error)) << error;
        // A name that needs no escaping is the same in both forms and may rightly appear in the
        // reason, so only changed names are checked for leaking through raw.
        if (name.raw != name.shown) {
            EXPECT_EQ(error.find(name.raw), std::string::npos) << error;
        }
        EXPECT_NE(log.text().find("Film übersprungen: " + shown + ": " + error + "\n"), std::string::npos)
            << log.text();
    }
}

}  // namespace
}  // namespace orvane
