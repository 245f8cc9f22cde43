// The ground tile archive (tiles.pak).
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/world_tables.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        orvane::IsoArchive archive(orvane::fuzz::write_scratch("tiles.pak", data, size));
        // Tries ids 0, 97, 194 and so on up to 6111, spreading 64 lookups over a wide range; a
        // lookup that throws ends the loop.
        for (std::uint32_t id = 0; id < 64; ++id) (void)archive.tile(id * 97);
    } catch (const std::exception&) {
    }
    return 0;
}
