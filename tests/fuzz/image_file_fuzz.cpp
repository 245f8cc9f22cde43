// Picture files by name (the mods' replacement pictures): the size probe and the load.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/image_file.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static const char* const names[] = {"picture.png", "picture.tga", "picture.bmp"};
    const std::string path = orvane::fuzz::write_scratch(names[data[0] % 3], data + 1, size - 1);
    try {
        std::int32_t width = 0;
        std::int32_t height = 0;
        (void)orvane::probe_image_size(path, &width, &height);
        (void)orvane::load_image_file(path);
    } catch (const std::exception&) {
    }
    return 0;
}
