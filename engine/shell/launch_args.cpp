/*
 * Holds the process's command-line words in one list and answers switch queries on it.
 * set_command_line has to run before any query; until then the list is empty, no switch is found
 * and parse returns its defaults. Pointers from switch_value point into the stored words, so
 * replacing the list invalidates them.
 */
#include "shell/launch_args.hpp"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "data/platform_system.hpp"

namespace orvane {
namespace {

std::vector<std::string>& words() {
    static std::vector<std::string> w;
    return w;
}

// A window side larger than this would make frame pictures that cannot be allocated.
constexpr std::int32_t max_side = 16384;

// "WxH" as "%dx%d" scans it (a field that does not scan keeps its value), but a number
// out of range saturates instead of being undefined.
void scan_size(const std::string& text, std::int32_t& width, std::int32_t& height) {
    auto number = [](const char* p, char** end) {
        long v = std::strtol(p, end, 10);
        // Where long has 64 bits, 5000000000 would not survive the cast; it becomes 2147483647
        // instead.
        return static_cast<std::int32_t>(std::clamp<long>(v, -2147483647L - 1, 2147483647L));
    };
    char* end = nullptr;
    const char* p = text.c_str();
    std::int32_t w = number(p, &end);
    if (end == p) return;
    width = w;
    // "800x600" sets both sides, "800" and "800x" only the width, and "x600" neither, since the
    // first number fails.
    if (*end != 'x') return;
    p = end + 1;
    std::int32_t h = number(p, &end);
    if (end != p) height = h;
}

}  // namespace

void set_command_line(std::vector<std::string> w) { words() = std::move(w); }

const std::vector<std::string>& command_line() { return words(); }

bool string_equals(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    return a.size() == n && std::memcmp(a.data(), b, n) == 0;
}

bool has_switch(const char* name) {
    const auto& w = words();
    for (std::size_t i = 1; i < w.size(); ++i) {
        if (string_equals(w[i], name)) return true;
    }
    return false;
}

const char* switch_value(const char* name) {
    const auto& w = words();
    // A name that is the last word has no value and is passed over. The next word is returned even
    // if it looks like a switch.
    for (std::size_t i = 1; i + 1 < w.size(); ++i) {
        if (string_equals(w[i], name)) return w[i + 1].c_str();
    }
    return nullptr;
}

LaunchArgs LaunchArgs::parse() {
    LaunchArgs a;
    const auto& w = words();
    for (std::size_t i = 1; i < w.size(); ++i) {
        const std::string& s = w[i];
        bool has_value = i + 1 < w.size();
        // Takes no value, so it is tested before has_value and also works as the last word.
        if (string_equals(s, "-background")) {
            platform::set_env("ORVANE_BACKGROUND", "1");
            continue;
        }
        if (!has_value) continue;
        const std::string& v = w[i + 1];
        if (string_equals(s, "-data")) {
            a.data_dir = v;
        } else if (string_equals(s, "-mods")) {
            a.mods_dir = v;
        } else if (string_equals(s, "-preview")) {
            a.preview_name = v;
        } else if (string_equals(s, "-shot")) {
            a.shot_path = v;
        } else if (string_equals(s, "-res")) {
            scan_size(v, a.width, a.height);
        } else if (string_equals(s, "-quit")) {
            a.quit_after = std::atof(v.c_str());
        } else if (string_equals(s, "-shot-at")) {
            a.shot_at = std::atof(v.c_str());
        } else {
            // An unknown word moves on by one only. A known switch swallows its value: "-data
            // -mods x" sets data_dir to "-mods" and leaves mods_dir empty.
            continue;
        }
        ++i;  // the value is consumed
    }
    // Runs after scanning, so "-res 0x99999" ends as 320 by 16384.
    a.width = std::clamp(a.width, 320, max_side);
    a.height = std::clamp(a.height, 240, max_side);
    return a;
}

}  // namespace orvane
