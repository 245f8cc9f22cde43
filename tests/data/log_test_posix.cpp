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
#include "support/log_kill.hpp"
#include "support/temp_dir.hpp"

namespace orvane {
namespace {

// The program's own failure lines, at the level the program writes them with, and the texts they
// have in the file: a save not written, a load, a picture, the network (whose lines share one format
// with its other lines).
struct FailureLine {
    const char* text;
    void (*log)();
};
const char* const network_format = "Mehrspieler: %s";
const FailureLine failure_lines[] = {
    {"Spielstand: Platz 3 \"Abend\" NICHT geschrieben (5120 Byte)",
     [] {
         log_line(LogLevel::error, "Spielstand: Platz %d \"%s\" %s (%zu Byte)", 3, "Abend", "NICHT geschrieben",
                  std::size_t{5120});
     }},
    {"Spielstand: Laden fehlgeschlagen: Spielstand beschädigt",
     [] { log_line(LogLevel::error, "Spielstand: Laden fehlgeschlagen: %s", "Spielstand beschädigt"); }},
    {"Bild shots/a.bmp nicht gespeichert: Datei nicht schreibbar: shots/a.bmp",
     [] {
         log_line(LogLevel::error, "Bild %s nicht gespeichert: %s", "shots/a.bmp",
                  "Datei nicht schreibbar: shots/a.bmp");
     }},
    {"Mehrspieler: Verbindung unterbrochen: keine Antwort seit 10 s",
     [] { log_line(LogLevel::error, network_format, "Verbindung unterbrochen: keine Antwort seit 10 s"); }},
};

void log_failure_lines() {
    for (const FailureLine& f : failure_lines) f.log();
}

void expect_failure_lines(const test::LogTally& t) {
    for (const FailureLine& f : failure_lines) {
        EXPECT_EQ(std::count(t.lines.begin(), t.lines.end(), f.text), 1)
            << f.text << ": " << t.written << " lines written, the last: " << (t.lines.empty() ? "" : t.lines.back());
    }
}

// A run killed in a flood: the failure lines logged just before, from other call sites, are in the
// file, however many lines of its own the flood wrote before it counted as one.
TEST(LogKilled, TheFailureLinesAfterAFloodAreOnDisk) {
    test::TempDir dir;
    const std::string path = dir.str("orvane.log");
    test::log_and_kill(
        path,
        [] {
            test::flood_of_names();
            log_failure_lines();
        },
        std::chrono::milliseconds(0));
    expect_failure_lines(test::tally_log(test::read_text_lf(path)));
}

// A run killed a second and a half after a flood spread over many call sites: each place logs a few
// lines, below its own rate, and together more than the quarter of the burst kept back, after a flood
// of one call site or alone. The failure lines logged next are in the file, the network's too, though
// its other lines flooded through the same format.
TEST(LogKilled, TheFailureLinesAfterAFloodOverManyPlacesAreOnDisk) {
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
        test::log_and_kill(
            path,
            [c] {
                if (c.flood) {
                    test::flood_of_names();
                    for (int i = 0; i < 3000; ++i)
                        log_line(network_format, (test::log_letters(i, 4) + " ist gegangen").c_str());
                }
                test::flood_over_places(c.places, c.lines);
                log_failure_lines();
            },
            std::chrono::milliseconds(1500));
        expect_failure_lines(test::tally_log(test::read_text_lf(path)));
    }
}

std::uint64_t standing_clock() { return 100000; }

// Error lines have a reserve of their own: after a flood and a burst over 260 places, which spend
// the quarter kept back, the next failure lines are written; a line not logged as an error has no
// share in it, whatever its text begins with. Call sites that log errors spend no more than that
// reserve, however many they are: errors at 500 places add at most its lines to the whole log's
// burst. (In a child, on a clock that stands still: the places
// fill the log's table of call sites for the rest of the process.)
TEST(LogKilled, ErrorLinesHaveAReserveNoOtherLineSpends) {
    const LogLimits limits;
    test::TempDir dir;
    const std::string path = dir.str("orvane.log");
    test::log_and_kill(
        path,
        [&path] {
            LogLimits standing;
            standing.clock_ms = standing_clock;
            set_log_limits(standing);
            open_log_file(path);
            std::vector<std::string> error_places;
            for (int p = 0; p < 500; ++p) error_places.push_back("Fehlschlag " + test::log_letters(p, 3) + ": %s");
            test::flood_of_names();
            test::flood_over_places(260, 19);
            log_line("Fehler: %s", "nur dem Text nach");
            log_failure_lines();
            for (const std::string& format : error_places) {
                for (int i = 0; i < 3; ++i) log_line(LogLevel::error, format.c_str(), test::log_letters(i, 3).c_str());
            }
        },
        std::chrono::milliseconds(0));
    const test::LogTally t = test::tally_log(test::read_text_lf(path));
    expect_failure_lines(t);
    EXPECT_EQ(std::count(t.lines.begin(), t.lines.end(), "Fehler: nur dem Text nach"), 0);
    EXPECT_GT(t.whole_log, 0);
    const auto errors = std::count_if(t.lines.begin(), t.lines.end(),
                                      [](const std::string& line) { return line.starts_with("Fehlschlag "); });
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
                          {"lines of their own", test::flood_of_names, 3000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A busy machine may keep the flusher from its second: the run is repeated, from a new
        // log, before it fails; a log that writes its counts only at exit fails every time.
        test::LogTally t;
        for (int attempt = 0; attempt < 3; ++attempt) {
            test::TempDir dir;
            const std::string path = dir.str("orvane.log");
            test::log_and_kill(path, c.flood, std::chrono::milliseconds(1500));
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
