/*
 * Meters script work and time, and builds the folded, hashed names used as lookup keys.
 * RunningMeter objects nest per thread and must end in reverse order, as each restores the meter
 * it replaced.
 */
#include "script/script_meter.hpp"

#include <utility>

#include "data/keyed_hash.hpp"

namespace orvane::script {

namespace {

thread_local ScriptMeter* running = nullptr;

std::size_t hash_of(const std::string& bytes) { return keyed_hash(bytes); }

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

// Folds only A to Z and hashes afterwards, so names differing in ASCII case get equal keys.
NameKey::NameKey(std::string_view name) : bytes_(name) {
    for (char& c : bytes_) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    hash_ = hash_of(bytes_);
    charge_keyed(bytes_.size());
}

}  // namespace orvane::script
