// The sprite archive of the world's mixed objects (mixed.pak).
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/world_tables.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        orvane::MixArchive archive(orvane::fuzz::write_scratch("mixed.pak", data, size));
    } catch (const std::exception&) {
    }
    return 0;
}
