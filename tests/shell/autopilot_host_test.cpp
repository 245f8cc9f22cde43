// The autopilot's switches, its output folder and the view it gives the runner without a game.

#include "shell/autopilot_host.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "shell/launch_args.hpp"
#include "shell/screen_hits.hpp"
#include "ui/hud.hpp"
#include "support/error_text.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// parse_autopilot_options takes no arguments: it reads the process-wide command line, so every
// call here replaces the one before. The program name goes in front because the first word of a
// command line is not a switch.
AutopilotOptions parse(std::vector<std::string> words) {
    words.insert(words.begin(), "re-orvaneprime.exe");
    set_command_line(std::move(words));
    return parse_autopilot_options();
}

TEST(AutopilotOptions, SwitchesAndShowcaseWindow) {
    // A routes folder alone does not switch the autopilot on.
    EXPECT_FALSE(parse({"-routes", "x"}).on);
    const AutopilotOptions show = parse({"-showcase", "-showcase-speed", "0", "-routes", "r", "-autopilot-out", "o"});
    EXPECT_TRUE(show.on);
    // A speed of 0 is raised to 1.
    EXPECT_EQ(show.speed, 1);
    EXPECT_TRUE(show.window_given);
    // No -showcase-window was given, yet the rectangle is set and window_given is true: the
    // showcase brings its own default.
    EXPECT_EQ(show.window_rect, (std::array<std::int32_t, 4>{40, 40, 1080, 847}));
    EXPECT_EQ(show.routes_folder, "r");
    EXPECT_EQ(show.output_folder, "o");
    EXPECT_FALSE(show.sound);
    // The switch takes x, y, width and height, but window_rect holds edges: 10 + 800 gives the
    // right edge 810, 10 + 600 the bottom edge 610.
    EXPECT_EQ(parse({"-showcase", "-showcase-window", "10,10,800,600", "-autopilot-out", "o"}).window_rect,
              (std::array<std::int32_t, 4>{10, 10, 810, 610}));
    // A width of zero, a stray letter behind the last number and a missing fourth number are all
    // refused, with the faulty text repeated in the message.
    for (const char* bad : {"10,10,0,600", "10,10,800,600x", "10,10,800"}) {
        EXPECT_EQ(test::error_of([&] {
                      parse({"-showcase", "-showcase-window", bad, "-autopilot-out", "o"});
                  }),
                  std::string("-showcase-window braucht x,y,b,h: ") + bad);
    }
}

TEST(AutopilotOptions, StartSwitchesAndOwnSaveFolderAreRefused) {
    const std::string message =
        "Autopilot und Schaufenster spielen vom Programmstart: ohne -tp, -load, -class, -script, -host und -join";
    EXPECT_EQ(test::error_of([] { parse({"-showcase", "-load", "3", "-autopilot-out", "o"}); }), message);
    EXPECT_EQ(test::error_of([] { parse({"-showcase", "-host", "-autopilot-out", "o"}); }), message);
    // A start switch without its value starts nothing.
    EXPECT_NO_THROW(parse({"-showcase", "-autopilot-out", "o", "-load"}));
    // The host empties outputFolder\save: never the program's own save folder.
    EXPECT_THROW(parse({"-showcase", "-autopilot-out", module_directory()}), std::runtime_error);
    // The same folder with a slash at the end must be recognised too, so comparing the plain
    // strings is not enough.
    EXPECT_THROW(parse({"-showcase", "-autopilot-out", module_directory() + "/"}), std::runtime_error);
}

TEST(AutopilotOptions, WindowRectAndMemoryLimit) {
    std::array<std::int32_t, 4> r{};
    // parse_window_rect returns the four numbers as written, without turning sizes into edges. A
    // negative position is fine, a negative size is not.
    EXPECT_TRUE(parse_window_rect("-5,7,1,1", r));
    EXPECT_EQ(r, (std::array<std::int32_t, 4>{-5, 7, 1, 1}));
    EXPECT_FALSE(parse_window_rect("1,2,3,-4", r));
    // Without a value the limit is 4096, and text that is no number gives 0. Thirty-one ones
    // exceed 64 bits and end at 4096 instead of a wrapped value, while thirty zeros are simply 0,
    // so the length of the text does not decide.
    EXPECT_EQ(test_memory_limit_mb(nullptr), 4096u);
    EXPECT_EQ(test_memory_limit_mb("512"), 512u);
    EXPECT_EQ(test_memory_limit_mb("0"), 0u);
    EXPECT_EQ(test_memory_limit_mb("viel"), 0u);
    EXPECT_EQ(test_memory_limit_mb(std::string(31, '1').c_str()), 4096u);
    EXPECT_EQ(test_memory_limit_mb(std::string(30, '0').c_str()), 0u);
}

TEST(AutopilotHost, PreparesTheOutputFolderAndAnswersWithoutAGame) {
    test::TempDir dir;
    test::write_text(dir.path() / "routes" / "010_a.route", "step A\n");
    const std::filesystem::path out = dir.path() / "out" / "tief";
    // The numbered saves are there in upper and lower case, and both must go; held.opx has the
    // same extension but another name and must survive.
    test::write_text(out / "save" / "GAME01.OPX", "alt");
    test::write_text(out / "save" / "game02.opx", "alt");
    test::write_text(out / "save" / "held.opx", "bleibt");
    test::write_text(out / "shots" / "alt.bmp", "alt");
    test::write_text(out / "autopilot.txt", "alter Bericht");

    AutopilotOptions options;
    options.on = true;
    options.routes_folder = dir.str("routes");
    options.output_folder = out.string();
    WorldCamera camera;
    AutopilotHostParts parts;
    parts.camera = &camera;
    {
        // The constructor itself clears and creates the folders, so the checks follow it directly.
        // The inner block ends the host before the report is read.
        AutopilotHost host(options, parts, nullptr);
        EXPECT_FALSE(std::filesystem::exists(out / "save" / "GAME01.OPX"));
        EXPECT_FALSE(std::filesystem::exists(out / "save" / "game02.opx"));
        EXPECT_TRUE(std::filesystem::exists(out / "save" / "held.opx"));
        EXPECT_FALSE(std::filesystem::exists(out / "shots" / "alt.bmp"));
        EXPECT_TRUE(std::filesystem::is_directory(out / "ohne-originale"));
        EXPECT_EQ(host.flow_state(), 0u);
        EXPECT_EQ(host.game(), nullptr);
        EXPECT_EQ(host.interaction(), nullptr);
        EXPECT_EQ(host.frame_width(), 0);
        const flow::PickResult pick = host.pick_at(10.0f, 10.0f);
        EXPECT_EQ(pick.creature_id + pick.object_id + pick.attack_target_id, 0u);
        EXPECT_TRUE(host.actor_hits().empty());
        float x = 0.0f, y = 0.0f;
        EXPECT_FALSE(host.key_point(7, x, y));
        EXPECT_FALSE(host.row_point(0, x, y));
        EXPECT_FALSE(host.inventory_open());
        // parts has only its camera set. Looking up a named target calls an empty std::function,
        // which throws this exception.
        EXPECT_THROW(host.target_point("start", x, y), std::bad_function_call);
        // The route has the single step A, so one frame is enough to finish the run and write the
        // report.
        host.runner().frame(host);
        EXPECT_EQ(host.runner().exit_code(), 0);
    }
    EXPECT_EQ(test::read_all_text(out / "autopilot.txt"),
              "Abschnitt 010_a fertig (A)\nEnde: durchgelaufen bei Schritt A, Hilfen: 0, Tode 0, Heiltränke 0\n");
    open_log_file(join_path(module_directory(), "orvane.log"));

    // Rows, labels and the inventory window are read from the Session's parts at every call.
    ScreenHits hits;
    // parts keeps the address of this pointer, not of a Hud. That way a Hud created after the host
    // is still found.
    std::unique_ptr<hud::Hud> hud;
    parts.screen_hits = &hits;
    parts.hud = &hud;
    {
        AutopilotHost host(options, parts, nullptr);
        float x = 0.0f, y = 0.0f;
        EXPECT_FALSE(host.row_point(0, x, y));
        EXPECT_FALSE(host.inventory_open());
        hits.list_rect = {90.0f, 190.0f, 200.0f, 100.0f};
        hits.rows.push_back({100.0f, 200.0f, 50.0f, 20.0f});
        hits.labels.push_back({7, 10.0f, 20.0f, 30.0f, 40.0f});
        hud = std::make_unique<hud::Hud>();
        hud->inventory_open = true;
        float hx = 0.0f, hy = 0.0f;
        ASSERT_TRUE(host.row_point(0, x, y));
        // The expected point comes from ScreenHits itself, so the test holds wherever in the row
        // or label that point lies.
        ASSERT_TRUE(hits.row_point(0, hx, hy));
        EXPECT_EQ(std::pair(x, y), std::pair(hx, hy));
        EXPECT_FALSE(host.row_point(1, x, y));
        ASSERT_TRUE(host.key_point(7, x, y));
        ASSERT_TRUE(hits.key_point(7, hx, hy));
        EXPECT_EQ(std::pair(x, y), std::pair(hx, hy));
        EXPECT_TRUE(host.inventory_open());
    }
    open_log_file(join_path(module_directory(), "orvane.log"));

    // This folder was never created, so the constructor throws and the message names the folder it
    // looked in.
    options.routes_folder = dir.str("keine");
    EXPECT_EQ(test::error_of([&] { AutopilotHost host(options, parts, nullptr); }),
              "keine Routen in " + dir.str("keine"));
    open_log_file(join_path(module_directory(), "orvane.log"));
}

}  // namespace
}  // namespace orvane
