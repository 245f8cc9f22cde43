// The quest and interaction half of continuing a native save: the quest state into the quest
// runtime, then the quest book, dialog pictures, emptied containers, switched triggers and the
// items on the ground into the interaction layer.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "data/keyed_hash.hpp"
#include "data/saturate_cast.hpp"
#include "interact/interaction.hpp"
#include "save/original_save.hpp"
#include "world/game_session.hpp"

namespace orvane {
namespace {

// Floor rather than a plain cast puts a coordinate just below zero into cell -1 instead of cell 0.
std::int32_t cell_of_units(double v) { return saturate_cast<std::int32_t>(std::floor(v / game::cell_world_size)); }

// Eleven bytes are needed at most: "0x", eight digits and the terminator. Small numbers are
// padded, so 0x1A2B becomes "0x00001A2B".
std::string text_number_name(std::uint32_t n) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "0x%08X", n);
    return buffer;
}

// The quest runtime's state with the save's quest flags and done functions, or the text of the
// first mismatch with the script tree.
// Whether the save's quests are the script tree's, in number and ids.
bool same_quests(const script::QuestRuntime& runtime, const OriginalQuestState& quest) {
    const script::VectorenTables& tables = runtime.tree().tables;
    if (quest.quests.size() != runtime.quest_flags().size()) return false;
    // Ids are compared position by position, so the same quests in another order count as
    // different. The import copies flags by index and relies on this.
    for (std::size_t i = 0; i < quest.quests.size(); ++i) {
        if (i >= tables.quests.size() || static_cast<std::uint32_t>(tables.quests[i].id) != quest.quests[i].id) {
            return false;
        }
    }
    return true;
}

// Returns nullptr on a match, otherwise a string literal that nobody has to free. The counts are
// compared first, then the quest ids, then the functions the save lists as done.
const char* quest_mismatch(const script::QuestRuntime& runtime, const OriginalQuestState& quest) {
    const script::VectorenTables& tables = runtime.tree().tables;
    if (quest.functionCount != runtime.done().size() || quest.quests.size() != runtime.quest_flags().size()) {
        return "Queststand passt nicht zum Skriptbaum (Zahl der Funktionen oder Quests)";
    }
    if (!same_quests(runtime, quest)) return "Queststand passt nicht zum Skriptbaum (andere Quests)";
    // Only done functions carry a name in the save, so a renamed function that was not done passes
    // unnoticed. The index is checked against both lists before either is used with it.
    for (const OriginalDoneFunction& f : quest.doneFunctions) {
        if (f.index >= tables.functions.size() || f.index >= runtime.done().size() ||
            tables.functions[f.index].name != f.name) {
            return "Queststand passt nicht zum Skriptbaum (andere Funktionen)";
        }
    }
    return nullptr;
}

// 100 becomes 1 and 101 becomes 2; every other native value falls back to 0.
std::int32_t quest_entry_state(std::uint32_t native) {
    if (native == 100) return 1;
    if (native == 101) return 2;
    return 0;
}

}  // namespace

// Besides checking, this writes the saved variables, flags and done marks into the runtime. On a
// mismatch the runtime stays untouched and one warning is added. Running it twice with the same
// save is intended: apply_imported_save repeats it once the sector scripts have settled.
void check_imported_quest_state(game::GameSession& session, const OriginalQuestState& quest,
                                std::vector<std::string>& warnings) {
    if (!quest.valid || session.quest_runtime == nullptr) return;
    script::QuestRuntime& runtime = *session.quest_runtime;
    if (const char* mismatch = quest_mismatch(runtime, quest)) {
        warnings.push_back(mismatch);
        return;
    }
    // Variables go in before the snapshot below is taken; set later, they would be missing from
    // any part of it that restore_state writes back.
    for (const OriginalVariable& v : quest.variables) {
        if (!v.name.empty()) runtime.set_variable(v.name, v.value);
    }
    script::QuestRuntimeState state = runtime.save_state();
    // Position i means the same quest on both sides because quest_mismatch has compared number and
    // ids. Done marks are only added: a function already done in the runtime stays done even if
    // the save does not list it.
    for (std::size_t i = 0; i < quest.quests.size(); ++i) state.quest_flags[i] = quest.quests[i].flags;
    for (const OriginalDoneFunction& f : quest.doneFunctions) state.done[f.index] = 1;
    runtime.restore_state(std::move(state));
}

void apply_original_quest_book(game::GameSession& session, interact::Interaction& interaction,
                               const OriginalQuestState& quest, std::vector<std::string>& warnings) {
    if (!quest.valid) return;
    std::size_t pictures = 0;
    // Pictures are taken over even when the quest book is rejected further down, since they do not
    // depend on the quest ids.
    for (const OriginalDialogName& d : quest.dialogNames) {
        if (interaction.set_dialog_picture(d.name, static_cast<std::int32_t>(d.picture))) ++pictures;
    }
    if (pictures < quest.dialogNames.size()) {
        warnings.push_back("Welt: " + std::to_string(pictures) + " von " + std::to_string(quest.dialogNames.size()) +
                           " Dialogbildern übernommen");
    }
    // A book of other quests would name quests the game lacks and that no script ever closes.
    if (!quest.bookRead || session.quest_runtime == nullptr || !same_quests(*session.quest_runtime, quest)) return;
    std::vector<interact::QuestEntry> entries;
    for (const OriginalQuestBookRecord& b : quest.book) {
        interact::QuestEntry e;
        e.id = static_cast<std::int32_t>(b.questId);
        e.state = quest_entry_state(b.state);
        if (b.title != 0) e.title = text_number_name(b.title);
        for (std::uint32_t line : b.lines) e.lines.push_back(text_number_name(line));
        // A zero in either coordinate counts as no target, just like the flag, and leaves
        // target_is_cell unset.
        if (!b.noTarget && b.x > 0 && b.y > 0) {
            e.target_is_cell = true;
            // The cap keeps large unsigned values from turning negative: 0x80000000 becomes
            // 0x7FFFFFFF.
            e.target_x = static_cast<std::int32_t>(std::min<std::uint32_t>(b.x, 0x7FFFFFFFu));
            e.target_y = static_cast<std::int32_t>(std::min<std::uint32_t>(b.y, 0x7FFFFFFFu));
            e.target_level = static_cast<std::int32_t>(std::min<std::uint32_t>(b.level, 0x7FFFFFFFu));
        }
        entries.push_back(std::move(e));
    }
    interaction.quest_log.restore(entries);
    // What the book holds now: it keeps a bounded number of quests, and a repeated id once.
    warnings.push_back("Welt: " + std::to_string(interaction.quest_log.sorted_entries().size()) +
                       " Einträge im Questbuch");
}

void apply_original_world(game::GameSession& session, interact::Interaction& interaction, const OriginalSave& save,
                          std::vector<std::string>& warnings) {
    // The quest book is applied before the world is checked, so a save whose world could not be
    // read still brings its book and dialog pictures.
    if (session.phase != 6) return;
    apply_original_quest_book(session, interaction, save.quest, warnings);
    const OriginalWorld& world = save.world;
    if (!world.valid) return;

    std::size_t emptied = 0;
    for (const OriginalObjectHead& o : world.containers) {
        // Only heads with bit 0x4000 are taken as emptied, and type 5200 is passed over even with
        // that bit set.
        if ((o.flags & 0x4000) == 0 || o.type == 5200) continue;
        // Saved objects have no direct link to the session's objects; type, cell and level
        // together form the key that connects them.
        if (interaction.mark_container_emptied(
                interact::container_key(o.type, cell_of_units(o.x), cell_of_units(o.y), o.level))) {
            ++emptied;
        }
    }

    // The world objects that name a trigger, by type, cell and level: every saved object looks up
    // its own few instead of walking the population.
    std::unordered_map<std::string, std::vector<std::size_t>, KeyedStringHash> switchable;
    // Several objects may share one key, so each key holds a list. The list stores positions in
    // population.objects; nothing may be inserted or erased there until the switching below is
    // finished.
    for (std::size_t i = 0; i < session.population.objects.size(); ++i) {
        const game::WorldObject& w = session.population.objects[i];
        if (!w.removed && !w.trigger.empty()) {
            switchable[interact::container_key(w.type, w.cell_x, w.cell_y, w.level)].push_back(i);
        }
    }
    // Levers, doors and containers bound to a trigger take the open and locked bits of the save.
    std::size_t changed = 0;
    // Applies the trigger state of one saved object to every session object with the same key. An
    // index of zero or below, or one past the saved states, means there is nothing to apply.
    auto switch_trigger = [&](const OriginalObjectHead& o) {
        if (o.triggerIndex <= 0 || static_cast<std::size_t>(o.triggerIndex) >= world.triggerStates.size()) return;
        const auto bits = static_cast<std::uint16_t>(world.triggerStates[static_cast<std::size_t>(o.triggerIndex)] &
                                                     (interact::trigger_open | interact::trigger_locked));
        const auto at =
            switchable.find(interact::container_key(o.type, cell_of_units(o.x), cell_of_units(o.y), o.level));
        if (at == switchable.end()) return;
        for (const std::size_t i : at->second) {
            game::WorldObject& w = session.population.objects[i];
            // A full trigger set takes no new trigger; the object keeps its own state.
            interact::Trigger* found = interaction.triggers.find(w.trigger.key());
            // A missing trigger is created only below the limit and then looked up again, so that
            // found stays null if it still does not exist.
            if (found == nullptr && interaction.triggers.records.size() < interact::trigger_limit) {
                interaction.triggers.trigger(w.trigger.key(), w.trigger.text());
                found = interaction.triggers.find(w.trigger.key());
            }
            if (found == nullptr) continue;
            interact::Trigger& t = *found;
            constexpr auto mask = static_cast<std::uint16_t>(interact::trigger_open | interact::trigger_locked);
            // Triggers already in the wanted state are not counted. When a container and a switch
            // share a trigger with the same saved bits, the first one changes it and the second
            // finds it equal, which makes one change.
            if ((t.state & mask) == bits) continue;
            // Only the open and locked bits are replaced; all other bits of the state survive.
            t.state = static_cast<std::uint16_t>((t.state & ~mask) | bits);
            if ((bits & interact::trigger_open) == 0) w.motion = 0;
            ++changed;
        }
    };
    for (const OriginalObjectHead& o : world.containers) switch_trigger(o);
    for (const OriginalObjectHead& o : world.switches) switch_trigger(o);
    // Runs once after both passes, because it has to see the final trigger states.
    interaction.mark_opened_objects();

    std::size_t placed = 0;
    for (const OriginalGroundItem& g : world.groundItems) {
        // The type comes straight from the save, so it is checked against the table before info()
        // is asked for it.
        if (session.creature_types == nullptr || g.head.type >= session.creature_types->item_table.size()) continue;
        const game::CreatureTypeInfo& info = session.creature_types->info(g.head.type);
        if (info.slot_state != 1) continue;
        interact::LootItem item;
        item.type_id = g.head.type;
        item.kind = info.kind;
        // For money the saved price is the amount, capped to the signed range; other items get 0.
        item.amount = interact::is_money_item_type(g.head.type)
                          ? static_cast<std::int32_t>(std::min<std::uint32_t>(g.item.own_values.price, 0x7FFFFFFFu))
                          : 0;
        item.level = g.item.own_values.level;
        item.attributes = g.item.own_values;
        item.name_text = g.item.item_word;
        item.inserted = g.item.extra_values;
        const std::size_t before = interaction.ground_items.size();
        // At the limit the remaining saved items are dropped without a warning of their own; the
        // closing line reports only how many were placed.
        if (before >= interact::ground_item_limit) break;
        interaction.place_ground_item(item, g.head.x, g.head.y, g.head.level, {0.0f, 0.0f, 0.0f});
        // Growth of the list is the proof of success: an item that place_ground_item did not add
        // is not counted.
        if (interaction.ground_items.size() > before) ++placed;
    }
    warnings.push_back("Welt: " + std::to_string(emptied) + " geleerte Behälter, " + std::to_string(placed) +
                       " Gegenstände am Boden, " + std::to_string(changed) + " Auslöser umgestellt");
}

}  // namespace orvane
