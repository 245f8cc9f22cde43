#pragma once

// Everything the hero carries: gold, a 20 x 8 backpack grid, 19 equipment slots and the item on
// the mouse cursor. Each item lives once in the item map; grid, slots and cursor hold ids.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "world/inventory_result.hpp"
#include "world/items.hpp"

namespace orvane::game {

struct PlacedItem {
    std::uint32_t id = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint16_t size = 0;  // width | height << 8

    bool operator==(const PlacedItem&) const = default;
};

struct FreePlace {
    bool found = false;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

class InventoryGrid {
public:
    InventoryGrid(std::int32_t columns, std::int32_t rows);

    std::uint32_t at(std::int32_t x, std::int32_t y) const;
    const PlacedItem* find(std::uint32_t id) const;
    // Column by column, each from the top.
    FreePlace find_free(std::uint16_t size) const;
    bool area_free(std::int32_t x, std::int32_t y, std::uint16_t size, std::uint32_t id) const;
    bool place(std::uint32_t id, std::int32_t x, std::int32_t y, std::uint16_t size);
    bool remove(std::uint32_t id);

    std::int32_t columns = 0;
    std::int32_t rows = 0;
    std::vector<std::uint32_t> cells;
    std::vector<PlacedItem> placed;  // in placing order
};

struct BackpackEntry {
    InventoryItem item;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct EquippedEntry {
    std::int32_t slot = 0;
    InventoryItem item;
};

// The save-game copy of an inventory.
struct InventorySnapshot {
    std::uint32_t gold = 0;
    std::uint32_t next_id = 0x10000;
    std::vector<BackpackEntry> backpack;
    std::vector<EquippedEntry> equipped;
    bool has_cursor_item = false;
    InventoryItem cursor_item;
};

bool slot_exists_for_class(std::int32_t slot, std::int32_t hero_class);
bool slot_accepts_kind(std::int32_t slot, const InventoryItem& item);
bool two_handed(const InventoryItem& item);

class Inventory {
public:
    static constexpr std::int32_t slot_count = 19;
    static constexpr std::int32_t backpack_columns = 20;
    static constexpr std::int32_t backpack_rows = 8;
    static constexpr std::uint32_t first_item_id = 0x10000;

    explicit Inventory(std::int32_t hero_class);

    bool add_gold(std::uint32_t n);  // true when it saturated
    bool spend_gold(std::uint32_t n);
    void set_gold(std::uint32_t n);
    std::uint32_t new_item_id();

    std::uint32_t put_at(InventoryItem item, std::int32_t x, std::int32_t y);
    std::uint32_t add_to_backpack(InventoryItem item);
    std::uint32_t put_in_slot(InventoryItem item, std::int32_t slot);

    const InventoryItem* item(std::uint32_t id) const;
    std::uint32_t equipped(std::int32_t slot) const;
    // 0 not held, 1 backpack, 2 slot, 3 cursor.
    std::int32_t place_of(std::uint32_t id) const;
    bool slot_accepts(std::int32_t slot, const InventoryItem& item) const;
    std::int32_t slot_for(const InventoryItem& item) const;

    InventoryResult take_to_cursor(std::uint32_t id);
    InventoryResult cursor_placement_at(std::int32_t x, std::int32_t y, std::uint32_t& id_under) const;
    InventoryResult drop_cursor_at(std::int32_t x, std::int32_t y);
    InventoryResult cursor_to_backpack();
    InventoryResult unequip_to_backpack(std::int32_t slot);
    InventoryResult equip_cursor(std::int32_t slot, const HeroSheet& sheet);
    InventoryResult equip_from_backpack(std::uint32_t id, const HeroSheet& sheet);
    bool remove(std::uint32_t id, InventoryItem* out = nullptr);

    void equipped_types(std::array<std::uint32_t, slot_count>& out) const;
    std::vector<ItemAttributeBlock> equipped_blocks() const;

    InventorySnapshot snapshot() const;
    // What snapshot() copies, in its order and without the copies: on_backpack(item, x, y) for the
    // backpack in placing order, on_slot(item, slot) for the slots, then on_cursor(item).
    template <typename Backpack, typename Slot, typename Cursor>
    void visit_held(Backpack&& on_backpack, Slot&& on_slot, Cursor&& on_cursor) const {
        for (const PlacedItem& p : grid.placed) {
            if (const InventoryItem* held = item(p.id)) on_backpack(*held, p.x, p.y);
        }
        for (std::int32_t s = 0; s < slot_count; ++s) {
            const std::uint32_t id = slots[static_cast<std::size_t>(s)];
            if (const InventoryItem* held = id != 0 ? item(id) : nullptr) on_slot(*held, s);
        }
        if (const InventoryItem* held = cursor != 0 ? item(cursor) : nullptr) on_cursor(*held);
    }
    // Taken by value: a caller done with its snapshot moves it in, and the items are not copied.
    bool restore(InventorySnapshot snapshot);

    std::int32_t hero_class = 0;
    std::uint32_t gold = 0;
    std::uint32_t changes = 0;
    std::uint32_t next_id = first_item_id;
    InventoryGrid grid{backpack_columns, backpack_rows};
    std::array<std::uint32_t, slot_count> slots{};
    std::uint32_t cursor = 0;
    std::map<std::uint32_t, InventoryItem> items;

private:
    std::uint32_t usable_id(std::uint32_t id);
    bool free_other_hand(std::int32_t slot, const InventoryItem& item);
    std::int32_t slot_holding(std::uint32_t id) const;
    void clear_holdings();
};

}  // namespace orvane::game
