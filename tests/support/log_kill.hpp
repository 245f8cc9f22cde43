#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace orvane::test {

// Runs `body` in a child process with the default limits and the system's clock, logging to
// `path`, and kills it (SIGKILL: no line written at exit) `quiet` after its last line. A body that
// cannot go on ends the child with a code of its own, which the test reports.
void log_and_kill(const std::string& path, const std::function<void()>& body, std::chrono::milliseconds quiet);

// A flood from one call site, a text of its own each time (peers joining with new names).
void flood_of_names();

// A flood spread over many call sites: each place (a format of its own) logs `lines` lines, below
// its own message's rate, and together they spend the quarter of the burst the log keeps back.
void flood_over_places(int places, int lines);

}  // namespace orvane::test
