/*
 * Tests how the launcher's command line is read into options, and that -background takes effect
 * through an environment variable instead of a field.
 */
#include "launcher/launcher_options.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data/platform_system.hpp"

namespace {

TEST(LauncherOptions, SwitchesValuesAndLeftovers) {
    const orvane::LauncherOptions o = orvane::parse_launcher_options(
        {"launcher.exe", "-data", "C:\\Games\\OP\"", "-mods",    "m1",      "-mods", "m2",   "-install", "a.zip",
         "-shot",        "s.png", "-dump",           "d.txt",    "-select", "x",     "-tab", "4",        "-quit",
         "-play",        "-DATA", "ignored",         "-unknown", "-tab"});
    // The stray quote at the end is what Windows passes on for "C:\Games\OP\" in quotes, and it is
    // removed. "-DATA" does not count as "-data", so the value stays.
    EXPECT_EQ(o.data, "C:\\Games\\OP");
    EXPECT_EQ(o.mods, "m2");
    EXPECT_EQ(o.install, "a.zip");
    EXPECT_EQ(o.shot, "s.png");
    EXPECT_EQ(o.dump, "d.txt");
    // A value that is no number reads as 0.
    EXPECT_EQ(o.select, 0);
    EXPECT_EQ(o.tab, 4);  // the last "-tab" has no value and is ignored
    EXPECT_TRUE(o.quit);
    EXPECT_TRUE(o.play);

    const orvane::LauncherOptions none = orvane::parse_launcher_options({"launcher.exe"});
    EXPECT_EQ(none.tab, -1);
    EXPECT_FALSE(none.quit);
}

TEST(LauncherOptions, BackgroundSetsTheEnvironment) {
    const auto saved = orvane::platform::get_env("ORVANE_BACKGROUND");
    // "0" counts as off, which gives a known start whatever the environment held.
    orvane::platform::set_env("ORVANE_BACKGROUND", "0");
    EXPECT_FALSE(orvane::launcher_background_mode());
    orvane::parse_launcher_options({"launcher.exe", "-background"});
    EXPECT_TRUE(orvane::launcher_background_mode());
    // The variable belongs to the whole process, so later tests would otherwise run in background
    // mode.
    orvane::platform::set_env("ORVANE_BACKGROUND", saved.value_or(""));
}

}  // namespace
