/*
 * Builds small game folders and checks how GameFiles finds data in them. find returns an empty
 * string for a missing file, while require throws with the asked-for name and the game folder.
 * Constructing GameFiles also sets the mod set that current_mods returns for the whole process.
 */
#include "data/game_files.hpp"

#include <gtest/gtest.h>

#include "data/file_io.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

TEST(GameFiles, GameFolderIsTheOnlyRootWithoutMods) {
    test::TempDir dir;
    test::write_text(dir.path() / "game" / "PAK" / "texture.pak", "tex");
    GameFiles files(dir.str("game"), dir.str("no-mods-here"));
    ASSERT_EQ(files.roots.size(), 1u);
    EXPECT_EQ(files.roots[0], dir.str("game"));
    EXPECT_EQ(files.game_folder, dir.str("game"));
    ASSERT_NE(files.mods, nullptr);
    EXPECT_TRUE(files.mods->entries.empty());
    // Even without mods a set is installed, just an empty one.
    EXPECT_EQ(current_mods(), files.mods);
}

TEST(GameFiles, FindMatchesSeparatorsAndLetterCase) {
    test::TempDir dir;
    test::write_text(dir.path() / "game" / "PAK" / "texture.pak", "tex");
    std::filesystem::create_directories(dir.path() / "game" / "World" / "Floor.PAK");  // a folder, not a file
    GameFiles files(dir.str("game"), "");

    for (const char* p : {"PAK/texture.pak", "PAK\\texture.pak", "pak\\TEXTURE.PAK"}) {
        std::string found = files.find(p);
        ASSERT_FALSE(found.empty()) << p;
        EXPECT_EQ(read_text_file(found), "tex");
    }
    // A folder with the right name is not a match.
    EXPECT_EQ(files.find("World/Floor.PAK"), "");
    EXPECT_EQ(files.find("PAK/missing.pak"), "");
    try {
        files.require("PAK/missing.pak");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Spieldatei fehlt: PAK/missing.pak (Spielverzeichnis " + dir.str("game") + ")");
    }
    EXPECT_EQ(read_text_file(files.require("PAK/texture.pak")), "tex");
}

TEST(GameFiles, GameFolderNeedsBothMarkerFiles) {
    test::TempDir dir;
    // Empty files are enough: only their presence counts.
    test::write_text(dir.path() / "PAK" / "texture.pak", "");
    EXPECT_FALSE(is_game_folder(dir.str()));
    test::write_text(dir.path() / "World" / "sectors.wldx", "");
    EXPECT_TRUE(is_game_folder(dir.str()));
    // The markers are looked up relative to the folder itself, so PAK alone does not qualify.
    EXPECT_FALSE(is_game_folder(dir.str("PAK")));
}

}  // namespace
}  // namespace orvane
