#include "data/log.hpp"

#include <atomic>
#include <cstdarg>

#include "data/platform_files.hpp"
#include "data/platform_system.hpp"

namespace orvane {
namespace {
std::atomic<std::FILE*> g_log{nullptr};
}

void log_line(const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    platform::debug_output(line);
    platform::debug_output("\n");
    if (std::FILE* f = g_log.load()) {
        // One write and a flush: the stream's own lock keeps lines of two threads whole.
        std::fprintf(f, "%s\n", line);
        std::fflush(f);
    }
}

std::FILE* open_log_file(const std::string& path) {
    if (std::FILE* old = g_log.exchange(nullptr)) std::fclose(old);
    std::FILE* f = platform::open_stream(path, "w");
    g_log.store(f);
    return f;
}

}  // namespace orvane
