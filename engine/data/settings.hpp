#pragma once

#include <cstdint>
#include <string>

namespace orvane {

// The user settings of orvane.ini with their defaults.
struct Settings {
    // No public master server exists for this engine: the default is one run on this machine.
    static constexpr const char* default_master_server = "localhost:26181";

    std::int32_t detail_level = 2;
    std::int32_t map_alpha = 127;
    std::int32_t sfx_volume = 64;
    std::int32_t voice_volume = 64;
    std::int32_t pickup_anim = 1;
    std::int32_t pickup_auto = 0;
    std::int32_t sound = 1;
    std::int32_t sound_quality = 2;
    std::int32_t auto_track = 1;
    std::int32_t autosave = 1;
    std::int32_t explore_map = 1;
    std::int32_t violence = 0;
    std::int32_t fsaa = 0;
    std::int32_t net_speed = 2;
    std::int32_t width = 1280;
    std::int32_t height = 720;
    std::uint8_t window_mode = 0;  // 0 windowed, 1 borderless, 2 exclusive
    bool vsync = true;
    float ui_scale = 0.0f;  // 0 = automatic
    bool ui_integer = false;
    std::int32_t music_volume = 51;
    bool original_mode = false;
    bool skip_intro = true;
    std::string renderer = "auto";  // "auto", "d3d9" or "gdi"
    std::string master_server = default_master_server;
    std::string player_name;
    std::int32_t net_port = 26180;

    Settings() = default;
    Settings(const Settings&) = default;
    Settings& operator=(const Settings&) = default;
    bool operator==(const Settings&) const = default;
};

// orvane.ini in the program's folder.
std::string settings_path();
// False when the file is missing or cannot be read; the record is then unchanged.
bool load_settings(const std::string& path, Settings& settings);
// base with every valid line of text applied.
Settings parse_settings(const std::string& text, Settings base);
// Writes the file through a temporary file beside it, so a failed write keeps the old one.
bool save_settings(const std::string& path, const Settings& settings);
std::string format_settings(const Settings& settings);
// A whole base-10 integer as strtol reads it; out is written only on success.
bool parse_setting_int(const std::string& value, std::int32_t& out);
std::string trim_setting(const std::string& s);

}  // namespace orvane
