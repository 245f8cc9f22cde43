// PNG pictures.
#include <cstddef>
#include <cstdint>
#include <exception>

#include "data/image_file.hpp"

// Decodes the input straight from memory; a std::exception counts as a normal refusal.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)orvane::decode_png(data, size);
    } catch (const std::exception&) {
    }
    return 0;
}
