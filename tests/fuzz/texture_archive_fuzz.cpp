// Texture archives: the heads, and every picture decoded (formats 4 and 6).
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/texture_archive.hpp"
#include "fuzz_support.hpp"

// Puts the input into a scratch file, because the archive opens a path, then decodes at most 64
// pictures.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        orvane::TextureArchive archive(orvane::fuzz::write_scratch("texture.pak", data, size));
        for (std::uint32_t i = 0; i < archive.infos.size() && i < 64; ++i) {
            const orvane::TextureInfo& info = archive.info(i);
            // Widened before multiplying: in 32 bits, 32768 x 32768 x 4 would wrap to 0 and pass
            // the limit.
            if (std::uint64_t{info.width} * info.height * 4 > orvane::fuzz::announced_limit) continue;
            // Caught per picture, so that one failed decode does not skip the pictures after it.
            try {
                (void)archive.image(i);
            } catch (const std::exception&) {
            }
        }
    } catch (const std::exception&) {
    }
    return 0;
}
