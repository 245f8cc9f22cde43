// Every screen of the menu drawn by the software renderer from the sample game: a real
// picture, and the screen's own texts drawn where they belong (compared with the same frame
// whose text table holds only blanks).

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "data/game_data.hpp"
#include "data/game_files.hpp"
#include "data/texture_archive.hpp"
#include "render/archive_set.hpp"
#include "render/glyph_font.hpp"
#include "render/model_archive.hpp"
#include "render/soft_renderer.hpp"
#include "sample_game/sample_game.hpp"
#include "support/sample_game_dir.hpp"
#include "sample_game/sample_menu.hpp"
#include "sample_game/texture_writer.hpp"
#include "savefile/hero_file.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/menu_textures.hpp"

namespace orvane {
namespace {

// Loads the sample game once for the suite and gives the tests draw(), which renders one menu
// screen into a picture. Most comparisons take two pictures that differ in a single respect, such
// as the text table or one name, and count the differing pixels in a rectangle. Menu and fonts are
// fresh for each draw(), while the renderer and the textures in Shared are kept, so a cached menu
// texture carries over between tests.
class MenuScreens : public testing::Test {
protected:
    // Order matters: the game is placed before GameFiles opens it, and files, data, archives and
    // renderer exist before MenuTextures receives raw pointers to them.
    static void SetUpTestSuite() {
        shared = new Shared;
        test::place_sample_game(shared->dir.path() / "game");
        shared->files = std::make_unique<GameFiles>(shared->dir.str("game"), "");
        for (const std::uint8_t face : {std::uint8_t{0}, std::uint8_t{1}}) {
            shared->fonts.add(shared->files->find(font_file(face)));
        }
        shared->data = create_game_data(*shared->files, load_hero_file);
        // A full copy, made before the texts are replaced, so the real data keeps its own. Each id
        // stays with a single space as its text, so a lookup still finds an entry but shows no
        // glyph.
        shared->blank = std::make_unique<GameData>(*shared->data);
        std::vector<std::pair<std::uint32_t, std::string>> blanks;
        for (const TextEntry& e : shared->data->texts.entries) blanks.emplace_back(e.id, " ");
        shared->blank->texts.set_texts(blanks);
        shared->archive = std::make_unique<TextureArchive>(shared->files->require("PAK/texture.pak"));
        shared->models = std::make_unique<ModelArchive>(shared->files->require("PAK/models.pak"));
        shared->model_textures.add(shared->archive.get());
        shared->renderer = create_soft_renderer(ScreenMode{DisplayMode::window, width, height, false});
        shared->textures =
            std::make_unique<MenuTextures>(shared->files.get(), shared->renderer.get(), shared->archive.get());
        shared->textures->bind(shared->models.get(), &shared->model_textures, &shared->data->items);
    }
    static void TearDownTestSuite() {
        shared->textures.reset();
        shared->fonts.remove_all();
        delete shared;
        shared = nullptr;
    }

    // Members are destroyed in reverse order, so the directory at the top outlives what was opened
    // from it, and textures at the bottom goes before the renderer and archive it was given. A new
    // member belongs below whatever it refers to.
    struct Shared {
        test::TempDir dir;
        std::unique_ptr<GameFiles> files;
        FontFiles fonts;
        std::unique_ptr<GameData> data;
        std::unique_ptr<GameData> blank;
        std::unique_ptr<TextureArchive> archive;
        std::unique_ptr<ModelArchive> models;
        ArchiveSet model_textures;
        std::unique_ptr<Renderer> renderer;
        std::unique_ptr<MenuTextures> textures;
    };
    static Shared* shared;
    // Half the virtual screen keeps the software frames quick.
    static constexpr std::int32_t width = 512;
    static constexpr std::int32_t height = 384;

    // Frames of one screen with a fresh menu; the last frame read back.
    template <class Prepare>
    Image draw(bool with_texts, Prepare prepare, int frames = 4, MenuTextures* textures = nullptr) {
        Renderer* renderer = shared->renderer.get();
        FontSet font_set;
        MenuData data;
        data.texts = with_texts ? shared->data.get() : shared->blank.get();
        // Templates, items and weapons come from the real data in both cases, so the text table is
        // the only thing with_texts changes.
        data.hero_templates = &shared->data->hero_templates;
        data.item_types = &shared->data->items;
        data.weapons = &shared->data->weapons;
        FrontEndMenu menu(false, &font_set, data);
        menu.set_menu_textures(textures ? textures : shared->textures.get());
        // Runs once, before the first frame, so the screen it opens then gets 0.1 s per frame: 0.4
        // s with the default of four. The fixed step gives both pictures of a comparison the same
        // times.
        prepare(menu);
        Image shot;
        for (int i = 0; i < frames; ++i) {
            renderer->begin_frame(0);
            GuiInput input;
            input.dt = 0.1;
            menu.frame(renderer, width, height, input);
            renderer->end_frame(i + 1 == frames ? &shot : nullptr);
        }
        font_set.release_all(renderer);
        return shot;
    }

    // Counts distinct 32-bit pixel values, alpha byte included. A frame filled with one colour
    // gives 1, so a bound in the hundreds tells a picture from a plain fill.
    static std::size_t colours(const Image& image) {
        return std::set<std::uint32_t>(image.pixels.begin(), image.pixels.end()).size();
    }
    // Pixels of a rectangle of the virtual screen that differ between the two pictures.
    static std::size_t differing(const Image& a, const Image& b, int x, int y, int w, int h) {
        // Coordinates are halved because the frames are half the virtual size. For (352, 271, 320,
        // 256) the rows run from 135 to 262 and the columns from 176 to 335, which is 128 by 160
        // pixels.
        std::size_t n = 0;
        for (int row = y / 2; row < (y + h) / 2; ++row) {
            for (int column = x / 2; column < (x + w) / 2; ++column) {
                // The index is built from the first picture's width and used for both, so both
                // need the same size and the rectangle must lie inside them; nothing here checks
                // it.
                const auto i = static_cast<std::size_t>(row * a.width + column);
                n += a.pixels[i] != b.pixels[i] ? 1 : 0;
            }
        }
        return n;
    }
};

MenuScreens::Shared* MenuScreens::shared = nullptr;

// The first rectangle holds the labels and must change when the texts are blanked. The second, at
// the top left, must match to the pixel, which shows that the two runs are otherwise alike there.
TEST_F(MenuScreens, ButtonScreensDrawTheirLabels) {
    for (const MenuScreen screen : {MenuScreen::main, MenuScreen::extras, MenuScreen::mpmenu}) {
        auto open = [&](FrontEndMenu& menu) { menu.show_screen(screen); };
        const Image with = draw(true, open);
        const Image without = draw(false, open);
        EXPECT_GT(colours(with), 500u) << menu_screen_name(screen);
        EXPECT_GT(differing(with, without, 352, 271, 320, 256), 500u) << menu_screen_name(screen);
        EXPECT_EQ(differing(with, without, 0, 0, 300, 200), 0u) << menu_screen_name(screen);
    }
}

// Every menu background of the sample game has its twelve tiles.
TEST_F(MenuScreens, EveryBackgroundHasItsTiles) {
    test::TempDir dir;
    test::LogCapture log(dir);
    // A fresh MenuTextures rather than the shared one, whose backgrounds may already be cached: a
    // cached background logs nothing, and the capture would miss its message.
    MenuTextures textures(shared->files.get(), shared->renderer.get(), shared->archive.get());
    for (std::int32_t number = 0; number <= 6; ++number) EXPECT_NE(textures.background(number).texture, 0u);
    // A background with missing tiles still gets a texture, so the nonzero id above is not enough;
    // the log line is what reveals a gap.
    EXPECT_EQ(log.text().find("Kacheln fehlen"), std::string::npos) << log.text();
}

// The sample game's main rows say what choosing them does.
TEST_F(MenuScreens, MainRowsAreLabelledByWhatTheyOpen) {
    FontSet font_set;
    MenuData data;
    data.texts = shared->data.get();
    FrontEndMenu menu(false, &font_set, data);
    struct Row {
        std::int32_t row;
        const char* label;
        MenuScreen opens;
    };
    // The row number serves both as the index into buttons() and as the argument of on_button(),
    // so this table must follow the order of the main screen's buttons.
    const Row rows[] = {{2, "Multiplayer", MenuScreen::mpmenu},
                        {3, "Options", MenuScreen::options},
                        {4, "Load Game", MenuScreen::saves},
                        {5, "Extras", MenuScreen::extras}};
    for (const Row& r : rows) {
        menu.show_screen(MenuScreen::main);
        EXPECT_EQ(menu.text(menu.buttons(MenuScreen::main)[static_cast<std::size_t>(r.row)].key), r.label);
        menu.on_button(MenuScreen::main, r.row);
        EXPECT_EQ(menu.screen, r.opens) << r.label;
    }
}

TEST_F(MenuScreens, HeroScreenDrawsItsHeaderButtonsAndHeroes) {
    auto open = [](FrontEndMenu& menu) {
        menu.open_hero_screen(0, true);
        menu.select_hero(1);
    };
    const Image with = draw(true, open);
    const Image without = draw(false, open);
    EXPECT_GT(colours(with), 500u);
    EXPECT_GT(differing(with, without, 172, 6, 680, 84), 75u);    // the class's name
    EXPECT_GT(differing(with, without, 368, 698, 288, 37), 75u);  // Back and Start
    // Hero files: the empty places say so.
    auto files = [](FrontEndMenu& menu) { menu.open_hero_files(); };
    EXPECT_GT(differing(draw(true, files), draw(false, files), 35, 320, 920, 360), 125u);
    // The heroes: the same screen from menu textures without models shows the background alone
    // where the six figures stand.
    MenuTextures no_models(shared->files.get(), shared->renderer.get(), shared->archive.get());
    // bind() was never called on these textures, which is how the shared ones get their models.
    // Texts are on in both pictures, so the figures remain as the difference.
    const Image bare = draw(true, open, 4, &no_models);
    for (const HeroChoice& row : six_hero_lineup()) {
        SCOPED_TRACE(row.hero_class);
        const int x = static_cast<int>(row.rect_x);
        const int y = static_cast<int>(row.rect_y);
        EXPECT_GT(differing(with, bare, x, y, static_cast<int>(row.rect_w), static_cast<int>(row.rect_h)), 300u);
    }
}

TEST_F(MenuScreens, LoadingScreenShowsItsPictureAndTheLabelInTheBar) {
    auto labelled = [](FrontEndMenu& menu) {
        menu.show_screen(MenuScreen::loading);
        menu.loading_progress = 0.5f;
        menu.loading_label = "Welt wird geladen";
    };
    auto bare = [](FrontEndMenu& menu) {
        menu.show_screen(MenuScreen::loading);
        menu.loading_progress = 0.5f;
    };
    // Both pictures use the real texts and the same progress, so the bar's fill cancels out and
    // only the label can differ. That is why everything above y 690 must be identical.
    const Image with = draw(true, labelled);
    const Image without = draw(true, bare);
    EXPECT_GT(colours(with), 500u);
    EXPECT_GT(differing(with, without, 105, 700, 813, 35), 50u);
    EXPECT_EQ(differing(with, without, 0, 0, 1024, 690), 0u);
}

TEST_F(MenuScreens, QuitPromptDrawsItsQuestion) {
    auto prompt = [](FrontEndMenu& menu) {
        menu.open_prompt(0, "", 0);
        menu.prompt_variant = 3;
    };
    // Only the text table differs between the two, so pixels changing in this band show that the
    // question is looked up there.
    const Image with = draw(true, prompt);
    const Image without = draw(false, prompt);
    EXPECT_GT(differing(with, without, 330, 330, 364, 80), 75u);
}

TEST_F(MenuScreens, LaterScreensDrawTheirBackdrops) {
    for (const MenuScreen screen :
         {MenuScreen::multiplayer, MenuScreen::options, MenuScreen::credits, MenuScreen::saves}) {
        const Image shot = draw(true, [&](FrontEndMenu& menu) { menu.show_screen(screen); });
        // There is no comparison with blank texts here: the bound only shows that more than a
        // plain fill was drawn, not that a label is right.
        EXPECT_GT(colours(shot), 100u) << menu_screen_name(screen);
    }
}

// Session names from other machines and save names are drawn as they are: a colour tag shows as
// its characters instead of colouring the rest.
TEST_F(MenuScreens, LobbyAndSaveNamesAreDrawnRaw) {
    const auto lobby = [](const std::string& name) {
        return [name](FrontEndMenu& menu) {
            menu.show_screen(MenuScreen::multiplayer);
            net::LobbyRow row;
            row.name = name;
            row.compatible = true;
            menu.set_session_list({row});
        };
    };
    const auto saves = [](const std::string& name) {
        return [name](FrontEndMenu& menu) {
            menu.open_saves(0);
            SaveSlotEntry row;
            row.slot = 1;
            row.name = name;
            menu.set_save_list({row});
        };
    };
    // Were the tag interpreted, both pictures would show just Xy and the strip to its right would
    // be equal, giving 0 instead of more than 50.
    const std::string tagged = "<color=FFFF0000>Xy";
    // Right of where "Xy" ends, only the tag's own characters can differ.
    EXPECT_GT(differing(draw(true, lobby(tagged)), draw(true, lobby("Xy")), 130, 126, 300, 22), 50u);
    EXPECT_GT(differing(draw(true, saves(tagged)), draw(true, saves("Xy")), 310, 314, 300, 22), 50u);
}

// The session's name on the multiplayer hero screen is the player's own text: a colour tag in it
// is shown as typed and colours nothing.
TEST_F(MenuScreens, HostedSessionNameOnTheHeroScreenIsDrawnRaw) {
    const auto hosting = [](const std::string& name) {
        return [name](FrontEndMenu& menu) {
            NetStartRequest request;
            request.mode = 1;
            request.session_name = name;
            request.player_name = "Hostin";
            menu.open_net_hero_screen(request, false);
            menu.selected_hero = 0;
        };
    };
    // Green pixels of the line's band (virtual 300..724 x 616..642).
    const auto green = [](const Image& image) {
        std::size_t n = 0;
        for (int row = 616 / 2; row < 642 / 2; ++row) {
            for (int column = 300 / 2; column < 724 / 2; ++column) {
                const std::uint32_t p = image.pixels[static_cast<std::size_t>(row * image.width + column)];
                const std::uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                // Pixels are 0xAARRGGBB. Green must be bright and well ahead of the other two:
                // 0xFF00FF00 counts with 255 against 0 and 0, while white fails because its
                // channels are equal.
                n += g > 120 && g > r + 60 && g > b + 60 ? 1 : 0;
            }
        }
        return n;
    };
    const Image tagged = draw(true, hosting("<color=FF00FF00>Gruen"));
    const Image plain = draw(true, hosting("Gruen"));
    // Compared with the plain name rather than with 0, since the picture behind the line may have
    // green pixels of its own. An interpreted tag would raise the first count.
    EXPECT_EQ(green(tagged), green(plain));
    // The tag's characters are drawn: the line is wider than the plain one.
    EXPECT_GT(differing(tagged, plain, 300, 616, 424, 26), 50u);
}

// A menu texture that fails to decode is logged once and the screen still draws.
TEST_F(MenuScreens, BrokenTextureIsLoggedOnceAndTheScreenDraws) {
    test::TempDir dir;
    std::vector<std::vector<unsigned char>> entries = sample::menu_texture_entries();
    for (std::vector<unsigned char>& entry : entries) {
        // An entry begins with its name; 15 is the length of UI_MAIN_SKY.TGA, and each entry needs
        // at least that many bytes for this copy.
        const std::string name(entry.begin(), entry.begin() + 15);
        if (name == "UI_MAIN_SKY.TGA") {
            entry = sample::texture_head("UI_MAIN_SKY.TGA", 1, 1, 9, 4);  // a format no decoder knows
            entry.resize(entry.size() + 4);
        }
    }
    test::write_bytes(dir.path() / "texture.pak", sample::texture_archive_file(entries));
    TextureArchive archive(dir.str("texture.pak"));
    test::LogCapture log(dir);
    auto renderer = create_soft_renderer(ScreenMode{DisplayMode::window, 640, 480, false});
    {
        MenuTextures textures(shared->files.get(), renderer.get(), &archive);
        FontSet font_set;
        // No screen is opened, so the frames show the one a new menu starts with; it must use the
        // sky texture for the message to appear at all.
        FrontEndMenu menu(false, &font_set, MenuData{});
        menu.set_menu_textures(&textures);
        Image shot;
        for (int i = 0; i < 3; ++i) {
            renderer->begin_frame(0);
            GuiInput input;
            input.dt = 0.05;
            menu.frame(renderer.get(), 640, 480, input);
            renderer->end_frame(i == 2 ? &shot : nullptr);
        }
        font_set.release_all(renderer.get());
        EXPECT_GT(colours(shot), 500u);
    }
    const std::string text = log.text();
    std::size_t n = 0;
    // The reason follows the colon, so only the fixed start of the message is matched. Three
    // frames are drawn and one match is expected, which shows that the failure is remembered.
    for (std::size_t at = text.find("Menü: Textur UI_MAIN_SKY.TGA: "); at != std::string::npos;
         at = text.find("Menü: Textur UI_MAIN_SKY.TGA: ", at + 1)) {
        ++n;
    }
    EXPECT_EQ(n, 1u) << text;
}

}  // namespace
}  // namespace orvane
