#include "verify/list/import_memory.h"

#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <optional>
#include <string>

namespace {

constexpr int64_t KIBIBYTE = 1024;
constexpr int64_t UNLIMITED = std::numeric_limits<int64_t>::max();

// A "Name:   123 kB" line of a /proc file, in bytes.
std::optional<int64_t> kibibyteField(const char* file, const std::string& name)
{
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0)
            return std::stoll(line.substr(name.size() + 1)) * KIBIBYTE;
    }
    return std::nullopt;
}

// What a limit leaves beside what is used of it; UNLIMITED without one.
int64_t leftUnder(int resource, const char* usedField)
{
    rlimit limit{};
    if (::getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return UNLIMITED;
    const int64_t used = kibibyteField("/proc/self/status", usedField).value_or(0);
    return std::max<int64_t>(static_cast<int64_t>(limit.rlim_cur) - used, 0);
}

std::optional<int64_t> numberIn(const std::string& file)
{
    std::ifstream in(file);
    std::string text;
    if (!(in >> text) || text == "max")
        return std::nullopt;
    return std::stoll(text);
}

// Control group v2: the group's limit less what it uses.
int64_t leftInControlGroup()
{
    std::ifstream in("/proc/self/cgroup");
    std::string line;
    if (!std::getline(in, line) || line.rfind("0::", 0) != 0)
        return UNLIMITED;
    const std::string group = "/sys/fs/cgroup" + line.substr(3);
    const std::optional<int64_t> limit = numberIn(group + "/memory.max");
    const std::optional<int64_t> used = numberIn(group + "/memory.current");
    if (!limit || !used)
        return UNLIMITED;
    return std::max<int64_t>(*limit - *used, 0);
}

} // namespace

int64_t ImportBytesNeeded(int64_t listBytes, int64_t lines)
{
    return 2 * listBytes + lines * IMPORT_BYTES_PER_ROW;
}

int64_t EstimatedLines(int64_t listBytes, int64_t sampleBytes, int64_t sampleLines)
{
    if (sampleBytes <= 0)
        return 0;
    // A last line without its line end is a line too.
    const int64_t lines = sampleLines + 1;
    return static_cast<int64_t>(static_cast<double>(lines) * static_cast<double>(listBytes) /
                                static_cast<double>(sampleBytes));
}

int64_t MemoryAvailableToProcess()
{
    const int64_t system = kibibyteField("/proc/meminfo", "MemAvailable").value_or(UNLIMITED);
    return std::min({system, leftUnder(RLIMIT_AS, "VmSize"), leftUnder(RLIMIT_DATA, "VmData"),
                     leftInControlGroup()});
}
