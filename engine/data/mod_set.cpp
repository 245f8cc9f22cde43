#include "data/mod_set.hpp"

#include <mutex>

namespace orvane {
namespace {

std::mutex& mods_lock() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const ModSet>& installed_set() {
    static std::shared_ptr<const ModSet> set;
    return set;
}

const std::shared_ptr<const ModSet>& empty_set() {
    static const std::shared_ptr<const ModSet> set = std::make_shared<const ModSet>();
    return set;
}

}  // namespace

std::vector<std::string> ModSet::mod_folders() const {
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const ModEntry& e : entries) out.push_back(e.path);
    return out;
}

// Mod loading proper is not built yet: the set is empty.
std::shared_ptr<ModSet> read_load_order(const std::string& game_folder, const std::string&) {
    auto set = std::make_shared<ModSet>();
    set->game_folder = game_folder;
    return set;
}

std::shared_ptr<const ModSet> current_mods() {
    std::lock_guard<std::mutex> lock(mods_lock());
    return installed_set() ? installed_set() : empty_set();
}

void install_mods(std::shared_ptr<const ModSet> set) {
    std::lock_guard<std::mutex> lock(mods_lock());
    installed_set() = std::move(set);
}

}  // namespace orvane
