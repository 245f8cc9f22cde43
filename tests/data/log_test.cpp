#include "data/log.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "support/temp_dir.hpp"

namespace orvane {
namespace {

TEST(Log, LinesAreFlushedAndCutAt2047Bytes) {
    test::TempDir dir;
    const std::string path = dir.str("orvane.log");
    test::write_text(path, "old run\n");
    ASSERT_NE(open_log_file(path), nullptr);
    log_line("Spielverzeichnis: %s", "C:\\Spiel");
    std::string long_text(3000, 'x');
    log_line("%s", long_text.c_str());
    // Flushed at once: readable while the log is still open.
    EXPECT_EQ(test::read_text_lf(path), "Spielverzeichnis: C:\\Spiel\n" + std::string(2047, 'x') + "\n");

    // A log that cannot be opened leaves no log file; lines still go nowhere harmful.
    EXPECT_EQ(open_log_file(dir.str("missing/folder/x.log")), nullptr);
    log_line("only the debugger sees this");
    EXPECT_EQ(test::read_text_lf(path), "Spielverzeichnis: C:\\Spiel\n" + std::string(2047, 'x') + "\n");
}

std::atomic<std::uint64_t> fake_ms{0};
std::uint64_t fake_clock() { return fake_ms.load(); }

// A log of its own with the given limits and a clock the test moves; the default limits after.
class LogLimitsTest : public ::testing::Test {
protected:
    void use(LogLimits limits) {
        fake_ms = 100000;
        limits.clock_ms = fake_clock;
        set_log_limits(limits);
        ASSERT_NE(open_log_file(path), nullptr);
    }
    void TearDown() override {
        set_log_limits(LogLimits{});
        open_log_file(dir.str("no/such.log"));  // closes the test's log
    }
    std::string text() const { return test::read_text_lf(path); }

    test::TempDir dir;
    const std::string path = dir.str("orvane.log");
};

// A flood of one message (forged datagrams from many addresses, a missing name made with a
// number) is written as a burst, then a few lines a second, and every line left out is counted.
TEST_F(LogLimitsTest, OneMessageIsWrittenAFewTimesASecondAndTheRestCounted) {
    use({.burst = 3, .per_second = 2});
    for (int i = 0; i < 10; ++i) log_line("Netz: Paket von 10.0.%d.%d abgewiesen", i, 200 + i);
    log_line("Dialog %s: keine Funktion", "Haendler");  // another message has its own burst
    fake_ms += 499;
    log_line("Netz: Paket von 10.0.0.99 abgewiesen");  // the credit of one line is not back yet
    fake_ms += 1;
    log_line("Netz: Paket von 10.0.0.100 abgewiesen");
    EXPECT_EQ(text(),
              "Netz: Paket von 10.0.0.200 abgewiesen\n"
              "Netz: Paket von 10.0.1.201 abgewiesen\n"
              "Netz: Paket von 10.0.2.202 abgewiesen\n"
              "Dialog Haendler: keine Funktion\n"
              "Netz: Paket von 10.0.3.203 abgewiesen … (9 gleiche Meldungen ausgelassen)\n");

    // A flood that stops has its count written with the next line of any message.
    for (int i = 0; i < 5; ++i) log_line("Skript: Name%d fehlt", i);
    for (int i = 0; i < 5; ++i) log_line("Netz: Paket von 10.1.1.%d abgewiesen", i);
    fake_ms += 999;
    log_line("Sitzung: Spiel läuft");
    fake_ms += 1;
    log_line("Sitzung: Spiel läuft");
    // The counts of two messages come in the order the log keeps them.
    std::string rest = text().substr(text().find("(9 gleiche Meldungen ausgelassen)\n") + 34);
    const std::string skript_count = "Skript: Name3 fehlt … (2 gleiche Meldungen ausgelassen)\n";
    const std::string netz_count = "Netz: Paket von 10.1.1.0 abgewiesen … (5 gleiche Meldungen ausgelassen)\n";
    const std::string head = "Skript: Name0 fehlt\nSkript: Name1 fehlt\nSkript: Name2 fehlt\nSitzung: Spiel läuft\n";
    EXPECT_TRUE(rest == head + skript_count + netz_count + "Sitzung: Spiel läuft\n" ||
                rest == head + netz_count + skript_count + "Sitzung: Spiel läuft\n")
        << rest;

    // After a quiet while the message has its whole burst again; a new log starts afresh.
    fake_ms += 10000;
    for (int i = 0; i < 3; ++i) log_line("Netz: Paket von 10.2.2.%d abgewiesen", i);
    EXPECT_EQ(text().substr(text().rfind("läuft\n") + 7),
              "Netz: Paket von 10.2.2.0 abgewiesen\nNetz: Paket von 10.2.2.1 abgewiesen\n"
              "Netz: Paket von 10.2.2.2 abgewiesen\n");
    use({.burst = 3, .per_second = 2});
    log_line("Netz: Paket von 10.3.3.3 abgewiesen");
    EXPECT_EQ(text(), "Netz: Paket von 10.3.3.3 abgewiesen\n");
}

// Many threads flood many messages at once: every line stays whole, and the lines written plus
// the counts of the lines left out make up every line logged, also past the messages the log
// keeps apart at once.
TEST_F(LogLimitsTest, ThreadsLoseNoCountAndTearNoLine) {
    use({.burst = 2, .per_second = 1});
    constexpr int threads = 4;
    constexpr int messages = 100;  // each thread's own, more than the log tells apart at once
    constexpr int repeats = 20;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([t] {
            const char letter[2] = {static_cast<char>('a' + t), 0};
            for (int r = 0; r < repeats; ++r) {
                for (int m = 0; m < messages; ++m) {
                    // Messages told apart by letters, as numbers are one message.
                    const char name[3] = {static_cast<char>('a' + m / 26), static_cast<char>('a' + m % 26), 0};
                    log_line("Faden %s Meldung %s Nummer %d", letter, name, r);
                }
            }
        });
    }
    for (std::thread& thread : pool) thread.join();
    fake_ms += 5000;
    log_line("Ende");

    std::map<std::string, long> seen;
    std::istringstream lines(text());
    std::string line;
    const std::regex whole(
        "(Faden [a-d] Meldung [a-z]{2}) Nummer [0-9]+( … \\(([0-9]+) gleiche Meldungen ausgelassen\\))?");
    long others = 0;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (std::regex_match(line, m, whole)) {
            seen[m[1].str()] += m[3].matched ? std::stol(m[3]) : 1;
        } else {
            EXPECT_EQ(line, "Ende");
            ++others;
        }
    }
    EXPECT_EQ(others, 1);
    EXPECT_EQ(seen.size(), std::size_t{threads * messages});
    for (const auto& [message, count] : seen) EXPECT_EQ(count, repeats) << message;
}

// The log file stops at its cap with one last line; the next log file counts afresh.
TEST_F(LogLimitsTest, TheFileStopsAtItsCapWithOneLastLine) {
    use({.size_cap = 400});
    for (int i = 0; i < 40; ++i) log_line("Zeile %c%c mit etwas Text", 'a' + i / 26, 'a' + i % 26);
    const std::string full = text();
    EXPECT_LE(std::filesystem::file_size(path), 400u);
    EXPECT_EQ(full.rfind("Zeile aa mit etwas Text\nZeile ab mit etwas Text\n", 0), 0u) << full;
    EXPECT_TRUE(full.ends_with("Text\nLog: Obergrenze von 400 Bytes erreicht, weitere Zeilen bleiben weg\n")) << full;
    log_line("Zeile nach der Grenze");
    EXPECT_EQ(text(), full);

    use({.size_cap = 400});
    log_line("Zeile im neuen Log");
    EXPECT_EQ(text(), "Zeile im neuen Log\n");
}

}  // namespace
}  // namespace orvane
