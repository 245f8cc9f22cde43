/*
 * Opens the archives of the generated sample game and follows the links between them: model names
 * to entries, motion slots to motions, texture names to images, and textures to atlas entries. It
 * shows that the sample data can be read by the same classes that the engine uses.
 */
#include "sample_game/sample_models.hpp"

#include <gtest/gtest.h>

#include "recording_renderer.hpp"
#include "render/archive_set.hpp"
#include "render/grn_file.hpp"
#include "render/model_archive.hpp"
#include "render/texture_atlas.hpp"
#include "support/sample_game_dir.hpp"

namespace orvane {
namespace {

TEST(SampleModels, ArchivesOpenAndResolve) {
    // The game the run wrote once.
    const test::SampleGameDir game;
    const test::TempDir& dir = game.dir;

    ModelArchive models(dir.str("game/PAK/models.pak"));
    EXPECT_EQ(models.model_count, 17u);
    EXPECT_EQ(models.motion_count, 5u);
    const int hero = models.find("hero", true);
    ASSERT_EQ(hero, 0);
    const MdlEntry& entry = models.entry(static_cast<std::uint32_t>(hero));
    // A slot holds a motion number, not an entry index, so it has to be converted before the entry
    // can be looked up.
    const int walk = models.motion_entry_index(static_cast<std::uint32_t>(entry.motion_slots.at(2)));
    ASSERT_GE(walk, 0);
    EXPECT_EQ(models.entry(static_cast<std::uint32_t>(walk)).name, "HERO_WALK.GRN");
    EXPECT_FALSE(models.read_entry(static_cast<std::uint32_t>(hero)).empty());
    EXPECT_TRUE(models.read_entry(static_cast<std::uint32_t>(models.find("empty", true))).empty());

    // Every model and motion with data is a real GRN file.
    for (std::uint32_t i = 0; i < models.entry_count(); ++i) {
        const std::vector<std::uint8_t> bytes = models.read_entry(i);
        // Entries may have no data, like the one named "empty" above, and there is nothing to
        // parse in them.
        if (bytes.empty()) continue;
        const GrnFile grn = parse_grn(ByteView(bytes));
        EXPECT_TRUE(grn.crc_ok) << models.entry(i).name;
        // Models come first in the archive and have bones; the entries from model_count on are
        // motions without a skeleton.
        EXPECT_EQ(grn.bones.empty(), i >= models.model_count) << models.entry(i).name;
    }

    ModelArchive second(dir.str("game/PAK/models03.pak"));
    EXPECT_EQ(second.find("golem", true), 0);
    EXPECT_EQ(second.motion_count, 2u);

    TextureArchive textures(dir.str("game/PAK/texture.pak"));
    TextureArchive textures03(dir.str("game/PAK/texture03.pak"));
    ArchiveSet set;
    set.add(&textures);
    set.add(&textures03);
    std::uint32_t skin = 0;
    ASSERT_TRUE(set.texture_index("hero_skin", skin));
    // Indices run on across archives in the order they were added, so the first texture of the
    // second archive follows the last of the first.
    EXPECT_EQ(skin, textures.infos.size());
    const Image* fur = set.image_by_name("WOLF_FUR");
    ASSERT_NE(fur, nullptr);
    EXPECT_EQ(fur->width, 16);

    test::RecordingRenderer renderer;  // refuses sub-rectangle uploads: the cell request fails
    TextureAtlas atlas(renderer, &textures);
    atlas.add_archive(&textures03);
    atlas.reserve_pages(1, 0);
    EXPECT_EQ(atlas.get(skin, true), nullptr);
    const AtlasEntry* own = atlas.get(skin, false);
    ASSERT_NE(own, nullptr);
    // 256 x 256 pixels at two bytes each, 131072 bytes.
    EXPECT_EQ(own->bytes, 256u * 256u * 2u);
}

}  // namespace
}  // namespace orvane
