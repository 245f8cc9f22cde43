/*
 * Computes the CRC-32 with two interchangeable methods that pass on the same inverted running
 * value. On x86 processors with carry-less multiplication, inputs of 64 bytes or more go through
 * the folding routine in whole 16-byte blocks. The table routine takes the rest, or the entire
 * input where folding is not available. Inversion happens only in the public function, on entry
 * and on exit, which is what lets a finished result be passed in again to continue.
 */
#include "data/crc32.hpp"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORVANE_CRC32_CLMUL 1
#endif

namespace orvane {
namespace {

// Sixteen tables: table[0] is the classic byte table of the reflected polynomial
// 0xEDB88320, table[k][n] the CRC of byte n followed by k zero bytes.
struct CrcTables {
    std::array<std::array<std::uint32_t, 256>, 16> t{};
    constexpr CrcTables() {
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // Runs one byte through the polynomial bit by bit, lowest bit first. For n = 128 seven
            // shifts leave 1, and the eighth gives 0xEDB88320.
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[0][n] = c;
        }
        for (std::uint32_t n = 0; n < 256; ++n) {
            // Each step appends one zero byte to the entry of the table before. It looks up
            // arbitrary entries of t[0], so the loop above must have filled that table completely.
            for (std::size_t k = 1; k < 16; ++k) t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        }
    }
};

// Built at compile time: complete before any thread can use it.
constexpr CrcTables tables;

// memcpy allows any alignment. The swap on big-endian machines keeps p[0] in the lowest byte,
// which the table lookups rely on.
inline std::uint32_t load32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
    return v;
}

// c is the inverted running value.
std::uint32_t crc_bytes(std::uint32_t c, const std::uint8_t* p, std::size_t n) {
    const auto& t = tables.t;
    while (n >= 16) {
        // The running value affects only the first four bytes of a block, so it is mixed into the
        // first word alone.
        const std::uint32_t a = load32(p) ^ c;
        const std::uint32_t b = load32(p + 4);
        const std::uint32_t d = load32(p + 8);
        const std::uint32_t e = load32(p + 12);
        // Each byte uses the table for the number of bytes that follow it in the block: the first
        // has 15 behind it and takes t[15], the last takes t[0]. XOR joins the 16 independent
        // results.
        c = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^ t[11][b & 0xFF] ^
            t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^ t[7][d & 0xFF] ^ t[6][(d >> 8) & 0xFF] ^
            t[5][(d >> 16) & 0xFF] ^ t[4][d >> 24] ^ t[3][e & 0xFF] ^ t[2][(e >> 8) & 0xFF] ^ t[1][(e >> 16) & 0xFF] ^
            t[0][e >> 24];
        p += 16;
        n -= 16;
    }
    while (n--) c = (c >> 8) ^ t[0][(c ^ *p++) & 0xFF];
    return c;
}

#ifdef ORVANE_CRC32_CLMUL

// Folds one 128-bit lane forward by 128 bits onto the next one.
__attribute__((target("pclmul,sse2"))) inline __m128i fold16(__m128i acc, __m128i next, __m128i k) {
    // The two 64-bit halves lie at different distances from the target, so each is multiplied by
    // its own constant: 0x00 picks the low halves, 0x11 the high ones.
    const __m128i lo = _mm_clmulepi64_si128(acc, k, 0x00);
    const __m128i hi = _mm_clmulepi64_si128(acc, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Carry-less multiplication folding: four 128-bit lanes fold 64 bytes per step, then
// fold to one lane and reduce with Barrett's method. The constants are powers of x
// modulo the bit-reflected polynomial. n is a multiple of 16 and at least 64.
__attribute__((target("pclmul,sse2"))) std::uint32_t crc_clmul(std::uint32_t crc, const std::uint8_t* p,
                                                               std::size_t n) {
    // k1k2 carries a lane 64 bytes ahead, k3k4 carries it 16 bytes ahead; a lane must be folded
    // with the constant that matches its distance.
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    __m128i x1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i x2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    __m128i x3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    __m128i x4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
    // The running value enters through the first four data bytes, just as in crc_bytes.
    x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128(static_cast<int>(crc)));
    p += 64;
    n -= 64;

    while (n >= 64) {
        const __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
        const __m128i x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
        const __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
        const __m128i x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
        x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
        x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
        x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
        x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
        // Each lane is joined with the data exactly 64 bytes behind its previous block, so the
        // four lanes stay independent within a step.
        x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
        x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
        p += 64;
        n -= 64;
    }

    // x1 holds the earliest bytes, so the lanes must be folded in this order, each step moving the
    // sum 16 bytes on.
    x1 = fold16(x1, x2, k3k4);
    x1 = fold16(x1, x3, k3k4);
    x1 = fold16(x1, x4, k3k4);
    while (n >= 16) {
        x1 = fold16(x1, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), k3k4);
        p += 16;
        n -= 16;
    }

    // 128 -> 64 bits.
    x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
    // 64 -> 32 bits.
    x2 = _mm_srli_si128(x1, 4);
    x1 = _mm_and_si128(x1, low32);
    x1 = _mm_clmulepi64_si128(x1, k5, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // Barrett reduction.
    x2 = _mm_and_si128(x1, low32);
    x2 = _mm_clmulepi64_si128(x2, poly, 0x10);
    x2 = _mm_and_si128(x2, low32);
    x2 = _mm_clmulepi64_si128(x2, poly, 0x00);
    x1 = _mm_xor_si128(x1, x2);
    // The remainder sits in bits 32 to 63. It is still the inverted running value, ready for
    // crc_bytes.
    return static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}

// The folding code is compiled for instructions the processor may lack, so it must not be called
// unless this returns true. The answer is determined once and kept.
bool have_clmul() {
    static const bool yes = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
    }();
    return yes;
}

#endif

}  // namespace

std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t previous) {
    // Undoes the final inversion of the previous call; a new computation with previous 0 starts
    // from 0xFFFFFFFF.
    std::uint32_t c = ~previous;
    if (size == 0) return previous;
#ifdef ORVANE_CRC32_CLMUL
    if (size >= 64 && have_clmul()) {
        // Rounds down to whole 16-byte blocks: of 100 bytes, 96 are folded and the last 4 go
        // through the table.
        const std::size_t bulk = size & ~std::size_t{15};
        c = crc_clmul(c, data, bulk);
        data += bulk;
        size -= bulk;
    }
#endif
    return ~crc_bytes(c, data, size);
}

}  // namespace orvane
