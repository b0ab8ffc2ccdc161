/*
 * Measures memory by parsing text under /proc. Both readers take their figures from
 * statusKibibytes; ReadTreeMemory first uses parentOf to turn the flat process list into a
 * parent-to-children map, then walks down from the root. Processes may start or exit during the
 * walk, so the sums are not one atomic snapshot.
 */
#include "tests/support/process_memory.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace testbed {
namespace {

// The fields of /proc/<pid>/status that hold kibibytes.
std::map<std::string, int64_t> statusKibibytes(pid_t pid)
{
    std::ifstream status(pid == 0 ? std::string("/proc/self/status")
                                  : "/proc/" + std::to_string(pid) + "/status");
    std::map<std::string, int64_t> fields;
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream words(line);
        std::string name;
        int64_t kibibytes = 0;
        // The key keeps its colon: "VmRSS:   1234 kB" is stored as "VmRSS:" with 1234. Lines whose
        // second word is no number are dropped, while plain counts such as "Threads:" are kept
        // too, so callers look up exact names. A file that cannot be opened gives an empty map.
        if (words >> name >> kibibytes)
            fields[name] = kibibytes;
    }
    return fields;
}

pid_t parentOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // "pid (name) state ppid ...": the name may hold spaces and parentheses.
    const std::size_t close = text.rfind(')');
    char state = 0;
    int parent = 0;
    // Searching from the end finds the parenthesis that closes the name: "42 (a) b) S 7" leaves "
    // S 7" and gives parent 7. A process that has exited gives 0.
    if (close == std::string::npos ||
        std::sscanf(text.c_str() + close + 1, " %c %d", &state, &parent) != 2)
        return 0;
    return parent;
}

} // namespace

ResidentMemory ReadResidentMemory(pid_t pid)
{
    const std::map<std::string, int64_t> fields = statusKibibytes(pid);
    ResidentMemory memory;
    if (const auto found = fields.find("VmRSS:"); found != fields.end())
        memory.currentKibibytes = found->second;
    if (const auto found = fields.find("VmHWM:"); found != fields.end())
        memory.peakKibibytes = found->second;
    return memory;
}

TreeMemory ReadTreeMemory(pid_t root)
{
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            // Names that don't start with a number, such as "self" or "meminfo", become 0 and are
            // skipped.
            const auto pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid > 0)
                children[parentOf(pid)].push_back(pid);
        }
        ::closedir(proc);
    }
    TreeMemory memory;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t pid = pending.back();
        pending.pop_back();
        const std::map<std::string, int64_t> fields = statusKibibytes(pid);
        const auto resident = fields.find("VmRSS:");
        const auto anonymous = fields.find("RssAnon:");
        // Kernel threads and processes that have exited have no VmRSS line, so they add nothing to
        // the sums or the process count. Their children are still followed.
        if (resident != fields.end()) {
            memory.residentKibibytes += resident->second;
            memory.largestKibibytes = std::max(memory.largestKibibytes, resident->second);
            ++memory.processes;
        }
        if (anonymous != fields.end())
            memory.anonymousKibibytes += anonymous->second;
        const auto found = children.find(pid);
        if (found != children.end())
            pending.insert(pending.end(), found->second.begin(), found->second.end());
    }
    return memory;
}

} // namespace testbed
