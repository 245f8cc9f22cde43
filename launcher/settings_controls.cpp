/*
 * Describes the settings window as a table and moves values between its controls and Settings as
 * text. check_settings_values walks the table, tidies each value according to its kind and hands
 * it to set_setting_text. That function lets the settings parser and formatter decide: a value
 * counts as valid only if it reads back unchanged. All changes go to a working copy, which reaches
 * the caller only when every row has passed.
 */
#include "launcher/settings_controls.hpp"

#include <cstddef>

#include "data/file_io.hpp"
#include "launcher/launcher_text.hpp"

namespace orvane {

namespace {

// Tests the half-open range from..to. An empty range fails, which is how a missing number is
// caught.
bool all_digits(const std::string& s, std::size_t from, std::size_t to) {
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

}  // namespace

// The order of the rows matters: check_settings_values pairs the value at index i with row i, so a
// caller has to collect values in this order. In a choice, the first text is the stored value and
// the second the label shown. The table is built on the first call, and the reference stays valid
// afterwards.
const std::vector<SettingsControl>& settings_controls() {
    using namespace control_kind;
    static const std::vector<SettingsControl> table{
        {"skip_intro", flag, 1100, "IDC_SKIP_INTRO", 0, 0, {}},
        {"original_mode", flag, 1101, "IDC_ORIGINAL", 0, 0, {}},
        {"autosave", flag, 1102, "IDC_AUTOSAVE", 0, 0, {}},
        {"explore_map", flag, 1103, "IDC_EXPLORE_MAP", 0, 0, {}},
        {"violence", flag, 1104, "IDC_VIOLENCE", 0, 0, {}},
        {"sound", flag, 1105, "IDC_SOUND", 0, 0, {}},
        {"sound_quality", choice, 1106, "IDC_SOUND_QUALITY", 0, 0, {{"0", L"Low"}, {"1", L"Medium"}, {"2", L"High"}}},
        {"music_volume", integer_range, 1107, "IDC_MUSIC_VOLUME", 0, 100, {}},
        {"sfx_volume", integer_range, 1108, "IDC_SFX_VOLUME", 0, 125, {}},
        {"voice_volume", integer_range, 1109, "IDC_VOICE_VOLUME", 0, 125, {}},
        {"master_server", text, 1110, "IDC_MASTER", 0, 0, {}},
        {"player_name", text, 1111, "IDC_PLAYER", 0, 0, {}},
        {"net_port", integer_range, 1112, "IDC_NETPORT", 1, 65535, {}},
        {"net_speed", choice, 1113, "IDC_NET_SPEED", 0, 0, {{"2", L"DSL"}, {"1", L"ISDN"}}},
        {"resolution", resolution, 1114, "IDC_RES", 0, 0, {}},
        {"window",
         choice,
         1115,
         "IDC_MODE",
         0,
         0,
         {{"windowed", L"Window"}, {"borderless", L"Borderless full screen"}, {"exclusive", L"Exclusive full screen"}}},
        {"renderer",
         choice,
         1116,
         "IDC_RENDERER",
         0,
         0,
         {{"auto", L"Automatic"}, {"d3d9", L"Direct3D 9"}, {"gdi", L"GDI (software)"}}},
        {"ui_scale",
         choice,
         1117,
         "IDC_SCALE",
         0,
         0,
         {{"auto", L"Auto (fit)"},
          {"1", L"1x"},
          {"1.5", L"1.5x"},
          {"2", L"2x"},
          {"2.5", L"2.5x"},
          {"3", L"3x"},
          {"4", L"4x"}}},
        {"ui_integer", flag, 1118, "IDC_INTEGER", 0, 0, {}},
        {"vsync", flag, 1119, "IDC_VSYNC", 0, 0, {}},
        {"detail_level", choice, 1120, "IDC_DETAIL", 0, 0, {{"0", L"Low"}, {"1", L"Medium"}, {"2", L"High"}}},
        {"fsaa", flag, 1121, "IDC_FSAA", 0, 0, {}},
        {"map_alpha", integer_range, 1122, "IDC_MAP_ALPHA", 0, 254, {}},
        {"pickup_auto",
         choice,
         1123,
         "IDC_PICKUP_AUTO",
         0,
         0,
         {{"0", L"Everything"}, {"1", L"Gold and unique items"}, {"2", L"Gold only"}}},
        {"pickup_anim", flag, 1124, "IDC_PICKUP_ANIM", 0, 0, {}},
        {"auto_track", flag, 1125, "IDC_AUTO_TRACK", 0, 0, {}},
    };
    return table;
}

// Formats all settings and searches the resulting lines for the key, so the answer has exactly the
// form the formatter writes. An empty result means either an empty value or an unknown key.
std::string setting_text(const Settings& settings, const std::string& key) {
    const std::string text = format_settings(settings);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::size_t eq = line.find('=');
        // A line with a '=' can't be empty, so reading line[0] after that test is in range.
        if (eq == std::string::npos || line[0] == '#') continue;
        // The split is at the first '=', so any later one remains part of the value.
        if (trim(line.substr(0, eq)) == key) return trim(line.substr(eq + 1));
    }
    return {};
}

bool set_setting_text(Settings& settings, const std::string& key, const std::string& value) {
    // A line break would end this setting's line and let the rest of the value be parsed as a
    // further setting.
    if (value.find_first_of("\r\n") != std::string::npos) return false;
    Settings result = parse_settings(key + " = " + value + "\n", settings);
    // The comparison is by exact text: a value the parser drops, clamps or the formatter spells
    // differently is refused, and settings stays as it was. Callers therefore have to pass the
    // formatter's own spelling.
    if (setting_text(result, key) != value) return false;
    settings = result;
    return true;
}

std::wstring resolution_text(std::int32_t width, std::int32_t height) {
    return std::to_wstring(width) + L" x " + std::to_wstring(height);
}

// Accepts digits, optional spaces, one of x, X or *, optional spaces and digits up to the end, so
// "800x600" and "800 * 600" both pass. width and height are written only on success.
bool parse_resolution(const std::string& text, std::int32_t& width, std::int32_t& height) {
    const std::string t = trim(text);
    std::size_t i = 0;
    const std::size_t w_start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    const std::size_t w_end = i;
    // At most six digits are let through, which keeps std::stoi below from overflowing.
    if (w_end - w_start > 6 || !all_digits(t, w_start, w_end)) return false;
    while (i < t.size() && t[i] == ' ') ++i;
    if (i >= t.size() || (t[i] != 'x' && t[i] != 'X' && t[i] != '*')) return false;
    ++i;
    while (i < t.size() && t[i] == ' ') ++i;
    const std::size_t h_start = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
    // Anything after the second number, as in "800x600a", leaves i short of the end and is
    // refused.
    if (i != t.size() || i - h_start > 6 || !all_digits(t, h_start, i)) return false;
    const std::int32_t w = std::stoi(t.substr(w_start, w_end - w_start));
    const std::int32_t h = std::stoi(t.substr(h_start));
    if (w < 320 || w > 16384 || h < 240 || h > 16384) return false;
    width = w;
    height = h;
    return true;
}

// Stops at the first value that fails and reports that control's id, leaving out untouched. Flags
// and choices are passed on exactly as given.
SettingsCheck check_settings_values(const Settings& base, const std::vector<std::string>& values, Settings& out) {
    SettingsCheck check;
    Settings work = base;
    const std::vector<SettingsControl>& table = settings_controls();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const SettingsControl& row = table[i];
        // A list shorter than the table is filled up with empty values, which are checked like the
        // others.
        std::string value = i < values.size() ? values[i] : std::string();
        if (row.kind == control_kind::resolution) {
            std::int32_t w = 0;
            std::int32_t h = 0;
            if (!parse_resolution(value, w, h)) {
                check.failedId = row.id;
                check.message = "The resolution \"" + value +
                                "\" is not valid. Use width x height, for example 1920 x 1080 (320 x 240 up to "
                                "16384 x 16384).";
                return check;
            }
            // Rebuilt without spaces, so "1920 x 1080" becomes "1920x1080" before the exact
            // comparison in set_setting_text.
            value = std::to_string(w) + "x" + std::to_string(h);
        } else if (row.kind == control_kind::integer_range || row.kind == control_kind::text) {
            value = trim_blanks_and_quotes(value);
            // Leading zeros would fail that comparison, so "0080" becomes "80". The limit of eight
            // digits keeps std::stol in range; longer or non-numeric input goes on unchanged.
            if (row.kind == control_kind::integer_range && !value.empty() && value.size() <= 8 &&
                all_digits(value, 0, value.size())) {
                value = std::to_string(std::stol(value));
            }
        }
        // The row's min and max are not tested here and serve only the hint; the verdict comes
        // from the settings parser.
        if (!set_setting_text(work, row.key, value)) {
            std::string hint;
            if (row.kind == control_kind::integer_range) {
                hint = "Use a number from " + std::to_string(row.min) + " to " + std::to_string(row.max) + ".";
            } else if (std::string(row.key) == "master_server") {
                hint = std::string("Use host:port, for example ") + Settings::default_master_server +
                       ", or leave it empty.";
            } else if (std::string(row.key) == "player_name") {
                hint = "At most 24 bytes, without # and ;.";
            }
            check.failedId = row.id;
            check.message = "\"" + value + "\" is not a valid value for " + row.key + ". " + hint;
            return check;
        }
    }
    out = work;
    check.ok = true;
    return check;
}

}  // namespace orvane
