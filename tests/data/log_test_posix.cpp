#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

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
