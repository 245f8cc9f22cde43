#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/byte_view.hpp"  // append_u32
#include "data/image.hpp"

namespace orvane {

// Uncompressed Windows bitmaps of 16, 24 or 32 bits; the result is opaque.
Image decode_bmp(const std::uint8_t* data, std::size_t size);
// read_file and decode_bmp; decoder errors are prefixed with the path.
Image load_bmp_file(const std::string& path);

// Writes a 32-bit top-down BMP (blue, green, red, alpha per pixel).
void write_bmp32(const std::string& path, const Image& image);

}  // namespace orvane
