#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/keyed_hash.hpp"
#include "world/population.hpp"

namespace orvane::interact {

struct QuestEntry {
    std::int32_t id = 0;
    std::int32_t order = -1;  // -1: not in the book
    std::int32_t state = 0;   // 0 open, 1 solved, 2 failed
    std::string title;
    std::vector<std::string> lines;
    bool target_is_cell = false;
    std::int32_t target_x = 0;
    std::int32_t target_y = 0;
    std::int32_t target_level = 0;
    // Looked up every frame for the compass: kept with its key.
    game::KeyedName target_name;
    bool operator==(const QuestEntry&) const = default;
};

// What the book holds at most, whatever a mod's scripts ask for: quests, and log lines of one
// quest. The first refusal of each kind is logged.
inline constexpr std::size_t quest_entry_limit = 4096;
inline constexpr std::size_t quest_line_limit = 256;

// The player's quest book: every quest the scripts touched, in the order first touched.
class QuestLog {
public:
    // The entry of the id, appended when absent; ids of 0 or less, and new ids once the book is
    // full, have none (null).
    QuestEntry* entry(std::int32_t id);
    QuestEntry* find(std::int32_t id);
    const QuestEntry* find(std::int32_t id) const;
    void set_state(std::int32_t id, std::int32_t state);
    void set_text(std::int32_t id, std::int32_t kind, const std::string& text);
    void set_target_cell(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t level);
    void set_target_name(std::int32_t id, const std::string& name);
    std::vector<const QuestEntry*> sorted_entries() const;
    std::int32_t open_count() const;
    // The quest book of an imported native save: renumbered from 0 in the stored order.
    void restore(const std::vector<QuestEntry>& saved);

    // Numbers the entries in the book 0, 1, ... in their order, and the counter after them.
    void renumber();
    // Builds the look-up by id again; needed after `entries` was changed other than through the
    // operations above.
    void reindex();

    std::vector<QuestEntry> entries;
    std::int32_t next_order = 0;

private:
    std::unordered_map<std::int32_t, std::size_t, KeyedIntHash> index;
    unsigned refusals_logged = 0;
};

}  // namespace orvane::interact
