#include "render/texture_atlas.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "recording_renderer.hpp"
#include "sample_game/texture_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

// Adds what the atlas needs of a renderer: a chosen largest texture size, recorded formats and
// sub-rectangle uploads, and refusals on demand.
class AtlasRenderer : public test::RecordingRenderer {
public:
    struct Rect {
        TextureId id;
        std::int32_t x, y, w, h;
    };

    std::int32_t max_size = 512;
    int refuse_next_creates = 0;
    bool refuse_rects = false;
    std::vector<std::uint8_t> formats;  // by texture id - 1
    std::vector<Rect> rects;

    TextureId create_texture(const Image& picture, std::uint8_t format) override {
        if (refuse_next_creates > 0) {
            --refuse_next_creates;
            return 0;
        }
        const TextureId id = RecordingRenderer::create_texture(picture, format);
        if (id != 0) formats.push_back(format);
        return id;
    }
    bool update_texture_rect(TextureId id, std::int32_t x, std::int32_t y, const Image& picture) override {
        if (refuse_rects) return false;
        rects.push_back(Rect{id, x, y, picture.width, picture.height});
        return true;
    }
    std::int32_t max_texture_size() const override { return max_size; }
};

Image picture(std::int32_t w, std::int32_t h, std::uint32_t argb = 0xFF204060) {
    Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), argb);
    return img;
}

// Entries 0..4: 256 x 256, 16-bit; 5, 6: 256 x 256, 32-bit; 7: 16 x 8, 16-bit; 8: 8 x 8,
// 32-bit; 9: an unknown format.
enum : std::uint32_t { c16_first = 0, c32_first = 5, small16 = 7, small32 = 8, broken = 9, archive_count = 10 };

Bytes world_archive() {
    const std::vector<std::uint32_t> cell(256 * 256, 0xFF8844CC);
    std::vector<Bytes> entries;
    for (int i = 0; i < 5; ++i)
        entries.push_back(sample::texture_entry_argb4444("c16_" + std::to_string(i), 256, 256, cell));
    for (int i = 0; i < 2; ++i)
        entries.push_back(sample::texture_entry_argb32("c32_" + std::to_string(i), 256, 256, cell));
    entries.push_back(sample::texture_entry_argb4444("small16", 16, 8, std::vector<std::uint32_t>(16 * 8, 0xFFFFFFFF)));
    entries.push_back(sample::texture_entry_argb32("small32", 8, 8, std::vector<std::uint32_t>(8 * 8, 0xFF000000)));
    Bytes odd = sample::texture_head("odd", 1, 1, 9, 4);
    odd.resize(odd.size() + 4);
    entries.push_back(odd);
    return sample::texture_archive_file(entries);
}

struct AtlasFixture {
    test::TempDir dir;
    AtlasRenderer renderer;
    std::unique_ptr<TextureArchive> archive;

    AtlasFixture() {
        test::write_bytes(dir.str("texture.pak"), world_archive());
        archive = std::make_unique<TextureArchive>(dir.str("texture.pak"));
    }
};

TEST(TextureAtlas, PageSizeFollowsTheLargestTexture) {
    struct Case {
        std::int32_t max;
        std::int32_t page;
        std::int32_t per_edge;
    };
    const Case cases[] = {{4096, 2048, 8}, {2048, 2048, 8}, {1000, 768, 3}, {512, 512, 2},
                          {256, 256, 1},   {255, 0, 0},     {200, 0, 0},    {-1, 0, 0}};
    for (const Case& c : cases) {
        AtlasRenderer renderer;
        renderer.max_size = c.max;
        TextureAtlas atlas(renderer, nullptr);
        EXPECT_EQ(atlas.page_size, c.page) << c.max;
        EXPECT_EQ(atlas.cells_per_edge, c.per_edge) << c.max;
        EXPECT_TRUE(atlas.pages.empty());
    }

    // Without pages every texture, also a 256 x 256 one asked for as a cell, is an own texture.
    AtlasRenderer small;
    small.max_size = 200;
    TextureAtlas atlas(small, nullptr);
    EXPECT_EQ(atlas.add_page(true), -1);
    const AtlasEntry* e = atlas.insert(100, picture(256, 256), true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cell, -1);
    EXPECT_EQ(e->bytes, 256u * 256u * 4u);
    EXPECT_EQ(atlas.own_bytes, 256u * 256u * 4u);
}

TEST(TextureAtlas, PagesRespectSlotLimitAndRefusals) {
    AtlasRenderer renderer;
    renderer.max_size = 1000;
    TextureAtlas atlas(renderer, nullptr, 4);
    // The first page is made even though its 9 cells pass the limit of 4; the second is not.
    EXPECT_EQ(atlas.add_page(true), 0);
    EXPECT_EQ(atlas.add_page(false), -1);
    ASSERT_EQ(atlas.pages.size(), 1u);
    EXPECT_EQ(atlas.pages[0].format16, 1);
    EXPECT_EQ(renderer.formats, std::vector<std::uint8_t>{texture_format_argb4444});
    std::int32_t w = 0;
    std::int32_t h = 0;
    ASSERT_TRUE(renderer.texture_size(atlas.pages[0].texture, &w, &h));
    EXPECT_EQ(w, 768);
    EXPECT_EQ(h, 768);
    ASSERT_EQ(atlas.cells.size(), 9u);
    for (std::size_t c = 0; c < 9; ++c) {
        EXPECT_EQ(atlas.cells[c].x, static_cast<std::int32_t>(c % 3) * 256);
        EXPECT_EQ(atlas.cells[c].y, static_cast<std::int32_t>(c / 3) * 256);
        EXPECT_EQ(atlas.cells[c].page, 0);
        EXPECT_EQ(atlas.cells[c].occupied, 0);
    }

    AtlasRenderer second;
    TextureAtlas roomy(second, nullptr, 8);  // 512-pixel pages: 4 cells each
    second.refuse_next_creates = 1;
    EXPECT_EQ(roomy.add_page(true), -1);  // refused: no page, no cells
    EXPECT_TRUE(roomy.cells.empty());
    second.refuse_next_creates = 1;
    roomy.reserve_pages(2, 1);  // the first is refused, the next two are made, then the limit
    ASSERT_EQ(roomy.pages.size(), 2u);
    EXPECT_EQ(roomy.pages[0].format16, 1);
    EXPECT_EQ(roomy.pages[1].format16, 0);
    EXPECT_EQ(roomy.cells.size(), 8u);
    EXPECT_EQ(roomy.stats.pages_created, 2u);
    EXPECT_EQ(roomy.add_page(true), -1);
}

TEST(TextureAtlas, CellsKeepTheirPageFormat) {
    AtlasFixture f;
    TextureAtlas atlas(f.renderer, f.archive.get(), 8);
    atlas.reserve_pages(1, 1);
    ASSERT_EQ(atlas.pages.size(), 2u);
    const TextureId page16 = atlas.pages[0].texture;
    const TextureId page32 = atlas.pages[1].texture;
    const Image cell = picture(256, 256);

    const AtlasEntry* a = atlas.insert(c16_first, cell, true);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->texture, page16);
    EXPECT_EQ(a->cell, 0);
    EXPECT_EQ(a->u_offset, 0.0f);
    EXPECT_EQ(a->v_offset, 0.0f);
    EXPECT_EQ(a->u_scale, 0.5f);
    EXPECT_EQ(a->v_scale, 0.5f);
    EXPECT_EQ(a->bytes, 0u);
    EXPECT_EQ(a->width, 256);

    const AtlasEntry* d = atlas.insert(c32_first, cell, true);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->texture, page32);
    EXPECT_EQ(d->cell, 4);

    for (std::uint32_t i = 1; i < 4; ++i) ASSERT_NE(atlas.insert(c16_first + i, cell, true), nullptr);
    const AtlasEntry* last = atlas.find(c16_first + 3);
    EXPECT_EQ(last->cell, 3);
    EXPECT_EQ(last->u_offset, 0.5f);
    EXPECT_EQ(last->v_offset, 0.5f);
    ASSERT_EQ(f.renderer.rects.size(), 5u);
    EXPECT_EQ(f.renderer.rects[4].id, page16);
    EXPECT_EQ(f.renderer.rects[4].x, 256);
    EXPECT_EQ(f.renderer.rects[4].y, 256);

    // All 16-bit cells are used in this frame: the next 16-bit texture waits, 32-bit cells stay free.
    EXPECT_EQ(atlas.insert(c16_first + 4, cell, true), nullptr);
    EXPECT_FALSE(atlas.contains(c16_first + 4));
    EXPECT_FALSE(atlas.has_failed(c16_first + 4));
    EXPECT_EQ(atlas.cells[5].occupied, 0);
    EXPECT_EQ(atlas.stats.evictions, 0u);
    EXPECT_EQ(atlas.own_bytes, 0u);
    EXPECT_EQ(atlas.stats.inserts, 5u);

    // A texture decoded by the atlas itself goes the same way.
    ++atlas.use_stamp;
    const AtlasEntry* decoded = atlas.get(c32_first + 1, true);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->texture, page32);
    EXPECT_EQ(decoded->cell, 5);
    EXPECT_EQ(f.renderer.rects.back().w, 256);
}

TEST(TextureAtlas, EvictsTheLeastRecentlyUsedCell) {
    AtlasFixture f;
    TextureAtlas atlas(f.renderer, f.archive.get(), 4);
    atlas.reserve_pages(1, 1);  // the 32-bit page passes the slot limit
    ASSERT_EQ(atlas.pages.size(), 1u);
    const Image cell = picture(256, 256);
    for (std::uint32_t i = 0; i < 4; ++i) ASSERT_NE(atlas.insert(i, cell, true), nullptr);

    atlas.use_stamp = 2;
    atlas.find(0);
    atlas.find(2);
    const AtlasEntry* e = atlas.insert(4, cell, true);  // cells 1 and 3 tie: the lower goes
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cell, 1);
    EXPECT_FALSE(atlas.contains(1));
    EXPECT_EQ(atlas.cells[1].texture_index, 4u);
    EXPECT_EQ(f.renderer.rects.back().x, 256);
    EXPECT_EQ(f.renderer.rects.back().y, 0);

    atlas.use_stamp = 3;
    atlas.find(1);  // evicted: nothing to refresh
    e = atlas.insert(1, cell, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cell, 3);  // the only cell last used before frame 2
    EXPECT_FALSE(atlas.contains(3));
    EXPECT_EQ(atlas.stats.evictions, 2u);

    // No 32-bit page can be made and none exists: a 32-bit cell request gets nothing.
    EXPECT_EQ(atlas.insert(c32_first, cell, true), nullptr);
    EXPECT_FALSE(atlas.has_failed(c32_first));
    EXPECT_EQ(atlas.entries.size(), 4u);
}

TEST(TextureAtlas, OwnTexturesStayWithinTheBudget) {
    AtlasFixture f;
    TextureAtlas atlas(f.renderer, f.archive.get(), 1024, 3 * 1024);
    // Indexes beyond the archives are 32-bit: 16 x 16 x 4 = 1024 bytes each.
    std::vector<TextureId> ids;
    for (std::uint32_t i = 100; i < 103; ++i) ids.push_back(atlas.insert(i, picture(16, 16), false)->texture);
    EXPECT_EQ(atlas.own_bytes, 3072u);
    // Everything is used in this frame: the fourth goes over the budget.
    ids.push_back(atlas.insert(103, picture(16, 16), false)->texture);
    EXPECT_EQ(atlas.own_bytes, 4096u);
    EXPECT_TRUE(f.renderer.released.empty());

    atlas.use_stamp = 2;
    atlas.find(100);
    const AtlasEntry* e = atlas.insert(104, picture(16, 16), false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cell, -1);
    EXPECT_EQ(e->u_scale, 1.0f);
    // 101 and 102 tie on their last use; the lower index goes first, until the new one fits.
    EXPECT_EQ(f.renderer.released, (std::vector<TextureId>{ids[1], ids[2]}));
    EXPECT_EQ(atlas.own_bytes, 3072u);
    EXPECT_TRUE(atlas.contains(100));
    EXPECT_TRUE(atlas.contains(103));
    EXPECT_FALSE(atlas.contains(101));
    EXPECT_EQ(atlas.stats.evictions, 2u);
    EXPECT_EQ(atlas.stats.own_bytes, 3072u);
    EXPECT_EQ(atlas.stats.entry_count, 3u);

    // Own textures of the archive: 16-bit ones count 2 bytes a pixel.
    atlas.byte_budget = 1u << 20;
    const AtlasEntry* s16 = atlas.get(small16, false);
    ASSERT_NE(s16, nullptr);
    EXPECT_EQ(s16->bytes, 16u * 8u * 2u);
    EXPECT_EQ(f.renderer.formats[s16->texture - 1], texture_format_argb4444);
    const AtlasEntry* s32 = atlas.get(small32, true);  // not 256 x 256: own texture
    ASSERT_NE(s32, nullptr);
    EXPECT_EQ(s32->bytes, 8u * 8u * 4u);
    EXPECT_EQ(f.renderer.formats[s32->texture - 1], texture_format_argb32);

    // A 256 x 256 texture first asked for as an own texture stays one.
    atlas.reserve_pages(1, 0);
    const AtlasEntry* own = atlas.get(c16_first, false);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(atlas.get(c16_first, true), own);
    EXPECT_EQ(own->cell, -1);
    EXPECT_EQ(atlas.stats.sync_decodes, 3u);
}

TEST(TextureAtlas, RefusedTextures) {
    AtlasFixture f;
    TextureAtlas atlas(f.renderer, f.archive.get());
    atlas.reserve_pages(1, 0);
    const int creates = f.renderer.creates;

    // A refused own texture fails for good: it is not asked for again.
    f.renderer.refuse_next_creates = 1;
    EXPECT_EQ(atlas.get(small32, false), nullptr);
    EXPECT_TRUE(atlas.has_failed(small32));
    EXPECT_EQ(atlas.get(small32, false), nullptr);
    EXPECT_EQ(atlas.insert(small32, picture(8, 8), false), nullptr);
    EXPECT_EQ(f.renderer.creates, creates);
    EXPECT_EQ(atlas.stats.failures, 1u);

    // A refused cell upload fails this request only and leaves the cell free.
    f.renderer.refuse_rects = true;
    EXPECT_EQ(atlas.get(c16_first, true), nullptr);
    EXPECT_FALSE(atlas.has_failed(c16_first));
    EXPECT_FALSE(atlas.contains(c16_first));
    EXPECT_EQ(atlas.cells[0].occupied, 0);
    EXPECT_EQ(atlas.stats.failures, 2u);
    f.renderer.refuse_rects = false;
    const AtlasEntry* e = atlas.get(c16_first, true);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->cell, 0);
}

TEST(TextureAtlas, BadPicturesFailOnceAndQuietly) {
    AtlasFixture f;
    test::LogCapture log(f.dir);
    TextureAtlas atlas(f.renderer, f.archive.get());

    EXPECT_EQ(atlas.get(broken, false), nullptr);
    EXPECT_TRUE(atlas.has_failed(broken));
    EXPECT_EQ(atlas.get(broken, true), nullptr);
    EXPECT_EQ(atlas.stats.sync_decodes, 1u);
    // Past every archive: nothing decoded, recorded or logged.
    EXPECT_EQ(atlas.get(archive_count, false), nullptr);
    EXPECT_FALSE(atlas.has_failed(archive_count));
    EXPECT_EQ(log.text(), "Textur 9: Textur 9: unbekanntes Format 9\n");

    // Pictures from elsewhere without pixels, or with fewer pixels than their size, fail too.
    Image torn = picture(4, 4);
    torn.pixels.resize(3);
    Image negative = picture(2, 2);
    negative.width = -2;
    negative.height = -2;
    EXPECT_EQ(atlas.insert(200, Image{}, false), nullptr);
    EXPECT_EQ(atlas.insert(201, torn, false), nullptr);
    EXPECT_EQ(atlas.insert(202, negative, false), nullptr);
    for (std::uint32_t i : {200u, 201u, 202u}) EXPECT_TRUE(atlas.has_failed(i));
    EXPECT_EQ(f.renderer.creates, 0);
}

TEST(TextureAtlas, SecondArchiveContinuesTheNumbers) {
    AtlasFixture f;
    test::write_bytes(f.dir.str("texture03.pak"),
                      sample::texture_archive_file(
                          {sample::texture_entry_argb32("a", 1, 1, {1}),
                           sample::texture_entry_argb4444("b", 4, 4, std::vector<std::uint32_t>(16, 0xFFFFFFFF))}));
    TextureArchive second(f.dir.str("texture03.pak"));
    TextureAtlas atlas(f.renderer, f.archive.get());
    atlas.add_archive(&second);

    TextureArchive* found = nullptr;
    std::uint32_t local = 99;
    ASSERT_TRUE(atlas.locate(archive_count + 1, &found, &local));
    EXPECT_EQ(found, &second);
    EXPECT_EQ(local, 1u);
    ASSERT_TRUE(atlas.locate(small16, &found, &local));
    EXPECT_EQ(found, f.archive.get());
    EXPECT_EQ(local, small16);
    EXPECT_FALSE(atlas.locate(archive_count + 2, &found, &local));

    const AtlasEntry* b = atlas.get(archive_count + 1, false);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->bytes, 4u * 4u * 2u);  // 16-bit in its own archive
}

TEST(TextureAtlas, KeyedTexturesAreReuploaded) {
    AtlasRenderer renderer;
    TextureAtlas atlas(renderer, nullptr);
    const TextureId first = atlas.upload_keyed(7, picture(4, 4));
    ASSERT_NE(first, 0u);
    EXPECT_EQ(renderer.formats[first - 1], texture_format_argb32);
    EXPECT_EQ(atlas.upload_keyed(7, picture(4, 4, 0xFFFFFFFF)), first);
    EXPECT_EQ(renderer.updates, 1);

    // Another size: the renderer refuses the update, so the old texture makes way for a new one.
    const TextureId bigger = atlas.upload_keyed(7, picture(8, 8));
    EXPECT_NE(bigger, first);
    EXPECT_EQ(renderer.released, std::vector<TextureId>{first});
    EXPECT_EQ(atlas.keyed.at(7), bigger);

    renderer.refuse_next_creates = 1;
    EXPECT_EQ(atlas.upload_keyed(8, picture(2, 2)), 0u);
    EXPECT_EQ(atlas.keyed.at(8), 0u);
    const TextureId later = atlas.upload_keyed(8, picture(2, 2));
    EXPECT_NE(later, 0u);
    EXPECT_EQ(renderer.released.size(), 1u);
}

TEST(TextureAtlas, ReleaseAllGivesBackEveryTexture) {
    AtlasFixture f;
    std::vector<TextureId> expected;
    {
        TextureAtlas atlas(f.renderer, f.archive.get());
        atlas.reserve_pages(1, 1);
        ASSERT_NE(atlas.get(c16_first, true), nullptr);  // a cell: its page is released, not it
        const AtlasEntry* own = atlas.get(small32, false);
        ASSERT_NE(own, nullptr);
        const TextureId keyed = atlas.upload_keyed(1, picture(2, 2));
        expected = {atlas.pages[0].texture, atlas.pages[1].texture, own->texture, keyed};

        atlas.release_all();
        EXPECT_EQ(f.renderer.released, expected);
        EXPECT_TRUE(atlas.pages.empty());
        EXPECT_TRUE(atlas.cells.empty());
        EXPECT_TRUE(atlas.entries.empty());
        EXPECT_TRUE(atlas.keyed.empty());
        EXPECT_TRUE(atlas.archives.empty());
        EXPECT_EQ(atlas.own_bytes, 0u);

        f.renderer.released.clear();
        atlas.reserve_pages(1, 0);
        expected = {atlas.pages[0].texture};
    }
    EXPECT_EQ(f.renderer.released, expected);  // the destructor releases too
}

}  // namespace
}  // namespace orvane
