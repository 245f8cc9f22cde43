/*
 * Builds sets of names and integer keys that either crowd into one bucket of a hashed map or are
 * spread as usual, and times the making of a name's key. A caller gets the bucket count for its
 * map size from buckets_after and passes it on, since a crowded set only collides in a map with
 * that many buckets.
 */
#include "support/name_costs.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <unordered_map>

#include "script/script_meter.hpp"

namespace orvane::test {

namespace {

// Appends `n` in base 36 to `out` from `at` on; returns the end.
std::size_t append_number(char* out, std::size_t at, std::size_t n) {
    // The largest 64-bit number has 13 digits in base 36.
    char digits[16];
    std::size_t length = 0;
    // The digits come out lowest first and are copied back reversed: 46 gives 'a', then '1', and
    // reads "1a". The loop runs at least once, so 0 is written as "0".
    do {
        const auto d = static_cast<int>(n % 36);
        digits[length++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        n /= 36;
    } while (n != 0);
    while (length != 0) out[at++] = digits[--length];
    return at;
}

}  // namespace

std::size_t buckets_after(std::size_t count) {
    std::unordered_map<std::size_t, int> probe;
    for (std::size_t i = 0; i < count; ++i) probe.emplace(i, 0);
    return probe.bucket_count();
}

std::vector<std::string> names_in_one_bucket(std::size_t count, std::size_t buckets, const std::string& prefix) {
    std::vector<std::string> names;
    // Holds the prefix and up to 13 digits, so a prefix may have at most 51 characters.
    char text[64];
    prefix.copy(text, prefix.size());
    const std::hash<std::string_view> hash;
    std::size_t target = 0;
    for (std::size_t n = 0; names.size() < count; ++n) {
        const std::string_view name(text, append_number(text, prefix.size(), n));
        const std::size_t bucket = hash(name) % buckets;
        // The first name picks the bucket; about one in `buckets` of the later ones joins it.
        if (names.empty()) target = bucket;
        if (bucket == target) names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> ordinary_names(std::size_t count, const std::string& prefix) {
    std::vector<std::string> names;
    char text[64];
    prefix.copy(text, prefix.size());
    for (std::size_t n = 0; n < count; ++n) names.emplace_back(text, append_number(text, prefix.size(), n));
    return names;
}

std::vector<std::uint32_t> keys_in_one_bucket(std::size_t count, std::size_t buckets, std::uint32_t first) {
    std::vector<std::uint32_t> keys;
    // Rounds up to a multiple of the bucket count: from 10 on with 8 buckets the keys are 16, 24,
    // 32.
    std::uint64_t key = (first + buckets - 1) / buckets * buckets;
    for (; keys.size() < count; key += buckets) keys.push_back(static_cast<std::uint32_t>(key));
    return keys;
}

std::vector<std::uint32_t> spread_keys(std::size_t count, std::uint32_t first) {
    std::vector<std::uint32_t> keys;
    for (std::size_t i = 0; i < count; ++i) keys.push_back(static_cast<std::uint32_t>(first + i));
    return keys;
}

std::function<void()> keying_work(const std::string& name) {
    return [name] {
        const script::NameKey key(name);
        // Using the key keeps the optimiser from dropping the work being timed.
        if (key.bytes().size() != name.size()) std::abort();
    };
}

double keying_seconds(const std::string& name) { return best_seconds(keying_work(name)); }

}  // namespace orvane::test
