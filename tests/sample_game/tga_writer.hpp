#pragma once

#include <cstdint>
#include <vector>

namespace orvane::sample {

struct TgaSpec {
    unsigned image_type = 2;  // 1 colour-mapped, 2 true colour, 3 grey; +8 run-length encoded
    unsigned width = 1;
    unsigned height = 1;
    unsigned depth = 32;
    unsigned descriptor = 0x20;  // bits 0..3 attribute bits, bit 4 right to left, bit 5 top down
    std::vector<unsigned char> id;
    unsigned map_type = 0;
    unsigned map_first = 0;
    unsigned map_bits = 24;
    std::vector<unsigned char> map;  // the colour map entries as stored
};

// A TGA file. pixels holds the pixel values as stored, in stored order ((depth + 7) / 8 bytes
// each); run-length types encode them into packets of at most 128 pixels.
std::vector<unsigned char> tga_file(const TgaSpec& spec, const std::vector<unsigned char>& pixels);
// Run-length packets of the pixel values: runs of two or more equal values become repeat
// packets, the rest raw packets.
std::vector<unsigned char> tga_rle(const std::vector<unsigned char>& pixels, unsigned bytes_per_pixel);

}  // namespace orvane::sample
