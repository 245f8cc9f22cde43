// The sample game's textures, world records and world tables as the world views read them.

#include <gtest/gtest.h>

#include "data/file_io.hpp"
#include "data/record_archive.hpp"
#include "data/texture_archive.hpp"
#include "data/world_tables.hpp"
#include "support/sample_game_dir.hpp"

namespace orvane {
namespace {

// Opens the files one after another and checks every number that points from one file into another
// against the size of its target, so the textures and items have to be open before the files that
// refer to them.
TEST(SampleWorldFiles, EveryFileOpensAndEveryReferenceResolves) {
    // The game the run wrote once, as the world views find it.
    const test::SampleGameDir game;
    auto file = [&](const char* folder, const char* name) { return join_path(join_path(game.dir.str("game"), folder), name); };

    TextureArchive textures(file("PAK", "texture.pak"));
    ASSERT_GE(textures.infos.size(), 10u);  // the world's six and four the graphics view draws, then the menus'
    // Notes which format numbers occurred, so the checks after the loop prove that formats 4 and 6
    // were both decoded.
    bool formats[7] = {};
    for (std::uint32_t i = 0; i < textures.infos.size(); ++i) {
        Image img = textures.image(i);
        EXPECT_EQ(img.width, textures.info(i).width) << i;
        EXPECT_EQ(img.pixels.size(), static_cast<std::size_t>(img.width) * static_cast<std::size_t>(img.height));
        EXPECT_FALSE(img.empty()) << i;
        formats[textures.info(i).format] = true;
    }
    EXPECT_TRUE(formats[4]);
    EXPECT_TRUE(formats[6]);
    EXPECT_EQ(textures.find("GUI_BUTTON"), 0);
    EXPECT_EQ(textures.find("Tree_Oak"), 4);

    ItemDrawTable items(file("PAK", "Items.pak"));
    // The table has a slot for each of 32768 types, and only 17 of them are filled; present tells
    // the two apart.
    EXPECT_EQ(items.entries.size(), 32768u);
    EXPECT_EQ(items.present_count, 17u);
    EXPECT_EQ(items.entry(sample::sample_oak_type).name, "Eiche");

    MixArchive mix(file("PAK", "mixed.pak"));
    for (const MixFrame& f : mix.frames) EXPECT_LT(f.texture, textures.infos.size());

    IsoArchive tiles(file("PAK", "tiles.pak"));
    EXPECT_EQ(tiles.tiles.size(), 36u);
    EXPECT_EQ(tiles.group_names, (std::vector<std::string>{"grass", "floor"}));
    // A sum of unsigned counts is 0 only if each of them is 0.
    EXPECT_EQ(tiles.odd_variant_count + tiles.odd_group_count + tiles.odd_param_count, 0u);
    for (const IsoTile& t : tiles.tiles) EXPECT_LT(t.texture, textures.infos.size());

    RecordArchive statics(file("World", "Static.PAK"), "OBJ", 64);
    std::vector<std::uint32_t> chain;
    // Follows next from record 1 until it is 0 or lies past the end. Record 0 therefore can't be a
    // link target, and the loops over records start at 1.
    for (std::uint32_t i = 1; i != 0 && i < statics.count; i = statics.static_record(i).next) chain.push_back(i);
    EXPECT_EQ(chain, (std::vector<std::uint32_t>{1, 2}));
    for (std::uint32_t i = 1; i < statics.count; ++i) {
        StaticRecord s = statics.static_record(i);
        if (s.flags & 0x10) continue;  // a building record names no item
        const ItemDrawEntry& item = items.entry(s.type);
        EXPECT_EQ(item.present, 1) << i;
        // Has to stop the test, as the next line uses the sprite number as an index.
        ASSERT_LT(item.sprite, mix.sprites.size());
        EXPECT_GT(mix.sprites[item.sprite].frame_count, 0u);
    }

    RecordArchive floor(file("World", "Floor.PAK"), "OBJ", 16);
    EXPECT_EQ(floor.count, 4u);
    EXPECT_EQ(floor.floor_record(1).next, 2u);
    // Both tile numbers of each floor record must lie below the 36 tiles.
    for (std::uint32_t i = 1; i < floor.count; ++i) {
        FloorRecord f = floor.floor_record(i);
        EXPECT_LT(f.tile, tiles.tiles.size());
        EXPECT_LT(f.second_tile, tiles.tiles.size());
    }
    // The last of the four records, with a second tile other than 0.
    EXPECT_EQ(floor.floor_record(3).second_tile, 3u);
}

}  // namespace
}  // namespace orvane
