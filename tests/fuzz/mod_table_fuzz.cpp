// A mod's table (tables/<table>.csv) read by the content scan and patched into the records of
// the creature, weapon and item tables. The first byte picks the table.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "data/item_table.hpp"
#include "data/mod_set.hpp"
#include "data/mod_tables.hpp"
#include "data/mod_text_files.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const tables[] = {"Creature", "Weapon", "Items"};
    // A first byte of 7 gives 7 % 3 = 1, the Weapon table; the rest of the input is the CSV text.
    const int table = data[0] % 3;
    (void)orvane::parse_csv(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    // The load order names the single mod "m" and is the same for every input, so it is written
    // just once, when the first input gets here.
    static const std::string mods = [] {
        const std::string text = "m\n";
        orvane::fuzz::write_scratch("mods/load_order.txt", reinterpret_cast<const std::uint8_t*>(text.data()),
                                    text.size());
        return orvane::fuzz::scratch_folder() + "/mods";
    }();
    // All three files are written each time, the two not picked as empty ones. Otherwise a table
    // left by an earlier input would still be read with this one.
    for (int t = 0; t < 3; ++t) {
        const std::string name = std::string("mods/m/tables/") + tables[t] + ".csv";
        orvane::fuzz::write_scratch(name, data + 1, t == table ? size - 1 : 0);
    }
    try {
        orvane::install_mods(orvane::read_load_order(orvane::fuzz::scratch_folder() + "/game", mods));
        if (table == 0) {
            // Four records of 86 bytes, all zero but for their first bytes, which number them 1 to
            // 4 at offsets 0, 86, 172 and 258.
            std::vector<std::uint8_t> records(86 * 4);
            for (std::uint32_t i = 0; i < 4; ++i) records[86 * i] = static_cast<std::uint8_t>(i + 1);
            (void)orvane::apply_creature_mods(records);
        } else if (table == 1) {
            // Here the number sits 128 bytes into each 258-byte record, so at offsets 128, 386,
            // 644 and 902.
            std::vector<std::uint8_t> records(258 * 4);
            for (std::uint32_t i = 0; i < 4; ++i) records[258 * i + 128] = static_cast<std::uint8_t>(i + 1);
            (void)orvane::apply_weapon_mods(records);
        } else {
            orvane::ItemTable items;
            items.slots.resize(8);
            for (auto& slot : items.slots) slot.present = 1;
            (void)orvane::apply_item_mods(items);
        }
    } catch (const std::exception&) {
    }
    // Placed after the catch so that it also runs when a step above threw, and this input's mods
    // don't stay installed for the next.
    orvane::install_mods(nullptr);
    return 0;
}
