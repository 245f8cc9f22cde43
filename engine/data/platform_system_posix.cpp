#include "data/platform_system.hpp"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "data/clock_rate.hpp"
#include "data/log.hpp"
#include "data/saturate_cast.hpp"

namespace orvane::platform {

// There is no debugger channel here; the log file carries every line.
void debug_output(const char*) {}

std::optional<std::string> get_env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

void set_env(const std::string& name, const std::string& value) { ::setenv(name.c_str(), value.c_str(), 1); }

// Headless: the box's text goes to the log.
void message_box(const std::string& title, const std::string& text, MessageBoxKind kind) {
    log_line(kind == MessageBoxKind::error ? LogLevel::error : LogLevel::normal, "%s: %s", title.c_str(), text.c_str());
}

namespace {

double wall_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The clock is the wall clock until a test sets another rate; it then goes on from where it stood.
// Only tests set a rate: until one does, a clock read is the wall clock and one relaxed load, so
// the product's frequent reads never meet the lock.
struct ClockRate {
    std::atomic<bool> scaled{false};
    std::mutex lock;
    double rate = 1.0;
    double wall_base = 0.0;
    double clock_base = 0.0;
};

ClockRate& clock_rate_state() {
    static ClockRate state;
    return state;
}

}  // namespace

double clock_seconds() {
    ClockRate& c = clock_rate_state();
    if (!c.scaled.load(std::memory_order_acquire)) return wall_seconds();
    std::lock_guard guard(c.lock);
    return c.clock_base + (wall_seconds() - c.wall_base) * c.rate;
}

void set_clock_rate(double rate) {
    if (!(rate > 0.0)) return;
    ClockRate& c = clock_rate_state();
    std::lock_guard guard(c.lock);
    const double wall = wall_seconds();
    if (c.scaled.load(std::memory_order_relaxed)) {
        c.clock_base += (wall - c.wall_base) * c.rate;
    } else {
        c.clock_base = wall;  // the unscaled clock stood at the wall clock
    }
    c.wall_base = wall;
    c.rate = rate;
    c.scaled.store(true, std::memory_order_release);
}

double clock_rate() {
    ClockRate& c = clock_rate_state();
    if (!c.scaled.load(std::memory_order_acquire)) return 1.0;
    std::lock_guard guard(c.lock);
    return c.rate;
}

std::uint64_t monotonic_nanos() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t tick_count_ms() {
    return static_cast<std::uint32_t>(saturate_cast<std::uint64_t>(clock_seconds() * 1000.0));
}

void sleep_ms(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::duration<double>(ms / 1000.0 / clock_rate()));
}

// The stand-in leaves thread priorities to the system's scheduler.
void lower_thread_priority() {}

}  // namespace orvane::platform
