/*
 * Loads item archives into a table of raw 128-byte records, overlays add-on archives on it and
 * ties the records to the weapon table. A slot's index is its directory position in the archive,
 * so empty entries keep their place. Fields stay as bytes in the record and are read and patched
 * by offset. Merging replaces whole slots, weapon index included, so linking has to come after the
 * last merge.
 */
#include "data/item_table.hpp"

#include <stdexcept>

#include "data/pak_archive.hpp"
#include "data/shown_name.hpp"
#include "data/weapon_table.hpp"

namespace orvane {

namespace {

constexpr std::uint32_t highest_weapon_item = 32351;
constexpr std::size_t texture_at = 8;
constexpr std::size_t weapon_index_at = 24;
constexpr std::size_t resource_id_at = 32;
constexpr std::size_t category_at = 46;
constexpr std::size_t effect_texture_at = 102;
constexpr std::size_t addon_cleared_at = 112;
constexpr std::size_t addon_target_at = 118;

// Also guards the unchecked indexing of slots in the linking passes: a number that passes is
// inside the table. The upper limit itself still counts as a weapon.
bool is_weapon_item(std::uint32_t n, const ItemTable& items) {
    return n != 0 && n <= highest_weapon_item && n < items.size();
}

}  // namespace

void ItemSlot::set_u32(std::size_t offset, std::uint32_t value) {
    view().read<std::uint32_t>(offset);  // bounds check
    // Low byte first on any host: 0x01020304 is stored as 04 03 02 01.
    for (std::size_t i = 0; i < 4; ++i) record[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

void ItemSlot::set_u16(std::size_t offset, std::uint16_t value) {
    view().read<std::uint16_t>(offset);  // bounds check
    record[offset] = static_cast<std::uint8_t>(value);
    record[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::string ItemSlot::name() const {
    // A name that fills all 32 bytes has no NUL, so the count is what ends it.
    std::size_t n = 0;
    while (n < 32 && record[55 + n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(record.data() + 55), n);
}

std::string ItemSlot::name_stem() const {
    std::string stem = name();
    // Only the last dot cuts: "a.b.mdl" gives "a.b", and ".mdl" gives an empty stem.
    const std::size_t dot = stem.rfind('.');
    if (dot != std::string::npos) stem.resize(dot);
    return stem;
}

ItemSlot& ItemTable::at(std::uint32_t index) {
    if (index >= slots.size()) throw std::out_of_range("ItemTable::at");
    return slots[index];
}

const ItemSlot& ItemTable::at(std::uint32_t index) const {
    if (index >= slots.size()) throw std::out_of_range("ItemTable::at");
    return slots[index];
}

ItemTable read_item_pak(const std::string& path) {
    PakArchive pak(path);
    if (pak.tag != "ITM" || pak.version != 5) {
        throw std::runtime_error("Items: unerwartete Kennung " + shown_name(pak.tag) + " in " + shown_name(path));
    }
    // PakArchive has checked that the directory, and so the slot count, fits in the file.
    ItemTable table;
    table.slots.resize(pak.entries.size());
    for (std::uint32_t i = 0; i < pak.entries.size(); ++i) {
        const PakEntry& e = pak.entries[i];
        // Skipped entries leave their slot zeroed and not present, which keeps later item numbers
        // unshifted.
        if (e.state != 2) continue;
        // The read below fills a fixed 128-byte array, so any other size is refused first.
        if (e.size != ItemSlot::record_size) {
            throw std::runtime_error("Items: Satzgröße " + std::to_string(e.size));
        }
        ItemSlot& slot = table.slots[i];
        pak.file->read_into(e.offset, slot.record.data(), ItemSlot::record_size);
        slot.present = 1;
    }
    return table;
}

ItemTable read_item_table(const std::string& path) {
    ItemTable table = read_item_pak(path);
    if (table.size() != ItemTable::main_slot_count) {
        throw std::runtime_error("Items: erwartet 32768 Plätze in " + shown_name(path));
    }
    return table;
}

std::uint32_t ItemTable::merge(const std::string& path, std::uint32_t texture_base) {
    ItemTable addon = read_item_pak(path);
    std::uint32_t taken = 0;
    for (ItemSlot& slot : addon.slots) {
        if (!slot.present || slot.category() == 0) continue;
        const std::uint16_t target = slot.u16(addon_target_at);
        // The table never grows for an add-on. When two records name the same target, the later
        // one stays and both are counted.
        if (target >= size()) continue;
        // Zero stays zero instead of turning into the base; with a base of 1000, texture 5 becomes
        // 1005.
        if (slot.texture() != 0) slot.set_u32(texture_at, slot.texture() + texture_base);
        if (slot.effect_texture() != 0) slot.set_u32(effect_texture_at, slot.effect_texture() + texture_base);
        slot.set_u32(addon_cleared_at, 0);
        slots[target] = slot;
        ++taken;
    }
    return taken;
}

void link_items_and_weapons(ItemTable& items, const WeaponTable& weapons, bool repair) {
    if (repair) {
        for (std::uint32_t n = 32; n <= 713 && n < items.size(); ++n) {
            ItemSlot& slot = items.slots[n];
            if (slot.resource_id() != 0 && slot.resource_id() != n) slot.set_u32(resource_id_at, n);
        }
    }
    // If several weapon records share an id, the last one's index stays in the slot.
    for (std::size_t i = 0; i < weapons.records.size(); ++i) {
        const std::uint32_t n = weapons.records[i].values.id;
        if (!is_weapon_item(n, items)) continue;
        ItemSlot& slot = items.slots[n];
        slot.set_u16(weapon_index_at, static_cast<std::uint16_t>(i));
        if (repair) {
            if (n == 4053) slot.record[category_at] = 6;
            if (slot.resource_id() != 0 && slot.resource_id() != n) slot.set_u32(resource_id_at, n);
        }
    }
    // Runs as a second pass because it carries over the weapon index set above. With id 500 and
    // parent 400, slot 500 takes the record of 400 but keeps its own weapon index and resource id,
    // or gets 500 if that id was 0. Parents are copied as they stand at that moment, so in a chain
    // the record order matters.
    for (const WeaponRecord& w : weapons.records) {
        const std::uint32_t n = w.values.id;
        const std::uint32_t p = w.parent;
        if (p == 0 || !is_weapon_item(n, items) || !is_weapon_item(p, items)) continue;
        // A copy, not a reference: the assignment from the parent overwrites the slot.
        const ItemSlot own = items.slots[n];
        ItemSlot& slot = items.slots[n];
        slot = items.slots[p];
        slot.set_u16(weapon_index_at, own.weapon_index());
        slot.present = (own.present || slot.present) ? 1 : 0;
        slot.set_u32(resource_id_at, own.resource_id() != 0 ? own.resource_id() : n);
    }
}

}  // namespace orvane
