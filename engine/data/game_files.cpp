/*
 * Resolves relative game paths against an ordered list of root folders and recognises a game
 * folder. The constructor fills that list once, and find probes the disk along it on each call,
 * caching nothing. require is find with the empty result turned into an exception.
 */
#include "data/game_files.hpp"

#include <algorithm>
#include <stdexcept>

#include "data/file_io.hpp"
#include "data/shown_name.hpp"

namespace orvane {

GameFiles::GameFiles(const std::string& game, const std::string& mods_folder) : game_folder(game) {
    std::shared_ptr<ModSet> set = read_load_order(game_folder, mods_folder);
    roots = set->mod_folders();
    // Goes in last, so that a mod's file hides the game's file of the same path.
    roots.push_back(game_folder);
    mods = set;
    install_mods(mods);
}

std::string GameFiles::find(const std::string& relative_path) const {
    std::string p = relative_path;
    // Callers may write forward slashes; the roots are joined with backslash paths.
    std::replace(p.begin(), p.end(), '/', '\\');
    for (const std::string& root : roots) {
        std::string candidate = join_path(root, p);
        if (is_file(candidate)) return candidate;
    }
    return {};
}

std::string GameFiles::require(const std::string& relative_path) const {
    std::string found = find(relative_path);
    if (found.empty()) {
        throw std::runtime_error("Spieldatei fehlt: " + shown_name(relative_path) + " (Spielverzeichnis " +
                                 shown_name(game_folder) + ")");
    }
    return found;
}

bool is_game_folder(const std::string& folder) {
    return is_file(join_path(folder, "PAK\\texture.pak")) && is_file(join_path(folder, "World\\sectors.wldx"));
}

}  // namespace orvane
