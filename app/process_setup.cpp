/*
 * Two independent calls into the C library, neither of which reports failure to its caller.
 */
#include "app/process_setup.h"

#include <malloc.h>
#include <sys/resource.h>

void RaiseOpenFileLimit()
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) {
        return;
    }
    limit.rlim_cur = limit.rlim_max;
    static_cast<void>(setrlimit(RLIMIT_NOFILE, &limit));
}

void TrimWorkingSet()
{
    static_cast<void>(malloc_trim(0));
}
