/*
 * Checks the menu preview in two stages. First, command line switches are read into a start
 * description, which is then applied to a menu whose state is compared field by field. Then the
 * whole view runs once per screen on the sample game, leaving a bitmap and a log line to inspect.
 * The command line is shared by the process, so it has to be set before each reading and is reset
 * afterwards.
 */
#include "tools/menu_preview.hpp"

#include <gtest/gtest.h>

#include <set>

#include "data/bmp_image.hpp"
#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "support/sample_game_dir.hpp"
#include "shell/launch_args.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "ui/front_end_menu.hpp"

namespace orvane {
namespace {

TEST(MenuPreview, SwitchesOpenTheScreenInItsState) {
    set_command_line({"engine", "-preview", "menu", "-screen", "hero", "-dv", "-select", "2", "-quit-dialog", "12",
                      "-progress", "0.25", "-loading", "1", "-hover", "512,384", "-original"});
    const MenuPreviewStart start = menu_preview_start();
    // The switches are cleared before the start is applied, so the menu state below can only come
    // from what start has stored.
    set_command_line({"engine"});
    EXPECT_EQ(start.screen, "hero");
    EXPECT_TRUE(start.addon);
    ASSERT_TRUE(start.hover.has_value());
    EXPECT_FLOAT_EQ(start.hover->first, 512.0f);

    FrontEndMenu menu(false, nullptr, MenuData{});
    apply_menu_preview_start(menu, start);
    EXPECT_EQ(menu.screen, MenuScreen::hero);
    EXPECT_EQ(menu.lineup_choice, 1);  // as the campaign row opens it with -dv
    EXPECT_TRUE(menu.base_world);
    EXPECT_EQ(menu.selected_hero, 2);
    EXPECT_TRUE(menu.prompt_open);
    EXPECT_EQ(menu.prompt_kind, 0);
    EXPECT_EQ(menu.prompt_variant, 1);  // 12 is no variant
    EXPECT_FLOAT_EQ(menu.loading_progress, 0.25f);
    EXPECT_EQ(menu.loading_picture_kind, 1);
    EXPECT_TRUE(menu.original_display);

    test::TempDir dir;
    test::LogCapture log(dir);
    MenuPreviewStart unknown;
    // Screen names are matched by case: "Main" is unknown although "main" exists, so it is logged
    // and the main screen is opened.
    unknown.screen = "Main";
    FrontEndMenu other(false, nullptr, MenuData{});
    // Moves the menu away from the main screen first; otherwise the check could not tell the
    // fallback from a menu that was left untouched.
    other.show_screen(MenuScreen::extras);
    apply_menu_preview_start(other, unknown);
    EXPECT_EQ(other.screen, MenuScreen::main);
    EXPECT_NE(log.text().find("Menü: unbekannter Bildschirm \"Main\"\n"), std::string::npos);
}

// The view on the sample game, once per screen: a real picture, written and logged with the
// screen's name, and no settings file written.
TEST(MenuPreview, EveryScreenOfTheSampleGame) {
    const auto previous_mods = current_mods();
    test::TempDir dir;
    test::place_sample_game(dir.path() / "game");
    test::LogCapture log(dir);
    const char* screens[] = {"main",    "multiplayer", "extras", "hero", "loading",
                             "options", "credits",     "mpmenu", "saves"};
    {
        // Loaded once for all screens, and closed with this scope before the earlier mods are
        // installed again.
        GameFiles files(dir.str("game"), "");
        for (const char* screen : screens) {
            const std::string shot = dir.str(std::string(screen) + ".bmp");
            // Every screen gets its own bitmap, so a run that writes nothing cannot be hidden by
            // the picture of the one before. A shot time of 0 ends the view at its first frame.
            set_command_line({"engine", "-preview", "menu", "-screen", screen, "-select", "1", "-res", "320x240",
                              "-shot", shot, "-shot-at", "0", "-mute", "-renderer", "gdi", "-ini",
                              dir.str("orvane.ini")});
            // Reads the words set just above, so it has to follow set_command_line in each round.
            LaunchArgs args = LaunchArgs::parse();
            EXPECT_EQ(run_menu_preview(args, files), 0);
            set_command_line({"engine"});
            const Image picture = load_bmp_file(shot);
            EXPECT_EQ(picture.width, 320);
            const std::set<std::uint32_t> colours(picture.pixels.begin(), picture.pixels.end());
            // An empty or plainly filled frame has only a few colours; more than 60 shows that the
            // screen's pictures were really drawn.
            EXPECT_GT(colours.size(), 60u) << screen;
            // The log grows over all rounds, so the screen's name is part of the search; an
            // earlier screen's line cannot match.
            EXPECT_NE(log.text().find(std::string("(320x240, GDI, ") + screen + ")\n"), std::string::npos) << screen;
        }
    }
    install_mods(previous_mods);
    // The -ini path names a file that never existed: the view has to run on defaults, say so in
    // the log ("Vorgabe") and leave no file behind.
    EXPECT_FALSE(is_file(dir.str("orvane.ini")));
    EXPECT_NE(log.text().find("orvane.ini (Vorgabe)\n"), std::string::npos);
}

}  // namespace
}  // namespace orvane
