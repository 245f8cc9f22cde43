// PAK archives: header, entry table and the extent of every entry.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/pak_archive.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        orvane::PakArchive pak(orvane::fuzz::write_scratch("archive.pak", data, size));
        for (std::uint32_t i = 0; i < pak.entries.size(); ++i) {
            (void)pak.entry(i);
            (void)pak.entry_end(i);
        }
    } catch (const std::exception&) {
    }
    return 0;
}
