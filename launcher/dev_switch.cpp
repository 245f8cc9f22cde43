/*
 * Turns the values of the launcher's developer fields into the argument string that starts the
 * engine, driven by a single table of switches. Field texts go through check_switch_values, which
 * checks them row by row and fills a map from switch to normalized value. build_switch_string
 * later walks the same table over such a map and writes the switches out. An empty normalized
 * value means "leave the switch out" throughout, so it is a valid result and not an error.
 */
#include "launcher/dev_switch.hpp"
#include "data/file_io.hpp"

#include <cstdio>
#include <cstdlib>

namespace orvane {

namespace {

// Skips the leading dash, turns other dashes into underscores and uppercases ASCII letters:
// "-max-players" gives "IDC_DEV_MAX_PLAYERS". The text must hold at least one character, since
// reading starts at the second.
std::string control_name_of(const char* sw) {
    std::string name = "IDC_DEV_";
    for (const char* p = sw + 1; *p; ++p) {
        char c = *p;
        if (c == '-') c = '_';
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        name += c;
    }
    return name;
}

DevSwitch row(const char* sw, std::int32_t kind, std::int32_t id, double min = 0, double max = 0,
              std::vector<Choice> choices = {}, bool leftOut = false) {
    return DevSwitch{sw, kind, id, control_name_of(sw), min, max, std::move(choices), leftOut};
}

// %g drops trailing zeros, so limits read naturally in messages: 0.25 stays "0.25" and 0 prints as
// "0".
std::string format_g(double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

}  // namespace

// The row order matters twice: check_switch_values pairs values with rows by position, and
// build_switch_string emits switches in this order. A row inserted here therefore also shifts the
// positions callers must fill. The table is built on the first call and lives until the program
// ends, so references to its rows stay valid.
const std::vector<DevSwitch>& dev_switches() {
    using namespace control_kind;
    static const std::vector<DevSwitch> table{
        // Classes 2-5, 8 and 9 are shown with the game's own names where the game is found.
        row("-class", choice, 1200, 0, 0,
            {{"", L"(main menu)"},
             {"1", L"Luminar"},
             {"2", L"Class 2"},
             {"3", L"Class 3"},
             {"4", L"Class 4"},
             {"5", L"Class 5"},
             {"6", L"Nightborn"},
             {"8", L"Class 8"},
             {"9", L"Class 9"}}),
        row("-dv", flag, 1201),
        row("-load", integer_range, 1202, 0, 99),
        row("-tp", cell, 1203),
        row("-turbo", choice, 1204, 0, 0, {{"", L"Off"}, {"4", L"4x"}, {"8", L"8x"}, {"16", L"16x"}}),
        row("-zoom", decimal, 1205, 0.25, 0, {}, true),
        row("-no-logos", flag, 1206, 0, 0, {}, true),
        row("-no-intro", flag, 1207, 0, 0, {}, true),
        row("-mute", flag, 1208),
        row("-host", flag, 1209),
        row("-join", text, 1210),
        row("-session", text, 1211),
        row("-max-players", integer_range, 1212, 2, 16),
        row("-difficulty", choice, 1213, 0, 0, {{"", L"(default)"}, {"0", L"Bronze"}, {"1", L"Silver"}}),
        row("-bind", text, 1214),
        row("-script", script_file, 1215),
        row("-script-input", flag, 1216),
        row("-realtime", flag, 1217),
        row("-shot", screenshot_file, 1218),
        row("-shot-at", decimal, 1219, 0),
        row("-quit", decimal, 1220, 0),
        row("-background", flag, 1221),
        row("-look", choice, 1222, 0, 0, {{"", L"Add-on (as 2.28)"}, {"orvane", L"First game"}}, true),
        row("-slots", integer_range, 1223, 1, 65535),
        row("-original-saves", text, 1225),
        row("-autopilot", flag, 1240),
        row("-showcase", flag, 1241),
        row("-showcase-window", text, 1242),
        row("-showcase-speed", integer_range, 1243, 1, 16),
        row("-showcase-sound", flag, 1244),
        row("-showcase-hold", flag, 1245),
        row("-routes", text, 1246),
        row("-autopilot-out", text, 1247),
    };
    return table;
}

bool parse_decimal(const std::string& text, std::int32_t& out) {
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    const std::size_t digits = text.size() - i;
    // Nine digits at most keep the result within 32 bits (999999999 is below 2147483647), so
    // strtol's result needs no overflow check. A lone "-" or an empty text has no digits and fails
    // here; out is left untouched on failure.
    if (digits < 1 || digits > 9) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    out = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
    return true;
}

// Returns true with normalized empty for a blank value or a flag of "0", and true with the text to
// pass on for any other accepted value. On failure normalized stays empty and message, which may
// be null, receives the reason.
bool check_switch_value(const DevSwitch& row, const std::string& value, std::string& normalized, std::string* message) {
    normalized.clear();
    const std::string t = trim(value);
    if (t.empty()) return true;
    if (row.kind == control_kind::flag && t == "0") return true;
    auto fail = [&](const std::string& text) {
        if (message) *message = text;
        return false;
    };
    // quote_switch_value does not escape quotation marks inside a value, so one let through here
    // would end the argument early.
    if (t.find_first_of("\"\r\n") != std::string::npos) return fail("Quotation marks are not allowed.");
    const std::string label = row.switchText;
    switch (row.kind) {
        case control_kind::flag:
            if (t != "1") return fail(label + " is a checkbox.");
            break;
        case control_kind::choice: {
            bool found = false;
            for (const Choice& c : row.choices) found = found || t == c.value;
            if (!found) return fail(label + " does not offer \"" + t + "\".");
            break;
        }
        case control_kind::integer_range: {
            std::int32_t n = 0;
            // Whole-number bounds make the message print "0 to 99" rather than "0.000000 to
            // 99.000000".
            const auto lo = static_cast<std::int64_t>(row.min);
            const auto hi = static_cast<std::int64_t>(row.max);
            if (!parse_decimal(t, n) || n < lo || n > hi) {
                return fail(label + " needs a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ".");
            }
            break;
        }
        case control_kind::decimal: {
            const std::string error =
                label + " needs a number of at least " + format_g(row.min) + " (with a dot, e.g. 1.5).";
            // strtod alone would also accept signs, exponents, hexadecimal, "inf" and "nan"; this
            // leaves only digits and dots.
            if (t.find_first_not_of("0123456789.") != std::string::npos) return fail(error);
            char* end = nullptr;
            const double v = std::strtod(t.c_str(), &end);
            // The end check catches what the character test lets through: "1.5.2" stops after
            // "1.5", and "." converts nothing. Only the lower bound applies to this kind; row.max
            // is not consulted.
            if (end != t.c_str() + t.size() || !(v >= row.min)) return fail(error);
            break;
        }
        case control_kind::cell: {
            std::string joined;
            std::size_t parts = 0;
            std::size_t start = 0;
            for (;;) {
                const std::size_t comma = t.find(',', start);
                const std::string part =
                    trim(t.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
                std::int32_t n = 0;
                if (!parse_decimal(part, n)) return fail(label + " needs CX,CY or CX,CY,E.");
                // Rebuilding the list from parsed numbers removes inner spaces and leading zeros:
                // "12, 07" becomes "12,7". A trailing comma yields an empty last part, which
                // parse_decimal rejects.
                joined += (parts++ ? "," : "") + std::to_string(n);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (parts < 2 || parts > 3) return fail(label + " needs CX,CY or CX,CY,E.");
            normalized = joined;
            return true;
        }
        // Text, script and screenshot values have no further rule and pass as trimmed.
        default:
            break;
    }
    normalized = t;
    return true;
}

std::string quote_switch_value(const std::string& value) {
    if (value.find_first_of(" \t") == std::string::npos) return value;
    std::string out = "\"" + value;
    for (std::size_t i = value.size(); i > 0 && value[i - 1] == '\\'; --i) out += '\\';
    return out + "\"";
}

std::string quote_path_argument(std::string path) {
    if (!path.empty() && (path.back() == '\\' || path.back() == '/')) path += '.';
    return "\"" + path + "\"";
}

// Follows the table's order, not the map's alphabetical one, and ignores map keys that have no
// row. Values are checked again, and one that fails is dropped silently: "-class" = "1", "-mute" =
// "1" and "-slots" = "0" give "-class 1 -mute".
std::string build_switch_string(const std::map<std::string, std::string>& switches, bool originalMode) {
    std::string out;
    for (const DevSwitch& row : dev_switches()) {
        const auto it = switches.find(row.switchText);
        if (it == switches.end() || (originalMode && row.leftOutInOriginalMode)) continue;
        std::string normalized;
        if (!check_switch_value(row, it->second, normalized, nullptr) || normalized.empty()) continue;
        if (!out.empty()) out += ' ';
        out += row.switchText;
        if (row.kind == control_kind::flag) continue;
        // The @ goes on before quoting so that it lands inside the quotation marks when the path
        // has spaces.
        if (row.kind == control_kind::script_file && normalized[0] != '@') normalized = "@" + normalized;
        out += ' ';
        out += quote_switch_value(normalized);
    }
    return out;
}

// The switches are appended as they are, since their values must already be quoted; quoting again
// would merge them into one argument.
std::string compose_engine_arguments(const std::string& gameFolder, const std::string& modsFolder,
                                     const std::string& switches) {
    std::string out = "-data " + quote_path_argument(gameFolder) + " -mods " + quote_path_argument(modsFolder);
    const std::string rest = trim(switches);
    if (!rest.empty()) out += " " + rest;
    return out;
}

std::string join_switches(const std::string& switches, const std::string& args) {
    if (args.empty()) return switches;
    return switches.empty() ? args : switches + " " + args;
}

// Stops at the first bad row, leaving its id and message in the result. By then switches already
// holds the rows before it, so use the map only when ok is true.
SwitchCheck check_switch_values(const std::vector<std::string>& values, const std::vector<bool>& unconvertible,
                                std::map<std::string, std::string>& switches) {
    SwitchCheck check;
    switches.clear();
    const std::vector<DevSwitch>& table = dev_switches();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const DevSwitch& row = table[i];
        // Set before the row's checks so that either early return reports this row; it goes back
        // to 0 once all rows pass.
        check.failedId = row.id;
        if (i < unconvertible.size() && unconvertible[i]) {
            check.message = std::string(row.switchText) + " contains characters that cannot be passed to the engine.";
            return check;
        }
        std::string normalized;
        // Rows beyond the end of values count as blank and so leave their switch out.
        if (!check_switch_value(row, i < values.size() ? values[i] : std::string(), normalized, &check.message)) {
            return check;
        }
        if (!normalized.empty()) switches[row.switchText] = normalized;
    }
    check.failedId = 0;
    check.ok = true;
    return check;
}

}  // namespace orvane
