/*
 * Computes the keyed 64-bit hash SipHash-2-4 over a byte range or a single word. The key is mixed
 * into four state words, absorb feeds in one 64-bit block with two rounds, and finish applies four
 * more rounds and folds the state into the result.
 */
#include "data/siphash.hpp"

#include <bit>

namespace orvane {

namespace {

std::uint64_t load_le64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    // Going from the highest byte down gives a little-endian value on any host.
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
    return v;
}

struct SipState {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    void absorb(std::uint64_t m) {
        v3 ^= m;
        round();
        round();
        v0 ^= m;
    }
};

SipState start(const SipKey& key) {
    const std::uint64_t k0 = load_le64(key.data());
    const std::uint64_t k1 = load_le64(key.data() + 8);
    return {k0 ^ 0x736f6d6570736575ull, k1 ^ 0x646f72616e646f6dull, k0 ^ 0x6c7967656e657261ull,
            k1 ^ 0x7465646279746573ull};
}

std::uint64_t finish(SipState& s) {
    s.v2 ^= 0xFF;
    for (int i = 0; i < 4; ++i) s.round();
    return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

}  // namespace

std::uint64_t siphash_2_4(const SipKey& key, std::span<const std::uint8_t> data) {
    SipState s = start(key);

    const std::size_t n = data.size();
    const std::size_t whole = n - n % 8;
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le64(data.data() + i));

    // The last block: the remaining bytes, zero-filled, with the length's low byte on top.
    std::uint64_t last = std::uint64_t(n & 0xFF) << 56;
    // With n = 10, bytes 8 and 9 fill bits 0 to 15 and the top byte holds 10; at most seven bytes
    // remain, so they never reach it.
    for (std::size_t i = whole; i < n; ++i) last |= std::uint64_t(data[i]) << (8 * (i - whole));
    s.absorb(last);
    return finish(s);
}

// Gives the same hash as the other overload does for the word's eight little-endian bytes: one
// whole block, then a last block holding only the length.
std::uint64_t siphash_2_4(const SipKey& key, std::uint64_t word) {
    SipState s = start(key);
    s.absorb(word);
    s.absorb(std::uint64_t(8) << 56);
    return finish(s);
}

}  // namespace orvane
