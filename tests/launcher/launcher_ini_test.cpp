/*
 * Tests the launcher's settings file as text and on disk. Formatting gives a fixed layout, parsing
 * accepts much looser text, and saving followed by loading must return the same settings, apart
 * from switches without a name or value. The failure cases check that neither a missing file nor a
 * failed write destroys what was there before.
 */
#include "launcher/launcher_ini.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace {

using orvane::LauncherIni;

TEST(LauncherIni, MissingFileKeepsDefaults) {
    orvane::test::TempDir dir;
    LauncherIni ini;
    ini.args = "-kept";
    // Loading reports the missing file and leaves the passed settings alone instead of resetting
    // them.
    EXPECT_FALSE(orvane::load_launcher_ini(dir.str("launcher.ini"), ini));
    EXPECT_EQ(ini.args, "-kept");

    const LauncherIni defaults = orvane::parse_launcher_ini("");
    EXPECT_TRUE(defaults.closeOnPlay);
    EXPECT_TRUE(defaults.gameDir.empty());
    EXPECT_TRUE(defaults.modsDir.empty());
    EXPECT_TRUE(defaults.args.empty());
    EXPECT_TRUE(defaults.switches.empty());
}

TEST(LauncherIni, WritesTheFixedLayoutAndReadsItBack) {
    LauncherIni ini;
    ini.gameDir = "C:\\Games\\Orvane Prime";
    ini.closeOnPlay = false;
    ini.args = "\"-quoted\"";
    // "-" has no name and "-empty" has no value, so neither is written. The others lose their
    // hyphen and become switch.b, switch.class and switch.q.
    ini.switches = {{"-class", "3"}, {"-b", "x=y"}, {"-", "dropped"}, {"-empty", ""}, {"-q", "\""}};
    // Reading takes one pair of quotes off a value, so args, which has its own pair, is written
    // with a second one. The lone quote of -q is no pair and stays as it is.
    EXPECT_EQ(orvane::format_launcher_ini(ini),
              "# re-orvaneprime launcher settings\n"
              "game_dir = C:\\Games\\Orvane Prime\n"
              "close_on_play = 0\n"
              "mods_dir = \n"
              "args = \"\"-quoted\"\"\n"
              "switch.b = x=y\n"
              "switch.class = 3\n"
              "switch.q = \"\n");

    orvane::test::TempDir dir;
    ASSERT_TRUE(orvane::save_launcher_ini(dir.str("launcher.ini"), ini));
    LauncherIni back;
    ASSERT_TRUE(orvane::load_launcher_ini(dir.str("launcher.ini"), back));
    EXPECT_EQ(back.gameDir, ini.gameDir);
    EXPECT_FALSE(back.closeOnPlay);
    EXPECT_EQ(back.args, "\"-quoted\"");
    // The value "x=y" survives because a line is split at its first equals sign.
    EXPECT_EQ(back.switches, (std::map<std::string, std::string>{{"-b", "x=y"}, {"-class", "3"}, {"-q", "\""}}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "launcher.ini.tmp"));
}

TEST(LauncherIni, ReadsLooseText) {
    const LauncherIni ini = orvane::parse_launcher_ini(
        "\xEF\xBB\xBF; comment\r\n"
        "[section]\n"
        "  GAME_DIR =   D:\\Orvane  \r\n"
        "close_on_play = false\n"
        "no equals sign\n"
        "mods_dir = first\n"
        "mods_dir = second\n"
        "Switch.Foo = 1\n"
        "switch.gone =\n"
        "switch. = lone\n"
        "= no key\n"
        "unknown = ignored\n");
    EXPECT_EQ(ini.gameDir, "D:\\Orvane");
    // The word "false" does not switch the option off, nor does an empty value below; "0" does.
    EXPECT_TRUE(ini.closeOnPlay);
    EXPECT_EQ(ini.modsDir, "second");
    // Keys are read without regard to case, so "Switch.Foo" becomes "-foo", and a switch with an
    // empty value is not stored.
    EXPECT_EQ(ini.switches, (std::map<std::string, std::string>{{"-", "lone"}, {"-foo", "1"}}));
    // The lone hyphen has no name and is not written back.
    EXPECT_EQ(orvane::format_launcher_ini(ini).find("lone"), std::string::npos);

    EXPECT_TRUE(orvane::parse_launcher_ini("close_on_play =\n").closeOnPlay);
    EXPECT_FALSE(orvane::parse_launcher_ini("close_on_play = 0\n").closeOnPlay);
}

TEST(LauncherIni, FailedWriteKeepsTheOldFile) {
    orvane::test::TempDir dir;
    const std::string path = dir.str("launcher.ini");
    orvane::test::write_text(path, "game_dir = old\n");
    std::filesystem::create_directory(path + ".tmp");  // the temporary file cannot be made
    EXPECT_FALSE(orvane::save_launcher_ini(path, LauncherIni{}));
    // The new text goes to the temporary file first, so the failure comes before the old file is
    // touched.
    EXPECT_EQ(orvane::test::read_all_text(path), "game_dir = old\n");
    // Missing parent folders are not created; the write just fails.
    EXPECT_FALSE(orvane::write_text_file(dir.str("no/such/folder/x.txt"), "x"));
}

}  // namespace
