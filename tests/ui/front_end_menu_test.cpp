#include "ui/front_end_menu.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "render/font_fixture.hpp"
#include "render/glyph_rasterizer.hpp"
#include "render/gui_painter.hpp"
#include "render/soft_renderer.hpp"

namespace orvane {
namespace {

constexpr double step = 1.0 / 60.0;

// A 1024 x 768 window: window pixels and virtual units are the same.
struct Driver {
    FrontEndMenu menu;

    explicit Driver(MenuData data = {}, bool addon = false) : menu(addon, nullptr, data) { menu.take_commands(); }

    std::vector<MenuCommand> frame(GuiInput in) {
        in.dt = step;
        menu.frame(nullptr, 1024, 768, in);
        return menu.take_commands();
    }
    std::vector<MenuCommand> idle(float x = -1, float y = -1) {
        GuiInput in;
        in.mouse_x = x;
        in.mouse_y = y;
        return frame(in);
    }
    // Press and release over a point: two frames; the commands of both.
    std::vector<MenuCommand> click(float x, float y) {
        GuiInput press;
        press.mouse_x = x;
        press.mouse_y = y;
        press.left_held = true;
        press.left_pressed = true;
        std::vector<MenuCommand> all = frame(press);
        GuiInput release;
        release.mouse_x = x;
        release.mouse_y = y;
        release.left_released = true;
        for (MenuCommand& c : frame(release)) all.push_back(std::move(c));
        return all;
    }
    std::vector<MenuCommand> key(bool GuiInput::*flag, float x = -1, float y = -1) {
        GuiInput in;
        in.mouse_x = x;
        in.mouse_y = y;
        in.*flag = true;
        return frame(in);
    }
    std::vector<MenuCommand> type(const std::string& text, bool backspace = false, bool del = false) {
        GuiInput in;
        in.typed_text = text;
        in.backspace = backspace;
        in.del = del;
        return frame(in);
    }
};

std::vector<MenuCommandKind> kinds(const std::vector<MenuCommand>& commands, bool with_sounds = false) {
    std::vector<MenuCommandKind> out;
    for (const MenuCommand& c : commands) {
        if (!with_sounds && c.kind == MenuCommandKind::PlaySound && c.text.empty()) continue;  // pool drops
        out.push_back(c.kind);
    }
    return out;
}

const MenuCommand* find(const std::vector<MenuCommand>& commands, MenuCommandKind kind) {
    for (const MenuCommand& c : commands) {
        if (c.kind == kind) return &c;
    }
    return nullptr;
}

TEST(FrontEndMenu, ScreenNamesTextKeysAndTheQueue) {
    EXPECT_STREQ(menu_screen_name(MenuScreen::saves), "saves");
    EXPECT_STREQ(menu_screen_name(static_cast<MenuScreen>(9)), "?");
    MenuScreen s = MenuScreen::options;
    EXPECT_FALSE(parse_menu_screen("Main", &s));
    EXPECT_EQ(s, MenuScreen::options);
    EXPECT_TRUE(parse_menu_screen("mpmenu", &s));
    EXPECT_EQ(s, MenuScreen::mpmenu);

    FrontEndMenu base(false, nullptr, {});
    std::vector<MenuCommand> first = base.take_commands();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind, MenuCommandKind::PlayMusic);
    EXPECT_EQ(first[0].text, "MUSIC_MENU");
    EXPECT_EQ(first[0].net.max_players, 4);
    EXPECT_TRUE(base.take_commands().empty());
    FrontEndMenu addon(true, nullptr, {});
    EXPECT_EQ(addon.take_commands()[0].text, "MENU_ADDON");
    // Without game data every key is its own text.
    EXPECT_EQ(base.text("1044"), "1044");
    EXPECT_EQ(static_cast<int>(MenuCommandKind::SetMusicVolume), 4);

    const FloatRect r = menu_button_rect(base.buttons(MenuScreen::main)[6]);
    EXPECT_FLOAT_EQ(r.x, 352.0f);
    EXPECT_FLOAT_EQ(r.y, 495.0f);
    EXPECT_TRUE(base.buttons(MenuScreen::multiplayer).empty());
    EXPECT_EQ(base.buttons(MenuScreen::extras).size(), 4u);
}

TEST(FrontEndMenu, KeyboardFocusSkipsDisabledRowsAndWraps) {
    Driver d;
    d.menu.main_buttons[6].enabled = false;
    d.menu.move_focus(-1);
    EXPECT_EQ(d.menu.focus, 5);
    d.menu.move_focus(1);
    EXPECT_EQ(d.menu.focus, 0);
    d.menu.focus = -1;
    d.menu.move_focus(1);
    EXPECT_EQ(d.menu.focus, 0);
    d.menu.focus = 5;
    d.menu.move_focus(1);
    EXPECT_EQ(d.menu.focus, 0);
    // Enter on the focused row chooses it: row 5 shows the extras; Escape there returns.
    d.menu.focus = 4;
    d.key(&GuiInput::down);
    EXPECT_EQ(d.menu.focus, 5);
    d.key(&GuiInput::enter);
    EXPECT_EQ(d.menu.screen, MenuScreen::extras);
    d.key(&GuiInput::escape);
    EXPECT_EQ(d.menu.screen, MenuScreen::main);
}

TEST(FrontEndMenu, QuitRowAndTheQuitPrompt) {
    Driver d;
    EXPECT_EQ(kinds(d.click(512, 511)), std::vector<MenuCommandKind>{MenuCommandKind::Quit});

    // Escape opens the prompt; the frame that opened it gives it no key.
    EXPECT_TRUE(kinds(d.key(&GuiInput::escape)).empty());
    EXPECT_TRUE(d.menu.prompt_open);
    EXPECT_GE(d.menu.prompt_variant, 1);
    EXPECT_LE(d.menu.prompt_variant, 8);
    // While it is open the screen under it sees nothing: Enter confirms the prompt only.
    d.key(&GuiInput::escape);
    EXPECT_FALSE(d.menu.prompt_open);
    EXPECT_EQ(d.menu.screen, MenuScreen::main);
    d.key(&GuiInput::escape);
    EXPECT_EQ(kinds(d.key(&GuiInput::enter)), std::vector<MenuCommandKind>{MenuCommandKind::Quit});

    // Confirming an erase asks for the list afterwards.
    d.menu.open_prompt(4, "UI_BUSY_SAVE_ERASE", 12);
    d.idle();
    const std::vector<MenuCommand> erased = d.key(&GuiInput::enter);
    ASSERT_EQ(kinds(erased), (std::vector<MenuCommandKind>{MenuCommandKind::DeleteSlot, MenuCommandKind::ListSlots}));
    EXPECT_EQ(erased[0].number, 12);
}

TEST(FrontEndMenu, RowsFadeInAndHighlightsFadeOut) {
    Driver d;
    d.menu.show_screen(MenuScreen::extras);
    d.idle(512, 287);
    EXPECT_FLOAT_EQ(d.menu.highlights[0], 1.0f);
    d.idle();
    EXPECT_NEAR(d.menu.highlights[0], 1.0f - 2.0f / 60.0f, 1e-5f);
    // Extras row 1 plays the intro movies.
    const std::vector<MenuCommand> intro = d.click(512, 319);
    ASSERT_NE(find(intro, MenuCommandKind::PlayMovies), nullptr);
    EXPECT_EQ(find(intro, MenuCommandKind::PlayMovies)->number, 1);
}

// A new game from the main screen: a class chosen by clicking its figure, a name typed with
// multi-byte characters and Backspace, a difficulty from the list, and the start.
TEST(FrontEndMenu, NewGameFlow) {
    Driver d;
    d.click(512, 287);  // the base campaign
    ASSERT_EQ(d.menu.screen, MenuScreen::hero);
    EXPECT_EQ(d.menu.lineup_choice, 0);
    EXPECT_TRUE(d.menu.base_world);

    // Pointing at the class 1 figure for half a second plays its greeting once.
    std::vector<MenuCommand> greeting;
    for (int i = 0; i < 40; ++i) {
        for (MenuCommand& c : d.idle(268, 380)) greeting.push_back(c);
    }
    std::size_t voices = 0;
    for (const MenuCommand& c : greeting) voices += c.kind == MenuCommandKind::PlaySound && c.text == "voice" ? 1 : 0;
    EXPECT_EQ(voices, 1u);

    d.click(268, 380);
    EXPECT_EQ(d.menu.selected_hero, 1);
    // Moving away stops the greeting.
    EXPECT_EQ(kinds(d.idle()), std::vector<MenuCommandKind>{MenuCommandKind::StopVoice});
    EXPECT_EQ(d.menu.hero_name, "UI_DEFAULT_LUMINAR");

    d.type(
        "Zo\xC3\xAB"
        "x",
        false, true);  // Delete empties, then the typed text
    EXPECT_EQ(d.menu.hero_name,
              "Zo\xC3\xAB"
              "x");
    d.type("", true);
    EXPECT_EQ(d.menu.hero_name, "Zo\xC3\xAB");
    d.type(std::string("\x01\xE2\x82\xAC", 4));
    EXPECT_EQ(d.menu.hero_name, "Zo\xC3\xAB\xE2\x82\xAC");

    d.click(512, 624);  // opens the difficulty list
    EXPECT_EQ(d.menu.screen_painter.open_list, 203);
    d.type("ignored");  // typing does nothing while the list is open
    EXPECT_EQ(d.menu.hero_name, "Zo\xC3\xAB\xE2\x82\xAC");
    d.click(512, 668);  // the second row: silver
    EXPECT_EQ(d.menu.difficulty_choice, 1);
    EXPECT_EQ(d.menu.screen_painter.open_list, 0);

    const std::vector<MenuCommand> started = d.click(608, 716);
    const MenuCommand* start = find(started, MenuCommandKind::StartGame);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->hero_class, 1u);
    EXPECT_EQ(start->difficulty, 1);
    EXPECT_EQ(start->text, "Zo\xC3\xAB\xE2\x82\xAC");
    EXPECT_FALSE(start->addon_world);
    EXPECT_TRUE(start->hero_file.empty());
    EXPECT_EQ(start->net.mode, 0);
    EXPECT_EQ(d.menu.screen, MenuScreen::loading);
    EXPECT_EQ(d.menu.loading_progress, 0.0f);
}

TEST(FrontEndMenu, HeroScreenCancelsAndKeepsAnUnchangedChoice) {
    Driver d({}, true);
    d.menu.on_button(MenuScreen::main, 0);
    EXPECT_EQ(d.menu.lineup_choice, 1);  // the add-on look shows eight heroes
    d.click(95, 480);                    // row 0, class 2
    EXPECT_EQ(d.menu.selected_hero, 0);
    d.idle();
    d.menu.difficulty_choice = 1;
    d.click(95, 480);  // the same figure again changes nothing
    EXPECT_EQ(d.menu.difficulty_choice, 1);
    d.key(&GuiInput::escape);
    EXPECT_EQ(d.menu.screen, MenuScreen::main);
    // Back on the button leaves as well; a multiplayer start returns to the multiplayer screen.
    d.menu.open_hero_screen(0, true);
    d.click(416, 716);
    EXPECT_EQ(d.menu.screen, MenuScreen::main);
    NetStartRequest join;
    join.mode = 2;
    join.address = "host:26180";
    d.menu.open_net_hero_screen(join, false);
    EXPECT_EQ(d.menu.lineup_choice, 1);
    EXPECT_TRUE(d.menu.base_world);
    const std::vector<MenuCommand> back = d.key(&GuiInput::escape);
    EXPECT_EQ(d.menu.screen, MenuScreen::multiplayer);
    EXPECT_NE(find(back, MenuCommandKind::RefreshLobby), nullptr);
}

// A multiplayer start sends the name its field shows: the name typed in the game search, else
// the class's default name, never the name typed earlier on the single-player page.
TEST(FrontEndMenu, MultiplayerStartSendsTheNameTheFieldShows) {
    Driver d({}, true);
    d.menu.open_hero_screen(1, true);
    d.click(220, 300);  // row 1, class 1
    d.type("Solo", false, true);
    ASSERT_EQ(d.menu.hero_name, "Solo");
    d.key(&GuiInput::escape);

    struct Case {
        std::int32_t mode;
        std::string player_name;
        std::string sent;
        std::int32_t difficulty;
    };
    const Case cases[] = {
        {1, "", "UI_DEFAULT_LUMINAR", 3}, {2, "", "UI_DEFAULT_LUMINAR", 0}, {1, "Bob", "Bob", 3}, {2, "Bob", "Bob", 0}};
    for (const Case& c : cases) {
        NetStartRequest request;
        request.mode = c.mode;
        request.address = "127.0.0.1:26180";
        request.session_name = "Runde";
        request.player_name = c.player_name;
        d.menu.host_difficulty = 3;
        d.menu.open_net_hero_screen(request, false);
        d.click(220, 300);
        ASSERT_EQ(d.menu.selected_hero, 1);
        EXPECT_EQ(d.menu.net_player_name(1), c.sent);
        const std::vector<MenuCommand> started = d.click(608, 716);
        const MenuCommand* start = find(started, MenuCommandKind::StartGame);
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->net.mode, c.mode);
        EXPECT_EQ(start->net.player_name, c.sent);
        EXPECT_EQ(start->text, c.sent);
        EXPECT_EQ(start->difficulty, c.difficulty);
        EXPECT_EQ(start->hero_class, 1u);
        d.menu.show_screen(MenuScreen::main);
    }
}

// Existing heroes stand in the places of their files; heroes below level 25 cannot be chosen
// and files numbered outside 0..7 are not shown.
TEST(FrontEndMenu, HeroFilesFlow) {
    MenuData data;
    HeroFileInfo aria;
    aria.slot = 0;
    aria.path = "save/hero00.pax";
    aria.level = 30;
    aria.hero_class = 7;
    aria.name = "Aria";
    aria.flags = {0, 1, 1, 0, 0, 0};
    HeroFileInfo young = aria;
    young.slot = 3;
    young.level = 24;
    young.name = "Young";
    HeroFileInfo stray = aria;
    stray.slot = 9;
    data.hero_files = {aria, young, stray};
    Driver d(data);

    d.click(512, 319);  // the add-on campaign
    ASSERT_EQ(d.menu.screen, MenuScreen::hero);
    EXPECT_TRUE(d.menu.hero_files_page);
    EXPECT_FALSE(d.menu.base_world);
    EXPECT_EQ(d.menu.hero_file_at(9), nullptr);

    d.click(527, 430);  // place 3: level 24
    EXPECT_EQ(d.menu.selected_hero, -1);
    EXPECT_TRUE(kinds(d.click(608, 716)).empty());  // start is disabled without a chosen file

    d.click(95, 480);  // place 0
    EXPECT_EQ(d.menu.selected_hero, 0);
    d.click(512, 624);  // the list offers min(2 + 2, 5) = 4 difficulties
    d.click(512, 712);  // the fourth
    EXPECT_EQ(d.menu.difficulty_choice, 3);
    const std::vector<MenuCommand> started = d.click(608, 716);
    const MenuCommand* start = find(started, MenuCommandKind::StartGame);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->hero_class, 7u);  // as stored, shown as class 6
    EXPECT_EQ(start->difficulty, 3);
    EXPECT_TRUE(start->addon_world);
    EXPECT_EQ(start->text, "Aria");
    EXPECT_EQ(start->hero_file, "save/hero00.pax");
    EXPECT_EQ(d.menu.screen, MenuScreen::loading);

    // The loading screen goes back to the main screen only once complete.
    d.key(&GuiInput::escape);
    EXPECT_EQ(d.menu.screen, MenuScreen::loading);
    d.menu.loading_progress = 1.5f;
    d.click(10, 10);
    EXPECT_EQ(d.menu.screen, MenuScreen::main);
}

TEST(FrontEndMenu, SelectHeroClampsAndTheHeroScreenDropsAStaleChoice) {
    Driver d;
    d.menu.open_hero_screen(1, true);
    d.menu.select_hero(7);
    EXPECT_EQ(d.menu.selected_hero, 7);
    d.menu.show_screen(MenuScreen::main);
    d.menu.lineup_choice = 0;
    d.menu.show_screen(MenuScreen::hero);
    EXPECT_EQ(d.menu.selected_hero, -1);
    d.menu.select_hero(6);
    EXPECT_EQ(d.menu.selected_hero, -1);
    d.menu.select_hero(-3);
    EXPECT_EQ(d.menu.selected_hero, -1);
}

TEST(FrontEndMenu, LoadingBarSplitAndComposition) {
    EXPECT_EQ(loading_bar_split(-5.0f), 23);
    EXPECT_EQ(loading_bar_split(1.0f), 30);
    EXPECT_EQ(loading_bar_split(50.0f), 406);
    EXPECT_EQ(loading_bar_split(100.0f), 790);
    EXPECT_EQ(loading_bar_split(200.0f), 790);

    Image filled{100, 35, std::vector<std::uint32_t>(100 * 35, 0x00FF0000u)};
    Image empty{813, 35, std::vector<std::uint32_t>(813 * 35, 0x000000FFu)};
    const Image bar = compose_loading_bar(filled, empty, 50.0f, "");
    ASSERT_EQ(bar.width, 813);
    EXPECT_EQ(bar.pixels[5], 0xFFFF0000u);    // filled, alpha forced
    EXPECT_EQ(bar.pixels[200], 0xFF000000u);  // the filled picture ends before the split
    EXPECT_EQ(bar.pixels[406], 0xFF0000FFu);
    EXPECT_EQ(compose_loading_bar(filled, empty, 0.0f, "").pixels[23], 0xFF0000FFu);
}

// Whether an "I" in the picture has serifs: its top and bottom rows of ink are wider than its stem
// halfway down. `ink` reads one pixel's brightness.
template <typename Ink>
bool has_serifs(int width, int height, Ink ink) {
    std::vector<int> widths;
    for (int y = 0; y < height; ++y) {
        int w = 0;
        for (int x = 0; x < width; ++x) w += ink(x, y) > 0x80 ? 1 : 0;
        if (w > 0) widths.push_back(w);
    }
    return widths.size() >= 10u && widths.front() > widths[widths.size() / 2] + 1 &&
           widths.back() > widths[widths.size() / 2] + 1;
}

// The label is written in the system's serif face, not in the game's. A system whose
// "Times New Roman" is a face without serifs (wine without the font) cannot show it.
TEST(FrontEndMenu, LoadingLabelIsWrittenInTheSerifFace) {
    GlyphRasterizer system_face("Times New Roman", 20, 400);
    std::int32_t w = 0;
    std::int32_t h = 0;
    system_face.measure('I', w, h);
    const std::vector<std::uint32_t> glyph = system_face.draw('I', w, h);
    if (!has_serifs(w + 2, h + 2,
                    [&](int x, int y) { return glyph[static_cast<std::size_t>(y * (w + 2) + x)] >> 8 & 0xFF; })) {
        GTEST_SKIP() << "the system's Times New Roman has no serifs here";
    }
    const Image bar = compose_loading_bar(Image{}, Image{}, 0.0f, "I");
    EXPECT_TRUE(has_serifs(bar.width, bar.height, [&](int x, int y) {
        return bar.pixels[static_cast<std::size_t>(y * bar.width + x)] >> 8 & 0xFF;
    }));
}

class ButtonGlowTest : public test::FontFixture {};

// A focused label wider than the screen glows up to the screen's edges as the whole label would:
// on a screen ten pixels wider, whose middle the narrow screen shows, the same columns carry the
// same pixels.
TEST_F(ButtonGlowTest, AFocusedLabelWiderThanTheScreenGlowsToItsEdges) {
    std::string text;
    while (text.size() < 1536) text += "Feldzug des Wanderers ";
    const auto label = std::make_shared<const std::string>(text);
    // Plain pictures: the layers' pattern is the same wherever the screen starts.
    const auto picture = [](std::uint32_t argb) {
        Image i;
        i.width = 8;
        i.height = 8;
        i.pixels.assign(64, argb);
        return i;
    };
    std::vector<Image> shots;
    for (const std::int32_t width : {1024, 1034}) {
        ButtonGlow glow;
        glow.set_images(picture(0xFF806040u), picture(0xFF204080u), picture(0xFFFFFFFFu));
        const std::unique_ptr<Renderer> renderer =
            create_soft_renderer(ScreenMode{DisplayMode::window, width, 768, false});
        GuiPainter painter{&fonts, nullptr};
        renderer->begin_frame(0);
        painter.begin_frame(renderer.get(), VirtualScreen(width, 768, 1024, 768, false, 0.0f), GuiInput{});
        ASSERT_TRUE(glow.draw_label(painter, 1, label, text_style_large(), 512, 300, 0.0, 1.0f, 1.0f));
        Image shot;
        renderer->end_frame(&shot);
        ASSERT_EQ(shot.width, width);
        shots.push_back(std::move(shot));
    }
    std::size_t differ = 0;
    std::size_t lit = 0;
    for (std::int32_t y = 0; y < 768; ++y) {
        for (std::int32_t x = 0; x < 1024; ++x) {
            const std::uint32_t narrow =
                shots[0].pixels[static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)];
            const std::uint32_t wide =
                shots[1].pixels[static_cast<std::size_t>(y) * 1034 + static_cast<std::size_t>(x + 5)];
            if (narrow != wide) ++differ;
            if (x < 5 && (narrow & 0xFFFFFFu) != 0) ++lit;
        }
    }
    EXPECT_EQ(differ, 0u);
    // The label's glow reaches the first columns.
    EXPECT_GT(lit, 20u);
}

}  // namespace
}  // namespace orvane
