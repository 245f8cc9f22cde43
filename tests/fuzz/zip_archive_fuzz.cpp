// Mod archives (ZIP): the directory, every entry extracted, and the install into a mods folder,
// which must write nothing outside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "fuzz_support.hpp"
#include "launcher/mod_install.hpp"
#include "launcher/zip_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = orvane::fuzz::write_scratch("in/mod.zip", data, size);
    try {
        orvane::ZipArchive zip(path);
        int extracted = 0;
        for (const orvane::ZipEntry& entry : zip.entries()) {
            if (entry.uncompressedSize > orvane::fuzz::announced_limit) continue;
            try {
                (void)zip.extract(entry);
            } catch (const std::exception&) {
            }
            if (++extracted == 64) break;
        }
    } catch (const std::exception&) {
    }
    const std::filesystem::path root = std::filesystem::path(orvane::fuzz::scratch_folder()) / "install";
    const std::filesystem::path mods = root / "mods";
    std::filesystem::create_directories(mods);
    (void)orvane::install_mod_from_zip(path, mods.string(), true);
    // Everything written lies below mods.
    for (const auto& node : std::filesystem::directory_iterator(root)) {
        if (node.path() != mods) std::abort();
    }
    std::filesystem::remove_all(root);
    return 0;
}
