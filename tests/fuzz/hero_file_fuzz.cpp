// Hero files (Save/heroNN.pax): the whole parse, and the hero-file list over the file.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz_support.hpp"
#include "savefile/hero_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)orvane::parse_hero_file(data, size);
    } catch (const std::exception&) {
    }
    orvane::fuzz::write_scratch("save/hero00.pax", data, size);
    try {
        (void)orvane::list_hero_files(orvane::fuzz::scratch_folder() + "/save");
    } catch (const std::exception&) {
    }
    return 0;
}
