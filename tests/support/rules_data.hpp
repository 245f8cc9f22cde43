#pragma once

// A game database filled by hand for the rules' tests: item rows, weapon records, creature
// rows, weapon modifiers, hero templates and a Balance.bin value block.

#include <cstdint>
#include <cstring>
#include <memory>

#include "data/game_data.hpp"

namespace orvane::test {

struct RulesData {
    static constexpr std::size_t balance_size = 4800;
    std::unique_ptr<GameData> data = std::make_unique<GameData>();

    RulesData() {
        data->items.slots.resize(8192);
        data->balance.values.assign(balance_size, 0);
        set_float(4380, 1.0f);                                        // level step
        for (std::size_t o : {32, 36, 40, 44}) set_float(o, 100.0f);  // rating divisors
        for (std::size_t o = 12; o <= 24; o += 4) set_float(o, 10.0f);
        for (std::size_t o = 48; o <= 60; o += 4) set_float(o, 100.0f);
    }

    void set_float(std::size_t offset, float v) { std::memcpy(data->balance.values.data() + offset, &v, 4); }
    void set_int(std::size_t offset, std::int32_t v) { std::memcpy(data->balance.values.data() + offset, &v, 4); }

    // A present item row of the given kind (byte 46).
    ItemSlot& item_type(std::uint32_t type, std::uint8_t kind) {
        ItemSlot& slot = data->items.slots.at(type);
        slot.present = 1;
        slot.record[46] = kind;
        return slot;
    }

    // The reference holds until the next record is added.
    WeaponRecord& weapon(std::uint32_t type, std::uint8_t weapon_kind, std::uint8_t width = 0,
                         std::uint8_t height = 0) {
        WeaponRecord w;
        w.weapon_kind = weapon_kind;
        w.width = width;
        w.height = height;
        w.values.id = type;
        data->weapons.by_id.emplace(type, data->weapons.records.size());
        data->weapons.records.push_back(w);
        return data->weapons.records.back();
    }

    CifRecord& creature(std::uint32_t id, std::array<std::uint8_t, 6> base = {10, 10, 10, 10, 10, 10}) {
        CifRecord c;
        c.id = id;
        c.creature_class = 1;
        c.base = base;
        data->creatures.by_id[id] = data->creatures.records.size();
        data->creatures.records.push_back(c);
        return data->creatures.records.back();
    }

    // A weapon-modifier record for the given item ids.
    WeaponModRecord& weapon_mod(std::initializer_list<std::uint32_t> ids) {
        WeaponModRecord m;
        std::size_t i = 0;
        for (std::uint32_t id : ids) m.values[i++] = id;
        m.values[5] = static_cast<std::uint32_t>(ids.size());
        data->weapon_mods.push_back(m);
        return data->weapon_mods.back();
    }
};

}  // namespace orvane::test
