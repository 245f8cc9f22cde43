/*
 * Puts the current process into a job object that caps its memory, and turns off the system's
 * error boxes.
 */
#include <windows.h>

#include <cstdio>

#include "shell/process_limit.hpp"

namespace orvane::platform {

void limit_process_memory(std::uint64_t bytes) {
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job == nullptr) return;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION info{};
    // Windows ignores ProcessMemoryLimit unless this flag is set; the limit counts committed
    // memory, not the working set.
    info.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_PROCESS_MEMORY;
    info.ProcessMemoryLimit = static_cast<SIZE_T>(bytes);
    // The job handle stays open for the rest of the process.
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &info, sizeof info) ||
        !AssignProcessToJobObject(job, GetCurrentProcess())) {
        std::printf("Hinweis: Speichergrenze nicht gesetzt (Fehler %lu)\n", GetLastError());
    }
}

void quiet_error_mode() { SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX); }

}  // namespace orvane::platform
