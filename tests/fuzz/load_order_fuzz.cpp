// The mods folder: load_order.txt and two mods' mod.ini, read by the engine and by the
// launcher's mod list. Lines that leave the scratch folder are not tried: a user's
// load_order.txt may name any folder, and the fuzzer would scan the whole disk.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "data/mod_set.hpp"
#include "fuzz_support.hpp"
#include "launcher/mod_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = orvane::fuzz::split_parts(data, size, 3);
    const std::string order(reinterpret_cast<const char*>(parts[0].data()), parts[0].size());
    if (order.find("..") != std::string::npos || order.find(':') != std::string::npos ||
        order.find("//") != std::string::npos || order.find("\\\\") != std::string::npos ||
        order.find("/\\") != std::string::npos || order.find("\\/") != std::string::npos ||
        order.find('~') != std::string::npos) {
        return -1;
    }
    const std::string mods = orvane::fuzz::scratch_folder() + "/mods";
    orvane::fuzz::write_scratch("mods/load_order.txt", parts[0]);
    orvane::fuzz::write_scratch("mods/a/mod.ini", parts.size() > 1 ? parts[1] : std::span<const std::uint8_t>());
    orvane::fuzz::write_scratch("mods/b/mod.ini", parts.size() > 2 ? parts[2] : std::span<const std::uint8_t>());
    try {
        (void)orvane::read_load_order(orvane::fuzz::scratch_folder() + "/game", mods)->summary();
    } catch (const std::exception&) {
    }
    try {
        (void)orvane::load_mod_list(mods);
    } catch (const std::exception&) {
    }
    return 0;
}
