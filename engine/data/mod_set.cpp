/*
 * Turns the lines of a load order into a ModSet and holds the set that the rest of the program
 * reads. read_load_order fetches the lines, load_mods resolves, checks and reads each folder, and
 * only then is the content of the accepted mods scanned. The finished set becomes visible through
 * install_mods, and readers take their own reference with current_mods. The installed pointer is
 * the one piece of shared mutable state here, guarded by a mutex; a set should not change once it
 * is installed, because readers use it without a lock.
 */
#include "data/mod_set.hpp"

#include <algorithm>
#include <climits>
#include <exception>
#include <mutex>
#include <unordered_set>

#include "data/file_io.hpp"
#include "data/keyed_hash.hpp"
#include "data/log.hpp"
#include "data/shown_name.hpp"

namespace orvane {
namespace {

std::mutex& mods_lock() {
    static std::mutex m;
    return m;
}

// Null until install_mods stores a set. Touch the reference only while holding mods_lock, as both
// users below do.
std::shared_ptr<const ModSet>& installed_set() {
    static std::shared_ptr<const ModSet> set;
    return set;
}

// One shared empty set for the time before an installation, so callers of current_mods need no
// null check.
const std::shared_ptr<const ModSet>& empty_set() {
    static const std::shared_ptr<const ModSet> set = ModSet::create();
    return set;
}

// Set up before main so that no reader ever races the first use.
[[maybe_unused]] const bool lock_ready = (mods_lock(), empty_set(), true);

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string backslashes(std::string s) {
    std::replace(s.begin(), s.end(), '/', '\\');
    return s;
}

const char* or_empty(bool present, const char* text) { return present ? text : ""; }

}  // namespace

std::shared_ptr<ModSet> ModSet::create() { return std::make_shared<ModSet>(); }

std::vector<std::string> ModSet::mod_folders() const {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const ModEntry& e : entries) out.push_back(e.path);
    return out;
}

// The piece behind the last line feed counts as a line too: "a\r\nb\n" gives "a", "b" and "", and
// an empty text gives one empty line. Callers therefore have to skip empty lines themselves.
std::vector<std::string> split_text_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t lf = text.find('\n', start);
        std::size_t end = lf == std::string::npos ? text.size() : lf;
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    return lines;
}

std::map<std::string, std::string> parse_ini_text(const std::string& text) {
    std::map<std::string, std::string> values;
    for (const std::string& line : split_text_lines(text)) {
        std::string t = trim(line);
        // Tested after trimming, so indented comments and section headers are skipped as well.
        if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '[') continue;
        // The first '=' separates, so a value may contain further ones: "a=b=c" gives key "a" and
        // value "b=c".
        std::size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        std::string key = to_lower(trim(t.substr(0, eq)));
        std::string value = trim(t.substr(eq + 1));
        // Removes one pair of quotes after trimming, which lets a value keep blanks at its ends.
        // The size test stops a lone quote from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (key.empty()) continue;
        values[key] = value;
    }
    return values;
}

std::string ini_value(const std::map<std::string, std::string>& values, const std::string& key,
                      const std::string& alias) {
    if (auto it = values.find(key); it != values.end()) return it->second;
    if (auto it = values.find(alias); it != values.end()) return it->second;
    return {};
}

// Reading stops at the first character that is neither digit nor dot: "1.2-beta" gives {1, 2}. An
// empty part counts as 0, so "1..2" gives {1, 0, 2}.
std::vector<int> parse_version(const std::string& text, bool* overflow) {
    std::vector<int> parts;
    int v = 0;
    bool digit_seen = false;
    bool too_big = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            // With v = 214748364 the limit below is 214748364 for d = 7, so INT_MAX itself is
            // still reached exactly; for d = 8 it drops to 214748363 and the part is clamped.
            // Further digits leave it clamped.
            int d = c - '0';
            // A number past INT_MAX stays at INT_MAX instead of wrapping.
            if (v > (INT_MAX - d) / 10) {
                v = INT_MAX;
                too_big = true;
            } else {
                v = v * 10 + d;
            }
            digit_seen = true;
        } else if (c == '.') {
            parts.push_back(v);
            v = 0;
            digit_seen = false;
        } else {
            break;
        }
    }
    // A trailing dot adds no part, so "1." gives {1}. Text without any number still gives {0}, so
    // the result is never empty.
    if (digit_seen || parts.empty()) parts.push_back(v);
    if (overflow) *overflow = too_big;
    return parts;
}

int compare_versions(const std::string& a, const std::string& b) {
    bool a_big = false;
    bool b_big = false;
    std::vector<int> x = parse_version(a, &a_big);
    std::vector<int> y = parse_version(b, &b_big);
    // Decided before the parts are compared, so "0.99999999999" is newer than "5.0" although its
    // first part is smaller.
    if (a_big != b_big) return a_big ? 1 : -1;
    for (std::size_t i = 0;; ++i) {
        if (i >= x.size() && i >= y.size()) return 0;
        // Parts compare as numbers, not text: "0.9" is older than "0.15", and "1" equals "1.0".
        int xi = i < x.size() ? x[i] : 0;
        int yi = i < y.size() ? y[i] : 0;
        if (xi != yi) return xi < yi ? -1 : 1;
    }
}

// Absolute means a drive letter with a colon or two leading separators. A path with a single
// leading separator is still joined to the mods folder.
std::string resolve_mod_folder(const std::string& mods_folder, const std::string& t) {
    bool absolute = t.size() >= 2 && (t[1] == ':' || (is_separator(t[0]) && is_separator(t[1])));
    if (absolute) return backslashes(t);
    return join_path(mods_folder, backslashes(t));
}

ModEntry read_mod_ini(const std::string& t, const std::string& p) {
    ModEntry e;
    e.folder = t;
    e.path = p;
    std::string slashed = t;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    std::size_t cut = slashed.rfind('/');
    // The last component of the folder text is the name until mod.ini supplies one that is not
    // empty.
    e.name = cut == std::string::npos ? slashed : slashed.substr(cut + 1);

    std::string ini = join_path(p, "mod.ini");
    if (!is_file(ini)) return e;
    try {
        std::map<std::string, std::string> values = parse_ini_text(read_text_file(ini));
        // Reached only after reading and parsing succeeded. If either throws, the entry keeps its
        // folder name and has_ini stays false.
        e.has_ini = true;
        if (std::string n = ini_value(values, "name", "name"); !n.empty()) e.name = n;
        e.version = ini_value(values, "version", "version");
        e.author = ini_value(values, "author", "autor");
        e.description = ini_value(values, "description", "beschreibung");
        e.min_engine = ini_value(values, "min_engine", "mindestversion");
    } catch (const std::exception& ex) {
        log_line("Mods: %s", ex.what());
    }
    return e;
}

std::shared_ptr<ModSet> load_mods(const std::string& game_folder, const std::string& mods_folder,
                                  const std::vector<std::string>& lines, const std::string& load_order_path) {
    std::shared_ptr<ModSet> set = ModSet::create();
    set->game_folder = game_folder;
    if (lines.empty()) return set;

    // The active folders' paths in lower case, looked up once a line rather than compared with
    // every entry before it.
    std::unordered_set<std::string, KeyedStringHash, std::equal_to<>> active;
    for (const std::string& line : lines) {
        std::string t = trim(line);
        if (t.empty() || t[0] == '#') continue;
        std::string p = resolve_mod_folder(mods_folder, t);
        // Compares resolved paths, so a relative and an absolute line that resolve to the same
        // text count as one folder, in any letter case.
        std::string lower = to_lower(p);
        if (active.count(lower) != 0) {
            set->skipped.push_back(shown_name(t) + ": steht doppelt in load_order.txt");
            continue;
        }
        // A NUL byte ends the path for the system: the folder before it would be scanned
        // again below every one of its own subfolders.
        if (t.find('\0') != std::string::npos || !is_directory(p)) {
            set->skipped.push_back(shown_name(t) + ": Ordner fehlt");
            continue;
        }
        ModEntry e = read_mod_ini(t, p);
        // Only a greater requirement rejects the mod: against engine 0.15, "0.16" is skipped while
        // "0.15" and "0.9" pass.
        if (!e.min_engine.empty() && compare_versions(e.min_engine, engine_version) > 0) {
            set->skipped.push_back(shown_name(e.name) + ": braucht Engine " + shown_name(e.min_engine) +
                                   ", diese ist " + engine_version);
            continue;
        }
        // Recorded only after every check has passed, so a repeated line for a rejected folder
        // reports its real reason again instead of a duplicate.
        active.insert(std::move(lower));
        set->entries.push_back(std::move(e));
    }

    // Runs after the list is complete, in load order, since scan_mod identifies a mod by its index
    // in entries.
    for (std::size_t i = 0; i < set->entries.size(); ++i) set->scan_mod(static_cast<int>(i));

    log_line("Mods: %zu aktiv (%s), Engine %s", set->entries.size(), shown_name(load_order_path).c_str(),
             engine_version);
    for (std::size_t i = 0; i < set->entries.size(); ++i) {
        const ModEntry& e = set->entries[i];
        log_line("  %zu. %s%s%s%s%s [%s]%s%s", i + 1, shown_name(e.name).c_str(), or_empty(!e.version.empty(), " "),
                 shown_name(e.version).c_str(), or_empty(!e.author.empty(), " von "), shown_name(e.author).c_str(),
                 shown_name(e.folder).c_str(), or_empty(!e.description.empty(), ": "),
                 shown_name(e.description).c_str());
    }
    for (const std::string& s : set->skipped) log_line("Mod übersprungen: %s", s.c_str());
    if (!set->entries.empty()) log_line("Mod-Inhalt: %s", set->summary().c_str());
    for (const std::string& c : set->conflicts) log_line("Mod-Konflikt: %s", c.c_str());
    return set;
}

// Each early way out passes no lines, which gives a set holding just the game folder. An
// unreadable file is logged as an error first.
std::shared_ptr<ModSet> read_load_order(const std::string& game_folder, const std::string& mods_folder) {
    if (mods_folder.empty()) return load_mods(game_folder, mods_folder, {}, {});
    std::string path = join_path(mods_folder, "load_order.txt");
    if (!is_file(path)) return load_mods(game_folder, mods_folder, {}, {});
    std::vector<std::string> lines;
    try {
        lines = split_text_lines(read_text_file(path));
    } catch (const std::exception& ex) {
        log_line(LogLevel::error, "Mods: %s", ex.what());
        return load_mods(game_folder, mods_folder, {}, {});
    }
    return load_mods(game_folder, mods_folder, lines, path);
}

// The pointer is copied under the lock, so the caller's reference keeps the set alive even if
// install_mods replaces it right afterwards. Hold on to that one copy for a whole task; two calls
// may return different sets.
std::shared_ptr<const ModSet> current_mods() {
    std::shared_ptr<const ModSet> copy;
    {
        std::lock_guard<std::mutex> lock(mods_lock());
        copy = installed_set();
    }
    return copy ? copy : empty_set();
}

// Installing null brings back the shared empty set for later current_mods calls.
void install_mods(std::shared_ptr<const ModSet> set) {
    std::lock_guard<std::mutex> lock(mods_lock());
    // The old set is released here, under the lock; readers that hold it keep it alive.
    installed_set() = std::move(set);
}

}  // namespace orvane
