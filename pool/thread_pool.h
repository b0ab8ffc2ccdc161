#pragma once
// A fixed set of worker threads fed from one FIFO queue of work items.
//
// A work item is a task function and two 32-bit parameters; each item runs once, on one worker,
// and items are taken in the order posted. ThreadPool_Create, ThreadPool_Destroy and
// ThreadPool_State are called from one controlling thread, never from a task;
// ThreadPool_PostWorkItem from any thread, also while ThreadPool_Destroy runs, but not while
// ThreadPool_Create replaces the instance.

#include <cstdint>
#include <memory>

using TaskFunction = void (*)(int32_t parameterOne, int32_t parameterTwo);

enum class PoolState : int32_t { Closed = 0, Normal = 1, Closing = 2 };

struct PoolInstance;

// The caller's handle. Empty until the first ThreadPool_Create; a destroyed (Closed) instance stays
// until the next create replaces it. Destroy the pool before the object: destroying the object
// with a pool still Normal tears it down as ThreadPool_Destroy with no wait does, so it never
// blocks, but items not yet taken by a worker may be dropped. Workers detached by a forced
// teardown keep their instance alive on their own.
class ThreadPool {
  public:
    ThreadPool();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    std::shared_ptr<PoolInstance> instance;
};

// What a count of 0 starts.
inline constexpr int32_t DEFAULT_POOL_THREADS = 20;

// Starts `threadCount` workers (taken as an unsigned 32-bit number; 0 means DEFAULT_POOL_THREADS)
// and returns once every one of them waits for work, so none is still starting when the first
// items come.
// On a pool that is not Closed it returns that pool's worker count and starts nothing. Otherwise a
// Closed instance is released first, whatever follows. Returns the number of workers started; 0
// when no pool could be made (the object is then empty): a count whose table of thread handles
// (count * sizeof(std::thread) bytes) needs more than 32 bits, so every negative count, or no
// thread would start. Threads the system refuses to start are skipped.
[[nodiscard]] int32_t ThreadPool_Create(ThreadPool& pool,
                                        int32_t threadCount = DEFAULT_POOL_THREADS);

// Queues one item; never blocks, no bound. False (and nothing queued) without a Normal pool, for a
// null task, or when the queue cannot grow. A post racing with ThreadPool_Destroy is either
// queued before the workers are told to leave, and then runs, or refused: never accepted and
// then left unrun.
[[nodiscard]] bool ThreadPool_PostWorkItem(ThreadPool& pool, TaskFunction task,
                                           int32_t parameterOne = 0, int32_t parameterTwo = 0);

// Tells every worker to leave once the queue is drained and waits up to `waitMilliseconds` (-1: no
// limit; other values are taken as unsigned) for the last one to leave; so with -1 every queued
// item has run and every worker has ended when it returns. When the wait runs out, the pool is
// Closed at once: items not yet taken are dropped and the workers still inside a task are
// detached; each ends when its task returns and runs nothing more. Returns at once when the pool
// is not Normal. The pool is Closed whenever this returns.
void ThreadPool_Destroy(ThreadPool& pool, int32_t waitMilliseconds = -1);

// The instance's state as its integer value (0 Closed, 1 Normal, 2 Closing); 0 without an instance.
[[nodiscard]] int32_t ThreadPool_State(const ThreadPool& pool);
