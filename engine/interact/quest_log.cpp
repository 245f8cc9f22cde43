/*
 * Keeps quest entries in the order they were first touched, and gives each an order number that
 * says whether and where it shows in the book. The setters get their entry through entry(), which
 * appends a missing one, so a script call can create a quest that stays hidden. Look-ups go
 * through an index of positions that is checked against the entries and rebuilt when it does not
 * fit. An order of -1 hides an entry without removing it, so a dropped quest still counts towards
 * the limit.
 */
#include "interact/quest_log.hpp"

#include <algorithm>
#include <limits>

#include "data/log.hpp"

namespace orvane::interact {

// The pointer leads into the entries vector, and the next append may move them: use it at once and
// do not keep it.
QuestEntry* QuestLog::entry(std::int32_t id) {
    if (id <= 0) return nullptr;
    if (QuestEntry* e = find(id)) return e;
    if (entries.size() >= quest_entry_limit) {
        if ((refusals_logged & 1u) == 0) {
            refusals_logged |= 1u;
            log_line("Skript: mehr als %zu Quests im Questbuch, weitere verworfen", quest_entry_limit);
        }
        return nullptr;
    }
    QuestEntry e;
    e.id = id;
    entries.push_back(std::move(e));
    index[id] = entries.size() - 1;
    return &entries.back();
}

QuestEntry* QuestLog::find(std::int32_t id) {
    if (id <= 0) return nullptr;
    // The entries are public: a look-up that does not fit them builds the index again.
    for (int pass = 0; pass < 2; ++pass) {
        const auto it = index.find(id);
        if (it != index.end() && it->second < entries.size() && entries[it->second].id == id) {
            return &entries[it->second];
        }
        // With both sizes equal the index is taken as complete, so a miss is final. Otherwise, or
        // when the position found holds another id, the index is rebuilt and the second pass
        // decides.
        if (it == index.end() && index.size() == entries.size()) return nullptr;
        reindex();
    }
    return nullptr;
}

void QuestLog::reindex() {
    index.clear();
    // emplace keeps the first position of an id, so among duplicate ids the earliest entry is the
    // one found.
    for (std::size_t i = 0; i < entries.size(); ++i) index.emplace(entries[i].id, i);
}

// Orders 5 and 9 become 0 and 1, and the next quest added gets 2. Hidden entries keep their -1.
void QuestLog::renumber() {
    std::vector<QuestEntry*> shown;
    for (QuestEntry& e : entries) {
        if (e.order >= 0) shown.push_back(&e);
    }
    std::stable_sort(shown.begin(), shown.end(),
                     [](const QuestEntry* a, const QuestEntry* b) { return a->order < b->order; });
    next_order = 0;
    for (QuestEntry* e : shown) e->order = next_order++;
}

const QuestEntry* QuestLog::find(std::int32_t id) const { return const_cast<QuestLog*>(this)->find(id); }

void QuestLog::set_state(std::int32_t id, std::int32_t state) {
    QuestEntry* e = entry(id);
    if (e == nullptr) return;
    switch (state) {
        case 0:
            // A script that drops and adds quests for ever runs the counter to its end; the book
            // then closes its gaps rather than wrap to negative orders that it never shows.
            if (e->order == -1 && next_order == std::numeric_limits<std::int32_t>::max()) renumber();
            // A quest already in the book keeps its place when it is opened again; only a hidden
            // one goes to the end.
            if (e->order == -1) e->order = next_order++;
            e->state = 0;
            break;
        // Only the state changes here: a quest that is not in the book stays hidden, solved or
        // failed.
        case 1:
        case 2:
            e->state = state;
            break;
        // The title and the target survive the drop, so a later state 0 shows the quest again with
        // both, at the end of the book and without its old lines.
        case 3:
            e->order = -1;
            e->state = 0;
            e->lines.clear();
            break;
        default:
            break;
    }
}

// Kind 0 replaces the title; every other kind appends a line to the log until the quest holds its
// limit of lines.
void QuestLog::set_text(std::int32_t id, std::int32_t kind, const std::string& text) {
    QuestEntry* e = entry(id);
    if (e == nullptr) return;
    if (kind == 0) {
        e->title = text;
    } else if (e->lines.size() < quest_line_limit) {
        e->lines.push_back(text);
    } else if ((refusals_logged & 2u) == 0) {
        refusals_logged |= 2u;
        log_line("Skript: mehr als %zu Zeilen einer Quest, weitere verworfen", quest_line_limit);
    }
}

void QuestLog::set_target_cell(std::int32_t id, std::int32_t x, std::int32_t y, std::int32_t level) {
    QuestEntry* e = entry(id);
    if (e == nullptr) return;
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
        // A dropped quest has state 0 as well, so the order has to be checked too.
        if (e.order >= 0 && e.state == 0) ++n;
    }
    return n;
}

void QuestLog::restore(const std::vector<QuestEntry>& saved) {
    // Quests the save does not name stay as entries but leave the book.
    for (QuestEntry& e : entries) e.order = -1;
    next_order = 0;
    for (const QuestEntry& s : saved) {
        QuestEntry* e = entry(s.id);
        if (e == nullptr) continue;
        const bool old_cell = e->target_is_cell;
        const std::int32_t ox = e->target_x, oy = e->target_y, ol = e->target_level;
        // The old target is copied before the saved one overwrites it, because the choice below
        // may put it back.
        const game::KeyedName old_name = e->target_name;
        e->state = s.state;
        e->title = s.title;
        e->lines = s.lines;
        e->target_is_cell = s.target_is_cell;
        e->target_x = s.target_x;
        e->target_y = s.target_y;
        e->target_level = s.target_level;
        e->target_name = s.target_name;
        e->order = next_order++;
        // A save entry without the cell flag does not replace a target that already has a name.
        // Without such a name the coordinates decide: 120, 45 makes a cell target, 0, 0 does not.
        if (!s.target_is_cell) {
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
