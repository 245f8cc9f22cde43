// Streams from an independent deflater (zlib, with each of its strategies) through our inflate.
// zlib is a test dependency of the native builds only, hence the file's platform suffix.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "data/inflate.hpp"

namespace orvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Deterministic test data of a few characters: noise, text with repeats, long runs, a mix.
Bytes make_data(int kind, std::size_t size, std::uint32_t seed) {
    Bytes out(size);
    std::uint32_t x = seed * 2654435761u + 1;
    auto next = [&] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    static const std::string words[] = {"Orvane ", "Schwert ", "Wolf ", "Tiefental ", "und ", "der ", "\n"};
    std::size_t i = 0;
    while (i < size) {
        switch (kind) {
            case 0:  // noise
                out[i++] = static_cast<std::uint8_t>(next());
                break;
            case 1: {  // words
                const std::string& w = words[next() % 7];
                for (char c : w) {
                    if (i < size) out[i++] = static_cast<std::uint8_t>(c);
                }
                break;
            }
            case 2: {  // runs of one byte, some very long
                const std::size_t run = (next() % 8 == 0) ? 1 + next() % 2000 : 1 + next() % 12;
                const auto value = static_cast<std::uint8_t>(next() % 4);
                for (std::size_t k = 0; k < run && i < size; ++k) out[i++] = value;
                break;
            }
            default: {  // copies from far back in the window, mixed with noise
                if (i > 1000 && next() % 2 == 0) {
                    const std::size_t distance = 1 + next() % (i < 32768 ? i : 32768);
                    const std::size_t length = 3 + next() % 300;
                    for (std::size_t k = 0; k < length && i < size; ++k, ++i) out[i] = out[i - distance];
                } else {
                    out[i++] = static_cast<std::uint8_t>(next());
                }
                break;
            }
        }
    }
    return out;
}

// window_bits 15 gives a zlib stream, -15 a raw deflate stream.
Bytes zlib_deflate(const Bytes& data, int level, int strategy, int window_bits) {
    z_stream s{};
    EXPECT_EQ(deflateInit2(&s, level, Z_DEFLATED, window_bits, 8, strategy), Z_OK);
    Bytes out(deflateBound(&s, static_cast<uLong>(data.size())));
    s.next_in = const_cast<Bytef*>(data.data());
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = out.data();
    s.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

TEST(InflateFromZlib, EveryStrategyRoundTrips) {
    struct Strategy {
        const char* name;
        int value;
        int level;
    };
    const Strategy strategies[] = {
        {"default", Z_DEFAULT_STRATEGY, 6},
        {"best", Z_DEFAULT_STRATEGY, 9},
        {"fast", Z_DEFAULT_STRATEGY, 1},
        {"huffman only", Z_HUFFMAN_ONLY, 6},
        {"rle", Z_RLE, 6},
        {"filtered", Z_FILTERED, 6},
        {"fixed", Z_FIXED, 6},
        {"stored", Z_DEFAULT_STRATEGY, 0},
    };
    const std::size_t sizes[] = {0, 1, 257, 70000, 150000};
    for (const Strategy& strategy : strategies) {
        for (int kind = 0; kind < 4; ++kind) {
            for (std::size_t size : sizes) {
                for (std::uint32_t seed : {1u, 12345u}) {
                    SCOPED_TRACE(std::string(strategy.name) + " kind " + std::to_string(kind) + " size " +
                                 std::to_string(size) + " seed " + std::to_string(seed));
                    const Bytes data = make_data(kind, size, seed);
                    const Bytes wrapped = zlib_deflate(data, strategy.level, strategy.value, 15);
                    ASSERT_EQ(zlib_decompress(wrapped.data(), wrapped.size(), data.size()), data);
                    const Bytes raw = zlib_deflate(data, strategy.level, strategy.value, -15);
                    std::size_t used = 0;
                    ASSERT_EQ(inflate(raw.data(), raw.size(), 0, &used), data);
                    EXPECT_EQ(used, raw.size());
                    if (size > 0) {
                        // With the exact size as the limit the stream still fits.
                        ASSERT_EQ(inflate(raw.data(), raw.size(), size, nullptr, size), data);
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace orvane
