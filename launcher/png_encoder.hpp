#pragma once

// A PNG writer for the launcher's window capture: RGBA, 8 bits per channel, the five row
// filters in turn and stored (uncompressed) deflate blocks.

#include <cstdint>
#include <vector>

#include "data/image.hpp"

namespace orvane {

std::vector<std::uint8_t> encode_png(const Image& image);
void append_png_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::vector<std::uint8_t>& data);
void append_big_endian32(std::vector<std::uint8_t>& out, std::uint32_t value);

}  // namespace orvane
