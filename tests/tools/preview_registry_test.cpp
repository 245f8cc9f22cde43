/*
 * Starts the application with the help preview and checks the printed list of views in the log,
 * including its order and the exact switch texts.
 */
#include "tools/preview_registry.hpp"

#include <gtest/gtest.h>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "shell/app.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

TEST(PreviewRegistry, TheEngineListsItsViewsInOrder) {
    test::TempDir dir;
    // Both files are empty, yet the run succeeds: listing the views needs nothing from their
    // contents.
    test::write_text(dir.path() / "game" / "PAK" / "texture.pak", "");
    test::write_text(dir.path() / "game" / "World" / "sectors.wldx", "");
    // Opened before the run so that the list of views goes into a file that the test can read.
    open_log_file(dir.str("orvane.log"));
    set_command_line({"engine", "-data", dir.str("game"), "-preview", "help", "-background"});
    LaunchArgs args = LaunchArgs::parse();
    EXPECT_EQ(run_app(args, preview_views()), 0);
    // Moves logging to another file, so orvane.log gets no more lines before it is read.
    open_log_file(dir.str("after.log"));
    const std::string log = test::read_text_lf(dir.path() / "orvane.log");
    EXPECT_NE(log.find("Prüfansichten:\naudio: Ton und Musik "), std::string::npos) << log;
    // One unbroken string from textures to world, so a view inserted between these four makes the
    // search fail.
    EXPECT_NE(log.find("\ntextures: Texturen aus PAK/texture.pak [-gallery <erste>] [-tile <pixel>]\n"
                       "menu: Menüs: Hauptmenü, Heldenwahl, Laden, Optionen "
                       "[-screen main|multiplayer|extras|hero|loading|options|credits|mpmenu|saves] [-dv] "
                       "[-original] [-hover x,y] [-select n] [-quit-dialog n] [-progress f] [-loading n] "
                       "[-ini datei] [-mute]\n"
                       "movie: Filme aus movie/*.wmv über DirectShow (-movie <name>|start|all|1..13, -at, -mute, "
                       "-frame/-out)\n"
                       "world: Welt in Schrägansicht [-sector X,Y] [-cell x,y] [-zoom z], Pfeile/WASD scrollen\n"),
              std::string::npos)
        << log;
}

}  // namespace
}  // namespace orvane
