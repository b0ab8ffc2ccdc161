#pragma once
// A process's resident memory as the kernel counts it (/proc/<pid>/status).

#include <sys/types.h>

#include <cstdint>

namespace testbed {

struct ResidentMemory {
    int64_t currentKibibytes = 0;  // VmRSS
    int64_t peakKibibytes = 0;     // VmHWM: the most the process has held since it started
};

// Of `pid`, or of the calling process when 0. Zeros when the process is gone.
[[nodiscard]] ResidentMemory ReadResidentMemory(pid_t pid = 0);

}  // namespace testbed
