/*
 * Counts the bytes scripts make the game keep against one budget. A request that does not fit
 * triggers a recount before it is refused, and the two flags that begin_call clears hold recounts
 * and log lines to one per call.
 */
#include "script/script_memory.hpp"

#include <string>

#include "data/log.hpp"
#include "data/shown_name.hpp"

namespace orvane::script {

bool ScriptMemory::take(std::uint64_t bytes, const char* what, std::string_view name) {
    // Subtracts instead of adding, so a huge request cannot wrap around; the first test covers a
    // budget set below what is used.
    const auto fits = [&] { return used_ <= budget_ && bytes <= budget_ - used_; };
    if (!fits() && counter && !recounted_) {
        recounted_ = true;
        recount();
    }
    if (!fits()) {
        return refuse(what, name, "der Speicher der Skripte ist voll");
    }
    used_ += bytes;
    return true;
}

bool ScriptMemory::refuse(const char* what, std::string_view name, const char* reason) {
    if (!logged_) {
        logged_ = true;
        // Names of mods can be tens of kilobytes long; the start tells which one it was.
        constexpr std::size_t shown = 40;
        const std::string start(name.substr(0, shown));
        log_line("NetScript: %s \"%s%s\" verworfen, %s (%llu von %llu Bytes belegt)", what, shown_name(start).c_str(),
                 name.size() > shown ? "..." : "", reason, static_cast<unsigned long long>(used_),
                 static_cast<unsigned long long>(budget_));
    }
    return false;
}

void ScriptMemory::recount() { used_ = counter ? counter() : 0; }

}  // namespace orvane::script
