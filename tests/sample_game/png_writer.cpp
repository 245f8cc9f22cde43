/*
 * Encodes PNG files from channel samples, with its own deflate, checksum and row filter code.
 * Samples are packed and filtered pass by pass, wrapped into a zlib stream and split across IDAT
 * chunks between the header and end chunks. The stages can also be called singly, so a caller can
 * hand ready or altered zlib data to the file writer. Only the sample count is checked; depth,
 * colour and filter values are taken as given.
 */
#include "sample_game/png_writer.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "sample_game/byte_sink.hpp"

namespace orvane::sample {
namespace {

// Bits least significant first; Huffman codes go most significant bit first.
struct BitSink {
    std::vector<unsigned char> bytes;
    // The unfinished byte: count bits are filled from the bottom, and count stays below 8 between
    // calls.
    std::uint32_t acc = 0;
    unsigned count = 0;

    void bits(std::uint32_t value, unsigned n) {
        for (unsigned i = 0; i < n; ++i) {
            acc |= ((value >> i) & 1u) << count;
            if (++count == 8) flush_byte();
        }
    }
    // Sends the code's top bit first, one bit at a time, because bits() alone would send it
    // reversed.
    void code(std::uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) bits((code >> i) & 1u, 1);
    }
    void flush_byte() {
        bytes.push_back(static_cast<unsigned char>(acc));
        acc = 0;
        count = 0;
    }
    // Pads the last byte with zero bits; without this, up to 7 trailing bits would be lost.
    void finish() {
        if (count > 0) flush_byte();
    }
};

// Smallest match length of each length symbol from 257 on; the table below gives the number of
// extra bits that select a length above it.
constexpr std::array<unsigned, 29> length_bases = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<unsigned, 29> length_extras = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// The same scheme for distances. The last base, 24577, with 13 extra bits reaches 32768, the
// largest distance the matcher allows.
constexpr std::array<unsigned, 30> distance_bases = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                                     33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                                     1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<unsigned, 30> distance_extras = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                      6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed code has four ranges with lengths of 8, 9, 7 and 8 bits. The literal 65 becomes 0x71
// in 8 bits, and the end symbol 256 becomes seven zero bits.
void fixed_symbol(BitSink& out, unsigned symbol) {
    if (symbol < 144)
        out.code(0x30 + symbol, 8);
    else if (symbol < 256)
        out.code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        out.code(symbol - 256, 7);
    else
        out.code(0xC0 + symbol - 280, 8);
}

// Needs a length of 3 to 258 and a distance of 1 to 32768; smaller values would run the searches
// below off the front of the tables. Length 20 gives base 19, so symbol 269 and the value 1 in 2
// extra bits. Distance 100 gives base 97, so code 13 and the value 3 in 5 extra bits.
void fixed_match(BitSink& out, unsigned length, unsigned distance) {
    unsigned l = 28;
    while (length_bases[l] > length) --l;
    if (length == 258) l = 28;
    fixed_symbol(out, 257 + l);
    out.bits(length - length_bases[l], length_extras[l]);
    unsigned d = 29;
    while (distance_bases[d] > distance) --d;
    // Distance codes are plain 5-bit numbers in a fixed block, but still go top bit first, unlike
    // the extra bits.
    out.code(d, 5);
    out.bits(distance - distance_bases[d], distance_extras[d]);
}

unsigned channels_of(unsigned colour) {
    switch (colour) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
    }
}

// Picks the neighbour closest to a + b - c, with ties going to a, then b, as a decoder must also
// do. For 10, 20 and 12 the estimate is 18, the gaps are 8, 2 and 6, and the result is 20.
unsigned char paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return static_cast<unsigned char>(a);
    if (pb <= pc) return static_cast<unsigned char>(b);
    return static_cast<unsigned char>(c);
}

}  // namespace

std::uint32_t writer_crc32(const unsigned char* data, std::size_t size) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        c ^= data[i];
        // The bracket turns the low bit into a mask of all ones or all zeros, so the polynomial is
        // applied only when a one is shifted out.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

std::uint32_t writer_adler32(const std::vector<unsigned char>& data) {
    std::uint32_t a = 1, b = 0;
    for (unsigned char v : data) {
        // Reducing after every byte keeps both sums below 65521, so they cannot overflow and each
        // fits its 16-bit half. Empty data gives 1.
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::vector<unsigned char> deflate_stream(const std::vector<unsigned char>& data, DeflateKind kind) {
    if (kind == DeflateKind::stored) {
        ByteSink out;
        std::size_t at = 0;
        // Runs at least once, so empty data still yields a final block of length 0. 70000 bytes
        // become a block of 65535 and a final one of 4465.
        do {
            const std::size_t n = std::min<std::size_t>(65535, data.size() - at);
            out.u8(at + n == data.size() ? 1 : 0);
            out.u16(static_cast<std::uint32_t>(n));
            // The format repeats the length with its bits inverted as a check.
            out.u16(static_cast<std::uint32_t>(~n & 0xFFFF));
            out.bytes.insert(out.bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                             data.begin() + static_cast<std::ptrdiff_t>(at + n));
            at += n;
        } while (at < data.size());
        return out.bytes;
    }
    BitSink out;
    out.bits(1, 1);  // final
    out.bits(1, 2);  // fixed Huffman
    // Greedy matching against the last position of each 3-byte prefix.
    std::vector<std::int64_t> last(1 << 15, -1);
    std::size_t i = 0;
    while (i < data.size()) {
        unsigned best_length = 0;
        std::size_t best_distance = 0;
        if (i + 3 <= data.size()) {
            // Fifteen bits index the table directly. Different prefixes can share a slot, so the
            // bytes are compared below before a match is taken.
            const unsigned h = ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & 0x7FFF;
            const std::int64_t candidate = last[h];
            // Stored after reading the old candidate, otherwise every position would find itself
            // at distance 0. Positions skipped inside a match are not recorded.
            last[h] = static_cast<std::int64_t>(i);
            if (candidate >= 0 && i - static_cast<std::size_t>(candidate) <= 32768) {
                const auto c = static_cast<std::size_t>(candidate);
                // The match may run past i into the bytes it produces, which deflate permits:
                // "aaaaa" becomes one literal and a match of length 4 at distance 1.
                unsigned n = 0;
                while (n < 258 && i + n < data.size() && data[c + n] == data[i + n]) ++n;
                if (n >= 3) {
                    best_length = n;
                    best_distance = i - c;
                }
            }
        }
        if (best_length >= 3) {
            fixed_match(out, best_length, static_cast<unsigned>(best_distance));
            i += best_length;
        } else {
            fixed_symbol(out, data[i]);
            ++i;
        }
    }
    fixed_symbol(out, 256);
    out.finish();
    return out.bytes;
}

std::vector<unsigned char> zlib_stream(const std::vector<unsigned char>& data, DeflateKind kind) {
    ByteSink out;
    out.u8(0x78);
    out.u8(0x01);
    out.append(deflate_stream(data, kind));
    // The checksum covers the uncompressed data and is stored highest byte first.
    const std::uint32_t a = writer_adler32(data);
    for (int s = 24; s >= 0; s -= 8) out.u8(a >> s);
    return out.bytes;
}

std::vector<unsigned char> png_chunk(const std::string& type, const std::vector<unsigned char>& data) {
    ByteSink out;
    const auto n = static_cast<std::uint32_t>(data.size());
    for (int s = 24; s >= 0; s -= 8) out.u8(n >> s);
    out.text(type, 4);
    out.append(data);
    // Starts behind the 4 length bytes, which the CRC leaves out. The type must be 4 characters
    // for the size to be right.
    const std::uint32_t crc = writer_crc32(out.bytes.data() + 4, data.size() + 4);
    for (int s = 24; s >= 0; s -= 8) out.u8(crc >> s);
    return out.bytes;
}

std::vector<unsigned char> png_ihdr(std::uint32_t width, std::uint32_t height, unsigned depth, unsigned colour,
                                    unsigned interlace) {
    ByteSink d;
    for (int s = 24; s >= 0; s -= 8) d.u8(width >> s);
    for (int s = 24; s >= 0; s -= 8) d.u8(height >> s);
    d.u8(depth);
    d.u8(colour);
    // Compression method and filter method, for which PNG defines only 0.
    d.u8(0);
    d.u8(0);
    d.u8(interlace);
    return png_chunk("IHDR", d.bytes);
}

// Throws std::invalid_argument unless there is exactly one sample per channel and pixel. Rows are
// packed first and filtered second, since filters work on bytes, not samples.
std::vector<unsigned char> png_image_data(const PngSpec& spec, const std::vector<std::uint16_t>& samples) {
    const unsigned channels = channels_of(spec.colour);
    if (samples.size() != std::size_t{spec.width} * spec.height * channels) {
        throw std::invalid_argument("png_image_data: falsche Anzahl Werte");
    }
    struct Pass {
        unsigned x0, y0, dx, dy;
    };
    // Start and step of each Adam7 pass in x and y; without interlacing one pass visits every
    // pixel.
    const std::vector<Pass> passes = spec.interlace == 1
                                         ? std::vector<Pass>{{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}}
                                         : std::vector<Pass>{{0, 0, 1, 1}};
    const unsigned bits = channels * spec.depth;
    // Filters look back one whole pixel, or one byte when pixels are smaller: 16-bit RGB gives 6,
    // 1-bit grey gives 1.
    const std::size_t bpp = std::max(1u, bits / 8);
    std::vector<unsigned char> out;
    for (const Pass& pass : passes) {
        // Pixels of the pass in a row, rounded up. For the pass starting at x 4 with step 8, width
        // 5 gives 1 and width 4 gives 0; an empty pass writes nothing, not even filter bytes.
        const std::uint32_t pw = spec.width > pass.x0 ? (spec.width - pass.x0 + pass.dx - 1) / pass.dx : 0;
        const std::uint32_t ph = spec.height > pass.y0 ? (spec.height - pass.y0 + pass.dy - 1) / pass.dy : 0;
        if (pw == 0 || ph == 0) continue;
        const std::size_t stride = (std::size_t{pw} * bits + 7) / 8;
        // Each pass is filtered as an image of its own, so its first row sees zeros above it.
        std::vector<unsigned char> prior(stride, 0);
        for (std::uint32_t r = 0; r < ph; ++r) {
            // Pack the row's samples, most significant bits first.
            std::vector<unsigned char> row(stride, 0);
            std::size_t bit = 0;
            for (std::uint32_t x = 0; x < pw; ++x) {
                const std::size_t px = std::size_t{pass.y0 + r * pass.dy} * spec.width + pass.x0 + x * pass.dx;
                for (unsigned c = 0; c < channels; ++c, bit += spec.depth) {
                    const unsigned v = samples[px * channels + c];
                    if (spec.depth == 16) {
                        row[bit / 8] = static_cast<unsigned char>(v >> 8);
                        row[bit / 8 + 1] = static_cast<unsigned char>(v);
                    } else {
                        // At depth 2 the third sample has bit 4 and is shifted left by 2. A value
                        // of 2^depth or more would spill into its neighbours.
                        row[bit / 8] |= static_cast<unsigned char>(v << (8 - spec.depth - bit % 8));
                    }
                }
            }
            const unsigned filter = spec.filters.empty() ? 0 : spec.filters[r % spec.filters.size()];
            out.push_back(static_cast<unsigned char>(filter));
            for (std::size_t i = 0; i < stride; ++i) {
                // The neighbours left, above and above left come from unfiltered bytes, which a
                // decoder has restored by the time it needs them.
                const int a = i >= bpp ? row[i - bpp] : 0;
                const int b = prior[i];
                const int c = i >= bpp ? prior[i - bpp] : 0;
                int predicted = 0;
                switch (filter) {
                    case 1:
                        predicted = a;
                        break;
                    case 2:
                        predicted = b;
                        break;
                    case 3:
                        predicted = (a + b) / 2;
                        break;
                    case 4:
                        predicted = paeth(a, b, c);
                        break;
                    default:
                        break;
                }
                // The difference wraps modulo 256: 3 minus a prediction of 5 is stored as 254.
                out.push_back(static_cast<unsigned char>(row[i] - predicted));
            }
            prior = row;
        }
    }
    return out;
}

std::vector<unsigned char> png_file_from_data(const PngSpec& spec, const std::vector<unsigned char>& zlib_data) {
    ByteSink out;
    out.append({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A});
    out.append(png_ihdr(spec.width, spec.height, spec.depth, spec.colour, spec.interlace));
    // PNG requires the palette before the transparency chunk, and both before the image data.
    if (!spec.palette.empty()) out.append(png_chunk("PLTE", spec.palette));
    if (!spec.trns.empty()) out.append(png_chunk("tRNS", spec.trns));
    const std::size_t parts = std::max(1u, spec.idat_chunks);
    // Rounded up, so 10 bytes in 3 parts give 4, 4 and 2. Short data can give fewer chunks than
    // asked for, and empty data gives none.
    const std::size_t piece = (zlib_data.size() + parts - 1) / parts;
    for (std::size_t at = 0; at < zlib_data.size(); at += piece) {
        const std::size_t n = std::min(piece, zlib_data.size() - at);
        out.append(
            png_chunk("IDAT", std::vector<unsigned char>(zlib_data.begin() + static_cast<std::ptrdiff_t>(at),
                                                         zlib_data.begin() + static_cast<std::ptrdiff_t>(at + n))));
    }
    out.append(png_chunk("IEND", {}));
    return out.bytes;
}

std::vector<unsigned char> png_file(const PngSpec& spec, const std::vector<std::uint16_t>& samples) {
    return png_file_from_data(spec, zlib_stream(png_image_data(spec, samples), spec.compression));
}

std::vector<unsigned char> png_from_argb(std::uint32_t width, std::uint32_t height,
                                         const std::vector<std::uint32_t>& argb) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    // Cycles through all five filter types, so images of five or more rows use each of them.
    spec.filters = {1, 2, 3, 4, 0};
    std::vector<std::uint16_t> samples;
    samples.reserve(argb.size() * 4);
    for (std::uint32_t v : argb) {
        // Reorders to red, green, blue, alpha: 0x80FF0010 becomes 255, 0, 16, 128. A pixel count
        // other than width x height makes png_file throw.
        samples.push_back(static_cast<std::uint16_t>((v >> 16) & 0xFF));
        samples.push_back(static_cast<std::uint16_t>((v >> 8) & 0xFF));
        samples.push_back(static_cast<std::uint16_t>(v & 0xFF));
        samples.push_back(static_cast<std::uint16_t>(v >> 24));
    }
    return png_file(spec, samples);
}

}  // namespace orvane::sample
