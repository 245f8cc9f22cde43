#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orvane::sample {

enum class DeflateKind { stored, fixed };

// Deflate streams as a writer of the format would produce them: stored blocks (at most
// 65535 bytes each) or one fixed-Huffman block with simple back-references.
std::vector<unsigned char> deflate_stream(const std::vector<unsigned char>& data, DeflateKind kind);
// The zlib wrapper: header 78 01, the deflate stream, the Adler-32 trailer.
std::vector<unsigned char> zlib_stream(const std::vector<unsigned char>& data, DeflateKind kind);
std::uint32_t writer_adler32(const std::vector<unsigned char>& data);
std::uint32_t writer_crc32(const unsigned char* data, std::size_t size);

// One PNG chunk: length, type, data, CRC over type and data.
std::vector<unsigned char> png_chunk(const std::string& type, const std::vector<unsigned char>& data);
std::vector<unsigned char> png_ihdr(std::uint32_t width, std::uint32_t height, unsigned depth, unsigned colour,
                                    unsigned interlace);

struct PngSpec {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    unsigned depth = 8;
    unsigned colour = 6;                 // 0 grey, 2 RGB, 3 palette, 4 grey+alpha, 6 RGBA
    unsigned interlace = 0;              // 1 = Adam7
    std::vector<unsigned char> palette;  // RGB triples (PLTE), written when not empty
    std::vector<unsigned char> trns;     // written when not empty
    // Filter type of each row (0..4); row r of a pass uses filters[r % size]. Empty: none.
    std::vector<unsigned char> filters;
    DeflateKind compression = DeflateKind::fixed;
    unsigned idat_chunks = 1;  // the zlib stream split across this many IDAT chunks
};

// A PNG file. samples holds the channel values of every pixel, row by row from the top
// (width x height x channels values, each below 2^depth).
std::vector<unsigned char> png_file(const PngSpec& spec, const std::vector<std::uint16_t>& samples);
// The image data a PNG of this spec stores before compression (filter bytes and rows of every pass).
std::vector<unsigned char> png_image_data(const PngSpec& spec, const std::vector<std::uint16_t>& samples);
// A PNG file around ready image data.
std::vector<unsigned char> png_file_from_data(const PngSpec& spec, const std::vector<unsigned char>& zlib_data);

// An 8-bit RGBA PNG of ARGB pixels (rows from the top).
std::vector<unsigned char> png_from_argb(std::uint32_t width, std::uint32_t height,
                                         const std::vector<std::uint32_t>& argb);

}  // namespace orvane::sample
