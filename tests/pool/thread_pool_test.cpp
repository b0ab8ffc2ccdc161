#include "pool/thread_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <latch>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

// A door that tasks wait at until the test opens it, or until a set number of tasks wait at it.
class Gate {
  public:
    // Closes the gate again; it opens by itself once `count` tasks wait at it. Only while no task
    // waits at it.
    void closeUntilWaiting(int32_t count)
    {
        std::lock_guard guard(m_mutex);
        m_open = false;
        m_waiting = 0;
        m_openAt = count;
    }

    void open()
    {
        {
            std::lock_guard guard(m_mutex);
            m_open = true;
        }
        m_opened.notify_all();
    }

    void waitUntilOpen()
    {
        std::unique_lock guard(m_mutex);
        m_opened.wait(guard, [this] { return m_open; });
    }

    void wait()
    {
        std::unique_lock guard(m_mutex);
        if (++m_waiting == m_openAt) {
            m_open = true;
            m_opened.notify_all();
        }
        m_opened.wait(guard, [this] { return m_open; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_opened;
    bool m_open = false;   // guarded by m_mutex
    int32_t m_waiting = 0; // guarded by m_mutex
    int32_t m_openAt = -1; // guarded by m_mutex; -1: only open() opens it
};

// Lets a test wait until worker threads have ended entirely. A task enrols its thread; a
// thread_local notice reports the thread's exit, which comes after the thread has dropped
// everything the pool gave it. So a detached worker that touches its instance after the task
// returns does so before the wait ends, where ASan sees it; an instance kept after that is a leak
// for LSan. (A weak_ptr held here would keep the instance's memory allocated and hide both.)
class WorkerExits {
  public:
    void enrol();

    void waitForAll()
    {
        std::unique_lock guard(m_mutex);
        m_changed.wait(guard, [this] { return m_exited == m_enrolled; });
    }

    // Notifies under the lock: the waiter may destroy this as soon as it sees the count.
    void noteExit()
    {
        std::lock_guard guard(m_mutex);
        ++m_exited;
        m_changed.notify_all();
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int32_t m_enrolled = 0; // guarded by m_mutex
    int32_t m_exited = 0;   // guarded by m_mutex
};

struct ExitNotice {
    ~ExitNotice()
    {
        if (exits)
            exits->noteExit();
    }
    WorkerExits* exits = nullptr;
};
thread_local ExitNotice t_exitNotice;

void WorkerExits::enrol()
{
    {
        std::lock_guard guard(m_mutex);
        ++m_enrolled;
    }
    t_exitNotice.exits = this;
}

// Task functions are plain function pointers, so what they touch lives here, in the fixture.
struct TaskWorld {
    std::mutex mutex;
    std::vector<std::pair<int32_t, int32_t>> calls; // guarded by mutex
    std::atomic<int32_t> runCount{0};
    std::latch taskStarted{1};
    Gate gate;
    WorkerExits workerExits;
    std::vector<std::atomic<int32_t>>* hits = nullptr;
};
TaskWorld* g_world = nullptr;

void recordCall(int32_t parameterOne, int32_t parameterTwo)
{
    std::lock_guard guard(g_world->mutex);
    g_world->calls.emplace_back(parameterOne, parameterTwo);
}

void countRun(int32_t, int32_t)
{
    g_world->runCount.fetch_add(1);
}

void blockAtGate(int32_t, int32_t)
{
    g_world->workerExits.enrol();
    g_world->taskStarted.count_down();
    g_world->gate.wait();
}

// With the gate set to open for as many tasks as there are workers, every worker runs exactly one.
void meetAllWorkers(int32_t, int32_t)
{
    g_world->workerExits.enrol();
    g_world->gate.wait();
}

void countHit(int32_t index, int32_t)
{
    (*g_world->hits)[static_cast<size_t>(index)].fetch_add(1);
}

class ThreadPoolTest : public ::testing::Test {
  protected:
    void SetUp() override { g_world = &world; }
    // Runs also when an assertion ends a test early: a worker blocked at the gate is let through
    // and every worker, detached or not, is done before the world its tasks touch goes away.
    void TearDown() override
    {
        world.gate.open();
        ThreadPool_Destroy(pool, -1);
        world.workerExits.waitForAll();
        g_world = nullptr;
    }

    std::vector<std::pair<int32_t, int32_t>> calls()
    {
        std::lock_guard guard(world.mutex);
        return world.calls;
    }

    TaskWorld world;
    ThreadPool pool;
};

TEST_F(ThreadPoolTest, ObjectWithoutPoolReadsClosedAndIgnoresDestroyAndPosts)
{
    EXPECT_EQ(ThreadPool_State(pool), 0);
    ThreadPool_Destroy(pool, -1);
    ThreadPool_Destroy(pool, 0);
    EXPECT_EQ(ThreadPool_State(pool), 0);
    EXPECT_FALSE(pool.instance);
    EXPECT_FALSE(ThreadPool_PostWorkItem(pool, recordCall, 1, 2));
}

TEST_F(ThreadPoolTest, ZeroCountStartsTwentyWorkers)
{
    EXPECT_EQ(ThreadPool_Create(pool, 0), 20);
    EXPECT_EQ(ThreadPool_State(pool), 1);
}

TEST_F(ThreadPoolTest, CreateOnLivePoolReturnsItsCountAndStartsNothing)
{
    ASSERT_EQ(ThreadPool_Create(pool, 3), 3);
    const std::shared_ptr<PoolInstance> first = pool.instance;
    EXPECT_EQ(ThreadPool_Create(pool, 5), 3);
    EXPECT_EQ(pool.instance, first);
    EXPECT_EQ(ThreadPool_State(pool), 1);
}

TEST_F(ThreadPoolTest, CreateAfterDestroyReplacesTheClosedInstance)
{
    ASSERT_EQ(ThreadPool_Create(pool, 2), 2);
    EXPECT_EQ(ThreadPool_State(pool), 1);
    ThreadPool_Destroy(pool, -1);
    EXPECT_EQ(ThreadPool_State(pool), 0);
    EXPECT_FALSE(ThreadPool_PostWorkItem(pool, recordCall, 1, 2));

    const std::weak_ptr<PoolInstance> closed = pool.instance;
    ASSERT_EQ(ThreadPool_Create(pool, 4), 4);
    EXPECT_TRUE(closed.expired());
    EXPECT_EQ(ThreadPool_State(pool), 1);
    ASSERT_TRUE(ThreadPool_PostWorkItem(pool, recordCall, 7, 8));
    ThreadPool_Destroy(pool, -1);
    EXPECT_EQ(ThreadPool_State(pool), 0);
    EXPECT_EQ(calls(), (std::vector<std::pair<int32_t, int32_t>>{{7, 8}}));
}

TEST_F(ThreadPoolTest, NullTaskIsRefused)
{
    ASSERT_EQ(ThreadPool_Create(pool, 1), 1);
    EXPECT_FALSE(ThreadPool_PostWorkItem(pool, nullptr, 1, 2));
    // A null item taken for an exit item would end the only worker before this runs.
    ASSERT_TRUE(ThreadPool_PostWorkItem(pool, recordCall, 3, 4));
    ThreadPool_Destroy(pool, -1);
    EXPECT_EQ(calls(), (std::vector<std::pair<int32_t, int32_t>>{{3, 4}}));
}

// Counts whose table of handles needs more than 32 bits; each also drops a Closed instance.
class UnfitCountTest : public ThreadPoolTest, public ::testing::WithParamInterface<int32_t> {};

TEST_P(UnfitCountTest, GivesNoPool)
{
    ASSERT_EQ(ThreadPool_Create(pool, 1), 1);
    ThreadPool_Destroy(pool, -1);
    ASSERT_TRUE(pool.instance);

    EXPECT_EQ(ThreadPool_Create(pool, GetParam()), 0);
    EXPECT_FALSE(pool.instance);
    EXPECT_EQ(ThreadPool_State(pool), 0);
    EXPECT_FALSE(ThreadPool_PostWorkItem(pool, recordCall, 1, 2));
}

constexpr int32_t FIRST_UNFIT_COUNT = static_cast<int32_t>(UINT32_MAX / sizeof(std::thread) + 1);
INSTANTIATE_TEST_SUITE_P(Counts, UnfitCountTest,
                         ::testing::Values(-1, INT32_MIN, -20, FIRST_UNFIT_COUNT));

TEST_F(ThreadPoolTest, OneWorkerRunsItemsInPostedOrderWithTheirParameters)
{
    ASSERT_EQ(ThreadPool_Create(pool, 1), 1);
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int32_t i = 0; i < 10; ++i) {
        expected.emplace_back(i, -1000 * i);
        ASSERT_TRUE(ThreadPool_PostWorkItem(pool, recordCall, i, -1000 * i));
    }
    ThreadPool_Destroy(pool, -1);
    EXPECT_EQ(calls(), expected);
}

// The only worker is held in a task while items queue up and Destroy(-1) starts on a helper
// thread; posts keep landing until Destroy refuses them. Every accepted item must have run by
// the time Destroy returns.
TEST_F(ThreadPoolTest, UnlimitedDestroyReturnsAfterEveryQueuedItemRan)
{
    ASSERT_EQ(ThreadPool_Create(pool, 1), 1);
    ASSERT_TRUE(ThreadPool_PostWorkItem(pool, blockAtGate));
    world.taskStarted.wait();

    int32_t accepted = 0;
    for (; accepted < 10; ++accepted)
        ASSERT_TRUE(ThreadPool_PostWorkItem(pool, countRun));
    int32_t ranWhenDestroyReturned = -1;
    std::jthread destroyer([&] {
        ThreadPool_Destroy(pool, -1);
        ranWhenDestroyReturned = world.runCount.load();
    });
    while (ThreadPool_PostWorkItem(pool, countRun))
        ++accepted;
    EXPECT_EQ(world.runCount.load(), 0);
    world.gate.open();
    destroyer.join();

    EXPECT_EQ(ranWhenDestroyReturned, accepted);
    EXPECT_EQ(ThreadPool_State(pool), 0);
}

// Forced teardown: the worker stays inside its task past the wait. The pool must be Closed at
// once, the item queued behind the task must never run, and the worker must finish safely after
// the object has moved on to a new instance (ASan sees any use of freed state).
TEST_F(ThreadPoolTest, ZeroWaitWhileTaskBlockedClosesAtOnceAndLetsTheWorkerEndSafely)
{
    ASSERT_EQ(ThreadPool_Create(pool, 1), 1);
    ASSERT_TRUE(ThreadPool_PostWorkItem(pool, blockAtGate));
    ASSERT_TRUE(ThreadPool_PostWorkItem(pool, recordCall, 1, 1));
    world.taskStarted.wait();

    ThreadPool_Destroy(pool, 0);
    EXPECT_EQ(ThreadPool_State(pool), 0);
    EXPECT_FALSE(ThreadPool_PostWorkItem(pool, recordCall, 2, 2));

    ASSERT_EQ(ThreadPool_Create(pool, 2), 2);
    ASSERT_TRUE(ThreadPool_PostWorkItem(pool, recordCall, 3, 3));
    ThreadPool_Destroy(pool, -1);

    world.gate.open();
    world.workerExits.waitForAll();
    EXPECT_EQ(calls(), (std::vector<std::pair<int32_t, int32_t>>{{3, 3}}));
}

// A short wait while the workers leave races their own exit steps: some rounds end by the last
// worker, some by the teardown claiming the pool first. Whichever side wins, exactly one ends the
// pool, it is Closed and nothing of it is kept.
TEST_F(ThreadPoolTest, ShortWaitRacingTheLastWorkersAlwaysEndsClosed)
{
    constexpr int32_t WORKERS = 8;
    for (int32_t round = 0; round < 60; ++round) {
        world.gate.closeUntilWaiting(WORKERS);
        ASSERT_EQ(ThreadPool_Create(pool, WORKERS), WORKERS);
        for (int32_t i = 0; i < WORKERS; ++i)
            ASSERT_TRUE(ThreadPool_PostWorkItem(pool, meetAllWorkers));
        world.gate.waitUntilOpen();
        ThreadPool_Destroy(pool, round % 3);
        ASSERT_EQ(ThreadPool_State(pool), 0);
        pool.instance.reset(); // a late worker then drops the last reference
        world.workerExits.waitForAll();
    }
}

TEST_F(ThreadPoolTest, DestroyingTheObjectWithARunningPoolNeitherBlocksNorLeaks)
{
    {
        ThreadPool running;
        ASSERT_EQ(ThreadPool_Create(running, 2), 2);
        ASSERT_TRUE(ThreadPool_PostWorkItem(running, blockAtGate));
        world.taskStarted.wait();
    }
    world.gate.open();
    world.workerExits.waitForAll();
}

TEST_F(ThreadPoolTest, ItemsFromManyPostersRunExactlyOnceEach)
{
    constexpr int32_t POSTERS = 8;
    constexpr int32_t ITEMS_PER_POSTER = 5000;
    std::vector<std::atomic<int32_t>> hits(size_t{POSTERS} * ITEMS_PER_POSTER);
    world.hits = &hits;
    ASSERT_EQ(ThreadPool_Create(pool, 6), 6);

    std::atomic<int32_t> refused{0};
    {
        std::latch start(POSTERS);
        std::vector<std::jthread> posters;
        posters.reserve(POSTERS);
        for (int32_t poster = 0; poster < POSTERS; ++poster) {
            posters.emplace_back([&, poster] {
                start.arrive_and_wait();
                for (int32_t i = 0; i < ITEMS_PER_POSTER; ++i) {
                    if (!ThreadPool_PostWorkItem(pool, countHit, poster * ITEMS_PER_POSTER + i))
                        refused.fetch_add(1);
                }
            });
        }
    }
    ThreadPool_Destroy(pool, -1);

    EXPECT_EQ(refused.load(), 0);
    int32_t wrong = 0;
    for (const std::atomic<int32_t>& hit : hits)
        wrong += hit.load() != 1;
    EXPECT_EQ(wrong, 0);
}

} // namespace
