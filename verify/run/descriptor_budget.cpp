#include "verify/run/descriptor_budget.h"

#include <algorithm>
#include <limits>

#include "verify/files/open_file_limit.h"

rlim_t DescriptorsPerWorker(bool anyNeedsLookUp)
{
    return anyNeedsLookUp ? DESCRIPTORS_PER_LOOKING_UP_CHECK : DESCRIPTORS_PER_CHECK;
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

SpareDescriptors ShareSpareDescriptors(const WorkerBudget& budget, int32_t workers,
                                       bool connectPass, rlim_t perLookingUpCheck)
{
    SpareDescriptors shared;
    if (budget.openFileLimit == RLIM_INFINITY) {
        shared.lookingUpChecks = workers;
        shared.passConnects = connectPass ? MAX_PASS_CONNECTS : 0;
        return shared;
    }
    const rlim_t needed = DescriptorsNeededFor(workers, budget.perWorker);
    rlim_t spare = budget.openFileLimit > needed ? budget.openFileLimit - needed : 0;
    const rlim_t morePerLookUp = std::max<rlim_t>(perLookingUpCheck - budget.perWorker, 1);
    constexpr rlim_t PASS_OWN =
        CONNECT_PASS_LOOK_UP_THREADS * DESCRIPTORS_PER_LOOK_UP + DESCRIPTORS_OF_CONNECT_PASS;
    const bool passFits = connectPass && spare > PASS_OWN;
    if (passFits)
        spare -= PASS_OWN;
    const rlim_t forLookUps = passFits ? spare / 2 : spare;
    shared.lookingUpChecks =
        std::min<int64_t>(workers, static_cast<int64_t>(forLookUps / morePerLookUp));
    if (passFits) {
        const rlim_t left = spare - static_cast<rlim_t>(shared.lookingUpChecks) * morePerLookUp;
        shared.passConnects = std::min<int64_t>(MAX_PASS_CONNECTS, static_cast<int64_t>(left));
    }
    return shared;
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
