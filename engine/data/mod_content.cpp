#include "data/mod_content.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <set>

#include "data/file_io.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "data/mod_text_files.hpp"
#include "data/platform_files.hpp"
#include "data/shown_name.hpp"

namespace orvane {
namespace {

constexpr int max_folder_depth = 64;
constexpr std::int64_t max_sound_number = 16777215;
constexpr std::int64_t max_record_id = 4294967295;

// Linked folders (a shared textures folder, a cloud-sync placeholder) are followed; a folder
// reached a second time is skipped, which cuts link loops and bounds the walk.
void list_files(const std::string& folder, const std::string& prefix, int depth,
                std::set<platform::FolderIdentity>& visited, std::vector<ModFileName>& out) {
    for (const platform::DirEntry& entry : platform::list_directory(folder)) {
        std::string full = join_path(folder, entry.name);
        std::string rel = prefix.empty() ? entry.name : prefix + "/" + entry.name;
        if (!entry.directory) {
            out.push_back({std::move(rel), std::move(full)});
            continue;
        }
        if (depth >= max_folder_depth) {
            log_line("Mod-Ordner %s übergangen: tiefer als %d Ebenen", shown_name(full).c_str(), max_folder_depth);
            continue;
        }
        platform::FolderIdentity id;
        if (!platform::folder_identity(full, id)) {
            log_line(LogLevel::error, "Mod-Ordner %s übergangen: nicht lesbar", shown_name(full).c_str());
            continue;
        }
        if (!visited.insert(id).second) {
            log_line("Mod-Ordner %s übergangen: schon durchsucht (Verknüpfung)", shown_name(full).c_str());
            continue;
        }
        list_files(full, rel, depth + 1, visited, out);
    }
}

bool starts_with(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

std::string slashed_lower(std::string s) {
    std::replace(s.begin(), s.end(), '\\', '/');
    return to_lower(std::move(s));
}

}  // namespace

void list_mod_files(const std::string& folder, const std::string& prefix, std::vector<ModFileName>& out) {
    std::set<platform::FolderIdentity> visited;
    platform::FolderIdentity root;
    if (platform::folder_identity(folder, root)) visited.insert(root);
    list_files(folder, prefix, 0, visited, out);
}

std::string extension_of(const std::string& text) {
    std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? std::string() : to_lower(text.substr(dot + 1));
}

std::string strip_extension(const std::string& text) {
    std::size_t dot = text.rfind('.');
    return dot == std::string::npos ? text : text.substr(0, dot);
}

std::pair<std::string, std::string> split_first(const std::string& path) {
    std::size_t slash = path.find('/');
    if (slash == std::string::npos) return {std::string(), path};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

void ModSet::add_conflict(const std::string& path, int winner, int loser) {
    const std::string& w = entries[static_cast<std::size_t>(winner)].name;
    const std::string& l = entries[static_cast<std::size_t>(loser)].name;
    conflicts.push_back(shown_name(path) + ": \"" + shown_name(w) + "\" gewinnt vor \"" + shown_name(l) + "\"");
    conflict_records.push_back({path, winner, loser});
}

void ModSet::scan_mod(int i) {
    const ModEntry& e = entries[static_cast<std::size_t>(i)];
    // The names as the log shows them.
    const std::string shown_mod = shown_name(e.name);
    const char* mod_name = shown_mod.c_str();
    std::vector<ModFileName> found;
    list_mod_files(e.path, "", found);
    std::sort(found.begin(), found.end(), [](const ModFileName& a, const ModFileName& b) {
        return a.relative != b.relative ? a.relative < b.relative : a.full < b.full;
    });

    for (const ModFileName& file : found) {
        const std::string& rel = file.relative;
        const std::string shown_rel = shown_name(rel);
        const std::string& full = file.full;
        const std::string lower = to_lower(rel);
        auto [top, rest] = split_first(lower);
        if (top.empty() && (lower == "mod.ini" || starts_with(lower, "readme") || starts_with(lower, "liesmich"))) {
            continue;
        }
        const std::string ext = extension_of(rest);
        const bool nested = rest.find('/') != std::string::npos;

        if (top == "textures" && !nested) {
            if (ext != "png" && ext != "tga") {
                log_line("Mod \"%s\": %s ist kein PNG oder TGA, übergangen", mod_name, shown_rel.c_str());
                continue;
            }
            std::string key = to_upper(strip_extension(rel.substr(rel.find('/') + 1)));
            auto it = textures.find(key);
            if (it == textures.end()) {
                textures.emplace(key, ModFile{full, i});
            } else if (it->second.mod == i) {
                // Within one mod a PNG beats a TGA of the same name, in either order.
                if (ext == "png") it->second.path = full;
            } else {
                add_conflict("textures/" + key, it->second.mod, i);
            }
        } else if (top == "models" && !nested) {
            if (ext != "grn") {
                log_line("Mod \"%s\": %s ist keine GRN-Datei, übergangen", mod_name, shown_rel.c_str());
                continue;
            }
            std::string key = to_upper(strip_extension(rel.substr(rel.rfind('/') + 1)));
            auto it = models.find(key);
            if (it == models.end()) {
                models.emplace(key, ModFile{full, i});
            } else if (it->second.mod != i) {
                add_conflict("models/" + key, it->second.mod, i);
            }
        } else if (top == "sounds" && !nested) {
            std::int64_t number = -1;
            bool ok = (ext == "wav" || ext == "mp3") && parse_int(strip_extension(rest), number) && number >= 0 &&
                      number <= max_sound_number;
            if (!ok) {
                log_line("Mod \"%s\": %s ist nicht <nummer>.wav oder <nummer>.mp3, übergangen", mod_name,
                         shown_rel.c_str());
                continue;
            }
            auto key = static_cast<std::uint32_t>(number);
            auto it = sounds.find(key);
            if (it == sounds.end()) {
                sounds.emplace(key, ModSound{full, i, ext == "mp3"});
            } else if (it->second.mod != i) {
                add_conflict("sounds/" + std::to_string(key), it->second.mod, i);
            }
        } else if (top == "text" && !nested) {
            if (ext != "txt") continue;
            std::string table = strip_extension(rest);
            std::vector<std::string> errors;
            std::vector<std::pair<std::string, std::string>> pairs;
            try {
                pairs = parse_key_text(read_text_file(full), &errors);
            } catch (const std::exception& ex) {
                errors.push_back(ex.what());
            }
            for (const std::string& error : errors)
                log_line("Mod \"%s\": %s: %s", mod_name, shown_rel.c_str(), error.c_str());
            std::map<std::string, ModText>& inner = texts[table];
            for (auto& [key, text] : pairs) {
                std::string k = to_upper(key);
                auto it = inner.find(k);
                if (it == inner.end()) {
                    inner.emplace(k, ModText{key, text, i});
                } else if (it->second.mod == i) {
                    it->second.text = text;
                } else {
                    add_conflict("text/" + table + ": " + key, it->second.mod, i);
                }
            }
        } else if (top == "tables" && !nested) {
            if (ext != "csv") continue;
            std::string table = strip_extension(rest);
            std::vector<std::vector<std::string>> rows;
            try {
                rows = parse_csv(read_text_file(full));
            } catch (const std::exception& ex) {
                log_line(LogLevel::error, "Mod \"%s\": %s: %s", mod_name, shown_rel.c_str(), ex.what());
                continue;
            }
            if (rows.empty()) continue;
            const std::vector<std::string>& header = rows[0];
            std::size_t id_column = header.size();
            for (std::size_t c = 0; c < header.size(); ++c) {
                if (to_lower(header[c]) == "id") id_column = c;
            }
            if (id_column == header.size()) {
                log_line("Mod \"%s\": %s: Spalte \"id\" fehlt, Datei übergangen", mod_name, shown_rel.c_str());
                continue;
            }
            auto& id_map = tables[table];
            for (std::size_t r = 1; r < rows.size(); ++r) {
                const std::vector<std::string>& row = rows[r];
                std::int64_t id = -1;
                if (id_column >= row.size() || !parse_int(row[id_column], id) || id < 0 || id > max_record_id) {
                    log_line("Mod \"%s\": %s Zeile %zu: keine gültige id, übergangen", mod_name, shown_rel.c_str(),
                             r + 1);
                    continue;
                }
                auto& cells = id_map[static_cast<std::uint32_t>(id)];
                std::size_t width = std::min(row.size(), header.size());
                for (std::size_t c = 0; c < width; ++c) {
                    if (c == id_column || row[c].empty() || header[c].empty()) continue;
                    std::string column = to_lower(header[c]);
                    auto it = cells.find(column);
                    if (it == cells.end()) {
                        cells.emplace(column, ModCell{header[c], row[c], i});
                    } else if (it->second.mod == i) {
                        it->second.value = row[c];
                    } else {
                        add_conflict("tables/" + table + " " + std::to_string(id) + "." + header[c], it->second.mod, i);
                    }
                }
            }
        } else if (top == "netscript") {
            if (ext != "nsa") continue;
            std::size_t slash = rest.rfind('/');
            std::string folder = slash == std::string::npos ? std::string() : rest.substr(0, slash);
            scripts[folder].push_back({full, i});
        } else {
            auto it = files.find(lower);
            if (it == files.end()) {
                files.emplace(lower, i);
            } else if (it->second != i) {
                add_conflict(rel, it->second, i);
            }
        }
    }
}

std::string ModSet::summary() const {
    std::size_t text_count = 0;
    for (const auto& [table, inner] : texts) text_count += inner.size();
    std::size_t row_count = 0;
    for (const auto& [table, ids] : tables) row_count += ids.size();
    std::size_t script_count = 0;
    for (const auto& [folder, list] : scripts) script_count += list.size();
    char buffer[256];
    std::snprintf(buffer, sizeof buffer,
                  "%zu Mods: %zu Texturen, %zu Modelle, %zu Töne, %zu Texte, %zu Tabellenzeilen, %zu Skriptdateien, "
                  "%zu Dateien",
                  entries.size(), textures.size(), models.size(), sounds.size(), text_count, row_count, script_count,
                  files.size());
    return buffer;
}

const std::string* ModSet::texture_file(const std::string& name) const {
    if (textures.empty()) return nullptr;
    auto it = textures.find(to_upper(strip_extension(name)));
    return it == textures.end() ? nullptr : &it->second.path;
}

const std::string* ModSet::model_file(const std::string& name) const {
    if (models.empty()) return nullptr;
    std::string key = to_upper(name);
    if (key.size() >= 4 && key.compare(key.size() - 4, 4, ".GRN") == 0) key.resize(key.size() - 4);
    auto it = models.find(key);
    return it == models.end() ? nullptr : &it->second.path;
}

const std::string* ModSet::sound_file(std::uint32_t number, bool* is_mp3) const {
    auto it = sounds.find(number);
    if (it == sounds.end()) return nullptr;
    if (is_mp3) *is_mp3 = it->second.is_mp3;
    return &it->second.path;
}

std::vector<std::uint32_t> ModSet::sound_numbers() const {
    std::vector<std::uint32_t> out;
    out.reserve(sounds.size());
    for (const auto& [number, sound] : sounds) out.push_back(number);
    return out;
}

std::vector<ModText> ModSet::texts_for(const std::string& table) const {
    std::vector<ModText> out;
    auto it = texts.find(to_lower(table));
    if (it == texts.end()) return out;
    out.reserve(it->second.size());
    for (const auto& [key, text] : it->second) out.push_back(text);
    return out;
}

std::vector<ModTableRow> ModSet::table_rows(const std::string& table) const {
    std::vector<ModTableRow> out;
    auto it = tables.find(to_lower(table));
    if (it == tables.end()) return out;
    for (const auto& [id, cells] : it->second) {
        ModTableRow row;
        row.id = id;
        for (const auto& [column, cell] : cells) row.cells.push_back(cell);
        out.push_back(std::move(row));
    }
    return out;
}

std::vector<ModFile> ModSet::script_files_for(const std::string& folder) const {
    std::string f = slashed_lower(folder);
    // The longest root that holds the folder is cut off, so a mod folder inside the game
    // folder still yields the path relative to the mod itself.
    std::vector<std::string> prefixes;
    prefixes.push_back(game_folder);
    for (const ModEntry& e : entries) prefixes.push_back(e.path);
    std::size_t cut = 0;
    for (const std::string& root : prefixes) {
        if (root.empty()) continue;
        std::string prefix = slashed_lower(root);
        if (prefix.back() != '/') prefix += '/';
        if (prefix.size() > cut && starts_with(f, prefix)) cut = prefix.size();
    }
    f.erase(0, cut);
    while (!f.empty() && f.back() == '/') f.pop_back();
    auto it = scripts.find(f);
    return it == scripts.end() ? std::vector<ModFile>() : it->second;
}

}  // namespace orvane
