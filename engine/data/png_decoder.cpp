/*
 * Decodes a PNG in memory into 32-bit pixels with alpha in the top byte, then red, green and blue.
 * decode_png first walks the chunks, checking their checksums and collecting header, palette,
 * transparency and compressed pieces. From the header it works out the exact size of the filtered
 * rows and inflates that much into a buffer kept per thread. Each row is then unfiltered against
 * the row above it and converted to pixels, in one pass or in the seven of Adam7. Broken input
 * ends in png_fail, which does not return, so later steps can rely on the earlier checks.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <vector>

#include "data/byte_view.hpp"
#include "data/crc32.hpp"
#include "data/image_file.hpp"
#include "data/inflate.hpp"

namespace orvane {
namespace {

[[noreturn]] void png_fail(const std::string& message) { image_error("PNG", message); }

// PNG stores its numbers with the high byte first: 0x12, 0x34 gives 0x1234. Two bytes must be
// readable at p.
unsigned be16(const std::uint8_t* p) { return (unsigned{p[0]} << 8) | p[1]; }

// The grid of pixels one pass covers: the first column and row, then the distance to the next
// ones.
struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
// The passes must stand in this order, because their rows follow each other in the image data in
// the same way.
constexpr Pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
// Treats a picture without interlacing as a single pass, so that the size calculation needs no
// second form.
constexpr Pass whole_picture = {0, 0, 1, 1};

// Counts the grid points inside the picture, rounding up. For width 10, start 4 and step 8 it is
// (10 - 4 + 7) / 8 = 1, column 4 alone. The comparison keeps size - start from wrapping when a
// small picture has no pixel in the pass.
std::uint32_t pass_side(std::uint32_t size, std::uint32_t start, std::uint32_t step) {
    return size > start ? (size - start + step - 1) / step : 0;
}

// Picks whichever of left (a), above (b) and above left (c) is nearest to a + b - c. With a = 10,
// b = 20, c = 12 the distances are 8, 2 and 6, so b is chosen. The order of the tests settles ties
// and must be the one the encoder used.
inline std::uint8_t paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    const int pa = std::abs(int{b} - int{c});
    const int pb = std::abs(int{a} - int{c});
    const int pc = std::abs(int{a} + int{b} - 2 * int{c});
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

#if defined(__SSE2__)
// Widens four bytes to 16-bit lanes, since the differences computed from them can be negative and
// reach 510 in size. memcpy allows any alignment of p.
inline __m128i load_pixel(const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}

// Each lane of mask must be all ones or all zeros, as the compare instructions produce it.
inline __m128i select(__m128i mask, __m128i yes, __m128i no) {
    return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}

// SSE2 has no 16-bit absolute value. The larger of x and -x serves, as the values here stay far
// from the one number that cannot be negated.
inline __m128i abs16(__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(_mm_setzero_si128(), x)); }
#endif

// Paeth for 4-byte pixels after the first pixel: the four channels of a pixel at once.
void paeth4(std::uint8_t* row, const std::uint8_t* prior, std::size_t n) {
#if defined(__SSE2__)
    // The first pixel must already be unfiltered by the caller: it is the left neighbour of the
    // second one. Both rows need at least four bytes.
    __m128i a = load_pixel(row);
    __m128i c = load_pixel(prior);
    const __m128i low = _mm_set1_epi16(0xFF);
    for (std::size_t i = 4; i + 4 <= n; i += 4) {
        const __m128i b = load_pixel(prior + i);
        const __m128i x = load_pixel(row + i);
        const __m128i pa0 = _mm_sub_epi16(b, c);
        const __m128i pb0 = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(pa0);
        const __m128i pb = abs16(pb0);
        // a + b - 2c is the sum of (b - c) and (a - c), which are already at hand.
        const __m128i pc = abs16(_mm_add_epi16(pa0, pb0));
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        // Ties go to a, then b, then c.
        const __m128i nearest = select(_mm_cmpeq_epi16(smallest, pa), a, select(_mm_cmpeq_epi16(smallest, pb), b, c));
        // The mask makes the sum wrap at 256 as the filter demands: 200 + 100 gives 44. Without it
        // the pack below would clamp the value to 255.
        a = _mm_and_si128(_mm_add_epi16(x, nearest), low);
        const std::int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(a, a));
        std::memcpy(row + i, &out, 4);
        // The pixel above this one is the upper left neighbour of the next.
        c = b;
    }
#else
    // The four channels are independent chains: keep them in registers.
    std::uint8_t a0 = row[0], a1 = row[1], a2 = row[2], a3 = row[3];
    std::uint8_t c0 = prior[0], c1 = prior[1], c2 = prior[2], c3 = prior[3];
    for (std::size_t i = 4; i + 4 <= n; i += 4) {
        const std::uint8_t b0 = prior[i], b1 = prior[i + 1], b2 = prior[i + 2], b3 = prior[i + 3];
        // The result stays in a0 as the left neighbour for the next round, and the cast wraps the
        // sum at 256.
        a0 = static_cast<std::uint8_t>(row[i] + paeth(a0, b0, c0));
        a1 = static_cast<std::uint8_t>(row[i + 1] + paeth(a1, b1, c1));
        a2 = static_cast<std::uint8_t>(row[i + 2] + paeth(a2, b2, c2));
        a3 = static_cast<std::uint8_t>(row[i + 3] + paeth(a3, b3, c3));
        row[i] = a0;
        row[i + 1] = a1;
        row[i + 2] = a2;
        row[i + 3] = a3;
        c0 = b0;
        c1 = b1;
        c2 = b2;
        c3 = b3;
    }
#endif
}

// Undoes the filter of one row in place; prior is the unfiltered row above (zeros for the
// first row of a pass).
void unfilter_row(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t n, std::size_t bpp) {
    // Filters work on bytes, and bpp is the distance to the same byte of the pixel to the left.
    // The loops must run upwards, because row[i - bpp] has to be restored before it is used. Sums
    // wrap at 256.
    switch (filter) {
        case 0:
            return;
        case 1:
            // The first pixel has no left neighbour, which counts as zero, so its bytes stay as
            // they are.
            for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
            return;
        case 2:
            for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
            return;
        case 3: {
            const std::size_t lead = std::min(bpp, n);
            for (std::size_t i = 0; i < lead; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prior[i] >> 1));
            for (std::size_t i = bpp; i < n; ++i) {
                // The sum is formed in unsigned so that the ninth bit survives: (200 + 101) >> 1 =
                // 150.
                row[i] = static_cast<std::uint8_t>(row[i] + ((unsigned{row[i - bpp]} + prior[i]) >> 1));
            }
            return;
        }
        case 4: {
            const std::size_t lead = std::min(bpp, n);
            // With left and upper left both zero, the Paeth choice comes down to the byte above.
            for (std::size_t i = 0; i < lead; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
            // This holds for 8-bit RGBA and also for 16-bit grey with alpha; both have four bytes
            // per pixel, and the filter treats bytes alike.
            if (bpp == 4) {
                paeth4(row, prior, n);
                return;
            }
            for (std::size_t i = bpp; i < n; ++i) {
                row[i] = static_cast<std::uint8_t>(row[i] + paeth(row[i - bpp], prior[i], prior[i - bpp]));
            }
            return;
        }
        default:
            png_fail("unbekannter Zeilenfilter " + std::to_string(filter));
    }
}

// What the chunks say about the picture, filled while they are read. The palette holds finished
// output pixels; trns points into the caller's data and owns nothing.
struct PngInfo {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    unsigned depth = 0;
    unsigned colour = 0;
    unsigned interlace = 0;
    bool have_header = false;
    std::vector<std::uint32_t> palette;
    bool have_palette = false;
    const std::uint8_t* trns = nullptr;
    std::size_t trns_size = 0;
};

unsigned channel_count(unsigned colour) {
    switch (colour) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        // Grey (0) and palette (3) pictures have one sample per pixel. Other values do not get
        // this far, as valid_depth refuses them.
        default:
            return 1;
    }
}

// Also refuses unknown colour types, which lets the later switches treat their default branch as a
// known type.
bool valid_depth(unsigned colour, unsigned depth) {
    switch (colour) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        default:
            return false;
    }
}

// Converts one unfiltered row of a pass into picture pixels.
class RowConverter {
public:
    // Keeps a reference to info, which must outlive the converter. For grey and RGB the tRNS chunk
    // names one transparent colour as 16-bit values; it is ignored when too short.
    RowConverter(const PngInfo& info) : info_(info), channels_(channel_count(info.colour)) {
        if (info.colour == 0 && info.trns_size >= 2) {
            key_set_ = true;
            key_[0] = be16(info.trns);
        } else if (info.colour == 2 && info.trns_size >= 6) {
            key_set_ = true;
            for (int k = 0; k < 3; ++k) key_[k] = be16(info.trns + 2 * k);
        }
        // Stretches small samples to the full range: the factor is 255, 85 or 17 for depth 1, 2 or
        // 4, so the largest 4-bit value becomes 15 * 17 = 255.
        if (info.depth < 8) scale_ = 255u / ((1u << info.depth) - 1);
    }

    // Writes count pixels, each step places after the last, so a pass can fill its columns
    // directly in the picture. row must already be unfiltered and start behind the filter byte.
    void convert(const std::uint8_t* row, std::uint32_t count, std::uint32_t* out, std::size_t step) const {
        const unsigned depth = info_.depth;
        // The common cases first, written for speed.
        if (depth == 8 && step == 1 && !key_set_) {
            if (info_.colour == 6) {
                for (std::uint32_t x = 0; x < count; ++x) {
                    const std::uint32_t v = std::uint32_t{row[4 * x]} | (std::uint32_t{row[4 * x + 1]} << 8) |
                                            (std::uint32_t{row[4 * x + 2]} << 16) |
                                            (std::uint32_t{row[4 * x + 3]} << 24);
                    // Swaps red and blue and leaves green and alpha in place: bytes 11 22 33 44
                    // load as 0x44332211 and become 0x44112233.
                    out[x] = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
                }
                return;
            }
            if (info_.colour == 2) {
                for (std::uint32_t x = 0; x < count; ++x) {
                    out[x] = 0xFF000000u | (std::uint32_t{row[3 * x]} << 16) | (std::uint32_t{row[3 * x + 1]} << 8) |
                             row[3 * x + 2];
                }
                return;
            }
        }
        for (std::uint32_t x = 0; x < count; ++x) out[x * step] = pixel(row, x);
    }

private:
    unsigned sample(const std::uint8_t* row, std::uint32_t x, unsigned c) const {
        switch (info_.depth) {
            case 8:
                return row[std::size_t{x} * channels_ + c];
            case 16:
                return be16(row + 2 * (std::size_t{x} * channels_ + c));
            default: {
                // Small depths occur only with one channel, so c plays no part. Pixels fill a byte
                // from its high bits: at depth 2, pixel 5 starts at bit 10, which is byte 1 with a
                // shift of 8 - 2 - 2 = 4.
                const std::size_t bit = std::size_t{x} * info_.depth;
                const unsigned shift = 8 - info_.depth - static_cast<unsigned>(bit & 7);
                return (row[bit >> 3] >> shift) & ((1u << info_.depth) - 1);
            }
        }
    }

    // 16-bit samples keep their high byte: 0xABCD becomes 0xAB.
    std::uint32_t to8(unsigned v) const {
        if (info_.depth == 8) return v;
        if (info_.depth == 16) return v >> 8;
        return v * scale_;
    }

    std::uint32_t pixel(const std::uint8_t* row, std::uint32_t x) const {
        switch (info_.colour) {
            case 0: {
                const unsigned g = sample(row, x, 0);
                // The key is compared with the sample before reduction; at 16 bits, different
                // greys can share a high byte and would wrongly turn transparent.
                const std::uint32_t alpha = key_set_ && g == key_[0] ? 0u : 255u;
                const std::uint32_t v = to8(g);
                return (alpha << 24) | (v << 16) | (v << 8) | v;
            }
            case 2: {
                const unsigned r = sample(row, x, 0), g = sample(row, x, 1), b = sample(row, x, 2);
                const std::uint32_t alpha = key_set_ && r == key_[0] && g == key_[1] && b == key_[2] ? 0u : 255u;
                return (alpha << 24) | (to8(r) << 16) | (to8(g) << 8) | to8(b);
            }
            case 3: {
                const unsigned i = sample(row, x, 0);
                // A palette may hold fewer colours than the depth can address, so the index has to
                // be checked for each pixel.
                if (i >= info_.palette.size()) png_fail("Farbindex außerhalb der Farbtabelle");
                return info_.palette[i];
            }
            case 4: {
                const std::uint32_t g = to8(sample(row, x, 0));
                return (to8(sample(row, x, 1)) << 24) | (g << 16) | (g << 8) | g;
            }
            default:
                return (to8(sample(row, x, 3)) << 24) | (to8(sample(row, x, 0)) << 16) | (to8(sample(row, x, 1)) << 8) |
                       to8(sample(row, x, 2));
        }
    }

    const PngInfo& info_;
    unsigned channels_;
    bool key_set_ = false;
    unsigned key_[3] = {0, 0, 0};
    unsigned scale_ = 1;
};

// Scratch memory of one thread, kept between decodes: on a busy machine faulting in fresh pages
// costs more than decoding into them. A buffer above the bound is given back after the decode.
class Scratch {
public:
    // The memory is uninitialised, and growing it discards the old contents and makes earlier
    // pointers invalid.
    std::uint8_t* get(std::size_t n) {
        if (n > size_) {
            data_.reset();
            data_ = std::make_unique_for_overwrite<std::uint8_t[]>(n);
            size_ = n;
        }
        return data_.get();
    }
    void trim() {
        // The bound is 24 MiB, 25165824 bytes; a buffer of exactly that size is kept.
        constexpr std::size_t kept = std::size_t{24} << 20;
        if (size_ > kept) {
            data_.reset();
            size_ = 0;
        }
    }

private:
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t size_ = 0;
};

// Two buffers are needed because the joined input is still being read while raw is written.
struct ScratchSet {
    Scratch joined;
    Scratch raw;
};

// One set per thread lets threads decode at the same time without a lock.
thread_local ScratchSet scratch;

// Doing this in a destructor also covers the case where decoding is left by an exception.
struct TrimScratch {
    ~TrimScratch() {
        scratch.joined.trim();
        scratch.raw.trim();
    }
};

}  // namespace

// data must stay valid for the whole call, since the chunk bodies are used where they lie. The
// returned picture holds its own pixels and needs neither data nor the scratch memory.
Image decode_png(const std::uint8_t* data, std::size_t size) {
    if (size < 8 || std::memcmp(data, png_signature, 8) != 0) png_fail("Signatur fehlt");

    const ByteView file(data, size);
    PngInfo info;
    std::vector<std::pair<const std::uint8_t*, std::size_t>> idat;
    if (size >= 20) {
        std::size_t p = 8;
        // A chunk takes at least 12 bytes: length, type and checksum. p never passes size, because
        // the length check below bounds each step, so the subtraction cannot wrap.
        while (size - p >= 12) {
            const std::uint32_t length = read_be32(file, p);
            if (std::uint64_t{length} > size - p - 12) png_fail("Block reicht über das Dateiende");
            const std::uint8_t* type = data + p + 4;
            const std::uint8_t* body = type + 4;
            const std::string type_text(reinterpret_cast<const char*>(type), 4);
            // The checksum covers type and body but not the length field, hence length + 4 bytes
            // from type on; the stored value follows the body.
            if (crc32(type, std::size_t{length} + 4, 0) != read_be32(file, p + 8 + length)) {
                png_fail("Prüfsumme des Blocks " + type_text + " falsch");
            }
            if (type_text == "IHDR") {
                if (length < 13) png_fail("IHDR zu kurz");
                const ByteView ihdr = file.sub(p + 8, length);
                info.width = read_be32(ihdr, 0);
                info.height = read_be32(ihdr, 4);
                info.depth = ihdr.read<std::uint8_t>(8);
                info.colour = ihdr.read<std::uint8_t>(9);
                info.interlace = ihdr.read<std::uint8_t>(12);
                if (ihdr.read<std::uint8_t>(10) != 0 || ihdr.read<std::uint8_t>(11) != 0)
                    png_fail("unbekannte Kompression oder Filtermethode");
                if (info.interlace > 1) png_fail("unbekannter Zeilensprung");
                // Depth and colour type are settled here, before sizes and shifts are derived from
                // them.
                if (!valid_depth(info.colour, info.depth)) {
                    png_fail("Farbtyp " + std::to_string(info.colour) + " mit Tiefe " + std::to_string(info.depth));
                }
                if (info.width == 0 || info.height == 0 || info.width > max_image_side ||
                    info.height > max_image_side) {
                    png_fail("Größe " + std::to_string(info.width) + "x" + std::to_string(info.height));
                }
                info.have_header = true;
            } else if (type_text == "PLTE") {
                // Three bytes per colour and at most 256 colours make 768 bytes.
                if (length % 3 != 0 || length > 768) png_fail("PLTE kaputt");
                info.palette.resize(length / 3);
                for (std::size_t i = 0; i < info.palette.size(); ++i) {
                    info.palette[i] = 0xFF000000u | (std::uint32_t{body[3 * i]} << 16) |
                                      (std::uint32_t{body[3 * i + 1]} << 8) | body[3 * i + 2];
                }
                info.have_palette = true;
            } else if (type_text == "tRNS") {
                // Only noted here; its meaning depends on the colour type, and it is applied once
                // the chunks are read.
                info.trns = body;
                info.trns_size = length;
            } else if (type_text == "IDAT") {
                idat.emplace_back(body, length);
            } else if (type_text == "IEND") {
                // Whatever follows IEND is ignored. A file that ends without it is accepted as
                // long as the image data is complete.
                break;
            } else if ((type[0] & 0x20) == 0) {
                png_fail("unbekannter kritischer Block " + type_text);
            }
            p += std::size_t{length} + 12;
        }
    }
    if (!info.have_header) png_fail("IHDR fehlt");
    std::size_t idat_size = 0;
    for (const auto& chunk : idat) idat_size += chunk.second;
    // Past this point idat holds at least one piece, which the access to its front relies on.
    if (idat_size == 0) png_fail("IDAT fehlt");
    if (info.colour == 3 && !info.have_palette) png_fail("Farbtabelle fehlt");

    if (info.colour == 3) {
        // tRNS may be shorter than the palette; the remaining colours stay opaque.
        const std::size_t n = std::min(info.trns_size, info.palette.size());
        for (std::size_t i = 0; i < n; ++i) {
            info.palette[i] = (info.palette[i] & 0x00FFFFFFu) | (std::uint32_t{info.trns[i]} << 24);
        }
    }

    const unsigned bits_per_pixel = channel_count(info.colour) * info.depth;
    // Pixels smaller than a byte are filtered with a distance of one byte: at depth 1, 1 / 8 = 0
    // is raised to 1.
    const std::size_t filter_step = std::max(1u, bits_per_pixel / 8);
    const Pass* passes = info.interlace == 1 ? adam7 : &whole_picture;
    const int pass_count = info.interlace == 1 ? 7 : 1;
    std::uint64_t expected = 0;
    for (int k = 0; k < pass_count; ++k) {
        const std::uint64_t pw = pass_side(info.width, passes[k].x0, passes[k].dx);
        const std::uint64_t ph = pass_side(info.height, passes[k].y0, passes[k].dy);
        // Each row has one filter byte plus its pixels rounded up to whole bytes: 10 pixels of 1
        // bit take 1 + 17 / 8 = 3. An empty pass stores nothing, not even filter bytes.
        if (pw != 0 && ph != 0) expected += ph * (1 + (pw * bits_per_pixel + 7) / 8);
    }

    // A single IDAT is inflated where it lies; several are joined first.
    const TrimScratch trim_after_decode;
    const std::uint8_t* compressed = idat.front().first;
    if (idat.size() > 1) {
        std::uint8_t* joined = scratch.joined.get(idat_size);
        std::size_t at = 0;
        for (const auto& chunk : idat) {
            std::memcpy(joined + at, chunk.first, chunk.second);
            at += chunk.second;
        }
        compressed = joined;
    }
    // The header fixes the size of the image data: decoding stops there and more output is
    // ignored, so a deflate bomb never gets more memory than the picture needs. The buffer is
    // written once by the decoder and never filled beforehand.
    const auto expected_size = static_cast<std::size_t>(expected);
    std::uint8_t* const raw = scratch.raw.get(expected_size);
    const std::size_t got = zlib_decompress_into(compressed, idat_size, raw, expected_size);
    // The row loops below read exactly expected_size bytes without further checks, so a short
    // result must stop here.
    if (got < expected_size) {
        png_fail("Bilddaten zu kurz (" + std::to_string(got) + " statt " + std::to_string(expected) + " Byte)");
    }

    Image image;
    image.width = static_cast<std::int32_t>(info.width);
    image.height = static_cast<std::int32_t>(info.height);
    const std::size_t pixel_count = std::size_t{info.width} * info.height;
    const RowConverter converter(info);
    std::uint8_t* at = raw;
    if (info.interlace == 0) {
        // Row by row in two small row buffers that stay in the cache; each pixel row is
        // appended to the picture once.
        const std::size_t stride = (std::size_t{info.width} * bits_per_pixel + 7) / 8;
        // The zeros serve as the row above the first one.
        std::vector<std::uint8_t> rows(2 * stride, 0);
        std::uint8_t* prior = rows.data();
        std::uint8_t* row = rows.data() + stride;
        std::vector<std::uint32_t> converted(info.width);
        image.pixels.reserve(pixel_count);
        for (std::uint32_t y = 0; y < info.height; ++y) {
            // Leaves out the filter byte, which is passed on separately as at[0].
            std::memcpy(row, at + 1, stride);
            unfilter_row(at[0], row, prior, stride, filter_step);
            converter.convert(row, info.width, converted.data(), 1);
            image.pixels.insert(image.pixels.end(), converted.begin(), converted.end());
            // The row just restored becomes the one above; the older buffer is free to be
            // overwritten.
            std::swap(prior, row);
            at += stride + 1;
        }
        return image;
    }
    // Adam7: the passes scatter their pixels over the whole picture.
    image.pixels.assign(pixel_count, 0u);
    std::vector<std::uint8_t> zero_row;
    for (int k = 0; k < pass_count; ++k) {
        const Pass& pass = passes[k];
        const std::uint32_t pw = pass_side(info.width, pass.x0, pass.dx);
        const std::uint32_t ph = pass_side(info.height, pass.y0, pass.dy);
        // Must match the size calculation: an empty pass has no bytes, so at stays where it is.
        if (pw == 0 || ph == 0) continue;
        const std::size_t stride = (std::size_t{pw} * bits_per_pixel + 7) / 8;
        // Each pass is filtered as a picture of its own and starts again with zeros above its
        // first row.
        zero_row.assign(stride, 0);
        const std::uint8_t* prior = zero_row.data();
        for (std::uint32_t y = 0; y < ph; ++y) {
            std::uint8_t* row = at + 1;
            unfilter_row(at[0], row, prior, stride, filter_step);
            // For width 10 and the pass {2, 0, 4, 4}, row y = 1 starts at 4 * 10 + 2 = 42, and the
            // step of 4 puts its second pixel at 46.
            std::uint32_t* out = image.pixels.data() + std::size_t{pass.y0 + y * pass.dy} * info.width + pass.x0;
            converter.convert(row, pw, out, pass.dx);
            // Rows are restored in place inside raw, so the previous one can be used there without
            // a copy.
            prior = row;
            at += stride + 1;
        }
    }
    return image;
}

}  // namespace orvane
