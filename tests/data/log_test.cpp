#include "data/log.hpp"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace orvane
