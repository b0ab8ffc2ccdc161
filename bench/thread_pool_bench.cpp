// Throughput of the thread pool on tasks that do nothing but count themselves, and the cost of
// starting and ending a large pool.

#include "pool/thread_pool.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace {

constexpr int64_t ITEMS_PER_BATCH = 100'000;

// The last task of a batch wakes the poster; the others only count.
struct Batch {
    int64_t items = ITEMS_PER_BATCH;
    std::atomic<int64_t> ran{0};
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false; // guarded by mutex
};
Batch* g_batch = nullptr;

void countedEmptyTask(int32_t, int32_t)
{
    if (g_batch->ran.fetch_add(1, std::memory_order_acq_rel) + 1 != g_batch->items)
        return;
    std::lock_guard guard(g_batch->mutex);
    g_batch->finished = true;
    g_batch->done.notify_one();
}

void runBatch(ThreadPool& pool, int64_t items = ITEMS_PER_BATCH)
{
    Batch batch;
    batch.items = items;
    g_batch = &batch;
    for (int64_t i = 0; i < items; ++i) {
        if (!ThreadPool_PostWorkItem(pool, countedEmptyTask))
            return;
    }
    std::unique_lock guard(batch.mutex);
    batch.done.wait(guard, [&batch] { return batch.finished; });
}

void BM_PostAndRunEmptyTasks(benchmark::State& state)
{
    ThreadPool pool;
    const auto workers = static_cast<int32_t>(state.range(0));
    if (ThreadPool_Create(pool, workers) != workers) {
        state.SkipWithError("the pool did not start every worker");
        return;
    }
    for (auto _ : state)
        runBatch(pool);
    ThreadPool_Destroy(pool, -1);
    state.SetItemsProcessed(state.iterations() * ITEMS_PER_BATCH);
}
BENCHMARK(BM_PostAndRunEmptyTasks)
    ->Arg(1)
    ->Arg(20)
    ->Arg(1000)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_CreateAndDestroyPool(benchmark::State& state)
{
    const auto workers = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        ThreadPool pool;
        if (ThreadPool_Create(pool, workers) != workers) {
            state.SkipWithError("the pool did not start every worker");
            return;
        }
        ThreadPool_Destroy(pool, -1);
    }
}
BENCHMARK(BM_CreateAndDestroyPool)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// A large pool's start: the create, then one item per worker posted at once, as the dispatcher
// does at the start of a run. Workers still starting when the items come make the first batch
// slow; workers that wait for work by the time the create returns take it at once.
void BM_CreateThenFirstItemPerWorker(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    const auto workers = static_cast<int32_t>(state.range(0));
    double createMs = 0;
    double firstBatchMs = 0;
    for (auto _ : state) {
        ThreadPool pool;
        const auto start = Clock::now();
        if (ThreadPool_Create(pool, workers) != workers) {
            state.SkipWithError("the pool did not start every worker");
            return;
        }
        const auto created = Clock::now();
        runBatch(pool, workers);
        const auto ran = Clock::now();
        ThreadPool_Destroy(pool, -1);
        createMs += std::chrono::duration<double, std::milli>(created - start).count();
        firstBatchMs += std::chrono::duration<double, std::milli>(ran - created).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["create_ms"] = createMs / iterations;
    state.counters["first_batch_ms"] = firstBatchMs / iterations;
}
BENCHMARK(BM_CreateThenFirstItemPerWorker)
    ->Arg(5000)
    ->Iterations(5)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
