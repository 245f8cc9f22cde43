#include "data/keyed_hash.hpp"

#include <chrono>
#include <exception>
#include <span>

#include "data/log.hpp"
#include "data/os_random.hpp"
#include "data/siphash.hpp"

namespace orvane {

namespace {

SipKey draw_secret() {
    SipKey key{};
    try {
        os_random_fill(key.data(), key.size());
    } catch (const std::exception& e) {
        // Names still work; only their spread is no longer secret.
        log_line(LogLevel::error, "Namensschlüssel: %s", e.what());
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(now >> (8 * (i % 8)) ^ i);
    }
    return key;
}

// One secret for names and integers alike, drawn at the first use.
const SipKey& run_secret() {
    static const SipKey secret = draw_secret();
    return secret;
}

}  // namespace

std::size_t keyed_hash(std::string_view bytes) {
    return static_cast<std::size_t>(
        siphash_2_4(run_secret(), std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

std::size_t keyed_int_hash(std::uint64_t value) { return static_cast<std::size_t>(siphash_2_4(run_secret(), value)); }

}  // namespace orvane
