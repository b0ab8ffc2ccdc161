/*
 * Runs a shell command in a forked child and polls it until it ends. Between polls the parent
 * reads peak memory from /proc; CPU time and exit status come from the wait that reaps the child.
 * When the fork fails, the figures keep their defaults, so status stays -1.
 */
#include "bench/support/measured_child.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

namespace bench {
namespace {

// The child's end is noticed after a sleep, so wallSeconds can run about this much over.
constexpr auto SAMPLE_INTERVAL = std::chrono::milliseconds(100);

// The high-water mark of the resident set; it starts again at exec, unlike ru_maxrss.
double residentPeakMiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line counts in kB: 20480 gives 20.0. stod skips the leading blanks and stops at the
        // unit.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    }
    // No such line, as for a zombie: 0 leaves the caller's maximum unchanged.
    return 0;
}

double seconds(const timeval& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

} // namespace

ChildFigures RunMeasuredChild(const std::string& command, const std::string& directory,
                              const std::function<void(pid_t)>& sample)
{
    ChildFigures figures;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(directory.c_str()) != 0)
            ::_exit(127);
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    if (pid < 0)
        return figures;
    int status = 0;
    rusage usage{};
    // `sh -c "exec ..."` becomes the program itself, so its status file is the program's.
    while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
        figures.peakResidentMiB = std::max(figures.peakResidentMiB, residentPeakMiB(pid));
        if (sample)
            sample(pid);
        std::this_thread::sleep_for(SAMPLE_INTERVAL);
    }
    figures.wallSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    figures.maxResidentKb = usage.ru_maxrss;
    figures.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return figures;
}

} // namespace bench
