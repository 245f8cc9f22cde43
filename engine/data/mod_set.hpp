#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvane {

// One active mod with its mod.ini values.
struct ModEntry {
    std::string folder;
    std::string path;
    bool has_ini = false;
    std::string name;
    std::string version;
    std::string author;
    std::string description;
    std::string min_engine;
};

// The active mods in load order. Built once, then shared read-only.
class ModSet {
public:
    std::string game_folder;
    std::vector<ModEntry> entries;
    std::vector<std::string> conflicts;
    std::vector<std::string> skipped;

    std::vector<std::string> mod_folders() const;
};

inline constexpr const char* engine_version = "0.15";

// Reads load_order.txt of the mods folder; never fails for a missing folder or file.
std::shared_ptr<ModSet> read_load_order(const std::string& game_folder, const std::string& mods_folder);

// The installed set, or the empty set while none is installed; never null.
std::shared_ptr<const ModSet> current_mods();
void install_mods(std::shared_ptr<const ModSet> set);

}  // namespace orvane
