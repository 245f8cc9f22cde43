#include "support/log_capture.hpp"

#include "data/log.hpp"

namespace orvane::test {

LogCapture::LogCapture(const TempDir& dir) : path_(dir.str("capture.log")), closed_(dir.str("no/such.log")) {
    open_log_file(path_);
}

// Opening a file that cannot exist closes the capture and leaves no log open.
LogCapture::~LogCapture() { open_log_file(closed_); }

std::string LogCapture::text() const { return read_text_lf(path_); }

}  // namespace orvane::test
