// The options, credits, save and multiplayer screens and the game menu, driven frame by frame
// without a renderer on a 1024 x 768 window (window pixels are virtual units).
#include <gtest/gtest.h>

#include <cmath>

#include "ui/front_end_menu.hpp"

namespace orvane {
namespace {

constexpr double frame_step = 1.0 / 60.0;

struct FormsDriver {
    FrontEndMenu menu;
    std::vector<MenuCommand> log;

    explicit FormsDriver(MenuData data = {}) : menu(false, nullptr, data) { menu.take_commands(); }

    void frame(GuiInput in) {
        in.dt = frame_step;
        menu.frame(nullptr, 1024, 768, in);
        for (MenuCommand& c : menu.take_commands()) {
            if (c.kind != MenuCommandKind::PlaySound) log.push_back(std::move(c));  // the pool's drops
        }
    }
    void idle() { frame({}); }
    void click(float x, float y) {
        GuiInput press;
        press.mouse_x = x;
        press.mouse_y = y;
        press.left_held = true;
        press.left_pressed = true;
        frame(press);
        GuiInput release;
        release.mouse_x = x;
        release.mouse_y = y;
        release.left_released = true;
        frame(release);
        idle();  // the press ends: no widget holds it any more
    }
    void key(bool GuiInput::*flag) {
        GuiInput in;
        in.*flag = true;
        frame(in);
    }
    void type(const std::string& text, bool backspace = false) {
        GuiInput in;
        in.typed_text = text;
        in.backspace = backspace;
        frame(in);
    }
    std::vector<MenuCommandKind> kinds() {
        for (MenuCommand& c : menu.take_commands()) log.push_back(std::move(c));
        std::vector<MenuCommandKind> out;
        for (const MenuCommand& c : log) {
            if (c.kind != MenuCommandKind::PlaySound) out.push_back(c.kind);
        }
        log.clear();
        return out;
    }
};

using K = MenuCommandKind;

// ---- Options ----

TEST(OptionsScreen, OkAppliesTheCopyAndCancelKeepsOnlyTheSoundValues) {
    FormsDriver d;
    d.menu.show_screen(MenuScreen::options);
    d.idle();
    d.click(850, 660);  // OK without a change
    EXPECT_EQ(d.menu.screen, MenuScreen::main);
    ASSERT_EQ(d.log.size(), 1u);
    EXPECT_EQ(d.log[0].kind, K::ApplySettings);
    EXPECT_EQ(d.log[0].settings, d.menu.current_settings);
    d.log.clear();

    // Detail and music changed, then Cancel: detail back, music kept and applied.
    d.menu.show_screen(MenuScreen::options);
    d.click(430, 110);     // detail row 1
    d.click(790.5f, 170);  // music slider at its middle
    EXPECT_EQ(d.menu.edited_settings.detail_level, 1);
    EXPECT_EQ(d.menu.edited_settings.music_volume, 50);
    ASSERT_EQ(d.kinds(), (std::vector<K>{K::SetMusicVolume}));
    d.click(650, 660);  // Cancel
    EXPECT_EQ(d.menu.current_settings.detail_level, 2);
    EXPECT_EQ(d.menu.current_settings.music_volume, 50);
    ASSERT_EQ(d.log.size(), 1u);
    EXPECT_EQ(d.log[0].kind, K::ApplySettings);
    EXPECT_EQ(d.log[0].settings.music_volume, 50);
    EXPECT_EQ(d.log[0].settings.detail_level, 2);
    EXPECT_EQ(d.menu.edited_settings, d.menu.current_settings);
    d.log.clear();

    // Escape after a change of the detail only: nothing queued.
    d.menu.show_screen(MenuScreen::options);
    d.click(430, 70);
    d.key(&GuiInput::escape);
    EXPECT_EQ(d.menu.screen, MenuScreen::main);
    EXPECT_TRUE(d.kinds().empty());
    EXPECT_EQ(d.menu.current_settings.detail_level, 2);
}

TEST(OptionsScreen, ControlsStoreTheirSettings) {
    FormsDriver d;
    Settings s;
    s.pickup_anim = 2;  // any non-zero value shows checked
    s.violence = 0;
    s.net_speed = 1;
    s.music_volume = 51;
    d.menu.set_settings(s);
    d.menu.show_screen(MenuScreen::options);
    d.idle();
    d.idle();
    EXPECT_TRUE(d.kinds().empty()) << "drawing the music slider sends nothing";
    EXPECT_EQ(d.menu.edited_settings.net_speed, 1);

    d.click(400, 180);  // map transparency at its end
    d.click(890, 125);  // speech at its end
    d.click(430, 292);  // pick-up animation: checked, so cleared
    d.click(430, 634);  // violence
    d.click(910, 528);  // the first network button stores 2
    d.click(910, 420);  // sound quality row 2
    d.click(430, 346);  // pick-up row 0
    const Settings& e = d.menu.edited_settings;
    EXPECT_EQ(e.map_alpha, 254);
    EXPECT_EQ(e.voice_volume, 125);
    EXPECT_EQ(e.pickup_anim, 0);
    EXPECT_EQ(e.violence, 1);
    EXPECT_EQ(e.net_speed, 2);
    EXPECT_EQ(e.sound_quality, 2);
    EXPECT_EQ(e.pickup_auto, 0);
    d.click(430, 292);
    EXPECT_EQ(d.menu.edited_settings.pickup_anim, 1);
}

TEST(OptionsScreen, DisplayPage) {
    FormsDriver d;
    Settings s;
    s.width = 1280;
    s.height = 800;  // not in the list
    s.ui_scale = 1.5f;
    d.menu.set_settings(s);
    d.menu.show_screen(MenuScreen::options);
    EXPECT_EQ(d.menu.resolution_row, 5);
    EXPECT_EQ(d.menu.ui_scale_row, 3);
    d.click(200, 740);  // to the display page
    ASSERT_TRUE(d.menu.options_display_page);
    d.idle();
    EXPECT_EQ(d.menu.edited_settings.width, 1280);
    EXPECT_EQ(d.menu.edited_settings.height, 800);
    d.click(355, 84);   // open the resolution list
    d.click(355, 105);  // row 0
    EXPECT_EQ(d.menu.resolution_row, 0);
    EXPECT_EQ(d.menu.edited_settings.width, 1024);
    EXPECT_EQ(d.menu.edited_settings.height, 768);
    d.click(430, 162);  // VSync
    EXPECT_FALSE(d.menu.edited_settings.vsync);

    // Without the display page: the switch is not there.
    FormsDriver o;
    o.menu.original_display = true;
    o.menu.show_screen(MenuScreen::options);
    o.click(200, 740);
    EXPECT_FALSE(o.menu.options_display_page);
}

// ---- Credits ----

TEST(CreditsScreen, ParsesStatements) {
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, bool>> lines;
    };
    const Case cases[] = {
        {"TYPE = Title // a comment\nSUB=Name\n", {{"Title", true}, {"Name", false}}},
        {"TYPE Key SUB = A", {{"A", false}}},
        {"NEWLINE NEWLINE", {{"", false}, {"", false}}},
        {"SUB = ab//cd\nTYPE = x", {{"ab", false}, {"x", true}}},
        {"type = a TYPE =", {}},
        {"TYPE = = SUB = b", {{"=", true}, {"b", false}}},
    };
    for (const Case& c : cases) {
        MenuData data;
        data.credits_text = c.text;
        FrontEndMenu menu(false, nullptr, data);
        ASSERT_EQ(menu.credits_lines.size(), c.lines.size()) << c.text;
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(*menu.credits_lines[i].text, c.lines[i].first) << c.text;
            EXPECT_EQ(menu.credits_lines[i].title, c.lines[i].second) << c.text;
        }
    }
}

TEST(CreditsScreen, LeavesByItselfOrOnEscape) {
    MenuData data;
    data.credits_text = "TYPE = a SUB = b NEWLINE NEWLINE";  // four lines: (868 + 100) / 50 = 19.36 s
    FormsDriver d(data);
    d.menu.show_screen(MenuScreen::credits);
    GuiInput in;
    in.dt = 19.3;
    d.menu.frame(nullptr, 1024, 768, in);
    EXPECT_EQ(d.menu.screen, MenuScreen::credits);
    in.dt = 0.1;
    d.menu.frame(nullptr, 1024, 768, in);
    EXPECT_EQ(d.menu.screen, MenuScreen::extras);

    d.menu.show_screen(MenuScreen::credits);
    d.key(&GuiInput::escape);
    EXPECT_EQ(d.menu.screen, MenuScreen::extras);
}

// ---- Saves ----

std::vector<SaveSlotEntry> saves(std::initializer_list<const char*> names, bool quick = true) {
    std::vector<SaveSlotEntry> rows;
    std::int32_t slot = 1;
    for (const char* name : names) {
        SaveSlotEntry row;
        row.slot = slot++;
        row.name = name;
        rows.push_back(row);
    }
    if (quick) {
        SaveSlotEntry q;
        q.slot = 0;
        q.name = "quick";
        rows.push_back(q);
    }
    return rows;
}

TEST(SavesScreen, SaveModeNamesEnterAndThePlaceholder) {
    FormsDriver d;
    d.menu.open_saves(1);
    ASSERT_EQ(d.kinds(), (std::vector<K>{K::ListSlots}));
    d.menu.set_save_list(saves({"Alpha", "UI_SAVE_EMPTY Held"}));
    d.idle();
    EXPECT_EQ(d.menu.slot_names[1], "") << "the selected row's field keeps its text until a row is chosen";
    d.click(384, 360);
    EXPECT_EQ(d.menu.slot_names[1], "Alpha");
    EXPECT_EQ(d.menu.slot_names[3], "UI_SAVE_EMPTY");

    // Enter on an unchanged name asks to load that slot.
    d.key(&GuiInput::enter);
    ASSERT_TRUE(d.menu.prompt_open);
    EXPECT_EQ(d.menu.prompt_kind, 3);
    EXPECT_EQ(d.menu.prompt_value, 1);
    d.key(&GuiInput::escape);
    d.idle();
    ASSERT_FALSE(d.menu.prompt_open);

    // The empty third row: the placeholder goes, UTF-8 and control bytes as typed.
    d.click(384, 631);
    EXPECT_EQ(d.menu.saves_row, 3);
    d.type("N\xC3\xBC\x01");
    d.key(&GuiInput::enter);
    ASSERT_EQ(d.log.size(), 1u);
    EXPECT_EQ(d.log[0].kind, K::SaveSlot);
    EXPECT_EQ(d.log[0].number, -1);
    EXPECT_EQ(d.log[0].text, "N\xC3\xBC");
    EXPECT_EQ(d.menu.screen, MenuScreen::main);
    d.log.clear();

    // A real name that begins with the placeholder word is kept whole; overwriting asks first.
    d.menu.open_saves(1);
    d.menu.set_save_list(saves({"Alpha", "UI_SAVE_EMPTY Held"}));
    d.click(384, 495);
    d.type("!");
    d.key(&GuiInput::enter);
    ASSERT_TRUE(d.menu.prompt_open);
    EXPECT_EQ(d.menu.prompt_kind, 2);
    EXPECT_EQ(d.menu.prompt_value, 2);
    EXPECT_EQ(d.menu.pending_save_name, "UI_SAVE_EMPTY Held!");
}

TEST(SavesScreen, ScrollingRowsAndButtons) {
    FormsDriver d;
    d.menu.open_saves(1);
    d.menu.set_save_list(saves({"a", "b", "c", "d", "e"}, false));
    d.click(384, 360);
    d.type("X");
    EXPECT_EQ(d.menu.slot_names[1], "aX");
    d.idle();
    EXPECT_EQ(d.menu.slot_names[1], "aX") << "the typed name stays while the scroll stays";
    for (int i = 0; i < 5; ++i) d.click(734, 653);  // down, past the end
    EXPECT_EQ(d.menu.saves_scroll, 3);              // save mode: one empty row after the last
    EXPECT_EQ(d.menu.slot_names[1], "d");
    d.click(734, 352);
    EXPECT_EQ(d.menu.saves_scroll, 2);

    // No quick entry: row 0 cannot be chosen.
    d.click(384, 100);
    EXPECT_EQ(d.menu.saves_row, 1);

    // Load mode with two savegames: no scrolling, row 3 empty; a native save cannot be erased.
    FormsDriver l;
    l.menu.open_saves(0);
    std::vector<SaveSlotEntry> rows = saves({"a", "b"}, false);
    rows[1].slot = 1000;
    rows[1].native_save = true;
    l.menu.set_save_list(rows);
    l.click(734, 653);
    EXPECT_EQ(l.menu.saves_scroll, 0);
    l.click(384, 495);
    l.click(866, 432);  // erase: disabled for the native save
    EXPECT_FALSE(l.menu.prompt_open);
    l.click(866, 304);  // load
    ASSERT_TRUE(l.menu.prompt_open);
    EXPECT_EQ(l.menu.prompt_value, 1000);
    l.key(&GuiInput::escape);
    l.click(384, 631);  // the empty row: nothing to load
    l.click(866, 304);
    EXPECT_FALSE(l.menu.prompt_open);
    l.key(&GuiInput::escape);
    EXPECT_EQ(l.menu.screen, MenuScreen::main);
}

// ---- The game menu ----

TEST(GameMenu, EntriesAndEscape) {
    FrontEndMenu menu(false, nullptr, MenuData{});
    menu.take_commands();
    const auto click = [&](std::int32_t entry, bool can_save) {
        const float y = 292.0f + 36.0f * static_cast<float>(entry) + 16.0f;
        GuiInput press;
        press.mouse_x = 512;
        press.mouse_y = y;
        press.left_held = press.left_pressed = true;
        menu.in_game_menu(nullptr, 1024, 768, press, can_save);
        GuiInput release;
        release.mouse_x = 512;
        release.mouse_y = y;
        release.left_released = true;
        menu.in_game_menu(nullptr, 1024, 768, release, can_save);
        std::vector<K> out;
        for (const MenuCommand& c : menu.take_commands()) out.push_back(c.kind);
        return out;
    };
    EXPECT_EQ(click(0, true), std::vector<K>{K::InGameOptions});
    EXPECT_EQ(click(1, true), std::vector<K>{K::InGameSave});
    EXPECT_TRUE(click(1, false).empty());
    EXPECT_TRUE(click(2, true).empty());
    EXPECT_EQ(click(4, true), std::vector<K>{K::Resume});
    GuiInput escape;
    escape.escape = true;
    menu.in_game_menu(nullptr, 1024, 768, escape, false);
    EXPECT_EQ(menu.take_commands().size(), 1u);

    // Back to the main menu asks first; yes queues the command.
    EXPECT_TRUE(click(3, true).empty());
    ASSERT_TRUE(menu.prompt_open);
    GuiInput enter;
    enter.enter = true;
    menu.in_game_menu(nullptr, 1024, 768, enter, true);
    const std::vector<MenuCommand> done = menu.take_commands();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].kind, K::ToMainMenu);
}

// ---- Multiplayer ----

std::vector<net::LobbyRow> lobby(std::int32_t n) {
    std::vector<net::LobbyRow> rows;
    for (std::int32_t i = 0; i < n; ++i) {
        net::LobbyRow row;
        row.name = "<color=FFFF0000>s" + std::to_string(i);
        row.address = "10.0.0." + std::to_string(i) + ":26180";
        row.session_number = static_cast<std::uint32_t>(100 + i);
        row.compatible = true;
        rows.push_back(row);
    }
    return rows;
}

TEST(MultiplayerScreen, ListKeysScrollingAndSelection) {
    FormsDriver d;
    d.menu.show_screen(MenuScreen::multiplayer);
    EXPECT_EQ(d.kinds(), std::vector<K>{K::RefreshLobby});
    d.menu.set_session_list(lobby(20));
    d.key(&GuiInput::down);
    EXPECT_EQ(d.menu.selected_session, 0);
    d.key(&GuiInput::up);
    EXPECT_EQ(d.menu.selected_session, 0);
    d.menu.selected_session = 13;
    d.idle();
    EXPECT_EQ(d.menu.session_scroll, 2);
    d.menu.selected_session = 19;
    d.key(&GuiInput::down);
    EXPECT_EQ(d.menu.selected_session, 19);

    // A new list keeps the same session selected; a vanished one leaves none.
    std::vector<net::LobbyRow> moved = lobby(20);
    std::swap(moved[0], moved[19]);
    d.menu.set_session_list(moved);
    EXPECT_EQ(d.menu.selected_session, 0);
    d.menu.set_session_list(lobby(3));
    EXPECT_EQ(d.menu.selected_session, -1);
    EXPECT_EQ(d.menu.session_scroll, 0);

    // A double click joins; the first press only selects.
    d.click(300, 163);
    EXPECT_EQ(d.menu.selected_session, 1);
    EXPECT_EQ(d.menu.screen, MenuScreen::multiplayer);
    d.click(300, 163);
    EXPECT_EQ(d.menu.screen, MenuScreen::hero);
    EXPECT_EQ(d.menu.net_request.mode, 2);
    EXPECT_EQ(d.menu.net_request.address, "10.0.0.1:26180");
    EXPECT_EQ(d.menu.net_request.session_id, 101);

    // An incompatible session cannot be joined.
    d.menu.show_screen(MenuScreen::multiplayer);
    std::vector<net::LobbyRow> old = lobby(1);
    old[0].compatible = false;
    d.menu.set_session_list(old);
    d.menu.selected_session = 0;
    d.key(&GuiInput::enter);
    EXPECT_EQ(d.menu.screen, MenuScreen::multiplayer);
}

TEST(MultiplayerScreen, Forms) {
    FormsDriver d;
    d.menu.show_screen(MenuScreen::multiplayer);
    d.menu.set_session_list(lobby(2));
    d.menu.selected_session = 0;
    d.type("Spieler");
    EXPECT_EQ(d.menu.lobby_player_name, "Spieler");

    // Create: an empty name sends "Orvane", players row 2 sends 4; Enter confirms the form.
    d.click(799, 658);
    ASSERT_EQ(d.menu.net_form, 1);
    d.type("", true);
    for (int i = 0; i < 6; ++i) d.type("", true);
    EXPECT_EQ(d.menu.hosted_session_name, "");
    d.menu.max_players_choice = 2;
    d.key(&GuiInput::enter);
    EXPECT_EQ(d.menu.net_form, 0);
    EXPECT_EQ(d.menu.screen, MenuScreen::hero);
    EXPECT_EQ(d.menu.net_request.mode, 1);
    EXPECT_EQ(d.menu.net_request.session_name, "Orvane");
    EXPECT_EQ(d.menu.net_request.max_players, 4);
    EXPECT_EQ(d.menu.net_request.player_name, "Spieler");

    // Direct: only address characters pass; empty cannot be confirmed; Escape closes, then leaves.
    d.menu.show_screen(MenuScreen::multiplayer);
    d.click(512, 658);
    ASSERT_EQ(d.menu.net_form, 2);
    d.key(&GuiInput::enter);
    EXPECT_EQ(d.menu.net_form, 2);
    d.type("host a\xC3\xA4-1.b:99");
    EXPECT_EQ(d.menu.direct_address, "hosta-1.b:99");
    d.key(&GuiInput::escape);
    EXPECT_EQ(d.menu.net_form, 0);
    EXPECT_EQ(d.menu.screen, MenuScreen::multiplayer);
    d.key(&GuiInput::escape);
    EXPECT_EQ(d.menu.screen, MenuScreen::mpmenu);
}

TEST(TextFields, ByteLimitsAndFilters) {
    std::string text = "ab";
    GuiInput in;
    in.typed_text =
        "\xE2\x82\xAC"
        "c";  // a three-byte character does not fit in four bytes
    edit_text_field(in, text, 4, nullptr);
    EXPECT_EQ(text, "abc");
    in.typed_text = "\xC3";  // a cut-off lead byte never reads past the typed text
    text.clear();
    edit_text_field(in, text, 8, nullptr);
    EXPECT_EQ(text, "\xC3");
    in = {};
    in.typed_text = "x";
    text.clear();
    edit_text_field(in, text, 8, "");
    EXPECT_EQ(text, "");
}

}  // namespace
}  // namespace orvane
