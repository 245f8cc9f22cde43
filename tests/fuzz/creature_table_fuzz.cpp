// PAK/Creature.pak.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/creature_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const orvane::CreatureTable table = orvane::parse_creature_table(orvane::ByteView(data, size));
        // Looks up ids 0 to 31 whatever was parsed, so ids that the table does not hold are asked
        // for too.
        for (std::uint32_t id = 0; id < 32; ++id) (void)table.find(id);
    } catch (const std::exception&) {
    }
    return 0;
}
