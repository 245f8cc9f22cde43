#include "tools/textures_preview.hpp"

#include <gtest/gtest.h>

#include "data/mod_set.hpp"
#include "data/texture_archive.hpp"
#include "sample_game/texture_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

constexpr std::uint32_t dark = 0xFF404040u;
constexpr std::uint32_t light = 0xFF606060u;
constexpr std::uint32_t preview_background = 0xFF202020u;

class Gallery : public ::testing::Test {
protected:
    // count single-colour pictures; entry i has colour 0xFF0000i0 + 1 and is 4 x 2 (wider than tall).
    void write_archive(int count, bool broken_last = false) {
        std::vector<std::vector<unsigned char>> entries;
        for (int i = 0; i < count; ++i) {
            std::vector<std::uint32_t> px(8, 0xFF000001u + static_cast<std::uint32_t>(i) * 0x10u);
            auto e = sample::texture_entry_argb32("t" + std::to_string(i), 4, 2, px);
            if (broken_last && i == count - 1) e.pop_back();
            entries.push_back(e);
        }
        test::write_bytes(dir.path() / "texture.pak", sample::texture_archive_file(entries));
        install_mods(ModSet::create());
        archive = std::make_unique<TextureArchive>(dir.str("texture.pak"));
    }
    static Image frame_of(int w, int h) {
        Image f;
        f.width = w;
        f.height = h;
        f.pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), 0xFF000000u);
        return f;
    }
    static std::uint32_t at(const Image& f, int x, int y) {
        return f.pixels[static_cast<std::size_t>(y * f.width + x)];
    }

    test::TempDir dir;
    std::unique_ptr<TextureArchive> archive;
};

TEST_F(Gallery, LaysOutTilesOverACheckerboard) {
    write_archive(10);
    TextureGallery gallery(*archive, 0, 8);
    EXPECT_EQ(gallery.tile(), 16);  // at least 16
    Image f = frame_of(100, 60);    // 4 columns, 2 rows of 16 + 4
    EXPECT_EQ(gallery.page_size(f.width, f.height), 8);
    gallery.frame(f, false, false);

    EXPECT_EQ(at(f, 0, 0), preview_background);
    // Tile (0, 0) at (4, 4): a 4 x 2 picture scaled to 16 x 8, centred vertically (tile rows 4..11).
    EXPECT_EQ(at(f, 4, 4), dark);
    EXPECT_EQ(at(f, 4 + 8, 4), light);
    EXPECT_EQ(at(f, 4, 4 + 4), 0xFF000001u);
    EXPECT_EQ(at(f, 4 + 15, 4 + 11), 0xFF000001u);
    EXPECT_EQ(at(f, 4 + 15, 4 + 12), dark);
    EXPECT_EQ(at(f, 4 + 15, 4 + 16), preview_background);
    // Tile (row 1, column 3) shows entry 7.
    EXPECT_EQ(at(f, 3 * 20 + 4, 20 + 4 + 8), 0xFF000071u);
}

TEST_F(Gallery, PagesOnThePressOnly) {
    write_archive(10);
    TextureGallery gallery(*archive, 5, 16);
    Image f = frame_of(100, 60);
    gallery.frame(f, true, false);  // 5 - 8 is below 1: the first page
    EXPECT_EQ(gallery.first(), 0);
    gallery.frame(f, false, true);
    EXPECT_EQ(gallery.first(), 8);
    gallery.frame(f, false, true);  // held: no second step
    EXPECT_EQ(gallery.first(), 8);
    gallery.frame(f, false, false);
    gallery.frame(f, false, true);  // past the end: the last entry alone
    EXPECT_EQ(gallery.first(), 9);
    EXPECT_EQ(at(f, 4, 4 + 8), 0xFF000091u);
    EXPECT_EQ(at(f, 24, 4), preview_background);  // no second tile
}

TEST_F(Gallery, NarrowFrameKeepsOneColumnAndBrokenPicturesShowTheBoard) {
    write_archive(3, true);
    test::LogCapture log(dir);
    TextureGallery gallery(*archive, 2, 16);
    Image f = frame_of(10, 30);
    EXPECT_EQ(gallery.page_size(f.width, f.height), 1);
    gallery.frame(f, false, false);
    EXPECT_EQ(at(f, 4, 4), dark);
    EXPECT_EQ(at(f, 4, 4 + 8), light);  // no picture over the board
    EXPECT_NE(log.text().find("Textur 2: "), std::string::npos) << log.text();
}

TEST_F(Gallery, HugeSwitchValuesAreBoundedAndTheTileIsClippedToTheFrame) {
    write_archive(3);
    // The largest int values: the layout must neither overflow nor walk the whole tile.
    TextureGallery gallery(*archive, 2147483647, 2147483647);
    EXPECT_EQ(gallery.tile(), 16384);
    EXPECT_EQ(gallery.first(), 2);
    Image f = frame_of(40, 30);
    EXPECT_EQ(gallery.page_size(f.width, f.height), 1);
    gallery.frame(f, false, false);
    // Entry 2 is 4 x 2, scaled to 16384 x 8192 and centred: the frame shows the board above it.
    EXPECT_EQ(at(f, 4, 4), dark);
    EXPECT_EQ(at(f, 39, 29), light);
    EXPECT_EQ(at(f, 0, 0), preview_background);

    TextureGallery below(*archive, -2147483647 - 1, -5);
    EXPECT_EQ(below.first(), 0);
    EXPECT_EQ(below.tile(), 16);
}

}  // namespace
}  // namespace orvane
