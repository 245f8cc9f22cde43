#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace orvane {

// Writes one line (at most 2047 bytes) to the debugger and, when one is open, to the log file.
// One message (its text with every run of digits taken as the same) is written at most a burst
// and then a few times a second; a line then says how many of it were left out. The log file
// stops at a size cap with one last line saying so.
void log_line(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Makes path (created or emptied) the log file; on failure lines reach the debugger only.
// A new log file starts with an empty size count and no message held back.
std::FILE* open_log_file(const std::string& path);

struct LogLimits {
    // Bytes one log file may reach, its last line included.
    std::uint64_t size_cap = std::uint64_t{32} << 20;
    // Lines of one message written at once, then how many a second.
    std::uint32_t burst = 20;
    std::uint32_t per_second = 2;
    // Steady milliseconds; null takes the system's clock.
    std::uint64_t (*clock_ms)() = nullptr;
};

// Replaces the limits at once (tests use a small cap and a clock of their own).
void set_log_limits(const LogLimits& limits);

}  // namespace orvane
