#include "tests/support/process_memory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace testbed {

ResidentMemory ReadResidentMemory(pid_t pid)
{
    const std::string path =
        pid == 0 ? std::string("/proc/self/status") : "/proc/" + std::to_string(pid) + "/status";
    std::ifstream status(path);
    ResidentMemory memory;
    std::string line;
    while (std::getline(status, line)) {
        std::istringstream fields(line);
        std::string name;
        int64_t kibibytes = 0;
        fields >> name >> kibibytes;
        if (name == "VmRSS:")
            memory.currentKibibytes = kibibytes;
        else if (name == "VmHWM:")
            memory.peakKibibytes = kibibytes;
    }
    return memory;
}

}  // namespace testbed
