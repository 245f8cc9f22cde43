/*
 * Keeps one entry per quest id and decides which of them the log lists. The setters find or create
 * the entry, so text and target may arrive before the quest is started. A place number of 0 or
 * more puts an entry on the list and -1 takes it off; sorted_entries, open_count and restore all
 * rely on this.
 */
#include "script/quest_log.hpp"

#include <algorithm>

namespace orvane::interact {

QuestEntry* QuestLog::entry(std::int32_t id) {
    // Ids of 0 and below have no entry, so callers must expect null.
    if (id <= 0) return nullptr;
    if (QuestEntry* e = find(id)) return e;
    QuestEntry e;
    e.id = id;
    entries.push_back(std::move(e));
    return &entries.back();
}

QuestEntry* QuestLog::find(std::int32_t id) {
    if (id <= 0) return nullptr;
    for (QuestEntry& e : entries) {
        if (e.id == id) return &e;
    }
    return nullptr;
}

const QuestEntry* QuestLog::find(std::int32_t id) const { return const_cast<QuestLog*>(this)->find(id); }

void QuestLog::set_state(std::int32_t id, std::int32_t state) {
    QuestEntry* e = entry(id);
    if (e == nullptr) return;
    switch (state) {
        case 0:
            // A repeated start keeps the place. After state 3 a new start takes a fresh number and
            // so moves the quest to the end.
            if (e->order == -1) e->order = next_order++;
            e->state = 0;
            break;
        case 1:
        case 2:
            e->state = state;
            break;
        case 3:
            // The title and the target stay; only the place and the lines are dropped.
            e->order = -1;
            e->state = 0;
            e->lines.clear();
            break;
        default:
            break;
    }
}

void QuestLog::set_text(std::int32_t id, std::int32_t kind, const std::string& text) {
    QuestEntry* e = entry(id);
    if (e == nullptr) return;
    if (kind == 0) {
        e->title = text;
    } else {
        e->lines.push_back(text);
    }
}

void QuestLog::set_target_cell(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t level) {
    QuestEntry* e = entry(id);
    if (e == nullptr) return;
    // Cell and name exclude each other, so each setter clears what the other one wrote.
    e->target_name.clear();
    e->target_x = x;
    e->target_y = y;
    e->target_level = level;
    e->target_is_cell = true;
}

void QuestLog::set_target_name(std::int32_t id, const std::string& name) {
    QuestEntry* e = entry(id);
    if (e == nullptr) return;
    e->target_is_cell = false;
    e->target_x = e->target_y = e->target_level = 0;
    e->target_name = name;
}

std::vector<const QuestEntry*> QuestLog::sorted_entries() const {
    std::vector<const QuestEntry*> out;
    for (const QuestEntry& e : entries) {
        if (e.order >= 0) out.push_back(&e);
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const QuestEntry* a, const QuestEntry* b) { return a->order < b->order; });
    return out;
}

std::int32_t QuestLog::open_count() const {
    std::int32_t n = 0;
    for (const QuestEntry& e : entries) {
        // Entries in state 1 or 2 may still be listed but do not count as open.
        if (e.order >= 0 && e.state == 0) ++n;
    }
    return n;
}

void QuestLog::restore(const std::vector<QuestEntry>& saved) {
    // Entries absent from the saved list stay in memory but are no longer listed. The others are
    // numbered by their saved position, so ids 7 and 3 get places 0 and 1.
    for (QuestEntry& e : entries) e.order = -1;
    next_order = 0;
    for (const QuestEntry& s : saved) {
        QuestEntry* e = entry(s.id);
        if (e == nullptr) continue;
        const bool old_cell = e->target_is_cell;
        const std::int32_t ox = e->target_x, oy = e->target_y, ol = e->target_level;
        const std::string old_name = e->target_name;
        e->state = s.state;
        e->title = s.title;
        e->lines = s.lines;
        e->target_is_cell = s.target_is_cell;
        e->target_x = s.target_x;
        e->target_y = s.target_y;
        e->target_level = s.target_level;
        e->target_name = s.target_name;
        e->order = next_order++;
        if (!s.target_is_cell) {
            // When the saved target is no cell and the entry already had a named target, that
            // earlier target is put back whole. Otherwise positive coordinates such as 12, 40 make
            // it a cell.
            if (!old_name.empty()) {
                e->target_is_cell = old_cell;
                e->target_x = ox;
                e->target_y = oy;
                e->target_level = ol;
                e->target_name = old_name;
            } else {
                e->target_is_cell = s.target_x > 0 && s.target_y > 0;
            }
        }
    }
}

}  // namespace orvane::interact
