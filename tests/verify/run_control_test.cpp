#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <latch>
#include <ostream>
#include <string>
#include <vector>

#include "pool/thread_pool.h"
#include "tests/verify/run_fixture.h"
#include "verify/open_file_limit.h"

#include "tests/support/case_name.h"

namespace {

using RunControlTest = RunFixture;

TEST_F(RunControlTest, EmptyListIsRefusedWhateverTheCaption)
{
    const std::string stopCaption = Texts().stop;
    for (const std::string& caption : {Texts().start, stopCaption}) {
        window.setCaption(WindowButton::StartStop, caption);
        StartStopClicked(context);
        EXPECT_EQ(window.caption(WindowButton::StartStop), caption);
    }
    ASSERT_EQ(window.messages().size(), 2U);
    for (const MemoryWindow::Message& message : window.messages()) {
        EXPECT_EQ(message.title, Texts().tipTitle);
        EXPECT_EQ(message.text, Texts().emptyList);
    }
    EXPECT_EQ(window.paneText(1), "");
    EXPECT_EQ(ThreadPool_State(state.pool), 0);
}

TEST_F(RunControlTest, PauseButtonTogglesTheFlagAndItsTexts)
{
    pressPause();
    EXPECT_EQ(state.paused.load(), 1);
    EXPECT_EQ(window.caption(WindowButton::PauseContinue), Texts().resume);
    EXPECT_EQ(window.paneText(1), Texts().runPaused);
    pressPause();
    EXPECT_EQ(state.paused.load(), 0);
    EXPECT_EQ(window.caption(WindowButton::PauseContinue), Texts().pause);
    EXPECT_EQ(window.paneText(1), Texts().runResumed);

    window.setCaption(WindowButton::PauseContinue, "other");
    pressPause();
    EXPECT_EQ(state.paused.load(), 0);
    EXPECT_EQ(window.caption(WindowButton::PauseContinue), "other");
}

TEST_F(RunControlTest, CompletedRunStopsOnThePressThenStartsAgainFromTheFirstRow)
{
    window.addRows({refusing.address(), refusing.address()});
    startRun();
    EXPECT_EQ(window.paneText(1), Texts().runStarted);
    window.waitForCompletionBoxes(1);
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().stop);
    EXPECT_EQ(ThreadPool_State(state.pool), 1);  // idle workers until the press

    StartStopClicked(context);
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    EXPECT_EQ(window.paneText(1), Texts().runStopped);
    EXPECT_EQ(ThreadPool_State(state.pool), 0);

    for (int32_t row = 0; row < 2; ++row)
        window.setCellText(row, 2, Texts().waiting);
    startRun();
    window.waitForCompletionBoxes(2);
    for (int32_t row = 0; row < 2; ++row)
        EXPECT_EQ(window.status(row), Texts().failed) << row;
    {
        std::lock_guard lock(state.documentLock);
        EXPECT_EQ(JSON_ArrayLength(state.taskParameters), 2);
    }
}

struct ThreadCountCase {
    const char* name;
    std::string text;
    int32_t workers;  // 0: no pool could be made
};

void PrintTo(const ThreadCountCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class ThreadCountTest : public RunFixture,
                        public ::testing::WithParamInterface<ThreadCountCase> {};

TEST_P(ThreadCountTest, StartsThatManyWorkers)
{
    window.addRows({refusing.address()});
    window.setThreadCountText(GetParam().text);
    pressPause();  // the task holds, so the run is still on when the pool is looked at
    startRun();
    if (GetParam().workers == 0)
        EXPECT_EQ(ThreadPool_State(state.pool), 0);
    else  // on a running pool this only tells its worker count
        EXPECT_EQ(ThreadPool_Create(state.pool, 1), GetParam().workers);
}

INSTANTIATE_TEST_SUITE_P(Counts, ThreadCountTest,
                         ::testing::Values(ThreadCountCase{"Zero", "0", 20},
                                           ThreadCountCase{"Empty", "", 20},
                                           ThreadCountCase{"NoDigits", "abc", 20},
                                           ThreadCountCase{"Seven", "7", 7},
                                           ThreadCountCase{"Thousand", "1000", 1000},
                                           ThreadCountCase{"Negative", "-3", 0}),
                         testbed::CaseName());

TEST_F(RunControlTest, RunWithoutPoolWaitsUntilStoppedAndHoldsNoLaterRun)
{
    window.addRows({refusing.address()});
    window.setThreadCountText("-1");
    startRun();
    WaitUntil([&] { return state.pendingTasks.load() == 1; });  // refused, but counted
    EXPECT_EQ(window.completionBoxesShown(), 0);
    StartStopClicked(context);
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);

    window.setThreadCountText("2");
    startRun();
    window.waitForCompletionBoxes(1);
    EXPECT_EQ(window.status(0), Texts().failed);
}

// The stop comes while the dispatcher reads row 1: rows 0 and 1 are posted, no later one is.
TEST_F(RunControlTest, StopRightAfterStartStillChecksWhatWasPosted)
{
    window.addRows(std::vector<std::string>(5, refusing.address()));
    std::latch rowOneRead(1);
    window.onProxyRead(1, [&](const std::string&) {
        rowOneRead.count_down();
        WaitUntil([&] { return state.stopping.load() != NOT_STOPPING; });
    });
    std::atomic<bool> stopCaptionAtLastCheck{false};
    window.onStatusChange(1, [&](const std::string& text) {
        if (text == Texts().failed)
            stopCaptionAtLastCheck = window.caption(WindowButton::StartStop) == Texts().stop;
    });
    startRun();
    rowOneRead.wait();
    StartStopClicked(context);

    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    EXPECT_EQ(window.paneText(1), Texts().runStopped);
    EXPECT_TRUE(stopCaptionAtLastCheck.load());
    EXPECT_EQ(window.status(0), Texts().failed);
    EXPECT_EQ(window.status(1), Texts().failed);
    for (int32_t row = 2; row < 5; ++row)
        EXPECT_EQ(window.status(row), Texts().waiting) << row;
    EXPECT_EQ(state.pendingTasks.load(), 0);
    EXPECT_EQ(window.completionBoxesShown(), 0);
    EXPECT_EQ(state.dispatcherThread.load(), nullptr);
}

TEST_F(RunControlTest, StopWhilePausedEndsAndLeavesHeldRowsAlone)
{
    window.addRows({refusing.address(), refusing.address(), refusing.address()});
    pressPause();
    startRun();
    WaitUntil([&] { return state.pendingTasks.load() == 3; });
    StartStopClicked(context);

    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_EQ(window.status(row), Texts().waiting) << row;
    EXPECT_EQ(state.pendingTasks.load(), 0);
    EXPECT_EQ(window.completionBoxesShown(), 0);
    // The pause carries over to the next run.
    EXPECT_EQ(state.paused.load(), 1);
    EXPECT_EQ(window.caption(WindowButton::PauseContinue), Texts().resume);
}

// While the first task runs, the window (serving the stop's wait) gets 暂停, another press of
// 按钮1 and a close (a second StopRun): none of them may hang the stop or start a run.
TEST_F(RunControlTest, HandlersDuringAStopNeitherHangItNorStartAnything)
{
    window.addRows({refusing.address(), refusing.address(), refusing.address()});
    window.setThreadCountText("1");
    std::latch firstTaskRunning(1);
    window.onStatusChange(0, [&](const std::string& text) {
        if (text != Texts().checking)
            return;
        firstTaskRunning.count_down();
        WaitUntil([&] { return state.stopping.load() != NOT_STOPPING; });
        window.post([&] {
            PauseContinueClicked(context);
            StartStopClicked(context);
            StopRun(context);
        });
        // Held back until the pause is set, so the tasks behind this one meet it.
        WaitUntil([&] { return state.paused.load() == 1; });
    });
    startRun();
    firstTaskRunning.wait();
    StartStopClicked(context);

    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    EXPECT_EQ(window.paneText(1), Texts().runStopped);
    EXPECT_EQ(window.caption(WindowButton::PauseContinue), Texts().resume);
    EXPECT_EQ(window.status(0), Texts().failed);
    EXPECT_EQ(window.status(1), Texts().waiting);
    EXPECT_EQ(window.status(2), Texts().waiting);
    EXPECT_EQ(state.pendingTasks.load(), 0);
    EXPECT_EQ(state.stopping.load(), NOT_STOPPING);
    EXPECT_EQ(ThreadPool_State(state.pool), 0);
    EXPECT_EQ(state.dispatcherThread.load(), nullptr);
}

TEST_F(RunControlTest, StartRaisesTheOpenFileLimitToTheHardLimit)
{
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_max > 256) {
        limit.rlim_cur = 256;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    window.addRows({refusing.address()});
    startRun();
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_EQ(limit.rlim_cur, limit.rlim_max);
}

} // namespace
