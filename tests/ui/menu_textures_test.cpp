/*
 * Checks how MenuTextures turns archive entries into renderer textures and what it does when they
 * are missing or cannot be decoded. Fixture writes hand-built entries into a temporary game
 * directory, opens it and loads the textures against a software renderer. The tests then look at
 * the returned ids, where 0 stands for failure, and at the captured log, where a message that is
 * not repeated shows that a result was cached. Tile names, image reduction, the cover rectangle
 * and the edge fade are tested as plain functions.
 */
#include "ui/menu_textures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/game_files.hpp"
#include "data/texture_archive.hpp"
#include "render/soft_renderer.hpp"
#include "sample_game/texture_writer.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<unsigned char>;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<std::uint32_t> filled(int w, int h, std::uint32_t argb) {
    return std::vector<std::uint32_t>(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), argb);
}

Bytes broken_entry(const std::string& name) {
    Bytes e = sample::texture_head(name, 1, 1, 9, 4);  // a format no decoder knows
    e.resize(e.size() + 4);
    return e;
}

// Member order matters: the log needs the directory, and textures comes last so that it is
// destroyed before the renderer, archive and files it was given.
struct Fixture {
    test::TempDir dir;
    test::LogCapture log{dir};
    std::unique_ptr<GameFiles> files;
    std::unique_ptr<TextureArchive> archive;
    std::unique_ptr<Renderer> renderer = create_soft_renderer(ScreenMode{DisplayMode::window, 1024, 768, false});
    std::unique_ptr<MenuTextures> textures;

    explicit Fixture(std::vector<Bytes> entries) {
        test::write_bytes(dir.path() / "game" / "PAK" / "texture.pak", sample::texture_archive_file(entries));
        files = std::make_unique<GameFiles>(dir.str("game"), "");
        archive = std::make_unique<TextureArchive>(dir.str("game/PAK/texture.pak"));
        // The interface atlases are already fetched here, so their messages are logged during
        // construction; the log member is capturing by then.
        textures = MenuTextures::load(files.get(), renderer.get(), archive.get());
    }

    // The picture drawn over black with alpha blending, read back.
    Image shown(TextureId id) {
        // Source and destination have the same size, so pixels map one to one. Over black, white
        // with alpha 130 reads back as 130 in each channel.
        renderer->begin_frame(0);
        const IntRect source{0, 0, 1024, 768};
        const FloatRect dest{0, 0, 1024, 768};
        renderer->draw_sprite(id, &source, &dest, 0xFFFFFFFFu, BlendMode::alpha);
        Image shot;
        renderer->end_frame(&shot);
        return shot;
    }
};

TEST(MenuTextures, NamedTexturesAreKeptUnderTheUpperCaseNameAndFailuresAreLoggedOnce) {
    Fixture f(
        {sample::texture_entry_argb32("GUI_MAIN_01.TGA", 2, 2, filled(2, 2, 0xFF102030)), broken_entry("BROKEN.TGA")});
    const TextureId id = f.textures->texture("GUI_MAIN_01.TGA");
    EXPECT_NE(id, 0u);
    EXPECT_EQ(f.textures->texture("GUI_main_01.TGA"), id);
    EXPECT_EQ(f.textures->named.size(), 1u);

    EXPECT_EQ(f.textures->texture("nosuch.tga"), 0u);
    EXPECT_EQ(f.textures->texture("nosuch.tga"), 0u);
    // A picture that fails to decode is logged once and stays 0; nothing reaches the caller.
    EXPECT_EQ(f.textures->texture("BROKEN.TGA"), 0u);
    EXPECT_EQ(f.textures->texture("broken.tga"), 0u);
    // image() does not use the failure texture() has remembered, so it logs again; this is why two
    // messages per name are expected below.
    EXPECT_TRUE(f.textures->image("BROKEN.TGA").empty());
    EXPECT_TRUE(f.textures->image("nosuch.tga").empty());
    EXPECT_EQ(f.textures->image("gui_main_01.tga").width, 2);

    const std::string log = f.log.text();
    EXPECT_EQ(count(log, "Menü: Textur nosuch.tga fehlt\n"), 2u) << log;  // once cached, once from image
    EXPECT_EQ(count(log, "Menü: Textur BROKEN.TGA: "), 2u) << log;        // texture once, image once
    EXPECT_NE(log.find("Menü: Interface-Atlanten fehlen teilweise\n"), std::string::npos);
}

TEST(MenuTextures, ABrokenAtlasCountsAsMissing) {
    Fixture f({broken_entry("GUI_MAIN_12.TGA"),
               sample::texture_entry_argb32("GUI_MAIN_13.TGA", 2, 2, filled(2, 2, 0xFF102030))});
    // at() throws for an absent key, so a failed atlas must still have its entry, with id 0.
    EXPECT_EQ(f.textures->atlas.at("GUI_MAIN_12.TGA"), 0u);
    EXPECT_NE(f.textures->atlas.at("GUI_MAIN_13.TGA"), 0u);
    const std::string log = f.log.text();
    EXPECT_EQ(count(log, "Menü: Textur GUI_MAIN_12.TGA: "), 1u) << log;
    EXPECT_EQ(count(log, "Menü: Interface-Atlanten fehlen teilweise\n"), 1u) << log;
}

TEST(MenuTextures, BackgroundTilesAreComposedClippedAndTheAddOnCornerBrightened) {
    Fixture f({sample::texture_entry_argb32("GUI_DV_OPTION4.TGA", 300, 300, filled(300, 300, 0xFF00FF00)),
               sample::texture_entry_argb32("GUI_DV_OPTION12.TGA", 2, 2, {0x64FFFFFF, 0xC3FFFFFF, 0xFFFFFFFF, 0})});
    const MenuPicture& picture = f.textures->background(1);
    EXPECT_EQ(picture.width, 1024);
    EXPECT_EQ(picture.height, 768);
    EXPECT_NE(picture.backdrop, 0u);
    EXPECT_EQ(&f.textures->background(1), &picture);
    EXPECT_EQ(count(f.log.text(), "Menü: Hintergrund 1: 10 von 12 Kacheln fehlen\n"), 1u) << f.log.text();

    const Image shot = f.shown(picture.texture);
    auto at = [&](int x, int y) { return shot.pixels[static_cast<std::size_t>(y * 1024 + x)] & 0xFFFFFFu; };
    // Tile 4 starts at x 768, the fourth column of 256, so its 300 pixels would reach 1068 and are
    // cut at 1024. Its rows 256 to 299 survive because tile 8, which belongs there, is missing.
    EXPECT_EQ(at(1023, 0), 0x00FF00u);  // tile 4 cut at the right edge
    EXPECT_EQ(at(1023, 299), 0x00FF00u);
    EXPECT_EQ(at(0, 0), 0u);             // a missing tile stays transparent
    EXPECT_EQ(at(768, 512), 0x828282u);  // alpha 100 brightened to 130
    EXPECT_EQ(at(769, 512), 0xFFFFFFu);  // alpha 195 and more become opaque
}

TEST(MenuTextures, BackgroundTileNames) {
    EXPECT_EQ(background_tile_name(0, 3), "GUI_OPTION3.TGA");
    EXPECT_EQ(background_tile_name(2, 12), "GUI_CHAR_12.TGA");
    EXPECT_EQ(background_tile_name(4, 1), "GUI_OPTION_BACKGROUND00.TGA");
    // These digits are row and column counted from zero in the grid of four columns: tile 12 has
    // index 11, 11 / 4 = 2 and 11 % 4 = 3, giving 23.
    EXPECT_EQ(background_tile_name(4, 12), "GUI_OPTION_BACKGROUND23.TGA");
    EXPECT_EQ(background_tile_name(6, 5), "DV_OPTION_05.TGA");
    EXPECT_EQ(background_tile_name(7, 5), "DV_OPTION_1_05.TGA");
}

TEST(MenuTextures, LoadingPicturesAndBarFailOnceWithoutThrowing) {
    Fixture f({});
    const MenuPicture& dv = f.textures->loading_picture(true, 3);
    EXPECT_EQ(dv.texture, 0u);
    f.textures->loading_picture(true, 3);
    EXPECT_EQ(f.textures->loading_pictures.count(3), 1u);
    f.textures->loading_picture(false, 2);
    f.textures->loading_picture(true, 2);
    // The key is not simply the number passed in: only 2 and 3 are requested, yet 4 is present.
    EXPECT_EQ(f.textures->loading_pictures.count(4), 1u);
    EXPECT_TRUE(f.textures->loading_bar(0).empty());
    EXPECT_TRUE(f.textures->loading_bar(1).empty());
    const std::string log = f.log.text();
    EXPECT_EQ(count(log, "Menü: Spieldatei fehlt: PAK/LoadingDV01.bmp"), 1u) << log;
    EXPECT_EQ(count(log, "Menü: Spieldatei fehlt: PAK/loadgame.bmp"), 1u) << log;
    EXPECT_EQ(count(log, "Menü: Ladebalken: Orvane.exe fehlt\n"), 1u) << log;
}

TEST(MenuTextures, ScenesNeedTheirSourcesAndFollowTheHeight) {
    Fixture f({});
    TextureId id = 77;
    std::int32_t w = -1;
    std::int32_t h = -1;
    // bind() was never called, so there is nothing to render. The start values show what is
    // written: the id must change from 77 to 0, while width and height must stay at -1.
    f.textures->render_lineup(1, 0.0, {}, 400, id, w, h);
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(w, -1);
    EXPECT_EQ(h, -1);
}

TEST(MenuTextures, ReductionCoverAndEdgeFade) {
    EXPECT_EQ(reduce_image(Image{}, 2, 2).pixels, std::vector<std::uint32_t>(4, 0u));
    // Opaque red over the left half, transparent on the right: the right shows the backdrop.
    Image source{4, 2, {0xFFFF0000, 0xFFFF0000, 0, 0, 0xFFFF0000, 0xFFFF0000, 0, 0}};
    // Each result pixel covers a 2 by 2 block of the source: four red pixels on the left, four
    // transparent ones on the right.
    const Image reduced = reduce_image(source, 2, 1);
    EXPECT_EQ(reduced.pixels[0], 0xFFFF0000u);
    EXPECT_EQ(reduced.pixels[1], 0xFF101820u);

    const FloatRect wide = cover_rect(1280, 720);
    EXPECT_FLOAT_EQ(wide.x, 0.0f);
    // A 4:3 picture filling a width of 1280 is 960 high; the 240 rows beyond 720 are split evenly,
    // so it starts at -120.
    EXPECT_FLOAT_EQ(wide.y, -120.0f);
    EXPECT_FLOAT_EQ(wide.w, 1280.0f);
    EXPECT_FLOAT_EQ(wide.h, 960.0f);

    const Image fade = make_edge_fade();
    EXPECT_EQ(fade.pixels[0], 251u << 24);
    // Rows are 64 wide, so index 63 is the transparent end of the first row and 3 * 64 the start
    // of the fourth.
    EXPECT_EQ(fade.pixels[63], 0u);
    EXPECT_EQ(fade.pixels[3 * 64], 251u << 24);
}

}  // namespace
}  // namespace orvane
