// The Session itself on the sample game: its frames, keys and commands driven pass by pass, and
// its state read between the passes.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "audio/music_director.hpp"
#include "data/bmp_image.hpp"
#include "data/file_io.hpp"
#include "data/game_data.hpp"
#include "data/text_table.hpp"
#include "interact/interaction.hpp"
#include "render/model_cache.hpp"
#include "save/save_slots.hpp"
#include "session_driver.hpp"
#include "shell/session.hpp"
#include "shell/window.hpp"
#include "shell_test_support.hpp"
#include "support/sample_game_dir.hpp"
#include "ui/front_end_menu.hpp"
#include "ui/hud.hpp"
#include "ui/menu_command.hpp"
#include "world/actor_scene.hpp"
#include "world/game_session.hpp"
#include "world/hero.hpp"

namespace orvane::test {
namespace {

namespace fs = std::filesystem;

// UDP ports of this test program's own, so that test programs running side by side do not meet.
std::string host_port(int n) {
    static const int base = 41000 + static_cast<int>(std::random_device{}() % 2000u) * 4;
    return std::to_string(base + n);
}

// The network on the loopback; with host, the run starts by hosting a game.
std::vector<std::string> net_switches(int n, bool host) {
    std::vector<std::string> words = {"-bind", "127.0.0.1", "-port", host_port(n), "-name", "Hostin"};
    if (host) words.insert(words.end(), {"-host", "-session", "Probe"});
    return words;
}

std::size_t count_saves(const fs::path& folder) {
    if (!fs::exists(folder)) return 0;
    std::size_t n = 0;
    for (const auto& entry : fs::directory_iterator(folder)) n += entry.path().extension() == ".OPX" ? 1 : 0;
    return n;
}

TEST(SessionRun, BackToTheMenuEndsAHostedGameBeforeTheNextOne) {
    std::vector<std::string> switches = net_switches(0, true);
    switches.insert(switches.end(), {"-class", "1"});
    SessionDriver d(switches,
                    "await game; +300: key esc; await gamemenu; +300: click menu; +300: click yes; await menu; "
                    "+300: click campaign; +800: hero 1; +300: click start; await game");
    ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
    EXPECT_TRUE(d.network_open());
    ASSERT_TRUE(d.run_until_state(FlowState::menu)) << d.log();
    EXPECT_FALSE(d.network_open());
    ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
    EXPECT_FALSE(d.network_open());
    // The chat key of the single-player game opens no chat line.
    d.tap(keys::enter);
    d.run_passes(2);
    EXPECT_FALSE(SessionAccess::chat_open(d.session()));
    const std::string log = d.log();
    const std::size_t ended = log.find("Sitzung beendet");
    ASSERT_NE(ended, std::string::npos) << log;
    EXPECT_LT(ended, log.rfind("Sitzung: Spiel läuft")) << log;
}

// A load that fails while a hosted game starts: in the build (a broken hero file) or when its save
// does not apply. Either way the network ends, nothing of the save stays pending, and the next
// single-player game of another class starts as a new game.
TEST(SessionRun, AFailedLoadEndsTheNetworkAndLeavesNoPendingSave) {
    struct Case {
        const char* name;
        bool broken_hero_file;
    };
    for (const Case& c : {Case{"hero file", true}, Case{"save", false}}) {
        SCOPED_TRACE(c.name);
        SessionDriver d(net_switches(c.broken_hero_file ? 1 : 2, false));
        ASSERT_EQ(d.state(), FlowState::menu);
        write_text(d.dir.path() / "broken.hro", "kein Held");
        SessionAccess::saves(d.session())->pendingPayload = {1, 2, 3, 4, 5, 6, 7, 8};
        GameStart start;
        start.hero_class = 1;
        if (c.broken_hero_file) start.hero_file = d.dir.str("broken.hro");
        NetStartRequest request;
        request.mode = 1;
        request.session_name = "Probe";
        request.player_name = "Hostin";
        d.session().start_net_game(start, request);
        EXPECT_TRUE(d.network_open());
        ASSERT_TRUE(d.run_until([&] { return d.state() != FlowState::loading; })) << d.log();
        EXPECT_EQ(d.state(), FlowState::menu);
        EXPECT_FALSE(d.network_open());
        EXPECT_FALSE(d.load_pending());

        GameStart next;
        next.hero_class = 2;
        SessionAccess::start_game(d.session(), next);
        ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
        EXPECT_EQ(d.game().hero->stats.hero_class, 2u);
        EXPECT_EQ(d.log().find("anderen Heldenwahl"), std::string::npos);
    }
}

TEST(SessionRun, TheWorldRunsOnWhileTheChatLineIsOpen) {
    std::vector<std::string> switches = net_switches(3, true);
    switches.insert(switches.end(), {"-class", "1"});
    SessionDriver d(switches);
    ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
    ASSERT_TRUE(d.session().walk_to((3240 + 0.5) * 53.66563, (3236 + 0.5) * 53.66563, -1, 2));
    d.tap(keys::enter);
    d.pass();
    ASSERT_TRUE(SessionAccess::chat_open(d.session()));
    const double x = d.hero_x(), y = d.hero_y();
    const double zoom = SessionAccess::zoom(d.session());
    d.type("hallo");
    d.tap(keys::page_up);
    d.tap('I');
    d.run_passes(60);
    EXPECT_TRUE(SessionAccess::chat_open(d.session()));
    EXPECT_NE(d.hero_x() * 1000 + d.hero_y(), x * 1000 + y) << "the hero stood still while the chat was open";
    // The keys went into the chat line and nowhere else.
    EXPECT_EQ(SessionAccess::zoom(d.session()), zoom);
    EXPECT_FALSE(SessionAccess::hud(d.session())->inventory_open);
    d.tap(keys::enter);
    d.pass();
    EXPECT_FALSE(SessionAccess::chat_open(d.session()));
}

// "Dein Name" in the game search: Backspace empties it for good; the stored name comes back only
// when the game search is opened again.
TEST(SessionRun, TheGameSearchNameFieldCanBeEmptied) {
    SessionDriver d(net_switches(6, false));
    ASSERT_TRUE(d.run_until_state(FlowState::menu)) << d.log();
    FrontEndMenu& menu = SessionAccess::menu(d.session());
    menu.show_screen(MenuScreen::multiplayer);
    d.run_passes(2);
    ASSERT_EQ(menu.lobby_player_name, "Hostin");
    // Each press needs a frame with the key up before it.
    for (int i = 0; i < 6; ++i) {
        d.tap(keys::backspace);
        d.run_passes(2);
    }
    d.type("Bob");
    d.pass();
    EXPECT_EQ(menu.lobby_player_name, "Bob");
    for (int i = 0; i < 3; ++i) {
        d.tap(keys::backspace);
        d.run_passes(2);
    }
    d.run_passes(30);
    EXPECT_EQ(menu.lobby_player_name, "");
    menu.show_screen(MenuScreen::mpmenu);
    d.run_passes(2);
    menu.show_screen(MenuScreen::multiplayer);
    d.run_passes(2);
    EXPECT_EQ(menu.lobby_player_name, "Hostin");
}

// With the trader's dialog open, the quick keys and the HUD keys do nothing; Return answers. A
// quick save made before the talk shows that F8 would load one and F9 would overwrite it.
TEST(SessionRun, ADialogTakesReturnAndBlocksTheQuickKeys) {
    SessionDriver d({"-class", "1"});
    ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
    d.session().teleport(3236, 3231, 0);
    d.run_passes(5);
    d.tap(keys::f9);
    d.run_passes(3);
    ASSERT_TRUE(fs::exists(d.save_file(0))) << d.log();
    const std::vector<std::uint8_t> quick_save = read_file(d.save_file(0));
    d.run_passes(30);  // the game time moves on: a second save would differ
    ASSERT_TRUE(d.session().talk("Haendler"));
    d.pass();
    ASSERT_TRUE(d.dialog_open());
    const std::uint8_t blocked[] = {keys::f9, keys::f8, 'I', 'C', keys::space};
    for (std::uint8_t vk : blocked) {
        d.tap(vk);
        d.run_passes(3);
        EXPECT_TRUE(d.dialog_open()) << vk;
        EXPECT_EQ(d.state(), FlowState::game) << vk;
        EXPECT_FALSE(d.load_pending()) << vk;
    }
    EXPECT_EQ(read_file(d.save_file(0)), quick_save) << "quick save with a dialog open";
    EXPECT_FALSE(SessionAccess::hud(d.session())->inventory_open);
    EXPECT_FALSE(SessionAccess::hud(d.session())->character_open);
    d.tap(keys::enter);
    d.run_passes(3);
    EXPECT_FALSE(d.dialog_open());
}

// The keys 1 to 4 press the trader's answers by their number, as Return presses the first: "Ablehnen"
// closes the dialog without a quest, "Annehmen" enters the quest.
TEST(SessionRun, TheNumberKeysPressTheDialogsAnswers) {
    SessionDriver d({"-class", "1"});
    ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
    d.session().teleport(3236, 3231, 0);
    d.run_passes(5);
    interact::Interaction* in = SessionAccess::interaction(d.session());
    ASSERT_NE(in, nullptr);
    const auto talk = [&] {
        ASSERT_TRUE(d.session().talk("Haendler"));
        d.pass();
        ASSERT_TRUE(d.dialog_open());
        ASSERT_EQ(in->shown_dialog.buttons.size(), 2u);
    };
    talk();
    // A number beyond the answers presses nothing.
    d.tap('3');
    d.run_passes(3);
    EXPECT_TRUE(d.dialog_open());
    d.tap('2');
    d.run_passes(3);
    EXPECT_FALSE(d.dialog_open());
    EXPECT_EQ(in->quest_log.open_count(), 0);
    talk();
    d.tap('1');
    d.run_passes(3);
    EXPECT_EQ(in->quest_log.open_count(), 1);
}

// Page Up and Down zoom while a dialog that fits on the screen is open; a dialog taller than the
// screen takes them to scroll its text.
TEST(SessionRun, PageKeysZoomUnlessTheDialogScrolls) {
    SessionDriver d({"-class", "1"});
    ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
    d.session().teleport(3236, 3231, 0);
    d.run_passes(5);
    const auto zoom = [&] { return SessionAccess::zoom(d.session()); };
    for (const bool tall : {false, true}) {
        SCOPED_TRACE(tall);
        if (tall) {
            std::string quest;
            for (int i = 0; i < 400; ++i) quest += "Zeile " + std::to_string(i) + "\n";
            SessionAccess::game(d.session())->game_data->texts.set_texts({{text_key("Wolfsjagd_Bitte"), quest}});
        }
        ASSERT_TRUE(d.session().talk("Haendler"));
        d.run_passes(2);
        ASSERT_TRUE(d.dialog_open());
        const double before = zoom();
        d.tap(keys::page_up);
        d.run_passes(2);
        if (tall) {
            EXPECT_EQ(zoom(), before);
        } else {
            EXPECT_GT(zoom(), before);
        }
        const double up = zoom();
        d.tap(keys::page_down);
        d.run_passes(2);
        if (tall) {
            EXPECT_EQ(zoom(), before);
        } else {
            EXPECT_LT(zoom(), up);
        }
        EXPECT_TRUE(d.dialog_open());
        d.tap('2');
        d.run_passes(3);
        ASSERT_FALSE(d.dialog_open());
    }
}

// In turbo only every n-th pass of the game is drawn, but a pass in which any key goes down or up
// is drawn, so that what the key did shows at once.
TEST(SessionRun, TurboDrawsThePassesOfEveryKeyEdge) {
    SessionDriver d({"-class", "1", "-turbo", "8"});
    ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
    const auto drawn = [&] { return SessionAccess::game_frames_drawn(d.session()); };
    const std::uint8_t pressed[] = {'I', 'C', keys::space, keys::page_up, keys::up, keys::tab, keys::f1, 'X'};
    for (std::uint8_t vk : pressed) {
        SCOPED_TRACE(vk);
        // Just after a counted frame: a drawn pass followed by one without input that is not drawn.
        bool quiet_pass = false;
        for (int i = 0; i < 40 && !quiet_pass; ++i) {
            const std::uint64_t before = drawn();
            d.pass();
            const std::uint64_t after = drawn();
            if (after != before) {
                d.pass();
                quiet_pass = drawn() == after;
            }
        }
        ASSERT_TRUE(quiet_pass);
        const std::uint64_t quiet = drawn();
        d.tap(vk);
        d.pass();  // down
        EXPECT_EQ(drawn(), quiet + 1);
        d.pass();  // up
        EXPECT_EQ(drawn(), quiet + 2);
        d.pass();
        EXPECT_EQ(drawn(), quiet + 2);
    }
}

// Routes that wait for a game that nobody starts: the runner gives no input of its own.
std::string waiting_routes(const TempDir& dir) {
    write_text(dir.path() / "routes" / "010_warten.route", "limit 600\nawait game\n");
    return dir.str("routes");
}

// The showcase's window takes no input, but Escape pressed over it ends the show.
TEST(SessionRun, EscapeAtTheWindowEndsTheShowcase) {
    TempDir out;
    SessionDriver d({"-showcase", "-routes", waiting_routes(out), "-autopilot-out", out.str("show")}, "");
    d.run_passes(3);
    ASSERT_TRUE(d.pass()) << d.log();
    d.key(keys::space, true);
    EXPECT_TRUE(d.pass());
    d.key(keys::space, false);
    d.tap(keys::escape);
    EXPECT_FALSE(d.pass());
}

// Under the autopilot a key or click at the window never skips a movie (only the runner's own
// input does); without it Escape skips.
TEST(SessionRun, UnderTheAutopilotTheWindowSkipsNoMovie) {
    for (const bool autopilot : {false, true}) {
        SCOPED_TRACE(autopilot);
        BackgroundMode background(true);
        TempDir out;
        std::vector<std::string> switches;
        if (autopilot) switches = {"-autopilot", "-routes", waiting_routes(out), "-autopilot-out", out.str("run")};
        SessionDriver d(switches, autopilot ? "" : "await quit");
        ASSERT_TRUE(d.run_until_state(FlowState::menu)) << d.log();
        d.run_passes(2);  // the runner reaches its await, where it gives no input
        // The first act's movie: the settings' intro skip leaves it in.
        SessionAccess::play_movies(d.session(), {3});
        d.run_passes(2);
        const std::string log = autopilot ? read_text_lf(out.path() / "run" / "orvane.log") : d.log();
        // Where the system has no reader for the movie's format (wine has none for ASF), it is skipped.
        if (d.state() != FlowState::movie && log.find("kein Videostrom") != std::string::npos) {
            GTEST_SKIP() << "this system plays no such movie";
        }
        ASSERT_EQ(d.state(), FlowState::movie) << log;
        ASSERT_NE(log.find("act1.WMV"), std::string::npos) << log;
        d.tap(keys::escape);
        d.window().button_event(true, true);
        d.run_passes(2);
        d.window().button_event(true, false);
        EXPECT_EQ(d.state() == FlowState::movie, autopilot);
    }
}

// The autopilot's runs never hold the user's cursor in the window, and let the sector scripts load
// the sectors they reach into; a player's game does neither.
TEST(SessionRun, TheAutopilotLeavesTheCursorFreeAndLetsScriptsLoadSectors) {
    for (const bool autopilot : {false, true}) {
        SCOPED_TRACE(autopilot);
        BackgroundMode background(true);
        TempDir out;
        std::vector<std::string> switches = {"-class", "1"};
        if (autopilot) {
            switches = {"-autopilot", "-routes", shared_sample_game().dir.str("game/playthrough"), "-autopilot-out",
                        out.str()};
        }
        SessionDriver d(switches, autopilot ? "" : "await quit");
        ASSERT_TRUE(d.run_until_state(FlowState::game, 20000)) << d.log();
        d.run_passes(2);
        EXPECT_EQ(d.game().options.scripts_load_sectors, autopilot);
        // The grab takes effect with a click into the window; background mode would keep it off anyway.
        BackgroundMode shown(false);
        d.window().button_event(true, true);
        d.pass();
        EXPECT_EQ(d.window().cursor_grab_wanted(), !autopilot);
        // The system clips only the foreground window, which a window of a test beside may hold.
        if (autopilot) {
            EXPECT_FALSE(d.window().cursor_clipped());
        }
        d.window().button_event(true, false);
    }
}

TEST(SessionRun, TheEngineDrawsTheOnlyPointerInMenuAndGame) {
    SessionDriver d;
    Window& w = d.window();
    EXPECT_TRUE(w.system_cursor_shown());
    d.run_passes(2);
    // Under wine the tests beside this one open windows on the same display and may take the
    // focus; the rule checked here is the engine's while its window has it.
    w.focus_gained();
    EXPECT_FALSE(w.system_cursor_shown());
    w.focus_lost();
    EXPECT_TRUE(w.system_cursor_shown());
    w.focus_gained();
    EXPECT_FALSE(w.system_cursor_shown());

    // The menu's own pointer: the region under the mouse changes with it.
    const std::string near = d.dir.str("near.bmp");
    const std::string away = d.dir.str("away.bmp");
    d.mouse(40, 200);
    SessionAccess::screenshot(d.session(), near);
    d.run_passes(2);
    d.mouse(300, 20);
    SessionAccess::screenshot(d.session(), away);
    d.run_passes(2);
    const Image a = load_bmp_file(near);
    const Image b = load_bmp_file(away);
    ASSERT_EQ(a.width, b.width);
    std::int32_t differing = 0;
    for (std::int32_t y = 200; y < 212; ++y) {
        for (std::int32_t x = 40; x < 52; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * a.width + x);
            differing += a.pixels[i] != b.pixels[i] ? 1 : 0;
        }
    }
    EXPECT_GT(differing, 10) << "no pointer drawn in the menu";

    GameStart start;
    SessionAccess::start_game(d.session(), start);
    ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
    d.run_passes(2);
    w.focus_gained();
    EXPECT_FALSE(w.system_cursor_shown());
    d.finish();
    EXPECT_TRUE(w.system_cursor_shown());
}

TEST(SessionRun, TheStartSectorPlaysItsAreaMusic) {
    SessionDriver d({"-class", "1"});
    ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
    d.run_passes(10);
    const MusicDirector& music = SessionAccess::music(d.session());
    EXPECT_EQ(music.sector_key(), 50 * 100 + 50);
    EXPECT_EQ(music.area(), 6560u);
    EXPECT_EQ(music.nature(), 48u);
    // The wood's music or its ambience, whichever has its turn.
    const std::string track = music.current().name;
    EXPECT_TRUE(track == "MUSIC_WOOD01" || track == "ATMO_WOOD") << track;
}

TEST(SessionRun, LoadingBuildsTheSceneAndHandsOverTheMotionTable) {
    SessionDriver d({"-class", "1"});
    ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
    // Before the first game frame.
    EXPECT_NE(SessionAccess::actor_scene(d.session()), nullptr);
    ASSERT_NE(SessionAccess::model_cache(d.session()), nullptr);
    EXPECT_EQ(SessionAccess::model_cache(d.session())->motion_table, &SessionAccess::game_data(d.session()).motions);
    const std::string log = d.log();
    EXPECT_NE(log.find("Modelle um den Start vorgeladen ("), std::string::npos) << log;
    const std::string loaded = "Sitzung geladen: Tharnia, Start (";
    const std::size_t at = log.find(loaded);
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find(", zusammen ", at), std::string::npos) << log;
}

// The fixed step adds exactly 1/60 s a pass: one second is 60 passes (whole milliseconds would be
// 17 ms a pass, 59 passes).
TEST(SessionRun, OneSecondOfFixedStepsIsSixtyPasses) {
    SessionDriver d({"-quit", "1"});
    std::int32_t passes = 0;
    while (d.pass() && passes < 200) ++passes;
    EXPECT_GE(SessionAccess::passes(d.session()), 60);
    EXPECT_LE(SessionAccess::passes(d.session()), 61);
    EXPECT_NEAR(static_cast<double>(SessionAccess::simulated_ms(d.session())), 1000.0, 17.0);
}

// The save screen opened from the game menu closes into the running game; with a dialog open the
// game menu offers no saving at all.
TEST(SessionRun, SavingFromTheGameMenuResumesTheGameUnlessADialogIsOpen) {
    struct Case {
        bool dialog;
        FlowState after;
        std::size_t saves;
    };
    for (const Case& c : {Case{false, FlowState::game, 1}, Case{true, FlowState::gamemenu, 0}}) {
        SCOPED_TRACE(c.dialog ? "dialog" : "no dialog");
        SessionDriver d({"-class", "1"},
                        "await gamemenu; +300: click esc:save; +300: click saves:row:1; +300: click saves:save");
        ASSERT_TRUE(d.run_until_state(FlowState::game)) << d.log();
        if (c.dialog) {
            d.session().teleport(3236, 3231, 0);
            d.run_passes(5);
            ASSERT_TRUE(d.session().talk("Haendler"));
            d.pass();
        }
        d.tap(keys::escape);
        ASSERT_TRUE(d.run_until_state(FlowState::gamemenu));
        d.run_passes(200);
        EXPECT_EQ(d.state(), c.after);
        EXPECT_EQ(SessionAccess::in_game_screen(d.session()), 0);
        EXPECT_EQ(count_saves(d.dir.path() / "save"), c.saves);
    }
}

TEST(SessionRun, ApplySettingsHandsOverBothVolumesAndWritesOnlyOutsideTheAutopilot) {
    SessionDriver d;
    MenuCommand apply;
    apply.kind = MenuCommandKind::ApplySettings;
    apply.settings.music_volume = 40;
    apply.settings.sfx_volume = 64;
    SessionAccess::menu(d.session()).push_command(apply);
    d.pass();
    EXPECT_FLOAT_EQ(SessionAccess::music(d.session()).music_volume(), 0.4f);
    EXPECT_FLOAT_EQ(SessionAccess::music(d.session()).ambience_volume(), 0.5f);
    EXPECT_EQ(d.session().settings().music_volume, 40);
    EXPECT_TRUE(fs::exists(d.ini_path()));
}

TEST(SessionRun, TheAutopilotNeverWritesTheSettingsFile) {
    BackgroundMode background(true);
    TempDir out;
    const std::string routes = shared_sample_game().dir.str("game/playthrough");
    SessionDriver d({"-autopilot", "-routes", routes, "-autopilot-out", out.str()}, "");
    MenuCommand apply;
    apply.kind = MenuCommandKind::ApplySettings;
    apply.settings.music_volume = 40;
    SessionAccess::menu(d.session()).push_command(apply);
    // The settings in memory change; the file is never written.
    EXPECT_TRUE(d.run_until([&] { return d.session().settings().music_volume == 40; }, 50));
    EXPECT_FALSE(fs::exists(d.ini_path()));
}

}  // namespace
}  // namespace orvane::test
