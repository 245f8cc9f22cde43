#include "data/log.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <mutex>

#include "data/platform_files.hpp"
#include "data/platform_system.hpp"

namespace orvane {
namespace {

constexpr std::size_t message_slots = 256;
constexpr std::size_t sample_bytes = 2048;
constexpr std::size_t probe_slots = 8;
// A message held back for this long is taken as ended and its count is written.
constexpr std::uint64_t quiet_ms = 1000;

struct MessageSlot {
    std::uint64_t key = 0;  // 0: free
    std::uint64_t last_ms = 0;
    std::uint64_t credit_ms = 0;
    std::uint64_t left_out = 0;
    char sample[sample_bytes] = {};  // the first line left out
};

struct LogState {
    std::mutex mutex;
    std::FILE* file = nullptr;
    LogLimits limits;
    std::uint64_t written = 0;
    bool capped = false;
    std::size_t holding = 0;  // slots with lines left out
    MessageSlot slots[message_slots];
};

// Trivially destroyed: threads that log while the process ends still find it.
LogState g_state;

std::uint64_t now_ms(const LogLimits& limits) {
    if (limits.clock_ms != nullptr) return limits.clock_ms();
    return platform::monotonic_nanos() / 1000000u;
}

// Lines that differ only in numbers (addresses, counts, names made with a number) are one message.
std::uint64_t message_key(const char* text) {
    std::uint64_t h = 14695981039346656037ull;
    bool in_digits = false;
    for (const char* p = text; *p != '\0'; ++p) {
        const bool digit = *p >= '0' && *p <= '9';
        if (digit && in_digits) continue;
        in_digits = digit;
        h = (h ^ static_cast<unsigned char>(digit ? '#' : *p)) * 1099511628211ull;
    }
    return h == 0 ? 1 : h;
}

void write_line(LogState& s, const char* line) {
    platform::debug_output(line);
    platform::debug_output("\n");
    if (s.file == nullptr || s.capped) return;
    // A line end counts two bytes: a text stream may write CR LF.
    const std::uint64_t length = std::strlen(line) + 2;
    char last[128];
    const int last_length =
        std::snprintf(last, sizeof last, "Log: Obergrenze von %llu Bytes erreicht, weitere Zeilen bleiben weg",
                      static_cast<unsigned long long>(s.limits.size_cap));
    const std::uint64_t reserve = static_cast<std::uint64_t>(last_length) + 2;
    if (s.written + length + reserve > s.limits.size_cap) {
        s.capped = true;
        if (s.written + reserve <= s.limits.size_cap) {
            std::fprintf(s.file, "%s\n", last);
            std::fflush(s.file);
            s.written += reserve;
        }
        return;
    }
    // One write and a flush per line: the file is readable up to the last line at any moment.
    std::fprintf(s.file, "%s\n", line);
    std::fflush(s.file);
    s.written += length;
}

void write_left_out(LogState& s, MessageSlot& slot) {
    char line[sample_bytes + 128];
    std::snprintf(line, sizeof line, "%s … (%llu gleiche Meldungen ausgelassen)", slot.sample,
                  static_cast<unsigned long long>(slot.left_out));
    slot.left_out = 0;
    --s.holding;
    write_line(s, line);
}

// A message's slot is one of a few next to its key's place: a lookup stays short however many
// messages there are, and the one seen longest ago gives way.
MessageSlot& slot_for(LogState& s, std::uint64_t key, std::uint64_t now, std::uint64_t full_credit) {
    const std::size_t home = static_cast<std::size_t>(key % message_slots);
    MessageSlot* free_slot = nullptr;
    MessageSlot* oldest = nullptr;
    for (std::size_t i = 0; i < probe_slots; ++i) {
        MessageSlot& slot = s.slots[(home + i) % message_slots];
        if (slot.key == key) return slot;
        if (slot.key == 0) {
            if (free_slot == nullptr) free_slot = &slot;
        } else if (oldest == nullptr || slot.last_ms < oldest->last_ms) {
            oldest = &slot;
        }
    }
    MessageSlot& slot = free_slot != nullptr ? *free_slot : *oldest;
    // A message pushed out keeps its count: it is written now.
    if (slot.left_out > 0) write_left_out(s, slot);
    slot.key = key;
    slot.last_ms = now;
    slot.credit_ms = full_credit;
    return slot;
}

}  // namespace

void log_line(const char* format, ...) {
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    const std::uint64_t key = message_key(line);

    LogState& s = g_state;
    const std::lock_guard lock(s.mutex);
    const std::uint64_t now = now_ms(s.limits);
    // The credit is kept in milliseconds: a line costs the time that refills one.
    const std::uint64_t cost = 1000u / std::max<std::uint32_t>(s.limits.per_second, 1);
    const std::uint64_t full_credit = cost * std::max<std::uint32_t>(s.limits.burst, 1);
    MessageSlot& slot = slot_for(s, key, now, full_credit);
    if (now > slot.last_ms) slot.credit_ms = std::min(full_credit, slot.credit_ms + (now - slot.last_ms));
    slot.last_ms = std::max(slot.last_ms, now);
    if (slot.credit_ms < cost) {
        if (slot.left_out++ == 0) {
            ++s.holding;
            std::memcpy(slot.sample, line, std::strlen(line) + 1);
        }
        return;
    }
    slot.credit_ms -= cost;
    // While the message goes on, its count stands for this line as well: a flood writes one line
    // each time, not two.
    const bool counted = slot.left_out > 0;
    if (counted) {
        ++slot.left_out;
        write_left_out(s, slot);
    }
    if (s.holding > 0) {
        for (MessageSlot& other : s.slots) {
            if (other.left_out > 0 && now >= other.last_ms + quiet_ms) write_left_out(s, other);
        }
    }
    if (!counted) write_line(s, line);
}

std::FILE* open_log_file(const std::string& path) {
    LogState& s = g_state;
    const std::lock_guard lock(s.mutex);
    if (s.file != nullptr) std::fclose(s.file);
    s.file = platform::open_stream(path, "w");
    s.written = 0;
    s.capped = false;
    s.holding = 0;
    for (MessageSlot& slot : s.slots) slot = MessageSlot{};
    return s.file;
}

void set_log_limits(const LogLimits& limits) {
    LogState& s = g_state;
    const std::lock_guard lock(s.mutex);
    s.limits = limits;
}

}  // namespace orvane
