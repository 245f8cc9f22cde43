#pragma once

#include <cstdint>

namespace orvane::platform {

// Caps the memory of the whole process (best effort; a failure to set it is printed on the
// standard output, a missing facility is skipped in silence). bytes is the limit itself.
void limit_process_memory(std::uint64_t bytes);
// No system dialogs for critical errors or crashes: unattended runs must end by themselves.
void quiet_error_mode();

}  // namespace orvane::platform
