/*
 * Gathers the values of a creature type from the item table and the creature table, and keeps each
 * result after the first request. info picks a store by type number: the slot list inside the item
 * table, the row list for numbers only the creature table has, and one shared record for the rest.
 * make fills the record in all three cases.
 */
#include "world/creature_types.hpp"

#include "data/game_data.hpp"

namespace orvane::game {

CreatureTypes::CreatureTypes(const ItemTable& items, const CreatureTable& creatures, double factor)
    : item_table(items), creature_table(creatures), speed_factor(factor) {}

const CreatureTypeInfo& CreatureTypes::info(std::uint32_t t) {
    // The signed cast sends 0 and numbers with the top bit set, such as 0xFFFFFFFF (-1), to the
    // default record.
    const bool positive = static_cast<std::int32_t>(t) > 0;
    if (positive && t < item_table.size()) {
        if (by_slot_.size() < item_table.size()) by_slot_.resize(item_table.size());
        // The records sit behind pointers, so a reference returned earlier stays valid if the list
        // is resized.
        std::unique_ptr<CreatureTypeInfo>& slot = by_slot_[t];
        if (slot == nullptr) {
            slot = std::make_unique<CreatureTypeInfo>(make(t, creature_table.find(t)));
            ++cached_;
        }
        return *slot;
    }
    const CifRecord* row = positive ? creature_table.find(t) : nullptr;
    if (row == nullptr) {
        unknown_ = make(t, nullptr);
        return unknown_;
    }
    // The row's offset from the start of records is its index, so find must return a pointer into
    // that same vector.
    const auto at = static_cast<std::size_t>(row - creature_table.records.data());
    if (by_row_.size() < creature_table.records.size()) by_row_.resize(creature_table.records.size());
    std::unique_ptr<CreatureTypeInfo>& entry = by_row_[at];
    if (entry == nullptr) {
        entry = std::make_unique<CreatureTypeInfo>(make(t, row));
        ++cached_;
    }
    return *entry;
}

CreatureTypeInfo CreatureTypes::make(std::uint32_t t, const CifRecord* row) const {
    CreatureTypeInfo i;
    i.type = t;
    if (static_cast<std::int32_t>(t) > 0) {
        if (t < item_table.size()) {
            const ItemSlot& slot = item_table.at(t);
            i.slot_state = slot.present;
            i.name = slot.name();
            i.kind = slot.category();
            i.angle = slot.view().read<float>(87);
            i.texture = slot.texture();
            // A zero in the table means "not given": the defaults stay, here 50, and below 100 for
            // walking and 200 for running.
            if (slot.u32(20) != 0) i.hit_size = slot.u32(20);
        }
        if (row != nullptr) {
            i.creature_class = row->creature_class;
            i.table_flag = (row->flags & 0x10) != 0;
            i.in_table = true;
            if (row->speed_walk != 0) i.walk_speed = row->speed_walk;
            if (row->speed_run != 0) i.run_speed = row->speed_run;
        }
    }
    return i;
}

std::unique_ptr<CreatureTypes> create_creature_types(const GameData& data, double speed_factor) {
    return std::make_unique<CreatureTypes>(data.items, data.creatures, speed_factor);
}

}  // namespace orvane::game
