#pragma once
// A fixed set of worker threads fed from one FIFO queue of work items.
//
// A work item is a task function and two 32-bit parameters; each item runs once, on one worker,
// and items are taken in the order posted. ThreadPool_Create, ThreadPool_Destroy and
// ThreadPool_State are called from one controlling thread; ThreadPool_PostWorkItem from any thread.

#include <cstdint>
#include <memory>

using TaskFunction = void (*)(int32_t parameterOne, int32_t parameterTwo);

enum class PoolState : int32_t { Closed = 0, Normal = 1, Closing = 2 };

struct PoolInstance;

// The caller's handle. Empty until the first ThreadPool_Create; a destroyed (Closed) instance stays
// until the next create replaces it. Destroying the object does not stop a running pool: destroy
// the pool first. Workers detached by a forced teardown keep their instance alive on their own.
class ThreadPool {
public:
    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    std::shared_ptr<PoolInstance> instance;
};

// Starts `threadCount` workers (taken as an unsigned 32-bit number; 0 means 20). On a pool that is
// not Closed it returns that pool's worker count and starts nothing. Returns the number of workers
// started, 0 when no pool could be made (the object is then empty).
[[nodiscard]] int32_t ThreadPool_Create(ThreadPool& pool, int32_t threadCount = 20);

// Queues one item; never blocks. False (and nothing queued) without a Normal pool or for a null task.
[[nodiscard]] bool ThreadPool_PostWorkItem(ThreadPool& pool, TaskFunction task,
                                           int32_t parameterOne = 0, int32_t parameterTwo = 0);

// Queues one exit item per worker behind the work and waits up to `waitMilliseconds` (-1: no limit)
// for every worker to end; so with -1 every queued item has run when it returns. When the wait runs
// out, the workers still running are detached and the pool is Closed at once. Returns at once
// when the pool is not Normal.
void ThreadPool_Destroy(ThreadPool& pool, int32_t waitMilliseconds = -1);

// The instance's state as its integer value (0 Closed, 1 Normal, 2 Closing); 0 without an instance.
[[nodiscard]] int32_t ThreadPool_State(const ThreadPool& pool);
