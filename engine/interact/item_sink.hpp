#pragma once

// What picked-up items and gold are handed to: the hero's belongings in a game, a plain bag
// otherwise.

#include <cstdint>
#include <vector>

#include "data/weapon_table.hpp"

namespace orvane::interact {

// The item record that item sinks receive and ground items hold.
struct LootItem {
    std::uint32_t type_id = 0;
    std::uint32_t kind = 0;
    std::int32_t amount = 0;  // a gold amount when above 0: such a record is money
    std::int32_t level = 0;
    bool rolled = false;
    ItemAttributeBlock attributes;
    std::uint32_t name_text = 0;
    std::vector<ItemAttributeBlock> inserted;
};

class ItemSink {
public:
    virtual ~ItemSink() = default;
    // False when the item could not be taken.
    virtual bool receive_item(const LootItem& item) = 0;
    virtual void receive_gold(std::int64_t amount) = 0;
};

}  // namespace orvane::interact
