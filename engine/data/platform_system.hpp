#pragma once

// Process-level services: debugger output, environment, message boxes, clocks.

#include <cstdint>
#include <optional>
#include <string>

namespace orvane::platform {

void debug_output(const char* text);

std::optional<std::string> get_env(const std::string& name);
// Sets "NAME=value" for this process and the processes it starts.
void set_env(const std::string& name, const std::string& value);

enum class MessageBoxKind { ok, error };
// Shows a modal box without an owner window. Texts are UTF-8.
void message_box(const std::string& title, const std::string& text, MessageBoxKind kind);

// High-resolution monotonic clock in seconds.
double clock_seconds();
// The monotonic clock in nanoseconds, without the rounding of a double for long uptimes.
std::uint64_t monotonic_nanos();
// Millisecond tick count (wraps like the system's).
std::uint32_t tick_count_ms();
void sleep_ms(std::uint32_t ms);

// Runs the calling thread below normal priority, so that background loading never competes
// with drawing.
void lower_thread_priority();

}  // namespace orvane::platform
