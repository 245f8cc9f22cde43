// The sample game with its heroes read into the game database and the hero list.

#include <gtest/gtest.h>

#include "data/file_io.hpp"
#include "data/game_data.hpp"
#include "data/game_files.hpp"
#include "data/mod_set.hpp"
#include "data/text_table.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_heroes.hpp"
#include "savefile/hero_file.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// Checks one database member after another against the counts the sample game writes, so a reader
// that is skipped or stops early shows as a wrong size.
TEST(SampleHeroes, TheGameDatabaseFillsEveryMember) {
    test::TempDir dir;
    test::place_sample_game(dir.path() / "game");
    sample::write_sample_heroes(dir.path() / "game");
    {
        // The inner block ends the life of the database and its files before install_mods(nullptr)
        // runs below.
        const GameFiles files(dir.str("game"), dir.str("game/mods"));
        // The hero reader is passed in as a function; the nine hero templates checked at the end
        // depend on it.
        const GameData data(files, "us", load_hero_file);

        EXPECT_FALSE(data.texts.entries.empty());
        EXPECT_EQ(data.texts.text(text_key("MENU_START")), "Neues Abenteuer");  // the first mod's text
        EXPECT_EQ(data.items.size(), ItemTable::main_slot_count);
        EXPECT_EQ(data.items.at(101).name(), "SCHWERT.GRN");  // linked to its parent weapon
        EXPECT_EQ(data.creatures.records.size(), 12u);
        EXPECT_EQ(data.weapons.records.size(), 72u);
        EXPECT_EQ(data.motions.size(), 3u);
        EXPECT_EQ(data.sound_profiles.size(), 3u);
        EXPECT_EQ(data.triggers.entries.size(), 3u);
        EXPECT_FALSE(data.balance.values.empty());
        EXPECT_EQ(data.balance.regions.size(), 2u);
        EXPECT_EQ(data.world_records.size(), 2u);
        EXPECT_EQ(data.world2_bytes.size(), 4u);
        EXPECT_EQ(data.sets.size(), 2u);
        EXPECT_EQ(data.weapon_mods.size(), 6u);
        EXPECT_EQ(data.wea_lists.size(), 2u);
        EXPECT_EQ(data.stairs.size(), 2u);
        EXPECT_EQ(data.static_map.size(), 2u);
        EXPECT_EQ(data.merc_points.size(), 2u);
        EXPECT_EQ(data.addon_merc_points.size(), 1u);
        EXPECT_EQ(data.multi_starts.size(), 4u);
        EXPECT_EQ(data.rust_groups.size(), 1u);
        // Asserted, not just expected, because the loop below indexes nine templates and would
        // read past the end of a shorter list.
        ASSERT_EQ(data.hero_templates.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) {
            // Classes count from 1 and the list from 0: index 0 holds class 1, index 8 class 9.
            // The class is held twice, and both copies must agree.
            EXPECT_EQ(data.hero_templates[i].info.hero_class, static_cast<int>(i) + 1);
            EXPECT_EQ(data.hero_templates[i].values.hero_class, static_cast<int>(i) + 1);
        }
        EXPECT_EQ(data.hero_templates[2].info.name, "Vorlage 3");
    }
    install_mods(nullptr);
}

// Writes only the heroes, without the rest of the sample game, since listing a save folder needs
// no game database.
TEST(SampleHeroes, TheSaveFolderListsBothHeroes) {
    test::TempDir dir;
    sample::write_sample_heroes(dir.path() / "game");
    const std::string folder = game_save_folder(dir.str("game"));
    EXPECT_EQ(folder, join_path(dir.str("game"), "save"));  // "Save" matched without regard to case

    const std::vector<HeroFileInfo> heroes = list_hero_files(folder);
    ASSERT_EQ(heroes.size(), 2u);
    EXPECT_EQ(heroes[0].slot, 0);
    EXPECT_EQ(heroes[0].name, "Björn");
    EXPECT_EQ(heroes[0].level, 7);
    EXPECT_EQ(heroes[0].hero_class, 2);
    EXPECT_EQ(heroes[0].values.at(0), 101u);
    EXPECT_EQ(selectable_difficulties(heroes[0].flags), 3);
    // The slot belongs to the hero and is not the position in the list: the second entry has slot
    // 2, and slot 1 is empty.
    EXPECT_EQ(heroes[1].slot, 2);
    EXPECT_EQ(heroes[1].name, "Alwine");
    EXPECT_EQ(selectable_difficulties(heroes[1].flags), 2);

    // The list gives only a summary; the whole hero, with sections, items and backpack, is read
    // from the path kept in it.
    const OriginalHero bjoern = load_hero_file(heroes[0].path);
    EXPECT_TRUE(bjoern.sections[0].packed);
    EXPECT_EQ(bjoern.values.gold, 777u);
    ASSERT_EQ(bjoern.items.size(), 3u);
    EXPECT_EQ(bjoern.items[1].extra_values.size(), 1u);
    EXPECT_EQ(bjoern.backpack.cells.size(), 2u);
    EXPECT_EQ(bjoern.backpack.weapon_sets, (std::vector<std::uint32_t>{11, 12}));
}

}  // namespace
}  // namespace orvane
