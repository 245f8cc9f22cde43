#pragma once

// Section INTR of the save payload: the interaction layer's ground items, containers, dialog
// pictures, teleporters, quest book and triggers, and the calls the game owes the scripts.

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/weapon_table.hpp"
#include "interact/quest_log.hpp"
#include "interact/trigger_set.hpp"
#include "savefile/save_payload.hpp"
#include "script/owed_calls.hpp"
#include "world/population.hpp"

namespace orvane::interact {

class Interaction;

inline constexpr std::uint32_t interaction_section_tag = save_tag("INTR");

struct SavedGroundItem {
    std::uint32_t object_id = 0;
    std::uint32_t type = 0;
    std::uint32_t kind = 0;
    std::uint32_t amount = 0;
    std::uint32_t value = 0;
    bool flag = false;
    ItemAttributeBlock attributes;
    std::uint32_t item_word = 0;
    std::vector<ItemAttributeBlock> extras;
};

struct SavedTriggerCell {
    std::uint64_t packed = 0;
    std::uint32_t index = 0;
};

struct InteractionState {
    std::vector<SavedGroundItem> ground_items;
    std::vector<std::array<float, 3>> placements;
    std::set<std::string> emptied_containers;
    std::map<std::string, std::uint32_t> dialog_pictures;
    std::map<std::uint32_t, std::string> region_dialogs;
    std::set<std::uint32_t> teleporters;
    std::vector<QuestEntry> quests;
    std::int32_t quest_order = 0;
    std::vector<Trigger> triggers;
    std::vector<SavedTriggerCell> trigger_cells;
    std::map<std::uint32_t, std::vector<TriggerArea>> areas;
    std::vector<std::pair<std::string, std::vector<std::uint32_t>>> trigger_ids;
    std::int64_t gold_handed_on = 0;
    // The quest runtime's owed calls of every kind, in queue order; a version 1 save has none.
    bool owed_calls_saved = false;
    std::vector<script::OwedCall> owed_calls;
};

// The first save version whose INTR carries the owed calls (and always fields 13 and 14).
inline constexpr std::uint32_t owed_calls_save_version = 2;

void write_item_attribute_block(std::vector<std::uint8_t>& body, const ItemAttributeBlock& block);
ItemAttributeBlock read_item_attribute_block(SaveReader& reader);

std::vector<std::uint8_t> write_interaction_state(const Interaction& interaction);
// Throws std::runtime_error with the reader's message on a bad body. version is the payload's.
InteractionState read_interaction_state(SaveReader& reader, std::uint32_t version = save_format_version);
// read_interaction_state over a whole section body; bytes left over are refused.
InteractionState read_interaction_section(ByteView body, std::uint32_t version = save_format_version);
// Refuses ground items whose world object in the loaded population is no ground item (a door, a
// lever): checked before anything of the save is applied. Items whose object is gone are left to
// the application, which drops them.
void check_ground_items(const InteractionState& state, const game::PopulationState& population);
bool is_ground_item_object(const game::WorldObject& object);
// Ground items whose object is gone, is no ground item or shows an item already are dropped. Saved
// owed calls replace the whole queue, the sector calls of the core load included.
void apply_interaction_state(Interaction& interaction, InteractionState state);
void reset_interaction_state(Interaction& interaction);

}  // namespace orvane::interact
