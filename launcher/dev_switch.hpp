#pragma once

// The Developer and Autopilot pages as data: one row per engine switch, how its field is
// checked, and how the stored values become the engine's command line.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "launcher/settings_controls.hpp"

namespace orvane {

struct DevSwitch {
    const char* switchText;  // the engine switch, for example "-class"
    std::int32_t kind;       // control_kind: flag, choice, integer_range, decimal, text, script_file, ...
    std::int32_t id;
    std::string controlName;  // "IDC_DEV_" and the switch's name; for reference only
    double min;
    double max;
    std::vector<Choice> choices;
    bool leftOutInOriginalMode;
};

// The 33 rows in command-line order.
const std::vector<DevSwitch>& dev_switches();

// An optional '-' and 1 to 9 decimal digits, nothing else.
bool parse_decimal(const std::string& text, std::int32_t& out);
bool check_switch_value(const DevSwitch& row, const std::string& value, std::string& normalized, std::string* message);
std::string build_switch_string(const std::map<std::string, std::string>& switches, bool originalMode);
std::string quote_switch_value(const std::string& value);
std::string quote_path_argument(std::string path);
std::string compose_engine_arguments(const std::string& gameFolder, const std::string& modsFolder,
                                     const std::string& switches);
// The switch string with the free "More switches" text after it.
std::string join_switches(const std::string& switches, const std::string& args);

// The outcome of checking the developer fields.
struct SwitchCheck {
    bool ok = false;
    std::int32_t failedId = 0;
    std::string message;
};

// values holds one raw text per table row in table order (a flag "1" or empty, a choice its
// entry's value, other fields their ANSI text); on success switches receives every non-empty
// normalized value. unconvertible marks rows whose text could not be converted to ANSI.
SwitchCheck check_switch_values(const std::vector<std::string>& values, const std::vector<bool>& unconvertible,
                                std::map<std::string, std::string>& switches);

}  // namespace orvane
