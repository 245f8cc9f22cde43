#include "data/log.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "data/log_tally.hpp"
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

// A long line of characters of every UTF-8 length is cut before the character the 2047 bytes would
// split, and one whose last character ends on the 2047th byte keeps it.
TEST(Log, LongLinesAreCutAtACharacter) {
    struct Case {
        const char* name;
        std::string start;
        std::string character;
        std::size_t kept;
    };
    const Case cases[] = {{"two bytes", "", "ä", 2046},
                          {"three bytes", "", "€", 2046},
                          {"three bytes after two", "ab", "€", 2045},
                          {"three bytes after one", "a", "€", 2047},
                          {"four bytes", "", "\U0001D11E", 2044},
                          {"four bytes after three", "abc", "\U0001D11E", 2047}};
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.str(std::string(c.name) + ".log");
        ASSERT_NE(open_log_file(path), nullptr);
        std::string text = c.start;
        while (text.size() < 3000) text += c.character;
        log_line("%s", text.c_str());
        EXPECT_EQ(test::read_text_lf(path), text.substr(0, c.kept) + "\n");
    }
    open_log_file(dir.str("no/such.log"));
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

using Tally = test::LogTally;

Tally tally(const std::string& text) { return test::tally_log(text); }

std::string letters(int n, int width) { return test::log_letters(n, width); }

// The log's message key (FNV-1a over the text; these texts hold no digits), to build messages that
// meet at one place of its table.
std::uint64_t message_key(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    return h;
}

std::vector<std::string> messages_at_one_place(std::size_t count) {
    std::vector<std::string> found;
    for (int n = 0; found.size() < count; ++n) {
        std::string text = "Meldung " + letters(n, 4) + ": etwas ging schief";
        if (message_key(text) % 256 == 17) found.push_back(std::move(text));
    }
    return found;
}

std::vector<std::string> messages_in_turn(int count) {
    std::vector<std::string> all;
    for (int n = 0; n < count; ++n) all.push_back("Meldung " + letters(n, 4) + ": etwas ging schief");
    return all;
}

// Many threads flood many messages at once: every line stays whole, and the lines written plus
// the counts of the lines left out make up every line logged, also past the messages the log
// keeps apart at once, and also where the whole log's rate leaves lines out.
TEST_F(LogLimitsTest, ThreadsLoseNoCountAndTearNoLine) {
    struct Case {
        const char* name;
        std::uint32_t total_burst_lines;
        bool whole_log_leaves_out;
    };
    // Room for every line the messages' own rates let through, then a burst far smaller.
    for (const Case& c : {Case{"each message's own rate", 1000000, false}, Case{"the whole log's rate", 300, true}}) {
        SCOPED_TRACE(c.name);
        use({.burst = 2, .per_second = 1, .total_burst_lines = c.total_burst_lines});
        constexpr int threads = 4;
        constexpr int messages = 100;  // each thread's own, more than the log tells apart at once
        constexpr int repeats = 20;
        std::vector<std::thread> pool;
        for (int t = 0; t < threads; ++t) {
            pool.emplace_back([t] {
                const char letter[2] = {static_cast<char>('a' + t), 0};
                for (int r = 0; r < repeats; ++r) {
                    for (int m = 0; m < messages; ++m) {
                        log_line("Faden %s Meldung %s Nummer %d", letter, letters(m, 2).c_str(), r);
                    }
                }
            });
        }
        for (std::thread& thread : pool) thread.join();
        fake_ms += 5000;
        log_line("Ende");
        open_log_file(dir.str("next.log"));

        const Tally t = tally(text());
        EXPECT_EQ(t.logged(), threads * messages * repeats + 1);
        EXPECT_EQ(t.whole_log > 0, c.whole_log_leaves_out);
        std::map<std::string, long> seen;
        const std::regex whole(
            "(Faden [a-d] Meldung [a-z]{2}) Nummer [0-9]+( … \\(([0-9]+) gleiche Meldungen ausgelassen\\))?");
        long others = 0;
        std::istringstream lines(text());
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch m;
            if (std::regex_match(line, m, whole)) {
                seen[m[1].str()] += m[3].matched ? std::stol(m[3]) : 1;
            } else if (!line.starts_with("Log: ")) {
                EXPECT_EQ(line, "Ende");
                ++others;
            }
        }
        EXPECT_EQ(others, 1);
        if (!c.whole_log_leaves_out) {
            EXPECT_EQ(seen.size(), std::size_t{threads * messages});
            for (const auto& [message, count] : seen) EXPECT_EQ(count, repeats) << message;
        }
    }
}

// Messages the table of single messages cannot hold apart (nine that meet at one place of it, a
// thousand in turn) are held by the whole log's rate: the lines and bytes written stay within its
// burst and its rate over the time, one line a second at most counts what was left out, and nothing
// goes uncounted. Short lines hold the log to its lines a second, longer ones to its bytes.
TEST_F(LogLimitsTest, ManyMessagesKeepToTheWholeLogsRate) {
    struct Case {
        const char* name;
        std::vector<std::string> messages;
    };
    std::vector<std::string> short_messages;
    for (int n = 0; n < 1000; ++n) short_messages.push_back("M" + letters(n, 4));
    const Case cases[] = {{"nine messages at one place", messages_at_one_place(9)},
                          {"a thousand messages in turn", messages_in_turn(1000)},
                          {"a thousand short messages in turn", short_messages}};
    constexpr long burst_lines = 100, burst_bytes = 10000, lines_per_second = 50, bytes_per_second = 1000;
    constexpr int logged = 100000;
    constexpr long seconds = logged / 1000;  // one line a millisecond
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        use({.total_burst_lines = burst_lines,
             .total_burst_bytes = burst_bytes,
             .total_lines_per_second = lines_per_second,
             .total_bytes_per_second = bytes_per_second});
        for (int i = 0; i < logged; ++i) {
            log_line("%s", c.messages[static_cast<std::size_t>(i) % c.messages.size()].c_str());
            ++fake_ms;
        }
        // A count line may take the credit below zero once.
        const Tally during = tally(text());
        EXPECT_LE(during.written_bytes, burst_bytes + bytes_per_second * seconds + 64);
        EXPECT_LE(during.line_count, burst_lines + lines_per_second * seconds + 1);
        EXPECT_GT(during.whole_log, 0);
        EXPECT_LE(during.whole_log_lines, seconds + 1);

        open_log_file(dir.str("next.log"));
        EXPECT_EQ(tally(text()).logged(), logged);
    }
}

// Counts still held back when a flood stops are written when the log closes: a message's own and
// the whole log's, followed by the last lines the whole log's rate left out.
TEST_F(LogLimitsTest, HeldCountsAreWrittenWhenTheLogCloses) {
    use({});
    for (int i = 0; i < 1000; ++i) log_line("Netz: Paket von 10.0.0.%d abgewiesen", i % 250);
    open_log_file(dir.str("next.log"));
    Tally t = tally(text());
    EXPECT_EQ(t.written, 20);
    EXPECT_EQ(t.per_message, 980);
    EXPECT_TRUE(text().ends_with("Netz: Paket von 10.0.0.20 abgewiesen … (980 gleiche Meldungen ausgelassen)\n"))
        << text();

    // A call site's flood keeps off the last quarter of the burst.
    use({.total_burst_lines = 52});
    const std::vector<std::string> messages = messages_in_turn(200);
    for (const std::string& m : messages) log_line("%s", m.c_str());
    // That quarter has room for a line of another call site at once (not an error: the errors'
    // reserve plays no part).
    log_line("Spielstand: Platz %d \"%s\" %s (%zu Byte)", 3, "Abend", "geschrieben", std::size_t{5120});
    EXPECT_NE(text().find("\nSpielstand: Platz 3 \"Abend\" geschrieben (5120 Byte)\n"), std::string::npos);
    open_log_file(dir.str("next.log"));
    t = tally(text());
    EXPECT_EQ(t.written, 40);
    EXPECT_EQ(t.whole_log, 161);
    EXPECT_EQ(t.kept, std::vector<std::string>(messages.end() - 16, messages.end()));
}

// An hour's flood from one call site with a text of its own each time (a peer that joins with a
// new long name ten times a second) with the defaults: the run's first line is still on disk,
// every line of another call site in the flood is written (a picture each minute), the flood's
// own last line ends up in orvane.log when the log closes, and both files keep within the cap.
TEST_F(LogLimitsTest, AnHoursFloodKeepsTheRunsLines) {
    use({});
    log_line("Spielverzeichnis: %s", "C:\\Spiel");
    const std::string long_name(2000, 'x');
    constexpr int minutes = 60;
    constexpr int per_minute = 600;
    for (int minute = 0; minute < minutes; ++minute) {
        for (int i = 0; i < per_minute; ++i) {
            log_line("Mehrspieler: %s", (letters(minute * per_minute + i, 4) + long_name + " ist dabei").c_str());
            fake_ms += 60000 / per_minute;
        }
        log_line("Bild gespeichert: bild%d.bmp (400x300, Zustand game)", minute);
    }
    log_line("Mehrspieler: %s", "Sitzung beendet");
    open_log_file(dir.str("next.log"));

    const std::string older_path = dir.str("orvane.old.log");
    ASSERT_TRUE(std::filesystem::exists(older_path));
    EXPECT_LE(std::filesystem::file_size(path) + std::filesystem::file_size(older_path), std::uint64_t{32} << 20);
    const std::string older = test::read_text_lf(older_path);
    const std::string newer = text();
    EXPECT_TRUE(older.starts_with("Spielverzeichnis: C:\\Spiel\n"));
    EXPECT_TRUE(newer.starts_with("Log: fortgesetzt, die älteren Zeilen stehen in orvane.old.log\n"));
    for (int minute = 0; minute < minutes; ++minute) {
        const std::string shot = "\nBild gespeichert: bild" + std::to_string(minute) + ".bmp (";
        EXPECT_TRUE(older.find(shot) != std::string::npos || newer.find(shot) != std::string::npos) << shot;
    }
    EXPECT_NE(newer.find("\nMehrspieler: Sitzung beendet\n"), std::string::npos);
}

// A line left out only because a flood had just spent the whole log's credit does not make its call
// site a flood: once the flood keeps off the last quarter of the burst, that call site's next lines
// are written while the flood goes on. (Here a message's burst is large, so that the flood's call
// site does not count as flooding by its own rate; the credit is spent by a hundred call sites
// that log a line each, as only a flood over many call sites can spend the quarter kept back.)
TEST_F(LogLimitsTest, ALineLeftOutInAFloodsWakeKeepsItsShare) {
    use({.burst = 1000, .total_burst_lines = 100, .total_lines_per_second = 10});
    int joined = 0;
    const auto flood = [&joined](int steps) {
        for (int i = 0; i < steps; ++i) {
            log_line("Mehrspieler: %s ist dabei", letters(joined++, 4).c_str());
            fake_ms += 10;
        }
    };
    // One call site, as in the program.
    const auto shot = [](const std::string& name) { log_line("Bild gespeichert: %s", name.c_str()); };
    std::vector<std::string> places;
    for (int i = 0; i < 100; ++i) places.push_back("Ort " + letters(i, 2) + ": %s");
    for (const std::string& place : places) log_line(place.c_str(), "da");
    shot("erstes");
    flood(500);
    for (int i = 0; i < 10; ++i) {
        flood(103);
        shot(letters(i, 2));
    }
    const Tally t = tally(text());
    EXPECT_EQ(std::count(t.lines.begin(), t.lines.end(), "Bild gespeichert: erstes"), 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(std::count(t.lines.begin(), t.lines.end(), "Bild gespeichert: " + letters(i, 2)), 1) << i;
    }
    EXPECT_GT(t.whole_log, 0);
}

// Near its cap the log file moves aside to one older file and a new one starts: the log holds the
// newest lines up to the last, the older file the lines just before them, both within the cap. A
// new log removes the older file of the run before.
TEST_F(LogLimitsTest, TheFileMovesAsideNearItsCap) {
    use({.size_cap = 2000});
    for (int i = 0; i < 200; ++i) log_line("Zeile %s mit etwas Text", letters(i, 2).c_str());
    const std::string older_path = dir.str("orvane.old.log");
    ASSERT_TRUE(std::filesystem::exists(older_path));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 2);
    EXPECT_LE(std::filesystem::file_size(path) + std::filesystem::file_size(older_path), 2000u);
    const std::string older = test::read_text_lf(older_path);
    const std::string newer = text();
    const std::string first = "Log: fortgesetzt, die älteren Zeilen stehen in orvane.old.log\n";
    ASSERT_TRUE(newer.starts_with(first)) << newer;
    EXPECT_TRUE(newer.ends_with("Zeile hr mit etwas Text\n")) << newer;
    // Not one line lost between the two files.
    const auto number = [](const std::string& text, std::size_t at) {
        return (text.at(at + 6) - 'a') * 26 + (text.at(at + 7) - 'a');
    };
    EXPECT_EQ(number(newer, first.size()), number(older, older.rfind("Zeile ")) + 1) << older << newer;

    use({.size_cap = 2000});
    EXPECT_FALSE(std::filesystem::exists(older_path));
    log_line("Zeile im neuen Log");
    EXPECT_EQ(text(), "Zeile im neuen Log\n");
}

}  // namespace
}  // namespace orvane
