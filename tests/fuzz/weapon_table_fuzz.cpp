// PAK/Weapon.pak.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/weapon_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const orvane::WeaponTable table = orvane::parse_weapon_table(orvane::ByteView(data, size));
        // Ids 0 to 31 are looked up without asking whether the parsed table holds them, so find
        // must cope with a miss.
        for (std::uint32_t id = 0; id < 32; ++id) (void)table.find(id);
    } catch (const std::exception&) {
    }
    return 0;
}
