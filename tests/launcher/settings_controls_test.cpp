/*
 * Checks the table of settings rows and the text conversions behind the settings pages. A key
 * leads to its row, setting_text and set_setting_text move a value between record and text, and
 * check_settings_values turns a whole page of texts into a new record or reports one bad field.
 * Texts are matched to rows by position, so a list of values must keep the order and length of
 * settings_controls().
 */
#include "launcher/settings_controls.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using orvane::Settings;
using orvane::settings_controls;

// The controls' texts for an unchanged record, as the pages show it.
std::vector<std::string> shown(const Settings& s) {
    // One text per row, in table order. The resolution is a fixed text with blanks, unlike the
    // "1280x720" of setting_text, so the helper fits only records that keep the default size.
    std::vector<std::string> values;
    for (const orvane::SettingsControl& row : settings_controls()) {
        const std::string t = orvane::setting_text(s, row.key);
        values.push_back(row.kind == orvane::control_kind::resolution ? "1280 x 720" : t);
    }
    return values;
}

// Gives the table's size for an unknown key. The callers index a value list with the result, so
// they must pass a key that has a row.
std::size_t row_of(const std::string& key) {
    for (std::size_t i = 0; i < settings_controls().size(); ++i)
        if (settings_controls()[i].key == key) return i;
    return settings_controls().size();
}

TEST(SettingsControls, EveryKeyOfTheSettingsFileHasOneRow) {
    // The count is pinned: a setting added to or removed from the table must change this number
    // too.
    ASSERT_EQ(settings_controls().size(), 26u);
    const Settings defaults;
    for (const orvane::SettingsControl& row : settings_controls()) {
        // Only the player name is empty by default.
        EXPECT_EQ(orvane::setting_text(defaults, row.key).empty(), std::string(row.key) == "player_name") << row.key;
    }
    EXPECT_EQ(orvane::setting_text(defaults, "music_volume"), "51");
    EXPECT_EQ(orvane::setting_text(defaults, "resolution"), "1280x720");
    EXPECT_EQ(orvane::setting_text(defaults, "renderer"), "auto");
    EXPECT_EQ(orvane::setting_text(defaults, "net_port"), "26180");
    // An unknown key reads as an empty text, the same as an empty player name.
    EXPECT_EQ(orvane::setting_text(defaults, "nosuch"), "");
}

TEST(SettingsControls, ValuesAreTakenOnlyWhenTheWriterGivesThemBack) {
    Settings s;
    EXPECT_TRUE(orvane::set_setting_text(s, "music_volume", "70"));
    EXPECT_EQ(s.music_volume, 70);
    // "050" is in range but would be written back as "50", so it is refused like the out-of-range
    // 101. The check after each attempt shows that a refused text leaves the earlier 70 in place.
    for (const char* bad : {"101", "050", "", "7\n", "x"}) {
        EXPECT_FALSE(orvane::set_setting_text(s, "music_volume", bad)) << bad;
        EXPECT_EQ(s.music_volume, 70);
    }
    EXPECT_TRUE(orvane::set_setting_text(s, "ui_scale", "1.25"));
    EXPECT_EQ(orvane::setting_text(s, "ui_scale"), "1.25");
}

TEST(SettingsControls, ParseResolution) {
    struct Case {
        const char* text;
        bool ok;
        int w, h;
    };
    // Both sides have inclusive limits: 320x240 and 16384x16384 pass, 320x239 misses by one line.
    // Blanks, a line end, a capital X and * are accepted; a sign, trailing text or a run of
    // leading zeros is not.
    for (const Case& c : std::vector<Case>{{"1920x1080", true, 1920, 1080},
                                           {"1920 X 1080", true, 1920, 1080},
                                           {"1920*1080", true, 1920, 1080},
                                           {" 2560 x 1080 \r\n", true, 2560, 1080},
                                           {"320x240", true, 320, 240},
                                           {"16384x16384", true, 16384, 16384},
                                           {"320x239", false, 0, 0},
                                           {"100 x 100", false, 0, 0},
                                           {"1920 x", false, 0, 0},
                                           {"1920 x 1080 y", false, 0, 0},
                                           {"0001920x1080", false, 0, 0},
                                           {"-1920x1080", false, 0, 0}}) {
        int w = 0;
        int h = 0;
        EXPECT_EQ(orvane::parse_resolution(c.text, w, h), c.ok) << c.text;
        // The numbers are compared only on success; what a refused text leaves in w and h is not
        // laid down here.
        if (c.ok) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.w, c.h)) << c.text;
        }
    }
    EXPECT_EQ(orvane::resolution_text(2560, 1080), L"2560 x 1080");
}

TEST(SettingsControls, CheckingThePagesNamesTheFirstBadField) {
    const Settings base;
    Settings out;
    std::vector<std::string> values = shown(base);
    // Unchanged texts must give back an equal record, which also shows that the spaced resolution
    // text is understood.
    orvane::SettingsCheck check = orvane::check_settings_values(base, values, out);
    ASSERT_TRUE(check.ok) << check.message;
    EXPECT_EQ(out, base);

    // The page check is more lenient than set_setting_text: it takes the quotes, the leading zeros
    // and the blank here and arrives at 50.
    values[row_of("music_volume")] = "\"0050 \"";
    values[row_of("resolution")] = "2560 x 1080";
    values[row_of("ui_scale")] = "1.5";
    ASSERT_TRUE(orvane::check_settings_values(base, values, out).ok);
    EXPECT_EQ(out.music_volume, 50);
    EXPECT_EQ(out.width, 2560);
    EXPECT_EQ(out.height, 1080);
    EXPECT_FLOAT_EQ(out.ui_scale, 1.5f);

    struct Case {
        const char* key;
        std::string value;
        int id;
        std::string message;
    };
    // Each case spoils a single row. The player name has 25 bytes, one over its limit of 24, and
    // the resolution has a message form of its own.
    for (
        const Case& c : std::vector<Case>{
            {"music_volume", "101", 1107, "\"101\" is not a valid value for music_volume. Use a number from 0 to 100."},
            {"music_volume", "", 1107, "\"\" is not a valid value for music_volume. Use a number from 0 to 100."},
            {"player_name", std::string(25, 'n'), 1111,
             "\"" + std::string(25, 'n') +
                 "\" is not a valid value for player_name. At most 24 bytes, without # and ;."},
            {"master_server", "no port", 1110,
             "\"no port\" is not a valid value for master_server. Use host:port, for example localhost:26181, or leave "
             "it empty."},
            {"resolution", "320x239", 1114,
             "The resolution \"320x239\" is not valid. Use width x height, for example 1920 x 1080 (320 x 240 up to "
             "16384 x 16384)."},
            {"window", "sideways", 1115, "\"sideways\" is not a valid value for window. "},
        }) {
        // Fresh texts for each case, so that no earlier bad value is found first.
        std::vector<std::string> v = shown(base);
        v[row_of(c.key)] = c.value;
        out = Settings();
        // 3 differs from the default 51 that the valid rows carry, so a record filled in part
        // before the failure would show.
        out.music_volume = 3;
        check = orvane::check_settings_values(base, v, out);
        EXPECT_FALSE(check.ok) << c.key;
        EXPECT_EQ(check.failedId, c.id);
        EXPECT_EQ(check.message, c.message);
        EXPECT_EQ(out.music_volume, 3);  // nothing taken over
    }
}

}  // namespace
