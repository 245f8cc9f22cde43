#pragma once

// The Game, Graphics and Controls pages as data: which orvane.ini key each control shows and
// how its value is read. Values go through the engine's own settings writer and parser, so the
// launcher never accepts a value the engine would read differently.

#include <cstdint>
#include <string>
#include <vector>

#include "data/settings.hpp"

namespace orvane {

// Kinds of a page control, shared by the settings and the developer-switch tables.
namespace control_kind {
inline constexpr std::int32_t flag = 0;  // a check box
inline constexpr std::int32_t choice = 1;
inline constexpr std::int32_t integer_range = 2;
inline constexpr std::int32_t decimal = 3;
inline constexpr std::int32_t text = 4;
inline constexpr std::int32_t resolution = 5;
inline constexpr std::int32_t script_file = 6;
inline constexpr std::int32_t screenshot_file = 7;
inline constexpr std::int32_t cell = 8;
}  // namespace control_kind

struct Choice {
    const char* value;
    const wchar_t* label;
};

struct SettingsControl {
    const char* key;
    std::int32_t kind;
    std::int32_t id;
    const char* name;
    std::int32_t min;
    std::int32_t max;
    std::vector<Choice> choices;
};

const std::vector<SettingsControl>& settings_controls();

// The value text of one key as the engine's settings writer writes it; empty for an unknown key.
std::string setting_text(const Settings& settings, const std::string& key);
// Sets one key through the engine's parser; refused (false, record unchanged) unless the
// writer gives the value back exactly.
bool set_setting_text(Settings& settings, const std::string& key, const std::string& value);

std::wstring resolution_text(std::int32_t width, std::int32_t height);
bool parse_resolution(const std::string& text, std::int32_t& width, std::int32_t& height);

// The outcome of checking the pages' values.
struct SettingsCheck {
    bool ok = false;
    std::int32_t failedId = 0;  // the control to show when ok is false
    std::string message;        // UTF-8
};

// values holds one text per table row in table order, as the controls give them: "1"/"0" for a
// check box, the chosen entry's value for a choice, the field's text (UTF-8) otherwise. On
// success out receives base with every value applied.
SettingsCheck check_settings_values(const Settings& base, const std::vector<std::string>& values, Settings& out);

}  // namespace orvane
