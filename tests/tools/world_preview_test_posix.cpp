// A run of the world preview's entry function through the headless window.

#include <gtest/gtest.h>

#include <algorithm>

#include "data/bmp_image.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "support/sample_game_dir.hpp"
#include "shell/launch_args.hpp"
#include "shell/shell_test_support.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "tools/world_preview.hpp"

namespace orvane {
namespace {

// Runs the whole path from switches to saved picture. The game copy, the log and the shot share
// one temporary directory.
TEST(WorldPreviewRun, ShotOfTheSampleGame) {
    test::BackgroundMode background{true};
    test::TempDir dir;
    test::place_sample_game(dir.path() / "game");
    install_mods(nullptr);
    GameFiles files(dir.str("game"), dir.str("no_mods"));
    const std::string shot = dir.str("world.bmp");
    // Has to exist before the run, whose log lines are checked at the end.
    test::LogCapture log(dir);
    LaunchArgs args =
        test::launch_with({"-preview", "world", "-res", "320x240", "-renderer", "gdi", "-shot", shot, "-shot-at", "0"});
    EXPECT_EQ(run_world_preview(args, files), 0);
    // Reading the file back shows that the picture was complete on disk when the run returned.
    const Image pic = load_bmp_file(shot);
    EXPECT_EQ(pic.width, 320);
    EXPECT_EQ(pic.height, 240);
    // The default start lies in the sample's lit world: most of the picture is ground.
    const auto black =
        std::count_if(pic.pixels.begin(), pic.pixels.end(), [](std::uint32_t p) { return (p & 0xFFFFFFu) == 0; });
    // The mask above ignores alpha, so opaque black counts too. At most 7679 of the 76800 pixels
    // may be black.
    EXPECT_LT(black, static_cast<std::ptrdiff_t>(pic.pixels.size() / 10));
    // The closing newline is part of the search, so a longer last word would not match.
    EXPECT_NE(log.text().find("Welt: 9 Sektoren, 8 Statics, 4 Bodenauflagen, 36 Kacheln, 4 Sprites, 32768 Typen\n"),
              std::string::npos)
        << log.text();
    EXPECT_NE(log.text().find("Bild gespeichert: " + shot), std::string::npos);
    // Replaces the switches with none, so that -shot and the others do not reach a later test.
    test::launch_with({});
}

}  // namespace
}  // namespace orvane
