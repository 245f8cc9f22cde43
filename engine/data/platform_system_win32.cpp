/*
 * Provides the process-level services on Windows: debugger output, environment, message boxes,
 * clocks, sleeping and thread priority. Most are thin calls into the system; the two
 * high-resolution clocks read the same performance counter and differ in how they convert it.
 */
#include "data/platform_system.hpp"

#include <windows.h>

#include <cstdlib>
#include <vector>

namespace orvane::platform {
namespace {

// Asks for the needed length first and converts in a second call. An empty input returns early
// because the system call rejects a length of 0; a failed conversion gives an empty string.
std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

}  // namespace

void debug_output(const char* text) { OutputDebugStringA(text); }

std::optional<std::string> get_env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    // The text is copied, as a later change to the environment may invalidate the pointer.
    return std::string(v);
}

void set_env(const std::string& name, const std::string& value) {
    // putenv keeps the C run-time's copy in step; SetEnvironmentVariable reaches child processes.
    std::string entry = name + "=" + value;
    _putenv(entry.c_str());
    SetEnvironmentVariableA(name.c_str(), value.c_str());
}

void message_box(const std::string& title, const std::string& text, MessageBoxKind kind) {
    MessageBoxW(nullptr, widen(text).c_str(), widen(title).c_str(),
                kind == MessageBoxKind::error ? MB_ICONERROR : MB_OK);
}

double clock_seconds() {
    // The frequency is fixed while the system runs, so it is queried once.
    static const LONGLONG freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(freq);
}

std::uint64_t monotonic_nanos() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    const auto counter = static_cast<std::uint64_t>(c.QuadPart);
    const auto freq = static_cast<std::uint64_t>(f.QuadPart);
    // Whole seconds and the remainder are converted apart, since counter * 1000000000 would
    // overflow 64 bits after about half an hour at 10 MHz. With that rate, 25000001 ticks give 2 s
    // plus 5000001 * 1000000000 / 10000000 = 500000100 ns.
    return (counter / freq) * 1000000000ull + ((counter % freq) * 1000000000ull) / freq;
}

// Wraps after 2^32 ms, about 49.7 days; unsigned subtraction still gives the right distance across
// one wrap.
std::uint32_t tick_count_ms() { return GetTickCount(); }

void sleep_ms(std::uint32_t ms) { Sleep(ms); }

void lower_thread_priority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL); }

}  // namespace orvane::platform
