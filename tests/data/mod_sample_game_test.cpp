// The sample game's mods folder as the engine sees it at start-up.

#include <gtest/gtest.h>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_parts.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// The sample writer lists hell before dunkel in load_order.txt, and both mods bring gui_button and
// the text menu_start. One start-up is followed through search roots, file lookup, mod set and
// log, which must all name hell as the winner.
TEST(ModSampleGame, FirstModInLoadOrderWinsTheOverlap) {
    test::TempDir dir;
    sample::write_sample_mods(dir.path() / "game" / "mods");
    const std::string game = dir.str("game");
    const std::string mods = join_path(game, "mods");
    const std::string log_path = dir.str("capture.log");
    open_log_file(log_path);
    {
        // Building GameFiles reads the load order and installs the result, which is why
        // current_mods() below returns the same pointer as files.mods.
        GameFiles files(game, mods);
        // Nothing here creates the folder "no", so this log cannot be opened. Coming right after
        // construction, the call keeps lookups below out of the start-up lines compared at the
        // end.
        open_log_file(dir.str("no/such.log"));

        ASSERT_EQ(files.roots.size(), 3u);
        EXPECT_EQ(files.roots[0], join_path(mods, "hell"));
        EXPECT_EQ(files.roots[1], join_path(mods, "dunkel"));
        EXPECT_EQ(files.roots[2], game);
        const std::string button = files.find("textures/gui_button.tga");
        EXPECT_EQ(button, join_path(join_path(join_path(mods, "hell"), "textures"), "gui_button.tga"));
        // A TGA header has 18 bytes, and 4 by 4 pixels of 4 bytes add 64, so the winning file has
        // 82.
        EXPECT_EQ(read_file(button).size(), 18u + 4 * 4 * 4);
        EXPECT_NE(files.find("textures/gui_panel.tga").find("dunkel"), std::string::npos);

        const ModSet& set = *files.mods;
        EXPECT_EQ(current_mods(), files.mods);
        EXPECT_TRUE(set.skipped.empty());
        EXPECT_EQ(set.conflicts, (std::vector<std::string>{"text/us: menu_start: \"Hell\" gewinnt vor \"Dunkel\"",
                                                           "textures/GUI_BUTTON: \"Hell\" gewinnt vor \"Dunkel\""}));
        ASSERT_NE(set.texture_file("GUI_BUTTON.TGA"), nullptr);
        EXPECT_EQ(*set.texture_file("GUI_BUTTON.TGA"), button);
        std::vector<ModText> texts = set.texts_for("us");
        // Both mods define menu_start, yet the key counts once: the loser's text is dropped, not
        // appended.
        ASSERT_EQ(texts.size(), 3u);
        EXPECT_EQ(texts[0].key, "MENU_BACK");
        EXPECT_EQ(texts[1].text, "Neues Abenteuer");
        EXPECT_EQ(texts[2].text, "Orvane\nHell");
    }
    // The installed set is shared by the whole process and would otherwise reach later tests.
    install_mods(nullptr);

    const std::string log = test::read_text_lf(log_path);
    const std::string expected = "Mods: 2 aktiv (" + join_path(mods, "load_order.txt") +
                                 "), Engine 0.15\n"
                                 "  1. Hell 1.0 von Sample Team [hell]: Helle Menüknöpfe\n"
                                 "  2. Dunkel 0.3 von Sample Team [dunkel]: Dunkle Menüknöpfe\n"
                                 "Mod-Inhalt: 2 Mods: 3 Texturen, 2 Modelle, 0 Töne, 3 Texte, 0 Tabellenzeilen, "
                                 "0 Skriptdateien, 0 Dateien\n"
                                 "Mod-Konflikt: text/us: menu_start: \"Hell\" gewinnt vor \"Dunkel\"\n"
                                 "Mod-Konflikt: textures/GUI_BUTTON: \"Hell\" gewinnt vor \"Dunkel\"\n";
    EXPECT_EQ(log, expected);
}

}  // namespace
}  // namespace orvane
