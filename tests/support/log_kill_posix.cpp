#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <thread>

#include "data/log.hpp"
#include "data/log_tally.hpp"
#include "support/log_kill.hpp"
#include "support/temp_dir.hpp"

namespace orvane::test {

void log_and_kill(const std::string& path, const std::function<void()>& body, std::chrono::milliseconds quiet) {
    // No log open in this process: its flusher ends and the child starts with no other thread.
    set_log_limits(LogLimits{});
    TempDir spare;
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
    ASSERT_EQ(got, 1) << "the child ended before its last line, "
                      << (WIFEXITED(status) ? "code " + std::to_string(WEXITSTATUS(status))
                                            : "signal " + std::to_string(WTERMSIG(status)));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

void flood_of_names() {
    for (int i = 0; i < 3000; ++i) log_line("Mehrspieler: %s ist dabei", log_letters(i, 4).c_str());
}

void flood_over_places(int places, int lines) {
    // A call site is told by its format: each place has one of its own, kept where it is for the
    // process's life, as the program's formats are (the log knows a call site by its address).
    static std::deque<std::string> formats;
    const std::size_t first = formats.size();
    for (int p = 0; p < places; ++p) formats.push_back("Ort " + log_letters(p, 3) + ": %s");
    for (std::size_t p = first; p < formats.size(); ++p) {
        for (int i = 0; i < lines; ++i) log_line(formats[p].c_str(), log_letters(i, 3).c_str());
    }
}

}  // namespace orvane::test
