/*
 * Tests the settings file: parse_settings applies lines of "key = value" on top of a base,
 * format_settings writes all values back as text, and load_settings and save_settings do the same
 * with a file. A line that can't be accepted is skipped and leaves the value before it in place,
 * with no error reported. The tests therefore compare the result with the base, and a value meant
 * to be accepted has to differ from the default to prove anything.
 */
#include "data/settings.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.hpp"

namespace {

using orvane::parse_settings;
using orvane::Settings;

TEST(Settings, DefaultsRoundTripThroughTheWriter) {
    const Settings defaults;
    EXPECT_EQ(defaults.width, 1280);
    EXPECT_EQ(defaults.height, 720);
    EXPECT_EQ(defaults.music_volume, 51);
    EXPECT_EQ(defaults.net_port, 26180);
    EXPECT_TRUE(defaults.master_server.ends_with(":26181"));
    // This alone would also pass if the parser skipped every line, since the base holds the same
    // defaults. The changed settings below close that gap.
    EXPECT_EQ(parse_settings(orvane::format_settings(defaults), Settings()), defaults);

    Settings changed;
    changed.width = 1920;
    changed.height = 1080;
    changed.window_mode = 2;
    changed.vsync = false;
    changed.ui_scale = 1.5f;
    changed.ui_integer = true;
    changed.music_volume = 0;
    changed.original_mode = true;
    changed.skip_intro = false;
    changed.renderer = "gdi";
    // The default server is not empty, so the empty value has to be written and read back as a
    // value of its own.
    changed.master_server = "";
    // 24 characters is the longest name accepted; the table of cases below rejects 25.
    changed.player_name = std::string(24, 'n');
    changed.net_port = 65535;
    // 254 is the highest map_alpha and 1 the lowest net_speed that the parser takes, so limits
    // survive the round trip too.
    changed.map_alpha = 254;
    changed.net_speed = 1;
    changed.pickup_auto = 2;
    changed.sfx_volume = 125;
    EXPECT_EQ(parse_settings(orvane::format_settings(changed), Settings()), changed);
}

// Compares the start and the end of the text literally, which fixes the order of the keys. The
// server's value between the two parts is left open.
TEST(Settings, WriterLayout) {
    Settings s;
    s.window_mode = 7;  // unknown modes are written as windowed
    const std::string text = orvane::format_settings(s);
    EXPECT_TRUE(
        text.starts_with("# re-orvaneprime: Einstellungen (vom Optionsmenü geschrieben)\n"
                         "resolution = 1280x720\nwindow = windowed\nvsync = 1\nui_scale = auto\n"
                         "ui_integer = 0\nmusic_volume = 51\nskip_intro = 1\noriginal_mode = 0\n"
                         "renderer = auto\n"
                         "# Mehrspieler: Master-Server der Spielsuche als host:port. Noch festzulegen: "
                         "leer lassen, dann gibt\n"
                         "# es nur \"Direkt verbinden\" (Option -master host:port geht vor).\n"
                         "master_server = "));
    EXPECT_TRUE(
        text.ends_with("player_name = \nnet_port = 26180\ndetail_level = 2\nmap_alpha = 127\n"
                       "sfx_volume = 64\nvoice_volume = 64\npickup_anim = 1\npickup_auto = 0\nsound = 1\n"
                       "sound_quality = 2\nauto_track = 1\nautosave = 1\nexplore_map = 1\nviolence = 0\n"
                       "fsaa = 0\nnet_speed = 2\n"));
    // A scale of 0 is written as "auto", any other as a plain number without needless decimals.
    s.ui_scale = 2.0f;
    // The writer doesn't check ranges. The parser does, and rejects a detail_level of -1.
    s.detail_level = -3;  // out of range, but written as held
    const std::string two = orvane::format_settings(s);
    EXPECT_NE(two.find("\nui_scale = 2\n"), std::string::npos);
    EXPECT_NE(two.find("\ndetail_level = -3\n"), std::string::npos);
}

TEST(Settings, AcceptedAndRejectedValues) {
    struct Case {
        const char* line;
        // True if parsing the line alone gives settings that differ from the defaults. False
        // stands for a rejected line.
        bool changes;
    };
    // Keys and words are case-sensitive, a number must fill its whole value, and an empty value
    // suits a text such as master_server but not a number. The port 4294969296 is 2^32 + 2000: cut
    // to 32 bits it would pass as the valid port 2000, so the range has to be checked before
    // narrowing.
    const Case cases[] = {
        {"resolution = 1920x1080", true},
        {"resolution = 1920x1080p", false},
        {"resolution = 319x240", false},
        {"resolution = 1920 x 1080", false},
        {"resolution = 320x239", false},
        {"resolution = 16385x240", false},
        {"resolution = 99999999999x240", false},
        {"vsync = 0 # off", true},
        {"vsync = true", false},
        {"vsync = 2", false},
        {"VSync = 0", false},
        {"ui_scale = 0.4", false},
        {"ui_scale = 9", false},
        {"ui_scale = 2", true},
        {"ui_scale = 8.0", true},
        {"ui_scale = 2x", false},
        {"window = borderless", true},
        {"window = Borderless", false},
        {"renderer = d3d9", true},
        {"renderer = opengl", false},
        {"music_volume = 100", true},
        {"music_volume = 101", false},
        {"music_volume = 5a", false},
        {"music_volume =", false},
        {"master_server =", true},
        {"master_server = a b:1", false},
        {"player_name = 1234567890123456789012345", false},
        {"player_name = Ann", true},
        {"net_port = 0", false},
        {"net_port = 65536", false},
        {"net_port = 4294969296", false},
        {"net_port = 2000", true},
        {"net_speed = 0", false},
        {"map_alpha = 255", false},
        {"map_alpha = 254", true},
        {"detail_level = -1", false},
        {"fsaa = 1", true},
        {"unknown = 1", false},
        {"sound 0", false},
    };
    const Settings base;
    for (const Case& c : cases) {
        EXPECT_EQ(parse_settings(c.line, base) != base, c.changes) << c.line;
    }
    const Settings r = parse_settings("resolution = 1920x1080\nui_scale = auto\nvsync = 1 # on", base);
    EXPECT_EQ(r.width, 1920);
    EXPECT_EQ(r.height, 1080);
    // "auto" is held as a scale of 0.
    EXPECT_EQ(r.ui_scale, 0.0f);
    EXPECT_EQ(parse_settings("ui_scale = 2", base).ui_scale, 2.0f);
    // A # starts a comment even without a blank before it, so a name can't contain one.
    EXPECT_EQ(parse_settings("player_name = Ann#Bea", base).player_name, "Ann");
    EXPECT_EQ(parse_settings("master_server = " + std::string(128, 'a'), base).master_server, std::string(128, 'a'));
    // A text that is too long is rejected whole, not cut to 128 characters.
    EXPECT_EQ(parse_settings("master_server = " + std::string(129, 'a'), base).master_server, base.master_server);
    EXPECT_EQ(parse_settings("master_server =", base).master_server, "");
}

TEST(Settings, LaterLinesWinAndBomHidesOnlyTheFirstLine) {
    const Settings base;
    // The rejected 300 leaves 20 from the line before, not the default 51. The \r of each line end
    // must be trimmed, or "10\r" would not be a number.
    EXPECT_EQ(parse_settings("music_volume = 10\r\nmusic_volume = 20\r\nmusic_volume = 300", base).music_volume, 20);
    // The three BOM bytes stick to the first key and make it unknown, so music_volume keeps its
    // default 51. The second line is read as usual.
    EXPECT_EQ(parse_settings("\xEF\xBB\xBFmusic_volume = 10\nsound = 0", base).music_volume, 51);
    EXPECT_EQ(parse_settings("\xEF\xBB\xBFmusic_volume = 10\nsound = 0", base).sound, 0);
    // Files from the writer begin with a comment line, so a BOM put in front of one costs no
    // setting.
    const std::string bom_file = "\xEF\xBB\xBF" + orvane::format_settings([] {
                                     Settings s;
                                     s.music_volume = 7;
                                     return s;
                                 }());
    EXPECT_EQ(parse_settings(bom_file, base).music_volume, 7);
    EXPECT_EQ(orvane::trim_setting(" \t a b \r"), "a b");
    std::int32_t v = 5;
    EXPECT_FALSE(orvane::parse_setting_int("", v));
    // A blank behind the number is refused, while one in front is skipped.
    EXPECT_FALSE(orvane::parse_setting_int("3 ", v));
    EXPECT_TRUE(orvane::parse_setting_int(" -12", v));
    EXPECT_EQ(v, -12);
}

TEST(Settings, LoadAndSaveFiles) {
    orvane::test::TempDir dir;
    const std::string path = dir.str("orvane.ini");
    Settings s;
    s.music_volume = 3;
    // A missing file gives false and leaves the caller's settings as they were. An empty file,
    // tested next, gives true and changes nothing either.
    EXPECT_FALSE(orvane::load_settings(path, s));
    EXPECT_EQ(s.music_volume, 3);

    orvane::test::write_text(dir.path() / "orvane.ini", "");
    EXPECT_TRUE(orvane::load_settings(path, s));
    EXPECT_EQ(s.music_volume, 3);  // values the file does not set stay

    Settings saved;
    saved.player_name = "Tester";
    saved.width = 800;
    saved.height = 600;
    ASSERT_TRUE(orvane::save_settings(path, saved));
    // No temporary file may remain beside the target after a successful save.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "orvane.ini.tmp"));
    Settings loaded;
    EXPECT_TRUE(orvane::load_settings(path, loaded));
    EXPECT_EQ(loaded, saved);
    // The file holds exactly the text of format_settings.
    EXPECT_EQ(orvane::test::read_all_text(dir.path() / "orvane.ini"), orvane::format_settings(saved));

    // A folder that cannot take the file: the write fails and nothing is left behind.
    EXPECT_FALSE(orvane::save_settings(dir.str("no/such/folder/orvane.ini"), saved));
    // A target that cannot be replaced keeps what it was.
    std::filesystem::create_directory(dir.path() / "taken.ini");
    // The inner folder keeps taken.ini from being empty, so a plain remove or rename can't put a
    // file in its place. The save must then report false and also clear away its own
    // taken.ini.tmp.
    std::filesystem::create_directory(dir.path() / "taken.ini" / "inner");
    EXPECT_FALSE(orvane::save_settings(dir.str("taken.ini"), saved));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken.ini" / "inner"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "taken.ini.tmp"));
}

}  // namespace
