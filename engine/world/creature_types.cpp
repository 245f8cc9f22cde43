#include "world/creature_types.hpp"

#include "data/game_data.hpp"

namespace orvane::game {

CreatureTypes::CreatureTypes(const ItemTable& items, const CreatureTable& creatures, double factor)
    : item_table(items), creature_table(creatures), speed_factor(factor), infos(8) {
    infos.max_load_factor(1.0f);
}

const CreatureTypeInfo& CreatureTypes::info(std::uint32_t t) {
    const auto it = infos.find(t);
    if (it != infos.end()) return it->second;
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
            if (slot.u32(20) != 0) i.hit_size = slot.u32(20);
        }
        if (const CifRecord* row = creature_table.find(t)) {
            i.creature_class = row->creature_class;
            i.table_flag = (row->flags & 0x10) != 0;
            i.in_table = true;
            if (row->speed_walk != 0) i.walk_speed = row->speed_walk;
            if (row->speed_run != 0) i.run_speed = row->speed_run;
        }
    }
    return infos.emplace(t, std::move(i)).first->second;
}

std::unique_ptr<CreatureTypes> create_creature_types(const GameData& data, double speed_factor) {
    return std::make_unique<CreatureTypes>(data.items, data.creatures, speed_factor);
}

}  // namespace orvane::game
