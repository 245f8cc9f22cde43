#pragma once

// The launcher's mod list: every mod folder of the mods folder in load order, and
// load_order.txt written the way the engine reads it.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/mod_set.hpp"

namespace orvane {

// One line of the mod list: the engine's mod record plus what the launcher shows and keeps.
struct ModListEntry : ModEntry {
    bool active = false;  // switched on; written as a plain line
    bool exists = false;  // path is an existing folder

    // The mod asks for a newer engine than this launcher belongs to; the engine skips it.
    bool needs_newer_engine() const;
};

// One line of the conflict report: what both mods provide, whose version is used, whose not.
struct ConflictRow {
    std::string key;
    std::string winner;
    std::string loser;
};

// One function of a NetScript text as the script assembler reports it.
struct NetScriptFunctionName {
    std::string name;  // as written in its header line
    bool ok = false;   // the header and every record assembled
};
using NetScriptAssembler = std::function<std::vector<NetScriptFunctionName>(const std::string& text)>;

// The engine's NetScript assembler, reduced to what the conflict report uses.
std::vector<NetScriptFunctionName> assemble_net_script_names(const std::string& text);

inline constexpr const char* load_order_file_name = "load_order.txt";

std::vector<ModListEntry> load_mod_list(const std::string& modsFolder);
ModListEntry make_mod_entry(const std::string& folder, const std::string& path, bool active);
// Compares paths with A..Z folded only.
bool has_mod_path(const std::vector<ModListEntry>& list, const std::string& path);
// The pieces between line feeds; a final line feed gives no empty last piece.
std::vector<std::string> split_lines(const std::string& text);
std::string load_order_text(const std::vector<ModListEntry>& list);
// error (may be null) receives "Could not create <folder>" or "Could not write <file>".
bool save_load_order(const std::string& modsFolder, const std::vector<ModListEntry>& list, std::string* error);
// Swaps the entry with its neighbour delta places away; the new index, or index when it cannot move.
std::uint32_t move_mod(std::vector<ModListEntry>& list, std::uint32_t index, std::int32_t delta);
// Switches a freshly installed folder on: its entry refreshed in place, or a new entry just
// below the last active one. The entry's index.
std::int32_t activate_installed_mod(std::vector<ModListEntry>& list, const std::string& modsFolder,
                                    const std::string& folder);
// Which active mod wins which file, built with the engine's own mod-set rules. NetScript
// function clashes are listed when an assembler is given. Throws what the mod-set builder throws.
std::vector<ConflictRow> build_conflict_report(const std::string& gameFolder, const std::string& modsFolder,
                                               const std::vector<ModListEntry>& list,
                                               const NetScriptAssembler& assemble = {});

}  // namespace orvane
