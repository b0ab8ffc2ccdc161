#include "cli/descriptor_budget.h"

#include <limits>

int64_t MaxWorkersFor(rlim_t openFileLimit)
{
    if (openFileLimit == RLIM_INFINITY)
        return std::numeric_limits<int64_t>::max();
    if (openFileLimit <= RESERVED_DESCRIPTORS)
        return 0;
    return static_cast<int64_t>((openFileLimit - RESERVED_DESCRIPTORS) / DESCRIPTORS_PER_WORKER);
}

rlim_t DescriptorsNeededFor(int32_t workers)
{
    return RESERVED_DESCRIPTORS + static_cast<rlim_t>(workers) * DESCRIPTORS_PER_WORKER;
}
