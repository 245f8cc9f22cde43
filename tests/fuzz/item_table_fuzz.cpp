// Item tables (PAK/Items.pak and the add-on's ItemsNN.pak): the slots, the add-on merge, and
// the link to the weapon records.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/item_table.hpp"
#include "data/weapon_table.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvane::fuzz::split_parts(data, size, 3);
    try {
        orvane::ItemTable items = orvane::read_item_pak(orvane::fuzz::write_scratch("Items.pak", parts[0]));
        if (parts.size() > 1) {
            try {
                (void)items.merge(orvane::fuzz::write_scratch("Items00.pak", parts[1]), 100);
            } catch (const std::exception&) {
            }
        }
        if (parts.size() > 2) {
            const orvane::WeaponTable weapons =
                orvane::parse_weapon_table(orvane::ByteView(parts[2].data(), parts[2].size()));
            orvane::link_items_and_weapons(items, weapons, true);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
