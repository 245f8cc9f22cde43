#pragma once

#include <cstdio>
#include <string>

namespace orvane {

// Writes one line (at most 2047 bytes) to the debugger and, when one is open, to the log file.
void log_line(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Makes path (created or emptied) the log file; on failure lines reach the debugger only.
std::FILE* open_log_file(const std::string& path);

}  // namespace orvane
