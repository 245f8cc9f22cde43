#pragma once

#include <cstdint>

namespace orvane::game {

// The result of an inventory operation; the HUD shows its text.
enum InventoryResult : std::int32_t {
    inventory_ok = 0,
    inventory_not_found = 1,
    inventory_cursor_busy = 2,
    inventory_cursor_empty = 3,
    inventory_no_room = 4,
    inventory_area_taken = 5,
    inventory_wrong_slot = 6,
    inventory_wrong_class = 7,
    inventory_level_too_low = 8,
    inventory_attribute_too_low = 9,
    inventory_skill_missing = 10,
};

const char* inventory_result_text(std::int32_t result);

}  // namespace orvane::game
