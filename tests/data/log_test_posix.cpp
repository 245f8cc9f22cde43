#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "data/log.hpp"
#include "data/log_tally.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// Runs `body` in a child process with the default limits and the system's clock, logging to
// `path`, and kills it (SIGKILL: no line written at exit) `quiet` after its last line.
void log_and_kill(const std::string& path, const std::function<void()>& body, std::chrono::milliseconds quiet) {
    // No log open in this process: its flusher ends and the child starts with no other thread.
    set_log_limits(LogLimits{});
    test::TempDir spare;
    open_log_file(spare.str("no/such.log"));
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(done[0]);
        if (open_log_file(path) == nullptr) _exit(1);
        body();
        const char byte = 1;
        if (write(done[1], &byte, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(done[1]);
    char byte = 0;
    const ssize_t got = read(done[0], &byte, 1);
    close(done[0]);
    std::this_thread::sleep_for(quiet);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "the child ended before its last line";
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

void flood_of_names() {
    for (int i = 0; i < 3000; ++i) log_line("Mehrspieler: %s ist dabei", test::log_letters(i, 4).c_str());
}

// A run killed in a flood: a line of another call site logged just before is in the file, however
// many lines of its own the flood wrote before it counted as one.
TEST(LogKilled, TheLineAfterAFloodIsOnDisk) {
    test::TempDir dir;
    const std::string path = dir.str("orvane.log");
    log_and_kill(
        path,
        [] {
            flood_of_names();
            log_line("Fehler: %s", "Spielstand 3 nicht geschrieben");
        },
        std::chrono::milliseconds(0));
    const test::LogTally t = test::tally_log(test::read_text_lf(path));
    EXPECT_EQ(std::count(t.lines.begin(), t.lines.end(), "Fehler: Spielstand 3 nicht geschrieben"), 1)
        << t.written << " lines written, the last: " << (t.lines.empty() ? "" : t.lines.back());
}

// A run killed a second and a half after a flood spread over many call sites: each place logs a few
// lines, below its own rate, and together more than the quarter of the burst kept back, after a flood
// of one call site or alone. The error line logged next, from another call site, is in the file.
TEST(LogKilled, TheErrorLineAfterAFloodOverManyPlacesIsOnDisk) {
    struct Case {
        bool flood;
        int places;
        int lines;
    };
    const Case cases[] = {{true, 27, 19}, {true, 120, 19}, {true, 260, 19}, {false, 1000, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.flood ? "a flood and " : "") + std::to_string(c.places) + " places of " +
                     std::to_string(c.lines) + " lines");
        test::TempDir dir;
        const std::string path = dir.str("orvane.log");
        log_and_kill(
            path,
            [c] {
                // A call site is told by its format: each place has one of its own.
                std::vector<std::string> formats;
                for (int p = 0; p < c.places; ++p) formats.push_back("Ort " + test::log_letters(p, 3) + ": %s");
                if (c.flood) flood_of_names();
                for (const std::string& format : formats) {
                    for (int i = 0; i < c.lines; ++i) log_line(format.c_str(), test::log_letters(i, 3).c_str());
                }
                log_line("Fehler: %s", "Spielstand 3 nicht geschrieben");
            },
            std::chrono::milliseconds(1500));
        const test::LogTally t = test::tally_log(test::read_text_lf(path));
        EXPECT_EQ(std::count(t.lines.begin(), t.lines.end(), "Fehler: Spielstand 3 nicht geschrieben"), 1)
            << t.written << " lines written, the last: " << (t.lines.empty() ? "" : t.lines.back());
    }
}

std::uint64_t standing_clock() { return 100000; }

// Error and warning lines have a reserve of their own: after a flood and a burst over 260 places,
// which spend the quarter kept back, the next warning is written. Call sites that log errors spend
// no more than that reserve, however many they are: a mod that makes errors at 500 places adds at
// most its lines to the whole log's burst. (In a child, on a clock that stands still: the places
// fill the log's table of call sites for the rest of the process.)
TEST(LogKilled, ErrorLinesHaveAReserveNoOtherLineSpends) {
    const LogLimits limits;
    test::TempDir dir;
    const std::string path = dir.str("orvane.log");
    log_and_kill(
        path,
        [&path] {
            LogLimits standing;
            standing.clock_ms = standing_clock;
            set_log_limits(standing);
            open_log_file(path);
            std::vector<std::string> places;
            for (int p = 0; p < 260; ++p) places.push_back("Ort " + test::log_letters(p, 3) + ": %s");
            std::vector<std::string> error_places;
            for (int p = 0; p < 500; ++p) error_places.push_back("Fehler: Ort " + test::log_letters(p, 3) + ": %s");
            flood_of_names();
            for (const std::string& format : places) {
                for (int i = 0; i < 19; ++i) log_line(format.c_str(), test::log_letters(i, 3).c_str());
            }
            log_line("Warnung: %s", "Spielstand 3 nicht geschrieben");
            for (const std::string& format : error_places) {
                for (int i = 0; i < 3; ++i) log_line(format.c_str(), test::log_letters(i, 3).c_str());
            }
        },
        std::chrono::milliseconds(0));
    const test::LogTally t = test::tally_log(test::read_text_lf(path));
    EXPECT_EQ(std::count(t.lines.begin(), t.lines.end(), "Warnung: Spielstand 3 nicht geschrieben"), 1);
    EXPECT_GT(t.whole_log, 0);
    const auto errors = std::count_if(t.lines.begin(), t.lines.end(),
                                      [](const std::string& line) { return line.starts_with("Fehler: Ort "); });
    EXPECT_GT(errors, 0);
    EXPECT_LE(errors, static_cast<long>(limits.error_burst_lines));
    // A count line may take the credit below zero.
    EXPECT_LE(t.line_count, static_cast<long>(limits.total_burst_lines + limits.error_burst_lines) + 1);
    EXPECT_LE(t.written_bytes, static_cast<long>(limits.total_burst_bytes + limits.error_burst_bytes) + 64);
}

// Two threads that open log files at once, over and over, both return every time; the log then
// writes to the file opened last. Run in a child, which is killed when it hangs.
TEST(LogOpen, TwoThreadsOpeningAtOnceBothReturn) {
    set_log_limits(LogLimits{});
    test::TempDir spare;
    open_log_file(spare.str("no/such.log"));
    test::TempDir dir;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<int> go{0};
        auto opener = [&](const std::string& path) {
            for (int round = 0; round < 200; ++round) {
                go.fetch_add(1);
                while (go.load() < 2 * (round + 1)) {
                }
                if (open_log_file(path) == nullptr) _exit(1);
                log_line("Runde %d", round);
            }
        };
        std::thread a(opener, dir.str("a.log"));
        std::thread b(opener, dir.str("b.log"));
        a.join();
        b.join();
        if (open_log_file(dir.str("c.log")) == nullptr) _exit(1);
        log_line("%s", "zuletzt");
        _exit(0);
    }
    int status = 0;
    pid_t done = 0;
    for (int i = 0; i < 1200 && done == 0; ++i) {
        done = waitpid(child, &status, WNOHANG);
        if (done == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (done == 0) {
        kill(child, SIGKILL);
        waitpid(child, &status, 0);
        FAIL() << "two threads opening the log at once hung";
    }
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::read_text_lf(dir.str("c.log")), "zuletzt\n");
}

// A run killed a second and a half after a flood paused has the counts of every line left out in
// the file, though no later line and no close wrote them: a message's own count (one message a
// thousand times) and the whole log's (lines of their own each time).
TEST(LogKilled, CountsAreOnDiskASecondAfterTheFloodPauses) {
    struct Case {
        const char* name;
        void (*flood)();
        long logged;
        long per_message;
    };
    const Case cases[] = {{"one message",
                           [] {
                               for (int i = 0; i < 1000; ++i) log_line("Netz: Paket von 10.0.0.%d abgewiesen", i % 250);
                           },
                           1000, 980},
                          {"lines of their own", flood_of_names, 3000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A busy machine may keep the flusher from its second: the run is repeated, from a new
        // log, before it fails; a log that writes its counts only at exit fails every time.
        test::LogTally t;
        for (int attempt = 0; attempt < 3; ++attempt) {
            test::TempDir dir;
            const std::string path = dir.str("orvane.log");
            log_and_kill(path, c.flood, std::chrono::milliseconds(1500));
            t = test::tally_log(test::read_text_lf(path));
            if (t.per_message == c.per_message && t.logged() == c.logged) break;
        }
        EXPECT_EQ(t.per_message, c.per_message);
        EXPECT_EQ(t.logged(), c.logged) << t.written << " written, " << t.per_message << " and " << t.whole_log
                                        << " counted";
    }
}

}  // namespace
}  // namespace orvane
