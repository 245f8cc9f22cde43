// MDL archives: the model and motion heads, and every entry's GRN bytes.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "fuzz_support.hpp"
#include "render/model_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        orvane::ModelArchive archive(orvane::fuzz::write_scratch("models.pak", data, size));
        // The cap of 256 bounds the work when a file has a very large entry count.
        for (std::uint32_t i = 0; i < archive.entry_count() && i < 256; ++i) {
            const orvane::MdlEntry& entry = archive.entry(i);
            // Entries announcing more than 64 MiB (67108864 bytes) are skipped before the read.
            if (entry.data_size > orvane::fuzz::announced_limit) continue;
            // A broken entry is caught here so the loop goes on; the outer catch would skip the
            // remaining entries and the lookups after them.
            try {
                (void)archive.read_entry(i);
            } catch (const std::exception&) {
            }
        }
        (void)archive.find("a", true);
        (void)archive.motion_entry_index(1);
    } catch (const std::exception&) {
    }
    return 0;
}
