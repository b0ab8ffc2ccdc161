#include "verify/run/descriptor_budget.h"

#include <limits>

#include "verify/files/open_file_limit.h"
#include "verify/list/proxy_look_up.h"

rlim_t DescriptorsPerWorker(bool anyNeedsLookUp)
{
    return anyNeedsLookUp ? DESCRIPTORS_PER_LOOKING_UP_CHECK : DESCRIPTORS_PER_CHECK;
}

rlim_t DescriptorsPerWorker(const std::vector<std::string_view>& proxyLines)
{
    for (const std::string_view line : proxyLines) {
        if (ProxyNeedsLookUp(line))
            return DescriptorsPerWorker(true);
    }
    return DescriptorsPerWorker(false);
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
