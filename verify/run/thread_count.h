#pragma once
// The thread count: how it is read from the window's edit box, and how many workers a run may
// have in each front end.

#include <cstdint>
#include <string>

#include "pool/thread_pool.h"

// The leading decimal number of a code page 936 text: leading blanks skipped, an optional sign,
// then decimal digits. Full-width digits, signs and the ideographic blank count as their
// single-byte forms. 0 when there is no number; values beyond the 32-bit range saturate at
// INT32_MIN or INT32_MAX. Pure; any thread may call it.
[[nodiscard]] int32_t ParseThreadCount(const std::string& gbkText);

// Workers of a run whose thread count is 0 (an empty edit box, text without a number, or the
// console program given none): what the pool starts for 0.
inline constexpr int32_t DEFAULT_WORKERS = DEFAULT_POOL_THREADS;
// The window's edit box holds at most this count: a larger one is replaced by it as it is typed.
inline constexpr int32_t WINDOW_MAX_WORKERS = 1000;
// The console program has no window to hold it to 1000 workers; 10,000 threads stay well inside
// what one process can run (each idle worker costs about 9 KB of resident memory).
inline constexpr int32_t CONSOLE_MAX_WORKERS = 10'000;

// The workers a run starts for `threadCount`: DEFAULT_WORKERS for 0, the count itself otherwise
// (a negative count makes no pool, so no worker). Pure.
[[nodiscard]] constexpr int32_t WorkersFor(int32_t threadCount)
{
    if (threadCount == 0)
        return DEFAULT_WORKERS;
    return threadCount < 0 ? 0 : threadCount;
}
