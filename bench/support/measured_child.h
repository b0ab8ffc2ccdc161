#pragma once
// A command run under /bin/sh as a child process, measured: its wall time, the CPU time of it
// and of everything it waited for, and its peak resident memory (VmHWM, sampled while it runs).

#include <sys/types.h>

#include <functional>
#include <string>

namespace bench {

struct ChildFigures {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double peakResidentMiB = 0;
    long maxResidentKb = 0; // wait4's ru_maxrss: it keeps the parent's peak across exec
    int status = -1;        // the exit status; -1 when it did not exit
};

// Runs `command` in `directory`; blocks until it ends. `sample`, when given, is called with the
// child's process id at every sample of its memory.
[[nodiscard]] ChildFigures RunMeasuredChild(const std::string& command,
                                            const std::string& directory,
                                            const std::function<void(pid_t)>& sample = {});

} // namespace bench
