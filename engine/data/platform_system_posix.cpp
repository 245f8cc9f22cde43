#include "data/platform_system.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "data/log.hpp"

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
void message_box(const std::string& title, const std::string& text, MessageBoxKind) {
    log_line("%s: %s", title.c_str(), text.c_str());
}

double clock_seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::uint64_t monotonic_nanos() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint32_t tick_count_ms() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void sleep_ms(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The stand-in leaves thread priorities to the system's scheduler.
void lower_thread_priority() {}

}  // namespace orvane::platform
