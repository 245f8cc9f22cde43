#pragma once

#include <cstdint>
#include <vector>

namespace orvane::sample {

// A BITMAPINFOHEADER (40 bytes).
std::vector<unsigned char> bitmap_info_header(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                              std::uint32_t compression = 0, std::uint32_t colours_used = 0);

// Stored rows (each padded to a multiple of 4 bytes) of ARGB pixels given top row first,
// in 16 (5-5-5), 24 or 32 bits; bottom-up unless top_down. The 32-bit fourth byte is alpha.
std::vector<unsigned char> bmp_rows(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                    const std::vector<std::uint32_t>& argb, bool top_down);

// A BMP file: 14-byte file header, info header, then the pixel data as given.
std::vector<unsigned char> bmp_file_raw(const std::vector<unsigned char>& info_header,
                                        const std::vector<unsigned char>& pixel_data);
// A BMP file of ARGB pixels (top row first); a negative stored height when top_down.
std::vector<unsigned char> bmp_file(std::int32_t width, std::int32_t height, std::uint16_t bits,
                                    const std::vector<std::uint32_t>& argb, bool top_down = false);

}  // namespace orvane::sample
