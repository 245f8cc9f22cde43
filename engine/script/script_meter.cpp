#include "script/script_meter.hpp"

#include <chrono>
#include <span>
#include <utility>

#include "data/log.hpp"
#include "data/os_random.hpp"
#include "data/siphash.hpp"

namespace orvane::script {

namespace {

thread_local ScriptMeter* running = nullptr;

SipKey draw_secret() {
    SipKey key{};
    try {
        os_random_fill(key.data(), key.size());
    } catch (const std::exception& e) {
        // Names still work; only their spread is no longer secret.
        log_line("Namensschlüssel: %s", e.what());
        const auto now = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(now >> (8 * (i % 8)) ^ i);
    }
    return key;
}

std::size_t hash_of(const std::string& bytes) {
    static const SipKey secret = draw_secret();
    return static_cast<std::size_t>(
        siphash_2_4(secret, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size())));
}

}  // namespace

std::uint64_t ScriptMeter::take() { return std::exchange(work_, 0); }

bool ScriptMeter::out_of_time() {
    if (timer_ == nullptr) return false;
    if (++units_ >= steps_per_clock_read) {
        units_ = 0;
        timer_->spent();
    }
    return timer_->expired;
}

ScriptMeter* running_meter() { return running; }

RunningMeter::RunningMeter(ScriptMeter& meter) : outer_(std::exchange(running, &meter)) {}

RunningMeter::~RunningMeter() { running = outer_; }

NameKey::NameKey() : hash_(hash_of(bytes_)) {}

NameKey::NameKey(std::string_view name) : bytes_(name) {
    for (char& c : bytes_) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    hash_ = hash_of(bytes_);
    charge_keyed(bytes_.size());
}

}  // namespace orvane::script
