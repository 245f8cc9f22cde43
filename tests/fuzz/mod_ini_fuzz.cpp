// A mod's mod.ini and the version texts it carries.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "data/mod_set.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Written anew for each input, into the same folder that read_mod_ini is given below.
    orvane::fuzz::write_scratch("mod/mod.ini", data, size);
    try {
        // The versions compared below come from this entry: first its min_engine against the
        // engine's own version, then its two fields against each other.
        const orvane::ModEntry entry = orvane::read_mod_ini("mod", orvane::fuzz::scratch_folder() + "/mod");
        (void)orvane::compare_versions(entry.min_engine, orvane::engine_version);
        (void)orvane::compare_versions(entry.version, entry.min_engine);
    } catch (const std::exception&) {
    }
    return 0;
}
