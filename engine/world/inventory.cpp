/*
 * Moves the hero's items between backpack grid, equipment slots and cursor, and keeps the gold. A
 * move shifts only ids, while the item itself stays in the item map until it is removed or the
 * holdings are cleared. Operations test everything that can refuse them before they change state,
 * or undo their steps, so a refused move leaves each item where it was. Successful changes raise
 * the changes counter, by which a caller can notice them. Snapshot and restore carry the whole
 * state to and from a save.
 */
#include "world/inventory.hpp"

#include <algorithm>

namespace orvane::game {

namespace {

// The low byte is the width and the high byte the height: 0x0302 is 2 wide and 3 high.
std::int32_t width_of(std::uint16_t size) { return size & 0xFF; }
std::int32_t height_of(std::uint16_t size) { return size >> 8; }

}  // namespace

// Negative dimensions become 0. The cell count uses the clamped members, which works because
// columns and rows are declared before cells.
InventoryGrid::InventoryGrid(std::int32_t columns_, std::int32_t rows_)
    : columns(std::max(columns_, 0)),
      rows(std::max(rows_, 0)),
      cells(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), 0) {}

// Outside the grid the answer is 0, the same as for a free cell, so a caller that must stay inside
// has to check the bounds itself.
std::uint32_t InventoryGrid::at(std::int32_t x, std::int32_t y) const {
    if (x < 0 || y < 0 || x >= columns || y >= rows) return 0;
    return cells[static_cast<std::size_t>(x) + static_cast<std::size_t>(y) * static_cast<std::size_t>(columns)];
}

// The pointer leads into the placed vector and must not be used after a later place or remove.
const PlacedItem* InventoryGrid::find(std::uint32_t id) const {
    for (const PlacedItem& p : placed) {
        if (p.id == id) return &p;
    }
    return nullptr;
}

// In an empty grid of 8 rows, items of 2 x 3 go to (0,0), then (0,3); a third would need rows 6 to
// 8, so it goes to (2,0). A size with zero width or height finds no place.
FreePlace InventoryGrid::find_free(std::uint16_t size) const {
    if (width_of(size) == 0 || height_of(size) == 0) return {};
    for (std::int32_t x = 0; x < columns; ++x) {
        for (std::int32_t y = 0; y < rows; ++y) {
            if (area_free(x, y, size, 0)) return {true, x, y};
        }
    }
    return {};
}

// Cells holding the given id count as free; passing 0 allows no exception.
bool InventoryGrid::area_free(std::int32_t x, std::int32_t y, std::uint16_t size, std::uint32_t id) const {
    const std::int32_t w = width_of(size);
    const std::int32_t h = height_of(size);
    if (x < 0 || y < 0 || w == 0 || h == 0) return false;
    // The sums are 64-bit so that an x or y near the top of the 32-bit range cannot overflow and
    // slip past the test.
    if (std::int64_t{x} + w > columns || std::int64_t{y} + h > rows) return false;
    for (std::int32_t j = y; j < y + h; ++j) {
        for (std::int32_t i = x; i < x + w; ++i) {
            const std::uint32_t c = at(i, j);
            if (c != 0 && c != id) return false;
        }
    }
    return true;
}

// All refusals come before the first write: id 0, an id already in the grid, or an area that is
// blocked or reaches outside. The cells and the placed list must describe the same items, so both
// are updated here.
bool InventoryGrid::place(std::uint32_t id, std::int32_t x, std::int32_t y, std::uint16_t size) {
    if (id == 0 || find(id) != nullptr || !area_free(x, y, size, 0)) return false;
    for (std::int32_t j = y; j < y + height_of(size); ++j) {
        for (std::int32_t i = x; i < x + width_of(size); ++i) {
            cells[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(columns)] = id;
        }
    }
    placed.push_back({id, x, y, size});
    return true;
}

bool InventoryGrid::remove(std::uint32_t id) {
    const auto it = std::find_if(placed.begin(), placed.end(), [id](const PlacedItem& p) { return p.id == id; });
    if (it == placed.end()) return false;
    for (std::uint32_t& c : cells) {
        if (c == id) c = 0;
    }
    placed.erase(it);
    return true;
}

// The first switch holds the slots that exist whatever the class, even for an unknown class
// number; the second adds those that depend on the class.
bool slot_exists_for_class(std::int32_t slot, std::int32_t hero_class) {
    switch (slot) {
        case 0:
        case 1:
        case 2:
        case 3:
        case 6:
        case 8:
        case 9:
        case 12:
        case 13:
        case 18:
            return true;
        default:
            break;
    }
    auto among = [slot](std::initializer_list<std::int32_t> extra) {
        return std::find(extra.begin(), extra.end(), slot) != extra.end();
    };
    switch (hero_class) {
        case 1:
            return among({5, 15, 17});
        case 2:
            return among({4, 5, 15, 16});
        case 3:
        case 5:
            return among({4, 5, 7, 10, 11, 16});
        case 8:
            return among({4, 7, 10, 11, 14, 15});
        case 4:
        case 6:
        case 7:
        case 9:
            return among({4, 5, 10, 11, 15, 16});
        default:
            return false;
    }
}

bool slot_accepts_kind(std::int32_t slot, const InventoryItem& item) {
    const std::uint32_t k = item.kind;
    // These two tests split the hands: an item of kind 5 fits exactly one of slots 12 and 13. Type
    // ids 5632 and 5633 go to slot 12 whatever their kind.
    const bool off_hand_type = item.type_id == 5632 || item.type_id == 5633;
    const bool off_hand_weapon = item.weapon_kind == 12 || item.weapon_kind == 14;
    switch (slot) {
        case 0:
            return k == 17;
        case 1:
            return k == 6;
        case 2:
            return k == 19;
        case 3:
            return k == 18;
        case 4:
            return k == 24;
        case 5:
            return k == 22;
        case 6:
        case 7:
            return k == 20;
        case 8:
        case 9:
        case 10:
        case 11:
            return k == 8;
        case 12:
            return k == 13 || off_hand_type || (k == 5 && off_hand_weapon);
        case 13:
            return k == 5 && !off_hand_weapon && !off_hand_type;
        case 14:
            return k == 33;
        case 15:
            return k == 21;
        case 16:
            return k == 23;
        case 17:
            return k == 25;
        default:
            return false;
    }
}

// The type range counts as two-handed regardless of weapon kind.
bool two_handed(const InventoryItem& item) {
    if (item.type_id >= 4067 && item.type_id <= 4072) return true;
    switch (item.weapon_kind) {
        case 2:
        case 3:
        case 4:
        case 7:
        case 12:
            return true;
        default:
            return false;
    }
}

Inventory::Inventory(std::int32_t hero_class_) : hero_class(hero_class_) {}

bool Inventory::add_gold(std::uint32_t n) {
    ++changes;
    // Comparing with the room left avoids the overflow that gold + n could have. With gold
    // 0xFFFFFFF0 and n 0x20 the limit is 0xFFFFFFDF, so the sum saturates.
    const bool saturated = gold > 0xFFFFFFFFu - n;
    gold = saturated ? 0xFFFFFFFFu : gold + n;
    return saturated;
}

bool Inventory::spend_gold(std::uint32_t n) {
    if (gold < n) return false;
    ++changes;
    gold -= n;
    return true;
}

void Inventory::set_gold(std::uint32_t n) {
    ++changes;
    gold = n;
}

// Ids still in the item map are skipped: if next_id is 0x10000 and that id is in use, the result
// is 0x10001 and next_id becomes 0x10002.
std::uint32_t Inventory::new_item_id() {
    for (;;) {
        const std::uint32_t v = next_id;
        // A save can bring next_id to the top; 0 means "no item" and must never be handed out.
        next_id = v == 0xFFFFFFFFu ? first_item_id : v + 1;
        if (v != 0 && items.find(v) == items.end()) return v;
    }
}

// An item keeps its own id when that is non-zero and unused; otherwise it gets a new one. The id
// returned by the callers may therefore differ from the one passed in.
std::uint32_t Inventory::usable_id(std::uint32_t id) {
    if (id != 0 && items.find(id) == items.end()) return id;
    return new_item_id();
}

std::uint32_t Inventory::put_at(InventoryItem item, std::int32_t x, std::int32_t y) {
    const std::uint32_t kept_next = next_id;
    const std::uint32_t id = usable_id(item.id);
    // The grid is asked before the item enters the map, so a refusal leaves no item without a
    // place.
    if (!grid.place(id, x, y, item.size)) {
        next_id = kept_next;  // a failed placing changes nothing
        return 0;
    }
    item.id = id;
    items.emplace(id, std::move(item));
    ++changes;
    return id;
}

std::uint32_t Inventory::add_to_backpack(InventoryItem item) {
    const FreePlace p = grid.find_free(item.size);
    if (!p.found) return 0;
    return put_at(std::move(item), p.x, p.y);
}

// Checks only that the slot is in range and empty; class, item kind and hero requirements are not
// tested here, unlike in the equip methods.
std::uint32_t Inventory::put_in_slot(InventoryItem item, std::int32_t slot) {
    if (slot < 0 || slot >= slot_count || slots[static_cast<std::size_t>(slot)] != 0) return 0;
    const std::uint32_t id = usable_id(item.id);
    item.id = id;
    slots[static_cast<std::size_t>(slot)] = id;
    items.emplace(id, std::move(item));
    ++changes;
    return id;
}

// The pointer stays valid while other items come and go, since map nodes do not move; it ends when
// this item is erased.
const InventoryItem* Inventory::item(std::uint32_t id) const {
    const auto it = items.find(id);
    return it == items.end() ? nullptr : &it->second;
}

std::uint32_t Inventory::equipped(std::int32_t slot) const {
    if (slot < 0 || slot >= slot_count) return 0;
    return slots[static_cast<std::size_t>(slot)];
}

// An id of 0 would match the first empty slot, so callers rule it out beforehand.
std::int32_t Inventory::slot_holding(std::uint32_t id) const {
    for (std::int32_t s = 0; s < slot_count; ++s) {
        if (slots[static_cast<std::size_t>(s)] == id) return s;
    }
    return -1;
}

std::int32_t Inventory::place_of(std::uint32_t id) const {
    if (id == 0 || items.find(id) == items.end()) return 0;
    if (cursor == id) return 3;
    if (slot_holding(id) >= 0) return 2;
    if (grid.find(id) != nullptr) return 1;
    return 0;
}

// Slot 18 exists for every class but is refused here, so the equip methods cannot fill it;
// put_in_slot can.
bool Inventory::slot_accepts(std::int32_t slot, const InventoryItem& item) const {
    return slot >= 0 && slot <= 17 && slot_exists_for_class(slot, hero_class) && slot_accepts_kind(slot, item);
}

// An empty matching slot wins over a full one. For class 1 an item of kind 8 fits slots 8 and 9:
// with only 8 full the result is 9, with both full it is 8, whose item must then make way. Without
// a match it is -1.
std::int32_t Inventory::slot_for(const InventoryItem& item) const {
    std::int32_t first = -1;
    for (std::int32_t s = 0; s <= 17; ++s) {
        if (!slot_accepts(s, item)) continue;
        if (slots[static_cast<std::size_t>(s)] == 0) return s;
        if (first < 0) first = s;
    }
    return first;
}

InventoryResult Inventory::take_to_cursor(std::uint32_t id) {
    if (cursor != 0) return inventory_cursor_busy;
    if (id == 0 || items.find(id) == items.end()) return inventory_not_found;
    // A false result from the grid means the item is not in the backpack, so the slots are
    // searched next.
    if (!grid.remove(id)) {
        const std::int32_t s = slot_holding(id);
        if (s < 0) return inventory_not_found;
        slots[static_cast<std::size_t>(s)] = 0;
    }
    ++changes;
    cursor = id;
    return inventory_ok;
}

// The held item may cover free cells and at most one other item, which is reported in id_under for
// an exchange. If a 2 x 2 item would cover cells with ids 7, 7, 0 and 9, the 9 is a second item
// and the place is refused. On failure id_under is 0.
InventoryResult Inventory::cursor_placement_at(std::int32_t x, std::int32_t y, std::uint32_t& id_under) const {
    id_under = 0;
    const InventoryItem* held = item(cursor);
    if (cursor == 0 || held == nullptr) return inventory_cursor_empty;
    const std::int32_t w = width_of(held->size);
    const std::int32_t h = height_of(held->size);
    if (x < 0 || y < 0 || w == 0 || h == 0 || std::int64_t{x} + w > grid.columns || std::int64_t{y} + h > grid.rows) {
        return inventory_area_taken;
    }
    std::uint32_t found = 0;
    for (std::int32_t j = y; j < y + h; ++j) {
        for (std::int32_t i = x; i < x + w; ++i) {
            const std::uint32_t c = grid.at(i, j);
            if (c == 0 || c == cursor || c == found) continue;
            if (found != 0) return inventory_area_taken;
            found = c;
        }
    }
    id_under = found;
    return inventory_ok;
}

InventoryResult Inventory::drop_cursor_at(std::int32_t x, std::int32_t y) {
    std::uint32_t under = 0;
    const InventoryResult r = cursor_placement_at(x, y, under);
    if (r != inventory_ok) return r;
    // The covered item must leave the grid first, or place would refuse the occupied area. It then
    // becomes the new cursor item; with nothing beneath, the cursor becomes empty.
    if (under != 0) grid.remove(under);
    grid.place(cursor, x, y, items.at(cursor).size);
    ++changes;
    cursor = under;
    return inventory_ok;
}

InventoryResult Inventory::cursor_to_backpack() {
    const InventoryItem* held = item(cursor);
    if (cursor == 0 || held == nullptr) return inventory_cursor_empty;
    const FreePlace p = grid.find_free(held->size);
    if (!p.found) return inventory_no_room;
    grid.place(cursor, p.x, p.y, held->size);
    ++changes;
    cursor = 0;
    return inventory_ok;
}

InventoryResult Inventory::unequip_to_backpack(std::int32_t slot) {
    const std::uint32_t id = equipped(slot);
    const InventoryItem* held = item(id);
    if (id == 0 || held == nullptr) return inventory_not_found;
    // Room is sought before the slot is cleared, so a full backpack leaves the item equipped.
    const FreePlace p = grid.find_free(held->size);
    if (!p.found) return inventory_no_room;
    slots[static_cast<std::size_t>(slot)] = 0;
    grid.place(id, p.x, p.y, held->size);
    ++changes;
    return inventory_ok;
}

// Sends to the backpack whatever cannot stay beside the new item: a two-handed item for slot 13
// clears slot 12, and any item for slot 12 clears a two-handed one from slot 13. False means no
// room, with nothing moved. The changes counter is left to the caller.
bool Inventory::free_other_hand(std::int32_t slot, const InventoryItem& item) {
    std::int32_t other = -1;
    if (slot == 13 && two_handed(item)) {
        other = 12;
    } else if (slot == 12) {
        const InventoryItem* main = this->item(slots[13]);
        if (main != nullptr && two_handed(*main)) other = 13;
    }
    if (other < 0) return true;
    const std::uint32_t id = slots[static_cast<std::size_t>(other)];
    const InventoryItem* held = this->item(id);
    if (id == 0 || held == nullptr) return true;
    const FreePlace p = grid.find_free(held->size);
    if (!p.found) return false;
    grid.place(id, p.x, p.y, held->size);
    slots[static_cast<std::size_t>(other)] = 0;
    return true;
}

InventoryResult Inventory::equip_cursor(std::int32_t slot, const HeroSheet& sheet) {
    const InventoryItem* held = item(cursor);
    if (cursor == 0 || held == nullptr) return inventory_cursor_empty;
    const InventoryResult check = check_equip_requirements(*held, sheet);
    if (check != inventory_ok) return check;
    if (!slot_accepts(slot, *held)) return inventory_wrong_slot;
    // This is the last check because it may already move an item; after it nothing can refuse.
    if (!free_other_hand(slot, *held)) return inventory_no_room;
    // The former item of the slot lands on the cursor, or 0 if the slot was empty, so it needs no
    // backpack room.
    std::swap(slots[static_cast<std::size_t>(slot)], cursor);
    ++changes;
    return inventory_ok;
}

// Trades a backpack item with the one in its slot, if there is one. Both that item and one from
// the other hand may need backpack room, so each failure after the removal puts things back.
InventoryResult Inventory::equip_from_backpack(std::uint32_t id, const HeroSheet& sheet) {
    const InventoryItem* candidate = item(id);
    const PlacedItem* placed = grid.find(id);
    if (candidate == nullptr || placed == nullptr) return inventory_not_found;
    const InventoryResult check = check_equip_requirements(*candidate, sheet);
    if (check != inventory_ok) return check;
    const std::int32_t slot = slot_for(*candidate);
    if (slot < 0) return inventory_wrong_slot;

    // The position is copied because the removal below erases the entry that placed points to. The
    // candidate pointer stays good, since the item map is not touched.
    const std::int32_t x = placed->x;
    const std::int32_t y = placed->y;
    const std::uint16_t size = candidate->size;
    // Taking the candidate out first lets the former item use its cells.
    grid.remove(id);
    const std::uint32_t former = slots[static_cast<std::size_t>(slot)];
    if (former != 0) {
        const std::uint16_t former_size = items.at(former).size;
        // The former item is tried at the candidate's corner first: a 2 x 2 item fits where a 2 x
        // 3 one lay. Only if that fails is any free place searched.
        bool moved = grid.place(former, x, y, former_size);
        if (!moved) {
            const FreePlace p = grid.find_free(former_size);
            moved = p.found && grid.place(former, p.x, p.y, former_size);
        }
        if (!moved) {
            grid.place(id, x, y, size);
            return inventory_no_room;
        }
    }
    // The former item is in the grid now, so its slot is emptied to keep an id from being in two
    // places.
    slots[static_cast<std::size_t>(slot)] = 0;
    if (!free_other_hand(slot, *candidate)) {
        if (former != 0) {
            // The former item may lie on the candidate's old cells, so it has to leave the grid
            // before the candidate returns there.
            grid.remove(former);
            slots[static_cast<std::size_t>(slot)] = former;
        }
        grid.place(id, x, y, size);
        return inventory_no_room;
    }
    slots[static_cast<std::size_t>(slot)] = id;
    ++changes;
    return inventory_ok;
}

// Works wherever the item is, as grid, slots and cursor are all cleared of the id. The copy for
// out is made before the erase destroys the item.
bool Inventory::remove(std::uint32_t id, InventoryItem* out) {
    const auto it = items.find(id);
    if (it == items.end()) return false;
    grid.remove(id);
    for (std::uint32_t& s : slots) {
        if (s == id) s = 0;
    }
    if (cursor == id) cursor = 0;
    if (out != nullptr) *out = it->second;
    items.erase(it);
    ++changes;
    return true;
}

void Inventory::equipped_types(std::array<std::uint32_t, slot_count>& out) const {
    for (std::size_t s = 0; s < slots.size(); ++s) {
        const InventoryItem* held = item(slots[s]);
        out[s] = held != nullptr ? held->type_id : 0;
    }
}

// Empty slots are skipped, so a position in the result is not a slot number.
std::vector<ItemAttributeBlock> Inventory::equipped_blocks() const {
    std::vector<ItemAttributeBlock> out;
    for (const std::uint32_t id : slots) {
        const InventoryItem* held = item(id);
        if (id != 0 && held != nullptr) out.push_back(held->attributes);
    }
    return out;
}

// The hero class and the changes counter are not part of the snapshot.
InventorySnapshot Inventory::snapshot() const {
    InventorySnapshot s;
    s.gold = gold;
    s.next_id = next_id;
    visit_held(
        [&](const InventoryItem& held, std::int32_t x, std::int32_t y) {
            s.backpack.push_back({held, x, y});
        },
        [&](const InventoryItem& held, std::int32_t slot) {
            s.equipped.push_back({slot, held});
        },
        [&](const InventoryItem& held) {
            s.has_cursor_item = true;
            s.cursor_item = held;
        });
    return s;
}

// Gold, next_id and the changes counter stay as they are.
void Inventory::clear_holdings() {
    grid = InventoryGrid(backpack_columns, backpack_rows);
    slots.fill(0);
    cursor = 0;
    items.clear();
}

// Holdings are restored completely or not at all: one bad entry empties them and gives false. Gold
// and next_id keep the snapshot's values even then.
bool Inventory::restore(InventorySnapshot snapshot) {
    clear_holdings();
    gold = snapshot.gold;
    next_id = snapshot.next_id;
    bool spoiled = false;
    for (BackpackEntry& e : snapshot.backpack) {
        if (spoiled) break;
        const std::uint32_t id = e.item.id;
        // The id was read before the item is moved away. put_at answers a duplicate with a
        // different id and a blocked area with 0, so any result but the saved id means a bad
        // entry.
        if (id == 0 || put_at(std::move(e.item), e.x, e.y) != id) spoiled = true;
    }
    for (EquippedEntry& e : snapshot.equipped) {
        if (spoiled) break;
        const std::uint32_t id = e.item.id;
        const bool valid_slot = e.slot >= 0 && e.slot < slot_count;
        // Duplicates are tested here directly, because put_in_slot would quietly give such an item
        // a new id.
        if (id == 0 || !valid_slot || slots[static_cast<std::size_t>(e.slot)] != 0 || items.find(id) != items.end()) {
            spoiled = true;
            break;
        }
        slots[static_cast<std::size_t>(e.slot)] = id;
        items.emplace(id, std::move(e.item));
        ++changes;
    }
    if (!spoiled && snapshot.has_cursor_item) {
        const std::uint32_t id = snapshot.cursor_item.id;
        if (id == 0 || items.find(id) != items.end()) {
            spoiled = true;
        } else {
            items.emplace(id, std::move(snapshot.cursor_item));
            cursor = id;
        }
    }
    ++changes;
    // A duplicate in the backpack makes put_at draw a fresh id and advance next_id, so the saved
    // value is set again.
    next_id = snapshot.next_id;
    if (!spoiled) return true;
    clear_holdings();
    return false;
}

}  // namespace orvane::game
