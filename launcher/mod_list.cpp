/*
 * Merges the load order file with the folders found on disk into one list of mods, and turns that
 * list back into the file's text. In between, entries can be moved or switched on, each edit
 * working directly on the caller's vector until save_load_order writes it out. Paths are compared
 * in ASCII lower case, which is what keeps a folder from being loaded twice. The conflict report
 * is separate: it builds a mod set from the active, existing entries and turns the clashes into
 * rows of names.
 */
#include "launcher/mod_list.hpp"

#include <algorithm>
#include <exception>
#include <map>
#include <unordered_set>

#include "data/file_io.hpp"
#include "data/keyed_hash.hpp"
#include "data/platform_files.hpp"
#include "data/shown_name.hpp"
#include "launcher/launcher_ini.hpp"
#include "launcher/mod_install.hpp"
#include "script/ascii_text.hpp"
#include "script/net_script_assembler.hpp"

namespace orvane {

// An empty min_engine asks for nothing, so it is never passed to compare_versions. Only the result
// 1 counts as newer; an equal version passes.
bool ModListEntry::needs_newer_engine() const {
    return !min_engine.empty() && compare_versions(min_engine, engine_version) == 1;
}

ModListEntry make_mod_entry(const std::string& folder, const std::string& path, bool active) {
    ModListEntry entry;
    // This assignment replaces the whole ModEntry part, folder and path included, so those two
    // have to be set after it.
    static_cast<ModEntry&>(entry) = read_mod_ini(folder, path);
    entry.folder = folder;
    entry.path = path;
    entry.active = active;
    entry.exists = is_directory(path);
    return entry;
}

bool has_mod_path(const std::vector<ModListEntry>& list, const std::string& path) {
    const std::string want = script::to_lower_ascii(path);
    return std::any_of(list.begin(), list.end(),
                       [&](const ModListEntry& e) { return script::to_lower_ascii(e.path) == want; });
}

// "a\n\nb\n" gives "a", "" and "b": blank lines inside the text are kept, and an empty text gives
// no lines. A carriage return stays at the end of its piece.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Entries come in three steps: the file's lines in their order, plain or commented, then the
// folders no line named, sorted and switched off. A missing mods folder gives an empty list.
std::vector<ModListEntry> load_mod_list(const std::string& modsFolder) {
    std::vector<ModListEntry> list;
    if (modsFolder.empty() || !is_directory(modsFolder)) return list;
    remove_staging_folders(modsFolder);
    const std::string file = join_path(modsFolder, load_order_file_name);
    std::vector<std::string> lines;
    if (is_file(file)) {
        try {
            lines = split_lines(read_text_file(file));
        } catch (const std::exception&) {
            // An unreadable file counts as a missing one: the folders are still listed below, but
            // all switched off.
            lines.clear();
        }
    }
    // The listed paths in lower case: each line and folder is looked up once instead of compared
    // with every entry listed before it.
    std::unordered_set<std::string, KeyedStringHash, std::equal_to<>> listed;
    // The first mention of a path decides its place and its state. If "Foo" is followed by "# foo"
    // and both resolve to the same path apart from case, the mod stays on.
    const auto add = [&](const std::string& folder, const std::string& path, bool active) {
        if (listed.insert(script::to_lower_ascii(path)).second) list.push_back(make_mod_entry(folder, path, active));
    };
    for (const std::string& line : lines) {
        std::string s = trim(line);
        if (s.empty()) continue;
        bool active = true;
        if (s[0] == '#') {
            s = trim(s.substr(1));
            // Only a comment that names an existing folder is a switched-off mod.
            if (s.empty() || !is_directory(resolve_mod_folder(modsFolder, s))) continue;
            active = false;
        }
        // A plain line is kept even when its folder is gone. The entry then has active set and
        // exists clear, so the mod holds its place in the order.
        add(s, resolve_mod_folder(modsFolder, s), active);
    }
    std::vector<std::string> folders;
    for (const platform::DirEntry& e : platform::list_directory(modsFolder)) {
        // Names starting with a dot stay out of this scan; such a folder gets in only through a
        // line of the file.
        if (e.directory && !e.name.empty() && e.name[0] != '.') folders.push_back(e.name);
    }
    // Sorting makes the order of new folders independent of the order in which the directory
    // listing returns them.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return script::to_lower_ascii(a) < script::to_lower_ascii(b);
    });
    // Folders already taken from the file are dropped by add, so only new ones land at the end.
    for (const std::string& name : folders) add(name, join_path(modsFolder, name), false);
    return list;
}

// A switched-on mod is written even if its folder is missing. A switched-off one without a folder
// is left out, since load_mod_list would skip that line anyway.
std::string load_order_text(const std::vector<ModListEntry>& list) {
    std::string out =
        "# re-orvaneprime load order, written by the launcher. One mod folder per line, the top line wins.\n"
        "# The engine skips lines starting with '#'; \"# <folder>\" is a mod that is switched off in the launcher.\n";
    for (const ModListEntry& e : list) {
        if (e.active) {
            out += e.folder + "\n";
        } else if (e.exists) {
            out += "# " + e.folder + "\n";
        }
    }
    return out;
}

// The folder must exist before the file can be written into it, so it is created first. error is
// touched only on failure.
bool save_load_order(const std::string& modsFolder, const std::vector<ModListEntry>& list, std::string* error) {
    if (!is_directory(modsFolder) && !platform::create_directory(modsFolder)) {
        if (error) *error = "Could not create " + shown_name(modsFolder);
        return false;
    }
    const std::string file = join_path(modsFolder, load_order_file_name);
    if (!write_text_file(file, load_order_text(list))) {
        if (error) *error = "Could not write " + shown_name(file);
        return false;
    }
    return true;
}

std::uint32_t move_mod(std::vector<ModListEntry>& list, std::uint32_t index, std::int32_t delta) {
    // The sum is signed and 64 bits wide, so index 0 with delta -1 gives -1 and is refused instead
    // of wrapping round to a huge index.
    const std::int64_t target = static_cast<std::int64_t>(index) + delta;
    if (index >= list.size() || target < 0 || target >= static_cast<std::int64_t>(list.size())) return index;
    std::swap(list[index], list[static_cast<std::size_t>(target)]);
    return static_cast<std::uint32_t>(target);
}

std::int32_t activate_installed_mod(std::vector<ModListEntry>& list, const std::string& modsFolder,
                                    const std::string& folder) {
    const std::string path = resolve_mod_folder(modsFolder, folder);
    const std::string want = script::to_lower_ascii(path);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (script::to_lower_ascii(list[i].path) == want) {
            // The entry is built anew because the install may have changed the mod's ini. The
            // folder name keeps the spelling the list already had.
            list[i] = make_mod_entry(list[i].folder, path, true);
            return static_cast<std::int32_t>(i);
        }
    }
    // With active entries at 0 and 2 the new mod goes to index 3; with none active it goes to the
    // top.
    std::size_t at = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].active) at = i + 1;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), make_mod_entry(folder, path, true));
    return static_cast<std::int32_t>(at);
}

std::vector<ConflictRow> build_conflict_report(const std::string& gameFolder, const std::string& modsFolder,
                                               const std::vector<ModListEntry>& list,
                                               const NetScriptAssembler& assemble) {
    std::vector<ConflictRow> rows;
    std::vector<std::string> names;
    for (const ModListEntry& e : list)
        if (e.active && e.exists) names.push_back(e.folder);
    if (names.empty()) return rows;

    std::shared_ptr<ModSet> set = load_mods(gameFolder, modsFolder, names, "launcher");
    // The indices refer to set->entries, not to the caller's list, which may hold inactive mods as
    // well. An index out of range gives an empty name.
    auto mod_name = [&](int index) {
        return index >= 0 && static_cast<std::size_t>(index) < set->entries.size()
                   ? set->entries[static_cast<std::size_t>(index)].name
                   : std::string();
    };
    for (const ModConflict& c : set->conflict_records) rows.push_back({c.path, mod_name(c.winner), mod_name(c.loser)});

    if (!assemble) return rows;
    // One map serves all script folders, so functions of the same name clash even when they come
    // from different folders.
    std::map<std::string, int> owner;  // lower-case function name -> mod index, over the whole report
    for (const auto& script_folder : set->scripts) {
        const std::string& folder = script_folder.first;
        for (const ModFile& file : set->script_files_for(folder)) {
            std::vector<NetScriptFunctionName> functions;
            try {
                std::vector<std::uint8_t> bytes = read_file(file.path);
                functions = assemble(std::string(bytes.begin(), bytes.end()));
            } catch (const std::exception&) {
                // A script that can't be read or assembled adds no rows, and the rest of the
                // report goes on.
                continue;
            }
            for (const NetScriptFunctionName& f : functions) {
                // A function that failed to assemble neither takes over a name nor causes a row.
                if (!f.ok) continue;
                const std::string key = script::to_lower_ascii(f.name);
                auto it = owner.find(key);
                // The engine applies the mods' script files in load order, so the later mod's function stays.
                if (it != owner.end() && it->second != file.mod) {
                    rows.push_back({"netscript " + folder + ": " + f.name, mod_name(file.mod), mod_name(it->second)});
                }
                // The newest owner is remembered: if mods 0, 1 and 2 define the same function, the
                // rows are 1 over 0 and 2 over 1. A repeat within one mod gives no row.
                owner[key] = file.mod;
            }
        }
    }
    return rows;
}

std::vector<NetScriptFunctionName> assemble_net_script_names(const std::string& text) {
    std::vector<NetScriptFunctionName> names;
    for (const script::AssembledFunction& f : script::assemble_net_script(text).functions)
        names.push_back({f.name, f.ok});
    return names;
}

}  // namespace orvane
