#pragma once

#include <cstdint>
#include <vector>

#include "interact/item_sink.hpp"
#include "world/saturating_sum.hpp"

namespace orvane::interact {

// The sink of a game that has no hero to take items: keeps whatever it gets.
class ItemBag : public ItemSink {
public:
    bool receive_item(const LootItem& item) override {
        items.push_back(item);
        return true;
    }
    void receive_gold(std::int64_t amount) override { gold = game::saturating_add(gold, amount); }

    std::vector<LootItem> items;
    std::int64_t gold = 0;
};

}  // namespace orvane::interact
