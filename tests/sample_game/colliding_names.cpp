#include "sample_game/colliding_names.hpp"

#include <cstdint>
#include <cstring>
#include <functional>

namespace orvane::sample {

namespace {

using Word = std::size_t;
constexpr std::size_t word_size = sizeof(Word);
constexpr Word seed = 0xc70f6907UL;

Word load(const char* p) {
    Word w = 0;
    std::memcpy(&w, p, word_size);
    return w;
}

// The inverse of an odd multiplier modulo 2^bits (Newton's iteration doubles the bits each step).
Word inverse(Word m) {
    Word x = m;
    for (int i = 0; i < 6; ++i) x *= 2 - m * x;
    return x;
}

#if SIZE_MAX > 0xFFFFFFFFu
// 64 bits: h = seed ^ (len * mul); per word h = (h ^ mix(w * mul) * mul) * mul; then two final
// mixes that the names share once their states are equal. mix(v) = v ^ (v >> 47) is its own inverse.
constexpr Word mul = (Word{0xc6a4a793UL} << 32) + Word{0x5bd1e995UL};
Word mix(Word v) { return v ^ (v >> 47); }
Word start(std::size_t len) { return seed ^ (len * mul); }
Word step(Word h, Word w) { return (h ^ (mix(w * mul) * mul)) * mul; }
// The word that takes state h to state target.
Word solve(Word h, Word target) {
    const Word inv = inverse(mul);
    const Word data = (target * inv) ^ h;  // = mix(w * mul) * mul
    return mix(data * inv) * inv;
}
#else
// 32 bits: h = seed ^ len; per word h = (h * m) ^ f(w), f(w) = ((w * m) ^ ((w * m) >> 24)) * m.
constexpr Word mul = 0x5bd1e995UL;
Word start(std::size_t len) { return seed ^ len; }
Word f(Word w) {
    w *= mul;
    w ^= w >> 24;
    return w * mul;
}
Word step(Word h, Word w) { return (h * mul) ^ f(w); }
Word solve(Word h, Word target) {
    const Word inv = inverse(mul);
    Word v = (target ^ (h * mul)) * inv;  // = u ^ (u >> 24), u = w * mul
    v ^= v >> 24;                         // its own inverse for a shift of at least half the bits
    return v * inv;
}
#endif

bool usable(Word w) {
    for (std::size_t i = 0; i < word_size; ++i) {
        const auto b = static_cast<unsigned char>(w >> (8 * i));
        if (b == 0 || (b >= 'A' && b <= 'Z')) return false;
    }
    return true;
}

}  // namespace

bool string_hash_is_solved() {
    const std::vector<std::string> two = colliding_names(2, 2 * word_size, 'k');
    return two.size() == 2;
}

std::vector<std::string> colliding_names(std::size_t count, std::size_t length, char lead) {
    std::vector<std::string> out;
    if (length % word_size != 0 || length < 2 * word_size) return out;
    out.reserve(count);
    std::string name(length, 'n');
    name[0] = lead;
    const std::size_t counter_at = length - 2 * word_size;
    // Every name runs through the same padding, so its state before the counter word is shared.
    Word before = start(length);
    for (std::size_t at = 0; at < counter_at; at += word_size) before = step(before, load(name.data() + at));
    const Word target = 0x5eed5eed5eed5eedULL & static_cast<Word>(-1);
    for (std::uint64_t n = 0; out.size() < count; ++n) {
        // The counter word: the lead (when it is the first word) and base-16 digits of n in 'a'..'p'.
        std::uint64_t v = n;
        const std::size_t first = counter_at == 0 ? 1 : 0;
        for (std::size_t i = word_size; i-- > first;) {
            name[counter_at + i] = static_cast<char>('a' + (v & 15));
            v >>= 4;
        }
        if (v != 0) break;
        const Word h = step(before, load(name.data() + counter_at));
        const Word last = solve(h, target);
        if (!usable(last)) continue;
        std::memcpy(name.data() + counter_at + word_size, &last, word_size);
        out.push_back(name);
    }
    if (out.size() >= 2 && std::hash<std::string>{}(out[0]) != std::hash<std::string>{}(out[1])) out.clear();
    return out;
}

}  // namespace orvane::sample
