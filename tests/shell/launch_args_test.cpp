/*
 * Feeds made-up command lines to the launch argument parser and checks the defaults, the handling
 * of odd values and the direct switch queries. The command line is shared by the whole process, so
 * each parse replaces the one before, and the queries answer for the latest.
 */
#include "shell/launch_args.hpp"

#include <gtest/gtest.h>

#include "data/platform_system.hpp"
#include "shell/display_options.hpp"

namespace orvane {
namespace {

// Puts a program name in front, as a real command line has one. The words stay set after the
// return, which the switch queries rely on.
LaunchArgs parse_launch(std::vector<std::string> words) {
    words.insert(words.begin(), "re-orvaneprime.exe");
    set_command_line(std::move(words));
    return LaunchArgs::parse();
}

TEST(LaunchArgs, Defaults) {
    LaunchArgs a = parse_launch({});
    EXPECT_EQ(a.data_dir, "");
    EXPECT_EQ(a.mods_dir, "");
    EXPECT_EQ(a.preview_name, "textures");
    EXPECT_EQ(a.width, 1280);
    EXPECT_EQ(a.height, 720);
    EXPECT_EQ(a.quit_after, 0.0);
    EXPECT_EQ(a.shot_path, "");
    EXPECT_EQ(a.shot_at, 1.0);
}

TEST(LaunchArgs, ValuesAndTheirEdges) {
    // "abc" is no number and gives 0.0 for -quit; the unknown switch is passed over without
    // disturbing the others.
    LaunchArgs a = parse_launch({"-data", "C:\\Spiel", "-mods", "M", "-preview", "gfx", "-shot", "a.bmp", "-shot-at",
                                 "2.5", "-quit", "abc", "-unknown"});
    EXPECT_EQ(a.data_dir, "C:\\Spiel");
    EXPECT_EQ(a.mods_dir, "M");
    EXPECT_EQ(a.preview_name, "gfx");
    EXPECT_EQ(a.shot_path, "a.bmp");
    EXPECT_EQ(a.shot_at, 2.5);
    EXPECT_EQ(a.quit_after, 0.0);

    EXPECT_EQ(parse_launch({"-data"}).data_dir, "");  // last word: ignored
    EXPECT_EQ(parse_launch({"-data", ""}).data_dir, "");
    // A switch consumes its value, even when the value looks like a switch.
    EXPECT_EQ(parse_launch({"-data", "-mods", "x"}).mods_dir, "");
    // The last of two equal switches wins.
    EXPECT_EQ(parse_launch({"-preview", "a", "-preview", "b"}).preview_name, "b");
    // Switch names are case-sensitive.
    EXPECT_EQ(parse_launch({"-DATA", "x"}).data_dir, "");

    struct Res {
        const char* text;
        int w, h;
    };
    // Width is held to 320..16384 and height to 240..16384. "200x100" is raised to 320 by 240,
    // "800" keeps the default height, "abc" keeps both defaults, and a width too long for an int
    // ends at the upper limit.
    const Res sizes[] = {{"200x100", 320, 240}, {"1920x1080", 1920, 1080},     {"800", 800, 720},
                         {"abc", 1280, 720},    {"99999x99999", 16384, 16384}, {"99999999999999999999x5", 16384, 240},
                         {"-5x-5", 320, 240}};
    for (const Res& r : sizes) {
        LaunchArgs s = parse_launch({"-res", r.text});
        EXPECT_EQ(s.width, r.w) << r.text;
        EXPECT_EQ(s.height, r.h) << r.text;
    }
}

TEST(LaunchArgs, SwitchQueries) {
    parse_launch({"-vsync", "0", "-fullscreen", "-join"});
    EXPECT_TRUE(has_switch("-fullscreen"));
    EXPECT_FALSE(has_switch("-Fullscreen"));
    EXPECT_FALSE(has_switch("re-orvaneprime.exe"));
    // The value comes back as text, so "0" is still a value; a switch at the end has none and
    // gives null.
    EXPECT_STREQ(switch_value("-vsync"), "0");
    EXPECT_EQ(switch_value("-join"), nullptr);
    parse_launch({"-x", "-x", "1"});
    // The first -x takes the next word as its value, although that is a switch too.
    EXPECT_STREQ(switch_value("-x"), "-x");
}

TEST(LaunchArgs, BackgroundSetsTheEnvironment) {
    // Both "0" and an empty value count as off; parsing -background writes "1".
    platform::set_env("ORVANE_BACKGROUND", "0");
    EXPECT_FALSE(is_background_mode());
    parse_launch({"-data", "x", "-background"});
    EXPECT_EQ(platform::get_env("ORVANE_BACKGROUND").value_or(""), "1");
    EXPECT_TRUE(is_background_mode());
    platform::set_env("ORVANE_BACKGROUND", "");
    EXPECT_FALSE(is_background_mode());
}

}  // namespace
}  // namespace orvane
