// Bitmap resources of the game's program file.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/bmp_image.hpp"
#include "data/pe_resources.hpp"

// Looks for three bitmap ids in the input and decodes what each yields. Each id has its own try
// block, so an exception for one does not stop the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::uint32_t id : {1u, 101u, 102u}) {
        try {
            const std::vector<std::uint8_t> file = orvane::bitmap_resource_file(data, size, id);
            (void)orvane::decode_bmp(file.data(), file.size());
        } catch (const std::exception&) {
        }
    }
    try {
        (void)orvane::find_resource(data, size, 3, 1);
    } catch (const std::exception&) {
    }
    return 0;
}
