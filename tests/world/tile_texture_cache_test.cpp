// Decoded world textures kept within a byte budget, least recently used dropped first.

#include "world/tile_texture_cache.hpp"

#include <gtest/gtest.h>

#include "world_fixture.hpp"

namespace orvane {
namespace {

TEST(TileTextureCache, EvictsLeastRecentlyUsedWithinTheBudget) {
    test::SampleWorld world;
    TextureArchive archive(world.file("PAK/texture.pak"));
    // The sample's tile sheets 2 (grass) and 5 (floor) are 32 x 32: 4096 bytes each; its wall 3
    // is 8 x 8: 256 bytes.
    TileTextureCache cache(archive, 8192);
    const auto grass = cache.get(2);
    ASSERT_TRUE(grass);
    EXPECT_EQ(grass->width, 32);
    ASSERT_TRUE(cache.get(5));
    EXPECT_EQ(cache.get(2), grass);  // cached, and now the most recent
    EXPECT_EQ(cache.used, 8192u);
    ASSERT_TRUE(cache.get(3));
    EXPECT_EQ(cache.used, 4096u + 256u);
    EXPECT_EQ(cache.images.count(5), 0u);
    EXPECT_EQ(cache.images.count(2), 1u);
    EXPECT_EQ(cache.order.front(), 3u);

    // Beyond the archive: cached as empty, costing nothing and counted as no failure.
    EXPECT_FALSE(cache.get(1000));
    EXPECT_EQ(cache.images.count(1000), 1u);
    EXPECT_EQ(cache.failures, 0u);
    EXPECT_EQ(cache.used, 4096u + 256u);

    // A texture larger than the budget empties the cache and is still returned.
    TileTextureCache tiny(archive, 100);
    ASSERT_TRUE(tiny.get(2));
    ASSERT_TRUE(tiny.get(3));
    EXPECT_EQ(tiny.images.size(), 1u);
    EXPECT_EQ(tiny.used, 256u);
}

TEST(TileTextureCache, RemembersATextureThatFailsToDecode) {
    test::SampleWorld world;
    TextureArchive archive(world.file("PAK/texture.pak"));
    archive.replacements[2] = world.file("missing.png");  // a mod picture that cannot be read
    TileTextureCache cache(archive, 1 << 20);
    EXPECT_FALSE(cache.get(2));
    EXPECT_EQ(cache.failures, 1u);
    EXPECT_FALSE(cache.get(2));  // not tried again while cached
    EXPECT_EQ(cache.failures, 1u);
    EXPECT_TRUE(cache.get(3));
}

}  // namespace
}  // namespace orvane
