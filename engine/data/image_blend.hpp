#pragma once

#include <cstdint>

#include "data/image.hpp"

namespace orvane {

// Source over destination with the source's alpha; both ARGB.
std::uint32_t blend_over(std::uint32_t dest, std::uint32_t src);

// Draws the whole source, nearest-pixel scaled, into the rectangle x, y, width, height of
// dest; the parts outside dest are clipped.
void blend_image_scaled(Image& dest, const Image& src, std::int32_t x, std::int32_t y, std::int32_t width,
                        std::int32_t height);

}  // namespace orvane
