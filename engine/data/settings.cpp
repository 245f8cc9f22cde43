/*
 * Turns ini text into a Settings value and back, and moves that text to and from disk. Reading
 * goes from load_settings through parse_settings, which splits the lines, to apply_setting, which
 * picks a check by key; a rejected value or unknown key leaves the settings as they were. Writing
 * goes from save_settings through format_settings to a temporary file that then replaces the old
 * one. One table of keys, members and ranges serves both directions for the plain integer options,
 * while the other keys are handled by name.
 */
#include "data/settings.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string_view>

#include "data/file_io.hpp"
#include "data/platform_files.hpp"

namespace orvane {
namespace {

// The pointer to member lets one loop reach a different field per row; min and max are inclusive
// and are applied on reading, not by format_settings.
struct TableRow {
    const char* key;
    std::int32_t Settings::*member;
    std::int32_t min;
    std::int32_t max;
};

// The game's option values, in file order.
constexpr TableRow table_rows[] = {
    {"detail_level", &Settings::detail_level, 0, 2},
    {"map_alpha", &Settings::map_alpha, 0, 254},
    {"sfx_volume", &Settings::sfx_volume, 0, 125},
    {"voice_volume", &Settings::voice_volume, 0, 125},
    {"pickup_anim", &Settings::pickup_anim, 0, 1},
    {"pickup_auto", &Settings::pickup_auto, 0, 2},
    {"sound", &Settings::sound, 0, 1},
    {"sound_quality", &Settings::sound_quality, 0, 2},
    {"auto_track", &Settings::auto_track, 0, 1},
    {"autosave", &Settings::autosave, 0, 1},
    {"explore_map", &Settings::explore_map, 0, 1},
    {"violence", &Settings::violence, 0, 1},
    {"fsaa", &Settings::fsaa, 0, 1},
    {"net_speed", &Settings::net_speed, 1, 2},
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }
// A fixed ASCII set avoids the locale and the undefined behaviour of std::isspace on negative char
// values.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// One "%d" conversion as scanf reads it: blanks, a sign, at least one digit. False on no
// digits or a number outside int32 (where scanf's result would be undefined).
bool scan_int(std::string_view s, std::size_t& at, std::int32_t& out) {
    while (at < s.size() && is_space(s[at])) ++at;
    bool negative = false;
    if (at < s.size() && (s[at] == '+' || s[at] == '-')) negative = s[at++] == '-';
    if (at >= s.size() || !is_digit(s[at])) return false;
    std::int64_t v = 0;
    while (at < s.size() && is_digit(s[at])) {
        v = v * 10 + (s[at++] - '0');
        // Leaving the loop here keeps v far from int64 overflow however many digits follow.
        // 2147483648 itself must pass, since a minus sign makes it the lowest int32.
        if (v > 0x80000000LL) return false;
    }
    if (negative) v = -v;
    if (v > INT32_MAX || v < INT32_MIN) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// "%dx%d%c" must give exactly two items: a number, 'x', a number and nothing after it.
bool parse_resolution(const std::string& value, std::int32_t& w, std::int32_t& h) {
    std::size_t at = 0;
    if (!scan_int(value, at, w)) return false;
    // The x must touch the first number, but scan_int skips blanks before the second: "1280x 720"
    // passes and "1280 x720" fails.
    if (at >= value.size() || value[at] != 'x') return false;
    ++at;
    if (!scan_int(value, at, h)) return false;
    return at == value.size();
}

bool parse_bool(const std::string& value, bool& out) {
    std::int32_t v = 0;
    if (!parse_setting_int(value, v) || (v != 0 && v != 1)) return false;
    out = v == 1;
    return true;
}

// Values outside the range are refused, not clamped: sfx_volume = 126 keeps the earlier volume.
bool parse_ranged(const std::string& value, std::int32_t min, std::int32_t max, std::int32_t& out) {
    std::int32_t v = 0;
    if (!parse_setting_int(value, v) || v < min || v > max) return false;
    out = v;
    return true;
}

bool valid_master_server(const std::string& value) {
    if (value.size() > 128) return false;
    for (char c : value) {
        const bool ok =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) || c == '.' || c == '-' || c == ':';
        if (!ok) return false;
    }
    return true;
}

void apply_setting(Settings& s, const std::string& key, const std::string& value) {
    if (key == "resolution") {
        std::int32_t w = 0;
        std::int32_t h = 0;
        // Width and height are committed together, and the locals absorb a width that
        // parse_resolution may write before it fails on the height.
        if (parse_resolution(value, w, h) && w >= 320 && w <= 16384 && h >= 240 && h <= 16384) {
            s.width = w;
            s.height = h;
        }
    } else if (key == "window") {
        if (value == "windowed")
            s.window_mode = 0;
        else if (value == "borderless")
            s.window_mode = 1;
        else if (value == "exclusive")
            s.window_mode = 2;
    } else if (key == "vsync") {
        parse_bool(value, s.vsync);
    } else if (key == "ui_integer") {
        parse_bool(value, s.ui_integer);
    } else if (key == "skip_intro") {
        parse_bool(value, s.skip_intro);
    } else if (key == "original_mode") {
        parse_bool(value, s.original_mode);
    } else if (key == "ui_scale") {
        if (value == "auto") {
            s.ui_scale = 0.0f;
        } else if (!value.empty()) {
            char* end = nullptr;
            const double v = std::strtod(value.c_str(), &end);
            // A NaN fails the range test and is dropped like a number outside 0.5 to 8. Since 0 is
            // refused too, only "auto" can store the automatic value here.
            if (end == value.c_str() + value.size() && v >= 0.5 && v <= 8.0) s.ui_scale = static_cast<float>(v);
        }
    } else if (key == "music_volume") {
        parse_ranged(value, 0, 100, s.music_volume);
    } else if (key == "renderer") {
        if (value == "auto" || value == "d3d9" || value == "gdi") s.renderer = value;
    } else if (key == "master_server") {
        if (valid_master_server(value)) s.master_server = value;
    } else if (key == "player_name") {
        if (value.size() <= 24) s.player_name = value;
    } else if (key == "net_port") {
        parse_ranged(value, 1, 65535, s.net_port);
    } else {
        for (const TableRow& row : table_rows) {
            if (key == row.key) {
                parse_ranged(value, row.min, row.max, s.*row.member);
                break;
            }
        }
    }
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string settings_path() { return join_path(module_directory(), "orvane.ini"); }

std::string trim_setting(const std::string& s) {
    // The carriage return is included because lines are split at the line feed alone, which leaves
    // one at the end of a CRLF line.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

bool parse_setting_int(const std::string& value, std::int32_t& out) {
    // strtol on an empty string converts nothing and leaves end at the start, which is also the
    // end, so the later end test alone would accept it as 0.
    if (value.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old ERANGE would
    // reject a good value.
    errno = 0;
    const long v = std::strtol(value.c_str(), &end, 10);
    if (end != value.c_str() + value.size()) return false;
    // long is 64 bits on some targets: a value outside int32 must not be truncated into range.
    if (errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

Settings parse_settings(const std::string& text, Settings base) {
    std::size_t start = 0;
    for (;;) {
        const std::size_t nl = text.find('\n', start);
        std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        const std::size_t comment = line.find_first_of("#;");
        // A line "vsync = 1 ; on" is cut before the semicolon and then gives key vsync and value
        // 1.
        if (comment != std::string::npos) line.resize(comment);
        // Only the first equals sign splits the line; lines without one, such as section heads,
        // are skipped.
        const std::size_t eq = line.find('=');
        if (eq != std::string::npos) {
            apply_setting(base, trim_setting(line.substr(0, eq)), trim_setting(line.substr(eq + 1)));
        }
        // The test comes after the line is applied, so a last line without a line feed still
        // counts.
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    return base;
}

bool load_settings(const std::string& path, Settings& settings) {
    if (!is_file(path)) return false;
    try {
        const std::vector<std::uint8_t> bytes = read_file(path);
        // The current settings serve as the base, so keys absent from the file keep their values,
        // and the assignment happens only after reading and parsing succeed.
        settings = parse_settings(std::string(bytes.begin(), bytes.end()), settings);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

std::string format_settings(const Settings& s) {
    std::string scale = "auto";
    if (s.ui_scale > 0.0f) {
        const double v = s.ui_scale;
        // The first call only measures. For 1.25 it returns 4, the buffer gets 5 characters to
        // hold the terminator snprintf writes, and the resize drops that one again.
        const int n = std::snprintf(nullptr, 0, "%g", v);
        scale.assign(static_cast<std::size_t>(n > 0 ? n : 0) + 1, '\0');
        std::snprintf(scale.data(), scale.size(), "%g", v);
        scale.resize(scale.size() - 1);
    }
    const char* window = s.window_mode == 1 ? "borderless" : s.window_mode == 2 ? "exclusive" : "windowed";
    const auto flag = [](bool b) { return b ? "1" : "0"; };
    const auto num = [](std::int32_t v) { return std::to_string(v); };

    std::string t;
    t += "# re-orvaneprime: Einstellungen (vom Optionsmenü geschrieben)\n";
    t += "resolution = " + num(s.width) + "x" + num(s.height) + "\n";
    t += std::string("window = ") + window + "\n";
    t += std::string("vsync = ") + flag(s.vsync) + "\n";
    t += "ui_scale = " + scale + "\n";
    t += std::string("ui_integer = ") + flag(s.ui_integer) + "\n";
    t += "music_volume = " + num(s.music_volume) + "\n";
    t += std::string("skip_intro = ") + flag(s.skip_intro) + "\n";
    t += std::string("original_mode = ") + flag(s.original_mode) + "\n";
    t += "renderer = " + s.renderer + "\n";
    t += "# Mehrspieler: Master-Server der Spielsuche als host:port. Noch festzulegen: leer lassen, dann gibt\n";
    t += "# es nur \"Direkt verbinden\" (Option -master host:port geht vor).\n";
    t += "master_server = " + s.master_server + "\n";
    t += "player_name = " + s.player_name + "\n";
    t += "net_port = " + num(s.net_port) + "\n";
    // The rows come from the table that apply_setting searches, so a row added there is both
    // written and read.
    for (const TableRow& row : table_rows) t += std::string(row.key) + " = " + num(s.*row.member) + "\n";
    return t;
}

bool save_settings(const std::string& path, const Settings& settings) {
    // The new text goes to a file beside the old one, which is replaced only once the new
    // one is complete on disk: a failed write leaves the user's settings as they were.
    const std::string text = format_settings(settings);
    const std::string temp = path + ".tmp";
    bool ok = false;
    {
        std::unique_ptr<std::FILE, FileCloser> f(platform::open_stream(temp, "wb"));
        if (!f) return false;
        ok =
            std::fwrite(text.data(), 1, text.size(), f.get()) == text.size() && platform::flush_stream_to_disk(f.get());
        // fclose runs even after a failed write, since it stands left of the && and can itself
        // report a late write error; release keeps the deleter from closing the stream twice.
        ok = std::fclose(f.release()) == 0 && ok;
    }
    if (ok) ok = platform::replace_file(temp, path);
    if (!ok) platform::remove_file(temp);
    return ok;
}

}  // namespace orvane
