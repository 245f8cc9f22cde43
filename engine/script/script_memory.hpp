#pragma once

// The memory that scripts make the game keep (names and texts of creatures, objects, triggers
// and areas, variables, dialog entries, quest-book lines), counted in bytes against one budget of
// the running game, and the count bounds of the two tables that scripts grow by name.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace orvane::script {

// Room for a full population with names several times the usual length; small enough that a
// save of a game at the budget writes and loads in a fraction of a second.
inline constexpr std::uint64_t script_memory_budget = 16ull * 1024ull * 1024ull;
inline constexpr std::size_t variable_count_limit = 65536;
inline constexpr std::size_t dialog_entry_count_limit = 65536;
// What one kept thing costs beyond its texts: its record and its index entry. An empty name or
// body is therefore not free, and a loop that adds empty ones still meets the budget.
inline constexpr std::uint64_t kept_entry_bytes = 32;

// The bytes a kept thing of the given text sizes is counted with.
inline constexpr std::uint64_t kept_bytes(std::uint64_t text_bytes) { return text_bytes + kept_entry_bytes; }

class ScriptMemory {
public:
    // True when `bytes` more fit, which are then counted. Otherwise the thing is not kept: the
    // first refusal of a top-level call logs one line naming `what` and the start of `name`. Before it refuses, the
    // memory is counted again once per call (through the counter), so that what was freed since
    // (creatures removed, areas deleted) is given back.
    bool take(std::uint64_t bytes, const char* what, std::string_view name = {});
    // A count bound was reached: logs like a refusal of take and returns false.
    bool refuse(const char* what, std::string_view name, const char* reason);
    void give_back(std::uint64_t bytes) { used_ = bytes > used_ ? 0 : used_ - bytes; }
    // A top-level call begins: it may log one refusal and count once.
    void begin_call() {
        logged_ = false;
        recounted_ = false;
    }
    // Counts what the game keeps now (after a load or at a new game): the counter's answer.
    void recount();

    std::uint64_t used() const { return used_; }
    std::uint64_t budget() const { return budget_; }
    void set_budget(std::uint64_t budget) { budget_ = budget; }
    // Counts every kept thing of the game in bytes; set by the owner of everything scripts fill.
    std::function<std::uint64_t()> counter;

private:
    std::uint64_t used_ = 0;
    std::uint64_t budget_ = script_memory_budget;
    bool logged_ = false;
    bool recounted_ = false;
};

}  // namespace orvane::script
