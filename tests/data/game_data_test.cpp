// The game database built from data roots, with a stand-in hero reader: the real one lives
// in the save library and is tested there together with the sample game.

#include "data/game_data.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "sample_game/sample_game.hpp"
#include "support/sample_game_dir.hpp"
#include "sample_game/sample_parts.hpp"
#include "sample_game/weapon_table_writer.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// Records which templates were asked for; the hero's level carries the file's first byte.
struct FakeHeroReader {
    // In call order. The path is stored before the file is read, so a template that fails to load
    // is listed too.
    std::vector<std::string> paths;
    OriginalHero operator()(const std::string& path) {
        paths.push_back(path);
        const std::vector<std::uint8_t> bytes = read_file(path);
        // An empty template has no first byte to take as the level; the text is what the
        // construction tests expect to see passed through.
        if (bytes.empty()) throw std::runtime_error("AMH: Datei zu klein");
        OriginalHero hero;
        hero.info.level = bytes[0];
        return hero;
    }
};

// Each test gets a fresh copy of the sample game in its own temporary folder, changes files there
// and then builds GameData from it. The loader hands template paths to the fixture's reader, which
// records them.
class GameDataTest : public ::testing::Test {
protected:
    void SetUp() override { test::place_sample_game(game()); }
    // Building GameFiles installs its mod set for the whole process, so it is removed here before
    // the next test runs.
    void TearDown() override { install_mods(nullptr); }

    std::filesystem::path game() const { return dir.path() / "game"; }
    // The folder no_mods is never created, so the game folder stays the only data root.
    GameFiles files() const { return GameFiles(dir.str("game"), dir.str("no_mods")); }

    test::TempDir dir;
    FakeHeroReader reader;
    HeroFileLoader loader() {
        // Captures this, so copies of the loader still write to the same reader; the loader must
        // not outlive the fixture.
        return [this](const std::string& path) { return reader(path); };
    }
};

TEST_F(GameDataTest, TemplatesStopAtTheFirstMissingNumber) {
    std::filesystem::remove(game() / "Templates" / "Hero06.ptx");
    // Each file holds n + 1, so the level shows which template was read. With 6 missing, 7 is
    // present but lies behind the gap.
    for (int n : {0, 1, 2, 3, 4, 5, 7}) {
        sample::put_file(game() / "Templates" / ("Hero" + two_digits(n) + ".ptx"), {static_cast<unsigned char>(n + 1)});
    }
    const GameData data(files(), "us", loader());
    ASSERT_EQ(data.hero_templates.size(), 6u);
    for (int n = 0; n < 6; ++n) EXPECT_EQ(data.hero_templates[static_cast<std::size_t>(n)].info.level, n + 1);
    EXPECT_EQ(reader.paths.size(), 6u);
    EXPECT_NE(reader.paths[5].find("Hero05.ptx"), std::string::npos);
    // The add-on item file only fills slots: the table keeps the main file's size.
    EXPECT_EQ(data.items.size(), ItemTable::main_slot_count);
}

TEST_F(GameDataTest, AnyMissingTableOrBadTemplateEndsTheConstruction) {
    const std::string folder = dir.str("game");
    struct Case {
        const char* file;
        const char* error;
    };
    const Case cases[] = {
        {"scripts/us/global.res", "Spieldatei fehlt: scripts/us/global.res"},
        {"PAK/Items.pak", "Spieldatei fehlt: PAK/Items.pak"},
        {"World/Triggers.PAK", "Spieldatei fehlt: World/Triggers.PAK"},
        {"bin/Rust.bin", "Spieldatei fehlt: bin/Rust.bin"},
        {"bin/Addon/merc.bin", "Spieldatei fehlt: bin/Addon/merc.bin"},
    };
    // Only one file is missing at a time: each is kept in memory, removed and put back before the
    // next case.
    for (const Case& c : cases) {
        const std::filesystem::path file = game() / c.file;
        const std::vector<std::uint8_t> kept = read_file(file.string());
        std::filesystem::remove(file);
        EXPECT_EQ(test::error_of([&] { GameData data(files(), "us", loader()); }),
                  std::string(c.error) + " (Spielverzeichnis " + folder + ")");
        sample::put_file(file, kept);
    }
    // An empty file makes the fake reader throw, and its error leaves both the constructor and
    // create_game_data unchanged.
    sample::put_file(game() / "Templates" / "Hero00.ptx", {});
    EXPECT_EQ(test::error_of([&] { GameData data(files(), "us", loader()); }), "AMH: Datei zu klein");
    EXPECT_EQ(test::error_of([&] { create_game_data(files(), loader()); }), "AMH: Datei zu klein");
}

TEST_F(GameDataTest, AModsWeaponFileReplacesTheWholeTable) {
    sample::WeaponRecordSpec club;
    club.name = "Keule";
    club.values.id = 100;
    const std::filesystem::path mods = dir.path() / "mods";
    sample::put_text(mods / "load_order.txt", "waffen\n");
    sample::put_text(mods / "waffen" / "mod.ini", "name=Waffen\nversion=1.0\n");
    sample::put_file(mods / "waffen" / "PAK" / "Weapon.pak",
                     sample::weapon_pak_file({sample::weapon_record_bytes(club)}));

    const GameFiles with_mod(dir.str("game"), dir.str("mods"));
    std::unique_ptr<GameData> data = create_game_data(with_mod, loader());
    // The sample game's own weapons are gone, not merged: one record is left and id 101 is
    // unknown.
    ASSERT_EQ(data->weapons.records.size(), 1u);
    EXPECT_EQ(data->weapons.records[0].name, "Keule");
    EXPECT_EQ(data->weapons.find(101), nullptr);
    destroy_game_data(std::move(data));
    destroy_game_data(nullptr);
}

TEST_F(GameDataTest, ModRowsPatchItemSlotsAfterTheWeaponsAreLinkedAndModTextsApply) {
    // Slot 101 (the long sword) is a copy of its parent slot 100 made while linking: a mod's row
    // on the child survives, and a row on the parent does not reach the child.
    const std::filesystem::path mods = dir.path() / "mods";
    sample::put_text(mods / "load_order.txt", "patch\n");
    sample::put_text(mods / "patch" / "mod.ini", "name=Patch\nversion=1.0\n");
    // An empty cell leaves the field as it was: the second row sets only the texture, so slot 100
    // keeps its name SCHWERT.GRN.
    sample::put_text(mods / "patch" / "tables" / "Items.csv",
                     "id,name,sound_profile,texture\n"
                     "101,Mod-Langschwert,7,\n"
                     "100,,,77\n");
    // One key replaces a text of the game and the other adds a new one; MENU_BACK is not listed
    // and keeps its text.
    sample::put_text(mods / "patch" / "text" / "us.txt", "MENU_START=Los\nMOD_NEU=Neu\n");

    const GameFiles with_mod(dir.str("game"), dir.str("mods"));
    const GameData data(with_mod, "us", loader());
    const ItemSlot& parent = data.items.slots[100];
    const ItemSlot& child = data.items.slots[101];
    EXPECT_EQ(parent.name(), "SCHWERT.GRN");
    EXPECT_EQ(parent.texture(), 77u);
    EXPECT_EQ(child.name(), "Mod-Langschwert");
    EXPECT_EQ(child.sound_profile(), 7u);
    EXPECT_NE(child.texture(), 77u);
    EXPECT_EQ(child.resource_id(), 101u);  // the link's own fields stay
    EXPECT_EQ(child.weapon_index(), 1u);
    EXPECT_EQ(data.texts.text(text_key("MENU_START")), "Los");
    EXPECT_EQ(data.texts.text(text_key("MOD_NEU")), "Neu");
    EXPECT_EQ(data.texts.text(text_key("MENU_BACK")), "Back");
}

TEST_F(GameDataTest, TextureBaseCountsEveryTextureFileBeforeTheItemFile) {
    // Writes just an 8-byte header: the tag TEX, a byte of 1 and the count as four little-endian
    // bytes, of which these small numbers need only the first.
    auto pak = [&](const std::string& name, std::uint32_t count) {
        sample::put_file(game() / "PAK" / name, {'T', 'E', 'X', 1, static_cast<unsigned char>(count), 0, 0, 0});
    };
    pak("texture.pak", 5);
    pak("texture00.pak", 7);
    pak("texture02.pak", 11);  // texture01.pak is missing and counts 0
    sample::put_file(game() / "PAK" / "texture03.pak", {'T', 'E', 'X', 1, 9, 0, 0});  // 7 bytes: no header
    const GameFiles game_files = files();
    EXPECT_EQ(pak_entry_count(game_files, "PAK/texture.pak"), 5u);
    EXPECT_EQ(pak_entry_count(game_files, "PAK/texture01.pak"), 0u);
    EXPECT_EQ(pak_entry_count(game_files, "PAK/texture03.pak"), 0u);
    // The second argument is how many numbered files are added to texture.pak: 0 gives 5, 1 gives
    // 5 + 7 = 12, and 3 gives 5 + 7 + 0 + 11 = 23. The short texture03.pak counts 0, so 4 stays at
    // 23.
    EXPECT_EQ(texture_index_base(game_files, 0), 5u);
    EXPECT_EQ(texture_index_base(game_files, 1), 12u);
    EXPECT_EQ(texture_index_base(game_files, 3), 23u);
    EXPECT_EQ(texture_index_base(game_files, 4), 23u);
    EXPECT_EQ(read_game_file(game_files, "PAK/texture00.pak").size(), 8u);
    EXPECT_EQ(two_digits(3), "03");
    EXPECT_EQ(two_digits(42), "42");
}

TEST(GameSaveFolder, TakesSaveOnlyWhenItIsAFolder) {
    test::TempDir dir;
    const std::string game = dir.str("game");
    std::filesystem::create_directories(dir.path() / "game");
    // Without a save folder in the game folder, the fallback path is returned; it need not exist.
    EXPECT_EQ(game_save_folder(game), join_path(game, "__support/save/save"));
    // A plain file named save does not count as the folder.
    sample::put_text(dir.path() / "game" / "save", "kein Ordner");
    EXPECT_EQ(game_save_folder(game), join_path(game, "__support/save/save"));
    std::filesystem::remove(dir.path() / "game" / "save");
    std::filesystem::create_directories(dir.path() / "game" / "save");
    EXPECT_EQ(game_save_folder(game), join_path(game, "save"));
}

// The result is 2 without flags, and a set flag at index i raises it to 2 + i, with 5 as the
// limit. Flags of 2 or 9 count like 1: the 2 at index 2 gives 4.
TEST(SelectableDifficulties, HighestFlagWidensTheChoice) {
    struct Case {
        std::array<std::uint8_t, 6> flags;
        int expected;
    };
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, 2}, {{1, 0, 0, 0, 0, 0}, 2},  // the first byte is no difficulty flag
        {{0, 1, 0, 0, 0, 0}, 3}, {{0, 0, 2, 0, 0, 0}, 4}, {{0, 1, 1, 1, 0, 0}, 5},
        {{0, 0, 0, 0, 1, 0}, 5}, {{0, 0, 0, 0, 0, 9}, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(selectable_difficulties(c.flags), c.expected);
}

}  // namespace
}  // namespace orvane
