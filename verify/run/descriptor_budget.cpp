#include "verify/run/descriptor_budget.h"

#include <limits>
#include <optional>
#include <string>

#include "verify/files/open_file_limit.h"
#include "web/proxy_address.h"
#include "web/socket_address.h"

bool ProxyNeedsLookUp(std::string_view proxyLine)
{
    const std::optional<ProxyAddress> proxy = ParseProxyAddress(proxyLine);
    return proxy && !NumericHostAddress(proxy->host, proxy->port);
}

rlim_t DescriptorsPerWorker(int64_t lineCount, const std::function<std::string(int64_t)>& lineAt)
{
    for (int64_t line = 0; line < lineCount; ++line) {
        if (ProxyNeedsLookUp(lineAt(line)))
            return DESCRIPTORS_PER_LOOKING_UP_CHECK;
    }
    return DESCRIPTORS_PER_CHECK;
}

rlim_t DescriptorsPerWorker(const std::vector<std::string_view>& proxyLines)
{
    return DescriptorsPerWorker(static_cast<int64_t>(proxyLines.size()), [&](int64_t line) {
        return std::string(proxyLines[static_cast<std::size_t>(line)]);
    });
}

int64_t MaxWorkersFor(rlim_t openFileLimit, rlim_t perWorker)
{
    if (openFileLimit == RLIM_INFINITY)
        return std::numeric_limits<int64_t>::max();
    if (openFileLimit <= RESERVED_DESCRIPTORS)
        return 0;
    return static_cast<int64_t>((openFileLimit - RESERVED_DESCRIPTORS) / perWorker);
}

rlim_t DescriptorsNeededFor(int32_t workers, rlim_t perWorker)
{
    return RESERVED_DESCRIPTORS + static_cast<rlim_t>(workers) * perWorker;
}

int64_t ConnectsBeside(const WorkerBudget& budget, int32_t workers)
{
    if (budget.openFileLimit == RLIM_INFINITY)
        return std::numeric_limits<int64_t>::max();
    const rlim_t taken = DescriptorsNeededFor(workers, budget.perWorker) +
                         CONNECT_PASS_LOOK_UP_THREADS * DESCRIPTORS_PER_LOOK_UP +
                         DESCRIPTORS_OF_CONNECT_PASS;
    if (budget.openFileLimit <= taken)
        return 0;
    return static_cast<int64_t>(budget.openFileLimit - taken);
}

WorkerBudget CurrentWorkerBudget(rlim_t perWorker)
{
    (void)RaiseOpenFileLimit();
    WorkerBudget budget;
    budget.perWorker = perWorker;
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0)
        budget.openFileLimit = limit.rlim_cur;
    budget.maxWorkers = MaxWorkersFor(budget.openFileLimit, perWorker);
    return budget;
}
