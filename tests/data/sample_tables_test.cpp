// The sample game's record tables read with the engine's readers.

#include <gtest/gtest.h>

#include "data/creature_table.hpp"
#include "data/item_table.hpp"
#include "data/mod_set.hpp"
#include "data/motion_table.hpp"
#include "data/sound_profiles.hpp"
#include "data/trigger_table.hpp"
#include "data/weapon_table.hpp"
#include "sample_game/sample_game.hpp"
#include "sample_game/sample_models.hpp"
#include "sample_game/sample_textures.hpp"
#include "support/sample_game_dir.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// Loads the tables in the order they depend on each other: the item file, the second item file
// merged into it, then the weapons, and only then the link between items and weapons.
TEST(SampleTables, TheSampleGameTablesLoadAndLinkUp) {
    test::TempDir dir;
    const std::filesystem::path game = dir.path() / "game";
    test::place_sample_game(game);
    install_mods(nullptr);
    auto at = [&](const std::string& relative) { return dir.str("game/" + relative); };

    ItemTable items = read_item_table(at("PAK/Items.pak"));
    EXPECT_EQ(items.at(1).name(), "Luminar.mdl");                  // the hero classes' rows come first
    EXPECT_EQ(items.at(sample::sample_oak_type).name(), "Eiche");  // the world's objects share the file
    // The 6 is the texture base: it is added to the texture numbers of the merged rows, as the
    // checks on item 4008 below show. The result is the number of rows merged.
    EXPECT_EQ(items.merge(at("PAK/Items00.pak"), 6), 72u);
    const WeaponTable weapons = load_weapon_table(at("PAK/Weapon.pak"));
    // The link step needs both tables complete.
    ASSERT_EQ(weapons.records.size(), 72u);
    // Fills in what the item rows don't hold by themselves, so the category and weapon index
    // checks have to come after it.
    link_items_and_weapons(items, weapons, true);
    // find returns a null pointer for an unknown number, so this has to stop the test before the
    // pointer is used.
    ASSERT_NE(weapons.find(101), nullptr);
    EXPECT_EQ(weapons.find(101)->name, "Langschwert");
    EXPECT_EQ(weapons.find(101)->values.damage_max[0], 9);
    EXPECT_EQ(items.at(100).name(), "SCHWERT.GRN");  // the model the weapon is drawn with
    EXPECT_EQ(items.at(100).category(), 5);
    EXPECT_EQ(items.at(101).category(), 5);  // copied from its parent
    // The weapon index is a position in the weapon table, not the item number: item 101 has 1 and
    // item 102 has 2.
    EXPECT_EQ(items.at(101).weapon_index(), 1);
    EXPECT_EQ(items.at(101).resource_id(), 101u);
    EXPECT_EQ(items.at(102).weapon_index(), 2);
    EXPECT_EQ(items.at(102).category(), 5);
    EXPECT_EQ(items.at(5375).u16(106), 1);  // the unique item may drop
    EXPECT_EQ(items.at(5140).category(), 9);
    // The glowing outfit blade: its effect and blade textures count on from the texture base.
    EXPECT_EQ(items.at(4008).u32(0) & 0x100000u, 0x100000u);
    // The glow is checked in three parts: the flag bit above, this byte and the two textures.
    EXPECT_EQ(items.at(4008).u8(108), 3);
    EXPECT_EQ(items.at(4008).effect_texture(), 6 + sample::sample_item_glow_texture);
    EXPECT_EQ(items.at(4008).texture(), 6 + sample::sample_glass_blade_texture);

    const CreatureTable creatures = load_creature_table(at("PAK/Creature.pak"));
    ASSERT_NE(creatures.find(1), nullptr);
    EXPECT_EQ(creatures.find(1)->speed_run, 180);
    ASSERT_NE(creatures.find(sample::sample_wolf_type), nullptr);
    EXPECT_EQ(creatures.find(sample::sample_wolf_type)->speed_run, 320);
    // Only 12 records, so creatures are looked up by type through find and not by position.
    EXPECT_EQ(creatures.records.size(), 12u);

    const std::vector<MotionRecord> motions = read_motion_table(at("PAK/MOTIONS.PAK"));
    ASSERT_EQ(motions.size(), 3u);
    EXPECT_EQ(motions[2].block_a_float(0), 1.5f);

    const std::vector<SoundProfileRecord> profiles = read_sound_profiles(at("PAK/sndProfiles.pak"));
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_TRUE(profiles[0].name.empty());
    // Follows a link across two files: the item's sound profile number is used directly as the
    // index into the profiles.
    EXPECT_EQ(profiles[items.at(100).sound_profile()].name, "Schwert");

    const TriggerTable triggers = read_trigger_table(at("World/Triggers.PAK"));
    ASSERT_EQ(triggers.entries.size(), 3u);
    // An unused entry keeps its place in the list, so entry 2 is still found at index 2.
    EXPECT_FALSE(triggers.entries[1].used);
    EXPECT_EQ(triggers.entries[2].value, 9u);
}

}  // namespace
}  // namespace orvane
