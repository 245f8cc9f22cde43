#pragma once

#include <string>

#include "support/temp_dir.hpp"

namespace orvane::test {

// Sends log_line into a file of the test's folder for the object's life.
class LogCapture {
public:
    explicit LogCapture(const TempDir& dir);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // What was logged so far, with LF line ends.
    std::string text() const;

private:
    std::string path_;
    std::string closed_;
};

}  // namespace orvane::test
