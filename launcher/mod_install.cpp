#include "launcher/mod_install.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <map>
#include <utility>
#include <vector>

#include "data/shown_name.hpp"
#include "launcher/launcher_platform.hpp"
#include "launcher/zip_archive.hpp"
#include "script/ascii_text.hpp"

namespace orvane {

namespace {

using launcher::NodeKind;

// Hidden folders an install assembles its files in; no mod folder may begin with it.
constexpr char staging_prefix[] = ".install-";

std::string child(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') return folder + "\\" + name;
    return folder + name;
}

std::string with_backslashes(std::string s) {
    for (char& c : s)
        if (c == '/') c = '\\';
    return s;
}

// Removes a folder the install made, with everything in it; links are removed, never followed.
void remove_tree(const std::string& folder) {
    for (const launcher::NodeEntry& e : launcher::list_nodes(folder)) {
        const std::string path = child(folder, e.name);
        if (e.kind == NodeKind::directory) {
            remove_tree(path);
        } else if (!launcher::remove_node_file(path)) {
            launcher::remove_empty_folder(path);
        }
    }
    launcher::remove_empty_folder(folder);
}

struct FileToWrite {
    const ZipEntry* entry;
    std::string path;  // cleaned, UTF-8, parts joined with '/'
};

ModInstallResult failed(std::string message) {
    ModInstallResult r;
    r.message = std::move(message);
    return r;
}

// In an existing mod folder, every folder on the way to a file must be a real folder and the
// file itself absent or a plain file; otherwise a write could leave the mod folder through a
// link, or fail half way.
bool fits_into(const std::string& target, const std::string& relative) {
    std::string at = target;
    std::size_t start = 0;
    for (;;) {
        std::size_t slash = relative.find('/', start);
        at = child(at, relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        NodeKind kind = launcher::node_kind(at);
        if (slash == std::string::npos) return kind == NodeKind::missing || kind == NodeKind::file;
        if (kind == NodeKind::missing) return true;
        if (kind != NodeKind::directory) return false;
        start = slash + 1;
    }
}

// A fresh hidden folder beside the target; the folder listing of the mods folder skips names
// that begin with '.'.
std::string make_staging_folder(const std::string& modsFolder, const std::string& name) {
    for (int n = 0; n < 1000; ++n) {
        std::string path = child(modsFolder, staging_prefix + name + (n ? "-" + std::to_string(n) : std::string()));
        if (launcher::create_folder(path)) return path;
    }
    return {};
}

// Moves the staged files into an existing mod folder. A file it replaces is first kept in the
// backups folder, so that a failure can put everything back as it was.
bool move_into_existing(const std::string& staging, const std::string& backups, const std::string& target,
                        const std::vector<FileToWrite>& files, std::string& failed_path) {
    struct Done {
        std::string placed;
        std::string backup;  // empty when no file was replaced
    };
    std::vector<Done> done;
    std::vector<std::string> created;
    bool ok = !backups.empty();
    for (std::size_t i = 0; ok && i < files.size(); ++i) {
        const std::string relative = with_backslashes(files[i].path);
        const std::string full = child(target, relative);
        std::size_t cut = full.find_last_of('\\');
        std::string folder = full.substr(0, cut);
        std::vector<std::string> missing;
        for (std::string f = folder; f.size() > target.size() && launcher::node_kind(f) == NodeKind::missing;
             f = f.substr(0, f.find_last_of('\\'))) {
            missing.push_back(f);
        }
        for (auto it = missing.rbegin(); ok && it != missing.rend(); ++it) {
            ok = launcher::create_folder(*it);
            if (ok) created.push_back(*it);
        }
        Done d{full, {}};
        if (ok && launcher::node_kind(full) == NodeKind::file) {
            d.backup = child(backups, std::to_string(i));
            ok = launcher::move_node(full, d.backup, false);
        }
        if (ok) ok = launcher::move_node(child(staging, relative), full, false);
        if (ok) {
            done.push_back(std::move(d));
        } else {
            if (!d.backup.empty()) launcher::move_node(d.backup, full, false);
            failed_path = files[i].path;
        }
    }
    if (ok) return true;
    if (failed_path.empty()) failed_path = files.front().path;
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
        launcher::remove_node_file(it->placed);
        if (!it->backup.empty()) launcher::move_node(it->backup, it->placed, false);
    }
    for (auto it = created.rbegin(); it != created.rend(); ++it) launcher::remove_empty_folder(*it);
    return false;
}

ModInstallResult install(const std::string& zipPath, const std::string& modsFolder, bool replace) {
    ZipArchive zip(zipPath);

    std::vector<FileToWrite> files;
    for (const ZipEntry& entry : zip.entries()) {
        // Written as it stands, such a name would be raw bytes on one system and replacement
        // characters on another.
        if (!is_well_formed_utf8(entry.name)) {
            return failed("The entry name \"" + shown_name(entry.name) +
                          "\" in the archive is not valid UTF-8. Nothing was installed.");
        }
        std::string clean;
        if (!safe_relative_path(entry.name, clean)) {
            return failed("Unsafe path in the archive: \"" + shown_name(entry.name) + "\". Nothing was installed.");
        }
        if (entry.isDir || entry.isSymlink || script::to_lower_ascii(clean).rfind("__macosx/", 0) == 0) continue;
        files.push_back({&entry, clean});
    }
    if (files.empty()) return failed("The archive contains no files.");

    std::string name;
    const std::string first = files.front().path.substr(0, files.front().path.find('/'));
    const std::wstring first_key = launcher::file_name_key(first);
    bool one_folder = true;
    for (const FileToWrite& f : files) {
        std::size_t slash = f.path.find('/');
        if (slash == std::string::npos || launcher::file_name_key(f.path.substr(0, slash)) != first_key) {
            one_folder = false;
            break;
        }
    }
    if (one_folder) {
        name = first;
        for (FileToWrite& f : files) f.path.erase(0, f.path.find('/') + 1);
    } else {
        std::string base =
            zipPath.substr(zipPath.find_last_of("\\/") == std::string::npos ? 0 : zipPath.find_last_of("\\/") + 1);
        std::size_t dot = base.find_last_of('.');
        if (dot != std::string::npos && dot != 0) base.erase(dot);
        const std::string converted = launcher::ansi_to_utf8(base);
        std::string clean;
        if (!safe_relative_path(converted, clean) || clean.find('/') != std::string::npos) {
            return failed("The archive name \"" + shown_name(converted) + "\" cannot be used as a folder name.");
        }
        name = clean;
    }

    // Two entries for one file (names that differ only in letter case, of any script, name one
    // file on Windows and for the engine's lookup): which of them would end up on disk is not the
    // archive's to say.
    std::map<std::wstring, const ZipEntry*> seen;
    for (const FileToWrite& f : files) {
        const auto [it, fresh] = seen.emplace(launcher::file_name_key(f.path), f.entry);
        if (!fresh) {
            return failed("The entries \"" + shown_name(it->second->name) + "\" and \"" + shown_name(f.entry->name) +
                          "\" name the same file. Nothing was installed.");
        }
    }

    ModInstallResult result;
    if (script::to_lower_ascii(name) == "load_order.txt" || !survives_ansi_code_page(name, result.folder)) {
        return failed("The mod folder name \"" + shown_name(name) + "\" cannot be used on this system.");
    }
    // The listing of the mods folder removes folders of this name as leftovers of a killed install.
    if (script::to_lower_ascii(name).rfind(staging_prefix, 0) == 0) {
        return failed("The mod folder name \"" + shown_name(name) +
                      "\" cannot be used on this system: names beginning with \"" + std::string(staging_prefix) +
                      "\" are kept for unfinished installs. Nothing was installed.");
    }
    // load_order.txt trims its lines and takes '#' for a switched-off mod or a comment.
    if (name[0] == '#' || name[0] == ' ' || name.back() == ' ') {
        return failed("The mod folder name \"" + shown_name(name) +
                      "\" cannot be kept in load_order.txt: it must not begin with '#' or a blank, nor end with a "
                      "blank. Nothing was installed.");
    }

    // Entries that share bytes of the file, or sizes beyond the disk, let a small archive
    // unpack to any size: both are refused before anything is written.
    std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, const ZipEntry*>> spans;
    std::uint64_t total = 0;
    for (const FileToWrite& f : files) {
        spans.push_back({zip.entry_span(*f.entry), f.entry});
        total += f.entry->uncompressedSize;
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i) {
        if (spans[i].first.first < spans[i - 1].first.second) {
            return failed("The entries \"" + shown_name(spans[i - 1].second->name) + "\" and \"" +
                          shown_name(spans[i].second->name) + "\" overlap in the archive. Nothing was installed.");
        }
    }
    if (total > install_size_limit) {
        return failed("The archive would unpack to more than 4 GiB. Nothing was installed.");
    }
    std::uint64_t free_bytes = 0;
    if (launcher::free_disk_space(launcher::ansi_to_utf8(modsFolder), free_bytes) && total > free_bytes) {
        return failed("The archive unpacks to " + std::to_string((total + 1048575) / 1048576) + " MB, but only " +
                      std::to_string(free_bytes / 1048576) +
                      " MB are free for the mods folder. Nothing was installed.");
    }

    const std::string mods = launcher::ansi_to_utf8(modsFolder);
    const std::string target = child(mods, name);
    const NodeKind target_kind = launcher::node_kind(target);
    if (target_kind != NodeKind::missing && !replace) {
        result.folderExists = true;
        result.message = "The mod folder \"" + shown_name(name) + "\" already exists.";
        return result;
    }
    if (target_kind == NodeKind::file || target_kind == NodeKind::link) {
        return failed("Could not create the mod folder " + shown_name(name) + ".");
    }

    // Check pass: a bad entry ends the install before anything is created.
    for (const FileToWrite& f : files) zip.extract(*f.entry);
    if (target_kind == NodeKind::directory) {
        for (const FileToWrite& f : files) {
            if (!fits_into(target, f.path)) return failed("Could not write " + shown_name(f.path) + ".");
        }
    }

    if (!make_directories(mods)) return failed("Could not create the mod folder " + shown_name(name) + ".");
    const std::string staging = make_staging_folder(mods, name);
    if (staging.empty()) return failed("Could not create the mod folder " + shown_name(name) + ".");
    for (const FileToWrite& f : files) {
        const std::string full = child(staging, with_backslashes(f.path));
        make_directories(full.substr(0, full.find_last_of('\\')));
        bool written = false;
        try {
            written = launcher::write_whole_file(full, zip.extract(*f.entry));
        } catch (...) {
            remove_tree(staging);
            throw;
        }
        if (!written) {
            remove_tree(staging);
            return failed("Could not write " + shown_name(f.path) + ".");
        }
    }

    if (target_kind == NodeKind::missing) {
        if (!launcher::move_node(staging, target, false)) {
            remove_tree(staging);
            return failed("Could not create the mod folder " + shown_name(name) + ".");
        }
    } else {
        std::string failed_path;
        const std::string backups = make_staging_folder(mods, name + ".replaced");
        bool moved = move_into_existing(staging, backups, target, files, failed_path);
        remove_tree(staging);
        if (!backups.empty()) remove_tree(backups);
        if (!moved) return failed("Could not write " + shown_name(failed_path) + ".");
    }
    result.ok = true;
    return result;
}

}  // namespace

ModInstallResult install_mod_from_zip(const std::string& zipPath, const std::string& modsFolder, bool replace) {
    try {
        return install(zipPath, modsFolder, replace);
    } catch (const std::exception& e) {
        return failed(std::string("Not a usable ZIP archive: ") + e.what());
    }
}

void remove_staging_folders(const std::string& modsFolder) {
    const std::string mods = launcher::ansi_to_utf8(modsFolder);
    if (mods.empty()) return;
    for (const launcher::NodeEntry& e : launcher::list_nodes(mods)) {
        if (e.kind == NodeKind::directory && e.name.rfind(staging_prefix, 0) == 0) remove_tree(child(mods, e.name));
    }
}

bool safe_relative_path(const std::string& path, std::string& out) {
    out.clear();
    if (path.empty()) return false;
    std::string p = path;
    for (char& c : p)
        if (c == '\\') c = '/';
    if (p[0] == '/') return false;
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= p.size()) {
        std::size_t slash = p.find('/', start);
        if (slash == std::string::npos) slash = p.size();
        std::string part = p.substr(start, slash - start);
        start = slash + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") return false;
        bool only_dots_and_blanks = true;
        for (char c : part) {
            auto b = static_cast<unsigned char>(c);
            if (b < 0x20 || std::string("\"*:<>?|").find(c) != std::string::npos) return false;
            if (c != '.' && c != ' ') only_dots_and_blanks = false;
        }
        if (only_dots_and_blanks || part.back() == '.' || part.back() == ' ') return false;
        if (is_reserved_device_name(part)) return false;
        parts.push_back(std::move(part));
    }
    if (parts.empty()) return false;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
    return true;
}

bool is_reserved_device_name(const std::string& part) {
    std::wstring stem = launcher::file_name_key(part.substr(0, part.find('.')));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    for (const wchar_t* device : {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"})
        if (stem == device) return true;
    // Windows counts the superscript digits one to three as port numbers too.
    return stem.size() == 4 && (stem.compare(0, 3, L"COM") == 0 || stem.compare(0, 3, L"LPT") == 0) &&
           ((stem[3] >= L'0' && stem[3] <= L'9') || stem[3] == L'\u00B9' || stem[3] == L'\u00B2' ||
            stem[3] == L'\u00B3');
}

bool survives_ansi_code_page(const std::string& utf8, std::string& ansi) { return launcher::utf8_to_ansi(utf8, ansi); }

bool make_directories(const std::string& utf8Path) {
    if (utf8Path.empty()) return false;
    if (launcher::node_kind(utf8Path) != NodeKind::missing) return true;
    std::size_t cut = utf8Path.find_last_of("\\/");
    // Index 3 or later, so that a drive root such as C:\ is never created.
    if (cut != std::string::npos && cut >= 3) make_directories(utf8Path.substr(0, cut));
    return launcher::create_folder(utf8Path) || launcher::node_kind(utf8Path) == NodeKind::directory;
}

}  // namespace orvane
