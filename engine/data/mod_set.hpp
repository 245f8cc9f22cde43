#pragma once

// The active mods: which folders, in which order, what their mod.ini says, what each one
// provides and where they collide. Built once at start-up, then shared read-only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

// One active mod with its mod.ini values (bytes as read, no code-page conversion).
struct ModEntry {
    std::string folder;  // the load_order.txt line, trimmed
    std::string path;    // the resolved folder: the mod's data root
    bool has_ini = false;
    std::string name;
    std::string version;
    std::string author;
    std::string description;
    std::string min_engine;
};

// A file a mod provides; `mod` is the mod's index in ModSet::entries.
struct ModFile {
    std::string path;
    int mod = 0;
};

struct ModSound {
    std::string path;
    int mod = 0;
    bool is_mp3 = false;
};

struct ModText {
    std::string key;  // as written in the file that provided it
    std::string text;
    int mod = 0;
};

struct ModCell {
    std::string column;  // as written in the header of the file that provided it
    std::string value;
    int mod = 0;
};

struct ModConflict {
    std::string path;
    int winner = 0;
    int loser = 0;
};

struct ModTableRow {
    std::uint32_t id = 0;
    std::vector<ModCell> cells;  // ordered by the lower-case column name
};

// The active mods in load order and their content. Index 0 is the mod listed first; it
// wins wherever two mods provide the same thing.
class ModSet {
public:
    static std::shared_ptr<ModSet> create();

    std::string game_folder;
    std::vector<ModEntry> entries;
    std::vector<std::string> conflicts;
    std::vector<std::string> skipped;
    std::vector<ModConflict> conflict_records;

    std::map<std::string, ModFile> textures;  // upper-case stem
    std::map<std::string, ModFile> models;    // upper-case stem
    std::map<std::uint32_t, ModSound> sounds;
    std::map<std::string, std::map<std::string, ModText>> texts;                            // table -> upper-case key
    std::map<std::string, std::map<std::uint32_t, std::map<std::string, ModCell>>> tables;  // table -> id -> column
    std::map<std::string, std::vector<ModFile>> scripts;  // lower-case folder below netscript
    std::map<std::string, int> files;                     // lower-case relative path -> mod index

    // The path of every entry, in load order: the data roots ahead of the game folder.
    std::vector<std::string> mod_folders() const;
    // One line counting what the mods provide.
    std::string summary() const;

    // Lookups of a finished set. Names may be given in any letter case; the returned
    // pointers live as long as the set.
    const std::string* texture_file(const std::string& name) const;
    const std::string* model_file(const std::string& name) const;
    const std::string* sound_file(std::uint32_t number, bool* is_mp3 = nullptr) const;
    std::vector<std::uint32_t> sound_numbers() const;
    std::vector<ModText> texts_for(const std::string& table) const;
    std::vector<ModTableRow> table_rows(const std::string& table) const;
    std::vector<ModFile> script_files_for(const std::string& folder) const;

    // Building (only while load_mods runs): indexes entry `index`'s folder into the maps.
    // File problems are logged, never thrown.
    void scan_mod(int index);
    void add_conflict(const std::string& path, int winner, int loser);
};

// The engine's version as far as mods are concerned.
inline constexpr const char* engine_version = "0.15";

// Reads load_order.txt of the mods folder and builds the set; never fails for a missing
// folder or file.
std::shared_ptr<ModSet> read_load_order(const std::string& game_folder, const std::string& mods_folder);
// Builds a set from load-order lines, scans the active mods and logs the result.
// load_order_path is empty when there was no file.
std::shared_ptr<ModSet> load_mods(const std::string& game_folder, const std::string& mods_folder,
                                  const std::vector<std::string>& lines, const std::string& load_order_path);
// The folder a load-order line names.
std::string resolve_mod_folder(const std::string& mods_folder, const std::string& folder_text);
// The entry for a folder, with its mod.ini values when it has one; never fails.
ModEntry read_mod_ini(const std::string& folder_text, const std::string& resolved_folder);

// key = value lines; keys lower-case, sections ignored, a later key replaces an earlier one.
std::map<std::string, std::string> parse_ini_text(const std::string& text);
// The value of key when present (even empty), else of alias, else empty.
std::string ini_value(const std::map<std::string, std::string>& values, const std::string& key,
                      const std::string& alias);
// Cut at line feeds, one trailing carriage return removed per line; empty lines kept.
std::vector<std::string> split_text_lines(const std::string& text);

// The numbers of a dotted version text. A number too large for an int is stored as
// INT_MAX and reported through overflow.
std::vector<int> parse_version(const std::string& text, bool* overflow = nullptr);
// -1, 0 or 1; missing parts count as 0. A version with a number too large for an int is
// newer than every version without one.
int compare_versions(const std::string& a, const std::string& b);

// The installed set, or an empty set while none is installed; never null.
std::shared_ptr<const ModSet> current_mods();
// Makes the given set the current one; readers holding the old one keep it.
void install_mods(std::shared_ptr<const ModSet> set);

}  // namespace orvane
