/*
 * Logs the active mods and, when both a tree folder and a function are named, writes that
 * function's script listing to a file, all without a window. The merged script tree is turned into
 * text first, then the target path is chosen and the file written. An unknown function ends the
 * run before any file is touched.
 */
#include "tools/mods_preview.hpp"

#include <stdexcept>
#include <vector>

#include "data/file_io.hpp"
#include "data/game_files.hpp"
#include "data/log.hpp"
#include "data/mod_set.hpp"
#include "data/platform_files.hpp"
#include "data/shown_name.hpp"
#include "script/net_script_listing.hpp"
#include "script/script_tree.hpp"
#include "shell/launch_args.hpp"

namespace orvane {
namespace {

// Through a temporary file, so that a failed write never leaves a cut-off listing in place of
// an earlier one.
void write_whole_file(const std::string& path, const std::string& text) {
    // The name is only extended, so the temporary file lies in the target's own folder.
    const std::string temporary = path + ".tmp";
    try {
        write_file(temporary, std::vector<std::uint8_t>(text.begin(), text.end()));
    } catch (...) {
        // Clears away a partly written file, then passes the original error on.
        platform::remove_file(temporary);
        throw;
    }
    if (!platform::replace_file(temporary, path)) {
        platform::remove_file(temporary);
        throw std::runtime_error("Datei nicht schreibbar: " + shown_name(path));
    }
}

}  // namespace

void log_mod_set(const ModSet& set) {
    log_line("Mod-Werkzeug: %zu aktive Mods, Engine %s", set.entries.size(), engine_version);
    for (const ModEntry& mod : set.entries) {
        log_line("  %s %s von %s: %s (min_engine %s, %s)", shown_name(mod.name).c_str(),
                 shown_name(mod.version).c_str(), shown_name(mod.author).c_str(), shown_name(mod.description).c_str(),
                 mod.min_engine.empty() ? "-" : shown_name(mod.min_engine).c_str(), shown_name(mod.path).c_str());
    }
    if (!set.entries.empty()) log_line("  %s", set.summary().c_str());
    for (const std::string& conflict : set.conflicts) log_line("  Konflikt: %s", conflict.c_str());
}

std::optional<std::string> script_listing_text(script::ScriptTree& tree, const std::string& folder,
                                               const std::string& function) {
    std::string text = "; " + folder + ", aus orvane.exe -preview mods\n";
    if (function == "*") {
        const int count = static_cast<int>(tree.tables.functions.size());
        // Index 0 is not listed, in line with the lookup below, which takes any index under 1 as
        // not found. A table of size 4 yields functions 1, 2 and 3.
        for (int index = 1; index < count; ++index) {
            text += script::dump_script_tree(tree, index);
            text += '\n';
        }
        return text;
    }
    const int index = tree.tables.find_function(function);
    if (index < 1) {
        log_line("Mod-Werkzeug: Funktion \"%s\" gibt es in %s nicht", shown_name(function).c_str(),
                 shown_name(folder).c_str());
        return std::nullopt;
    }
    text += script::dump_script_tree(tree, index);
    return text;
}

std::string script_listing_path(const char* out, const std::string& function, const std::string& program_folder) {
    if (out) return out;
    // "*" is not allowed in a Windows file name, so the full listing gets a word instead. Any
    // other function name is used as it stands.
    return join_path(program_folder, (function == "*" ? std::string("alle") : function) + ".nsa");
}

int run_mods_preview(LaunchArgs&, GameFiles& files) {
    log_mod_set(*current_mods());
    const char* folder = switch_value("-tree");
    const char* function = switch_value("-function");
    // With either switch absent the mod log is the whole result, and that counts as success.
    if (!folder || !function) return 0;

    // The loader merges the mods' netscript files already.
    script::ScriptTree tree = script::load_game_script_tree(files, folder);
    const std::optional<std::string> text = script_listing_text(tree, folder, function);
    if (!text) return 1;

    const std::string path = script_listing_path(switch_value("-out"), function, module_directory());
    write_whole_file(path, *text);
    log_line("Mod-Werkzeug: %s geschrieben", shown_name(path).c_str());
    return 0;
}

}  // namespace orvane
