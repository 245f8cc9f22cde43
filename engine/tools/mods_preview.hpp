#pragma once

#include <optional>
#include <string>

namespace orvane {

struct LaunchArgs;
class GameFiles;
class ModSet;

namespace script {
struct ScriptTree;
}

// Logs the active mods in load order with their mod.ini data, the set's summary and its
// conflicts.
void log_mod_set(const ModSet& set);

// The NetScript listing of one function ("*": every function from index 1) of a loaded tree,
// headed by a comment line naming the folder. Empty when the named function does not exist
// (logged).
std::optional<std::string> script_listing_text(script::ScriptTree& tree, const std::string& folder,
                                               const std::string& function);

// Where the listing goes: the -out value when given, else the function name (or "alle" for
// "*") with ".nsa" in program_folder.
std::string script_listing_path(const char* out, const std::string& function, const std::string& program_folder);

// The "mods" preview view: no window, a command-line mod tool. 1 when the named function
// does not exist, else 0.
int run_mods_preview(LaunchArgs& args, GameFiles& files);

}  // namespace orvane
