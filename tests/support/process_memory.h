#pragma once
// A process's resident memory as the kernel counts it (/proc/<pid>/status).

#include <sys/types.h>

#include <cstdint>

namespace testbed {

struct ResidentMemory {
    int64_t currentKibibytes = 0; // VmRSS
    int64_t peakKibibytes = 0;    // VmHWM: the most the process has held since it started
};

// Of `pid`, or of the calling process when 0. Zeros when the process is gone.
[[nodiscard]] ResidentMemory ReadResidentMemory(pid_t pid = 0);

// What a process and all its descendants hold at this moment. Resident counts a shared library's
// pages once in every process that maps them; anonymous counts only each process's private
// memory (heap, stacks).
struct TreeMemory {
    int64_t residentKibibytes = 0;  // the sum of VmRSS
    int64_t anonymousKibibytes = 0; // the sum of RssAnon
    int64_t largestKibibytes = 0;   // the largest VmRSS of one process
    int32_t processes = 0;
};
// Reads /proc whole: a few milliseconds for a few thousand processes.
[[nodiscard]] TreeMemory ReadTreeMemory(pid_t root);

} // namespace testbed
