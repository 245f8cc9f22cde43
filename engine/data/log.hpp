#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// printf-style checks of a format argument: GCC's own name (which mingw needs for its C99 printf),
// plain printf for clang, which knows only that.
#if defined(__clang__)
#define ORVANE_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define ORVANE_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(gnu_printf, format_index, first_arg)))
#endif

namespace orvane {

// What a line reports. An error line says that the program's own work failed (a save not
// written, a load, a picture, the network, a file it could not read, the run itself): it has a
// reserve that the other lines do not spend. The level is given where the line is written, never
// read from its text.
enum class LogLevel { normal, error };

// Writes one line (at most 2047 bytes, cut before a UTF-8 character it would split) to the debugger
// and, when one is open, to the log file. One message (its text with every run of digits taken as
// the same) is written at most a burst and then a few times a second; a line then says how many of
// it were left out. The whole log has a rate of its own (a burst, then lines and bytes a second),
// with one line counting what it left out; a quarter of the burst is kept for the call sites that
// are not flooding, of which each may take only a few lines, so that a flood spread over many call
// sites leaves room for the next error line; an error line that finds no room still has a reserve
// of its own, which no other line spends; the lines a run writes at its end are kept. Counts held
// back reach the file about a second after their flood pauses, without waiting for a later line.
// Near its size cap the log file moves aside to an older file (orvane.log to orvane.old.log) and a
// new one starts, so the file holds the newest lines and both together stay within the cap.
void log_line(const char* format, ...) ORVANE_PRINTF_FORMAT(1, 2);
// The same at a level: a call site of error lines is a place of its own, apart from the lines of
// the same format at the other level.
void log_line(LogLevel level, const char* format, ...) ORVANE_PRINTF_FORMAT(2, 3);

// Makes path (created or emptied) the log file; on failure lines reach the debugger only. The log
// file open until then is closed with the counts it still holds back; an older file beside path
// (left by an earlier run) is removed. A new log file starts with empty counts and its full rate.
// The log file open at the process's end is closed the same way. Calls from several threads at once
// follow one another; the last one's file stays open.
std::FILE* open_log_file(const std::string& path);

struct LogLimits {
    // Bytes the log file and its older file may hold together.
    std::uint64_t size_cap = std::uint64_t{32} << 20;
    // Lines of one message written at once, then how many a second.
    std::uint32_t burst = 20;
    std::uint32_t per_second = 2;
    // Lines and bytes of the whole log written at once, then how many a second: a flood of any
    // kind reaches the cap after more than an hour.
    std::uint32_t total_burst_lines = 2000;
    std::uint32_t total_burst_bytes = 512u << 10;
    std::uint32_t total_lines_per_second = 50;
    std::uint32_t total_bytes_per_second = 8u << 10;
    // Kept for error lines that the other lines left no room: lines and bytes at once, then how many
    // a second. No other line spends it, and a place that floods with errors is held to its rate as
    // any other.
    std::uint32_t error_burst_lines = 100;
    std::uint32_t error_burst_bytes = 32u << 10;
    std::uint32_t error_lines_per_second = 1;
    std::uint32_t error_bytes_per_second = 256;
    // Steady milliseconds; null takes the system's clock.
    std::uint64_t (*clock_ms)() = nullptr;
};

// Replaces the limits at once (tests use a small cap and a clock of their own).
void set_log_limits(const LogLimits& limits);

}  // namespace orvane
