#include "data/log.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "data/platform_files.hpp"
#include "data/platform_system.hpp"

namespace orvane {
namespace {

constexpr std::size_t message_slots = 256;
constexpr std::size_t sample_bytes = 2048;
constexpr std::size_t probe_slots = 8;
// A message held back for this long is taken as ended and its count is written.
constexpr std::uint64_t quiet_ms = 1000;
// How often the log looks for counts to write while no line comes: a run that is killed loses
// none of them once its flood has paused for a little more than a second.
constexpr std::chrono::milliseconds flush_every{100};
// Call sites (their format strings): the program has a few hundred, the table room for all. A call
// site counts as flooding for a while after a message of it, or all its lines together, went past
// one message's rate, or after several of its lines were left out by the whole log's rate: a
// flood counts as one long before it reaches the quarter of the burst kept for the others, and one
// line left out where the credit was spent does not make a call site a flood.
constexpr std::size_t call_sites = 1024;
constexpr std::size_t call_site_probes = 16;
constexpr std::uint32_t drops_to_flood = 8;
constexpr std::uint64_t flooding_ms = 60000;
// A flood is counted by the whole log as well: while a call site's line would take the credit into
// the quarter kept back, the call site may write two such lines at once and then one a second, and
// beyond that it counts as flooding. A flood spread over many call sites, each below its own rate,
// then cannot spend the quarter either: it would take more than 250 call sites at once, or more than
// 50 writing every second (the whole log's own rate), and the next error line is written. Past
// that, an error line of a call site that is not flooding is written from the errors'
// own reserve, which no other line spends: a flood over more places than that still leaves room
// for it, and call sites that log errors can spend no more than that reserve.
constexpr std::uint64_t reserve_line_ms = 1000;
constexpr std::uint64_t reserve_burst_ms = 2 * reserve_line_ms;
// The last lines the whole log's rate left out, written when the log closes.
constexpr std::size_t kept_lines = 16;
// The whole log's credit counts thousandths of a line and of a byte.
constexpr std::int64_t milli = 1000;

// A rate of lines kept in milliseconds: a line costs the time that refills one.
struct Rate {
    std::uint64_t last_ms = 0;
    std::uint64_t spent_ms = 0;  // 0: the whole burst is there

    // Takes one line's cost when the rate has it; a clock that goes back refills nothing.
    bool take(std::uint64_t now, std::uint64_t cost, std::uint64_t burst_ms) {
        if (now > last_ms) spent_ms -= std::min(spent_ms, now - last_ms);
        last_ms = std::max(last_ms, now);
        if (spent_ms + cost > burst_ms) return false;
        spent_ms += cost;
        return true;
    }
};

struct MessageSlot {
    std::uint64_t key = 0;  // 0: free
    Rate rate;              // its last_ms: when the message was last logged
    std::uint64_t left_out = 0;
    std::size_t site = 0;            // the call site that logged it last
    char sample[sample_bytes] = {};  // the first line left out
};

struct LogState {
    // Held through a whole open_log_file: two at once would each end and start the flusher, and one
    // could wait for good on the other's flusher.
    std::mutex opening;
    std::mutex mutex;
    std::FILE* file = nullptr;
    std::string path;
    std::string older_path;
    bool close_at_exit = false;
    LogLimits limits;
    std::uint64_t written = 0;
    std::size_t holding = 0;  // slots with lines left out
    MessageSlot slots[message_slots];

    // The whole log's rate. A count line may take the credit below zero: it is never left out.
    std::int64_t line_credit = 0;
    std::int64_t byte_credit = 0;
    std::uint64_t refilled_ms = 0;
    std::uint64_t left_out = 0;  // lines left out and not yet counted in a line
    std::uint64_t counted_ms = 0;
    // The errors' own reserve, in the same units.
    std::int64_t error_line_credit = 0;
    std::int64_t error_byte_credit = 0;
    struct CallSite {
        const char* format = nullptr;  // null: free
        LogLevel level = LogLevel::normal;
        Rate rate;
        std::uint64_t flooding_until = 0;
        std::uint64_t dropped_ms = 0;
        std::uint32_t drops = 0;
        Rate reserve;  // its lines in the quarter of the burst kept back
    };
    // Past the table: one for every call site it has no room for, one for every such call site of
    // error lines. The second stands for many places, so it never counts as one that floods: the
    // failure lines of one place would otherwise hold back those of all the others (the program's
    // own call sites fit in the table; only that many made-up places fill it).
    CallSite sites[call_sites + 2];
    char kept[kept_lines][sample_bytes] = {};
    std::size_t kept_next = 0;
    std::size_t kept_count = 0;

    // Writes the counts of a flood that paused while the log is open.
    std::thread flusher;
    std::condition_variable wake_flusher;
    bool stop_flusher = false;
};

// Never destroyed: threads that log while the process ends still find it.
union StateStorage {
    LogState state;
    StateStorage() : state() {}
    ~StateStorage() {}
};

LogState& log_state() {
    static StateStorage storage;
    return storage.state;
}

std::uint64_t now_ms(const LogLimits& limits) {
    if (limits.clock_ms != nullptr) return limits.clock_ms();
    return platform::monotonic_nanos() / 1000000u;
}

// Lines that differ only in numbers (addresses, counts, names made with a number) are one message;
// an error line is never one message with a line of another level.
std::uint64_t message_key(const char* text, LogLevel level) {
    std::uint64_t h = 14695981039346656037ull ^ static_cast<std::uint64_t>(level);
    bool in_digits = false;
    for (const char* p = text; *p != '\0'; ++p) {
        const bool digit = *p >= '0' && *p <= '9';
        if (digit && in_digits) continue;
        in_digits = digit;
        h = (h ^ static_cast<unsigned char>(digit ? '#' : *p)) * 1099511628211ull;
    }
    return h == 0 ? 1 : h;
}

// A flood's texts are the input's, but its format strings are the program's own and few: a call
// site that floods is told apart from one that logs now and then, however many texts it makes. The
// error lines of a format (the same literal may serve both levels) are a call site of their own.
std::size_t call_site(LogState& s, const char* format, LogLevel level) {
    static_assert(call_sites == 1024);
    const auto bits =
        static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(format)) ^ static_cast<std::uint64_t>(level);
    const auto home = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 54);
    for (std::size_t i = 0; i < call_site_probes; ++i) {
        const std::size_t at = (home + i) % call_sites;
        LogState::CallSite& c = s.sites[at];
        if (c.format == format && c.level == level) return at;
        if (c.format == nullptr) {
            c.format = format;
            c.level = level;
            return at;
        }
    }
    return call_sites;
}

std::string older_log_path(const std::string& path) {
    const std::size_t n = path.size();
    if (n >= 4 && path[n - 4] == '.' && (path[n - 3] | 0x20) == 'l' && (path[n - 2] | 0x20) == 'o' &&
        (path[n - 1] | 0x20) == 'g') {
        return path.substr(0, n - 4) + ".old" + path.substr(n - 4);
    }
    return path + ".old";
}

const char* file_name(const std::string& path) {
    const std::size_t slash = path.find_last_of("\\/");
    return path.c_str() + (slash == std::string::npos ? 0 : slash + 1);
}

void put_line(LogState& s, const char* line, std::uint64_t length) {
    // One write and a flush per line: the file is readable up to the last line at any moment.
    std::fprintf(s.file, "%s\n", line);
    std::fflush(s.file);
    s.written += length;
}

// The file moves aside to its older file, which it replaces, and the log goes on in a new file.
void move_aside(LogState& s) {
    std::fclose(s.file);
    const bool moved = platform::replace_file(s.path, s.older_path);
    // A file that cannot move starts again in place: the newest lines matter most.
    s.file = platform::open_stream(s.path, "w");
    s.written = 0;
    if (s.file == nullptr || !moved) return;
    char first[512];
    const int length = std::snprintf(first, sizeof first, "Log: fortgesetzt, die älteren Zeilen stehen in %s",
                                     file_name(s.older_path));
    put_line(s, first, static_cast<std::uint64_t>(std::max(length, 0)) + 2);
}

void write_line(LogState& s, const char* line) {
    platform::debug_output(line);
    platform::debug_output("\n");
    if (s.file == nullptr) return;
    // A line end counts two bytes: a text stream may write CR LF.
    const std::uint64_t length = std::strlen(line) + 2;
    // Each of the two files holds half the cap.
    const std::uint64_t file_cap = s.limits.size_cap / 2;
    if (s.written > 0 && s.written + length > file_cap) move_aside(s);
    if (s.file == nullptr || s.written + length > file_cap) return;
    put_line(s, line, length);
}

void refill(LogState& s, std::uint64_t now) {
    if (now <= s.refilled_ms) return;
    // Bounded so that a clock that jumps cannot overflow the product.
    const auto elapsed = static_cast<std::int64_t>(std::min<std::uint64_t>(now - s.refilled_ms, 1000000000u));
    s.refilled_ms = now;
    s.line_credit = std::min<std::int64_t>(s.line_credit + elapsed * s.limits.total_lines_per_second,
                                           std::int64_t{s.limits.total_burst_lines} * milli);
    s.byte_credit = std::min<std::int64_t>(s.byte_credit + elapsed * s.limits.total_bytes_per_second,
                                           std::int64_t{s.limits.total_burst_bytes} * milli);
    s.error_line_credit = std::min<std::int64_t>(s.error_line_credit + elapsed * s.limits.error_lines_per_second,
                                                 std::int64_t{s.limits.error_burst_lines} * milli);
    s.error_byte_credit = std::min<std::int64_t>(s.error_byte_credit + elapsed * s.limits.error_bytes_per_second,
                                                 std::int64_t{s.limits.error_burst_bytes} * milli);
}

void write_count(LogState& s, std::uint64_t now) {
    char line[128];
    const int length = std::snprintf(line, sizeof line, "Log: zu viele Meldungen, %llu Zeilen ausgelassen",
                                     static_cast<unsigned long long>(s.left_out));
    s.left_out = 0;
    s.counted_ms = now;
    s.line_credit -= milli;
    s.byte_credit -= (std::max(length, 0) + 2) * milli;
    write_line(s, line);
}

enum class Kept { no, yes };
enum class Closing { no, yes };
// The whole log's rate: a line it lets through is written, one it leaves out is counted with the
// lines it stands for. A call site that floods keeps off the last quarter of the burst, which is
// left to the call sites that log now and then (a picture saved, a save, an error); when the log
// closes every line may take it. An error line of a call site that is not flooding, for which the
// others left no room, takes the errors' own reserve.
void emit(LogState& s, const char* line, std::uint64_t stands_for, std::size_t site, std::uint64_t now, Kept kept,
          Closing closing, LogLevel level = LogLevel::normal) {
    const auto length = static_cast<std::int64_t>(std::strlen(line) + 2);
    LogState::CallSite& c = s.sites[site];
    // The call sites the table has no room for always count as flooding.
    const bool many_places = site == call_sites + 1;
    bool flooding = closing == Closing::no && (site == call_sites || (!many_places && now < c.flooding_until));
    const std::int64_t kept_lines_credit = std::int64_t{s.limits.total_burst_lines} * milli / 4;
    const std::int64_t kept_bytes_credit = std::int64_t{s.limits.total_burst_bytes} * milli / 4;
    const bool into_reserve =
        s.line_credit - milli < kept_lines_credit || s.byte_credit - length * milli < kept_bytes_credit;
    if (!flooding && !many_places && closing == Closing::no && into_reserve &&
        !c.reserve.take(now, reserve_line_ms, reserve_burst_ms)) {
        c.flooding_until = now + flooding_ms;
        flooding = true;
    }
    const std::int64_t line_floor = flooding ? kept_lines_credit : 0;
    const std::int64_t byte_floor = flooding ? kept_bytes_credit : 0;
    const bool no_room = s.line_credit - milli < line_floor || s.byte_credit - length * milli < byte_floor;
    const bool from_errors = no_room && level == LogLevel::error && !flooding && s.error_line_credit >= milli &&
                             s.error_byte_credit >= length * milli;
    if (no_room && !from_errors) {
        s.left_out += stands_for;
        if (now >= c.dropped_ms + flooding_ms) c.drops = 0;
        c.dropped_ms = now;
        if (++c.drops >= drops_to_flood) c.flooding_until = now + flooding_ms;
        if (kept == Kept::yes) {
            std::memcpy(s.kept[s.kept_next], line, static_cast<std::size_t>(length) - 1);
            s.kept_next = (s.kept_next + 1) % kept_lines;
            s.kept_count = std::min(s.kept_count + 1, kept_lines);
        }
        return;
    }
    if (from_errors) {
        s.error_line_credit -= milli;
        s.error_byte_credit -= length * milli;
    } else {
        s.line_credit -= milli;
        s.byte_credit -= length * milli;
    }
    // While lines are left out, their count is written at most once a second.
    if (s.left_out > 0 && now >= s.counted_ms + quiet_ms) write_count(s, now);
    write_line(s, line);
}

void write_left_out(LogState& s, MessageSlot& slot, std::uint64_t now, Closing closing) {
    char line[sample_bytes + 128];
    std::snprintf(line, sizeof line, "%s … (%llu gleiche Meldungen ausgelassen)", slot.sample,
                  static_cast<unsigned long long>(slot.left_out));
    const std::uint64_t stands_for = slot.left_out;
    slot.left_out = 0;
    --s.holding;
    emit(s, line, stands_for, slot.site, now, Kept::no, closing);
}

// A message's slot is one of a few next to its key's place: a lookup stays short however many
// messages there are, and the one seen longest ago gives way.
MessageSlot& slot_for(LogState& s, std::uint64_t key, std::uint64_t now) {
    const std::size_t home = static_cast<std::size_t>(key % message_slots);
    MessageSlot* free_slot = nullptr;
    MessageSlot* oldest = nullptr;
    for (std::size_t i = 0; i < probe_slots; ++i) {
        MessageSlot& slot = s.slots[(home + i) % message_slots];
        if (slot.key == key) return slot;
        if (slot.key == 0) {
            if (free_slot == nullptr) free_slot = &slot;
        } else if (oldest == nullptr || slot.rate.last_ms < oldest->rate.last_ms) {
            oldest = &slot;
        }
    }
    MessageSlot& slot = free_slot != nullptr ? *free_slot : *oldest;
    // A message pushed out keeps its count: it is written now.
    if (slot.left_out > 0) write_left_out(s, slot, now, Closing::no);
    slot.key = key;
    slot.rate = {now, 0};
    return slot;
}

void write_quiet_counts(LogState& s, std::uint64_t now) {
    if (s.holding == 0) return;
    for (MessageSlot& slot : s.slots) {
        if (slot.left_out > 0 && now >= slot.rate.last_ms + quiet_ms) write_left_out(s, slot, now, Closing::no);
    }
}

// Every count still held back is written, then the last lines the whole log's rate left out: the
// end of a run is in its log whatever flooded it.
void close_log(LogState& s) {
    const std::uint64_t now = now_ms(s.limits);
    refill(s, now);
    if (s.holding > 0) {
        for (MessageSlot& slot : s.slots) {
            if (slot.left_out > 0) write_left_out(s, slot, now, Closing::yes);
        }
    }
    if (s.left_out > 0) write_count(s, now);
    if (s.kept_count > 0) {
        char heading[128];
        std::snprintf(heading, sizeof heading, "Log: die letzten %zu ausgelassenen Zeilen:", s.kept_count);
        write_line(s, heading);
        for (std::size_t i = 0; i < s.kept_count; ++i) {
            write_line(s, s.kept[(s.kept_next + kept_lines - s.kept_count + i) % kept_lines]);
        }
    }
    if (s.file != nullptr) std::fclose(s.file);
    s.file = nullptr;
}

// Counts held back reach the file without waiting for a later line, which a run that hangs or is
// killed never writes.
void run_flusher(LogState& s) {
    std::unique_lock lock(s.mutex);
    while (!s.stop_flusher) {
        s.wake_flusher.wait_for(lock, flush_every);
        if (s.stop_flusher || s.file == nullptr) continue;
        const std::uint64_t now = now_ms(s.limits);
        refill(s, now);
        write_quiet_counts(s, now);
        if (s.left_out > 0 && now >= s.counted_ms + quiet_ms) write_count(s, now);
    }
}

// Called without the lock held: the flusher takes it to finish.
void end_flusher(LogState& s) {
    {
        const std::lock_guard lock(s.mutex);
        s.stop_flusher = true;
    }
    s.wake_flusher.notify_all();
    if (s.flusher.joinable()) s.flusher.join();
}

// The flusher is told to end and not waited for: the process ends it.
void close_log_at_exit() {
    LogState& s = log_state();
    {
        const std::lock_guard lock(s.mutex);
        close_log(s);
        s.stop_flusher = true;
    }
    s.wake_flusher.notify_all();
}

// A line cut at the buffer's end drops what the cut left of a UTF-8 character, so the file holds
// valid text (of a text in another encoding it may drop one byte more than needed).
void cut_at_character(char* line, std::size_t length) {
    std::size_t start = length;
    while (start > 0 && length - start < 3 && (static_cast<unsigned char>(line[start - 1]) & 0xC0) == 0x80) --start;
    if (start == 0) return;
    const auto lead = static_cast<unsigned char>(line[start - 1]);
    const std::size_t needs = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (needs > length - (start - 1)) line[start - 1] = '\0';
}

void write_formatted(LogLevel level, const char* format, va_list args) {
    char line[2048];
    const int length = std::vsnprintf(line, sizeof line, format, args);
    if (length >= static_cast<int>(sizeof line)) cut_at_character(line, sizeof line - 1);
    const std::uint64_t key = message_key(line, level);

    LogState& s = log_state();
    const std::lock_guard lock(s.mutex);
    std::size_t site = call_site(s, format, level);
    if (site == call_sites && level == LogLevel::error) site = call_sites + 1;
    const std::uint64_t now = now_ms(s.limits);
    refill(s, now);
    // The credit is kept in milliseconds: a line costs the time that refills one.
    const std::uint64_t cost = 1000u / std::max<std::uint32_t>(s.limits.per_second, 1);
    const std::uint64_t burst_ms = cost * std::max<std::uint32_t>(s.limits.burst, 1);
    if (!s.sites[site].rate.take(now, cost, burst_ms)) s.sites[site].flooding_until = now + flooding_ms;
    MessageSlot& slot = slot_for(s, key, now);
    slot.site = site;
    if (!slot.rate.take(now, cost, burst_ms)) {
        if (slot.left_out++ == 0) {
            ++s.holding;
            std::memcpy(slot.sample, line, std::strlen(line) + 1);
        }
        s.sites[site].flooding_until = now + flooding_ms;
        return;
    }
    // While the message goes on, its count stands for this line as well: a flood writes one line
    // each time, not two.
    const bool counted = slot.left_out > 0;
    if (counted) {
        ++slot.left_out;
        write_left_out(s, slot, now, Closing::no);
    }
    write_quiet_counts(s, now);
    if (!counted) emit(s, line, 1, site, now, Kept::yes, Closing::no, level);
}

}  // namespace

void log_line(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(LogLevel::normal, format, args);
    va_end(args);
}

void log_line(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_formatted(level, format, args);
    va_end(args);
}

std::FILE* open_log_file(const std::string& path) {
    LogState& s = log_state();
    const std::lock_guard one_at_a_time(s.opening);
    end_flusher(s);
    const std::lock_guard lock(s.mutex);
    close_log(s);
    s.path = path;
    s.older_path = older_log_path(path);
    // The older file beside the log belongs to the run that writes the log.
    platform::remove_file(s.older_path);
    s.file = platform::open_stream(path, "w");
    s.written = 0;
    s.holding = 0;
    for (MessageSlot& slot : s.slots) slot = MessageSlot{};
    s.line_credit = std::int64_t{s.limits.total_burst_lines} * milli;
    s.byte_credit = std::int64_t{s.limits.total_burst_bytes} * milli;
    s.error_line_credit = std::int64_t{s.limits.error_burst_lines} * milli;
    s.error_byte_credit = std::int64_t{s.limits.error_burst_bytes} * milli;
    s.refilled_ms = now_ms(s.limits);
    s.left_out = 0;
    s.counted_ms = 0;
    for (LogState::CallSite& site : s.sites) {
        const char* format = site.format;
        const LogLevel level = site.level;
        site = {};
        site.format = format;
        site.level = level;
    }
    s.kept_next = 0;
    s.kept_count = 0;
    if (!s.close_at_exit) {
        s.close_at_exit = true;
        std::atexit(close_log_at_exit);
    }
    if (s.file != nullptr) {
        s.stop_flusher = false;
        s.flusher = std::thread(run_flusher, std::ref(s));
    }
    return s.file;
}

void set_log_limits(const LogLimits& limits) {
    LogState& s = log_state();
    const std::lock_guard lock(s.mutex);
    s.limits = limits;
}

}  // namespace orvane
