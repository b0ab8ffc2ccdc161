#include "web/descriptor_table.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace {

// A descriptor numbered just below the limit makes the kernel size the table for it at once.
void growTable()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return;
    const rlim_t entries = std::min<rlim_t>(limit.rlim_cur, GROWN_DESCRIPTOR_TABLE);
    if (entries < 2)
        return;
    const int highest = static_cast<int>(entries - 1);
    for (const int open : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        const int copy = fcntl(open, F_DUPFD_CLOEXEC, highest);
        if (copy >= 0) {
            close(copy);
            return;
        }
    }
}

} // namespace

void GrowDescriptorTableOnce()
{
    static std::once_flag once;
    std::call_once(once, growTable);
}
