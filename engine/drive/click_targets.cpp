/*
 * Accepts a name by exact match against the header's tables or by prefix alone, so "hud:" with
 * nothing or anything at all behind it passes.
 */
#include "drive/click_targets.hpp"

namespace orvane::flow {

bool is_click_target(const std::string& name) {
    for (const char* prefix : {"hud:", "hero:", "saves:row:", "answer:"}) {
        if (name.rfind(prefix, 0) == 0) return true;
    }
    if (name == enemy_target) return true;
    for (const FixedTarget& t : fixed_targets) {
        if (name == t.name) return true;
    }
    for (const char* entry : main_menu_entries) {
        if (name == entry) return true;
    }
    return false;
}

}  // namespace orvane::flow
