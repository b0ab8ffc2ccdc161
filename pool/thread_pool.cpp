#include "pool/thread_pool.h"

#include "pool/work_queue.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace {

constexpr auto DEFAULT_WORKER_COUNT = static_cast<uint32_t>(DEFAULT_POOL_THREADS);
constexpr int32_t NO_TIME_LIMIT = -1;

} // namespace

// One pool's shared state. The controlling thread and every worker hold it by shared_ptr, so a
// worker detached by a forced teardown keeps it alive until the worker ends.
struct PoolInstance {
    WorkQueue queue;
    std::atomic<PoolState> state{PoolState::Closed};
    // Written while the workers start, before any of them can leave its loop.
    std::atomic<uint32_t> workerCount{0};
    // Touched by the controlling thread only.
    std::vector<std::thread> workers;

    std::mutex lock;
    std::condition_variable shutdownSignal; // waited on with `lock`
    uint32_t exitedCount = 0;               // guarded by lock
    bool lastWorkerLeft = false;            // guarded by lock
    // Set by a forced teardown; from then on no worker runs its exit steps. Guarded by lock.
    bool abandoned = false;
};

namespace {

// The exit steps of a worker that has left its loop: the last one to leave closes the pool and
// lets ThreadPool_Destroy go on. The lock is held until the signal is given, so Destroy cannot
// read lastWorkerLeft before the state is Closed.
void leaveLoop(PoolInstance& instance)
{
    std::lock_guard guard(instance.lock);
    ++instance.exitedCount;
    if (instance.abandoned || instance.exitedCount != instance.workerCount.load())
        return;
    instance.state.store(PoolState::Closed);
    instance.lastWorkerLeft = true;
    instance.shutdownSignal.notify_one();
}

void runWorker(const std::shared_ptr<PoolInstance>& instance)
{
    while (const std::optional<WorkItem> item = instance->queue.take())
        item->task(item->parameterOne, item->parameterTwo);
    leaveLoop(*instance);
}

// The table of handles must fit in 32 bits, as the pool's sizes are 32-bit values throughout; this
// also turns a negative count (taken as unsigned) into a refusal instead of billions of threads.
bool handleTableFits(uint32_t count)
{
    return uint64_t{count} * sizeof(std::thread) <= UINT32_MAX;
}

void startWorkers(const std::shared_ptr<PoolInstance>& instance, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        try {
            instance->workers.emplace_back(runWorker, instance);
        } catch (const std::system_error&) {
            continue; // the system would not start one more thread: run with those that did
        } catch (const std::bad_alloc&) {
            continue;
        }
        instance->workerCount.fetch_add(1);
    }
}

std::shared_ptr<PoolInstance> makeInstance(uint32_t count)
{
    try {
        auto instance = std::make_shared<PoolInstance>();
        instance->workers.reserve(count);
        return instance;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Waits for the last worker's exit steps. When the wait runs out first, the teardown is claimed
// under the same lock, so a worker that leaves just afterwards runs no exit steps: exactly one of
// the two ends the pool.
bool waitForLastWorker(PoolInstance& instance, int32_t waitMilliseconds)
{
    std::unique_lock guard(instance.lock);
    const auto allLeft = [&instance] { return instance.lastWorkerLeft; };
    if (waitMilliseconds == NO_TIME_LIMIT) {
        instance.shutdownSignal.wait(guard, allLeft);
        return true;
    }
    // Any other value counts as unsigned milliseconds, as the platform's wait takes it.
    const std::chrono::milliseconds limit{static_cast<uint32_t>(waitMilliseconds)};
    if (instance.shutdownSignal.wait_for(guard, limit, allLeft))
        return true;
    instance.abandoned = true;
    return false;
}

void joinWorkers(PoolInstance& instance)
{
    for (std::thread& worker : instance.workers)
        worker.join();
    instance.workers.clear();
}

// Forced teardown: threads cannot be killed safely, so the workers are let go instead. Items not
// yet taken are dropped; a worker inside a task ends when the task returns, holding its own
// reference to the instance until then.
void abandonWorkers(PoolInstance& instance)
{
    instance.queue.close();
    for (std::thread& worker : instance.workers)
        worker.detach();
    instance.workers.clear();
}

} // namespace

ThreadPool::ThreadPool() = default;

// A pool still running is torn down as by ThreadPool_Destroy with no wait, so this never blocks
// on a task: items not yet taken may be dropped and busy workers end on their own.
ThreadPool::~ThreadPool()
{
    ThreadPool_Destroy(*this, 0);
}

int32_t ThreadPool_Create(ThreadPool& pool, int32_t threadCount)
{
    if (pool.instance && pool.instance->state.load() != PoolState::Closed)
        return static_cast<int32_t>(pool.instance->workerCount.load());
    pool.instance.reset();

    const uint32_t count =
        threadCount == 0 ? DEFAULT_WORKER_COUNT : static_cast<uint32_t>(threadCount);
    if (!handleTableFits(count))
        return 0;
    std::shared_ptr<PoolInstance> instance = makeInstance(count);
    if (!instance)
        return 0;
    startWorkers(instance, count);
    if (instance->workerCount.load() == 0)
        return 0;
    // Thousands of threads starting at once contend for the process's locks; they do it here,
    // before the first item is posted, rather than while the first tasks run.
    instance->queue.waitForTakers(instance->workerCount.load());

    instance->state.store(PoolState::Normal);
    pool.instance = std::move(instance);
    return static_cast<int32_t>(pool.instance->workerCount.load());
}

bool ThreadPool_PostWorkItem(ThreadPool& pool, TaskFunction task, int32_t parameterOne,
                             int32_t parameterTwo)
{
    PoolInstance* instance = pool.instance.get();
    if (!instance || instance->state.load() != PoolState::Normal || !task)
        return false;
    return instance->queue.push({task, parameterOne, parameterTwo});
}

void ThreadPool_Destroy(ThreadPool& pool, int32_t waitMilliseconds)
{
    PoolInstance* instance = pool.instance.get();
    if (!instance || instance->state.load() != PoolState::Normal)
        return;
    instance->state.store(PoolState::Closing);
    instance->queue.finish();
    if (waitForLastWorker(*instance, waitMilliseconds))
        joinWorkers(*instance);
    else
        abandonWorkers(*instance);
    instance->state.store(PoolState::Closed);
}

int32_t ThreadPool_State(const ThreadPool& pool)
{
    const PoolInstance* instance = pool.instance.get();
    return instance ? static_cast<int32_t>(instance->state.load()) : 0;
}
