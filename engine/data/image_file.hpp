#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "data/image.hpp"

namespace orvane {

// The eight bytes every PNG file starts with.
inline constexpr std::uint8_t png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Largest side a decoded picture may have.
inline constexpr std::uint32_t max_image_side = 16384;

Image decode_png(const std::uint8_t* data, std::size_t size);
Image decode_tga(const std::uint8_t* data, std::size_t size);
// Reads only the first bytes; true and the size when the file starts like a readable
// PNG or TGA. Never throws.
bool probe_image_size(const std::string& path, std::int32_t* width, std::int32_t* height);
// PNG when the file starts with the PNG signature, else TGA; errors name the path.
Image load_image_file(const std::string& path);
// Throws std::runtime_error "format: message" (or the format name alone).
[[noreturn]] void image_error(const std::string& format, const std::string& message);

}  // namespace orvane
