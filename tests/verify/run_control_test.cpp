#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <latch>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "pool/thread_pool.h"
#include "tests/verify/run_fixture.h"
#include "verify/files/open_file_limit.h"
#include "verify/list/row_status.h"
#include "verify/run/check_task.h"
#include "verify/run/thread_count.h"
#include "verify/text/text_encoding.h"

#include "tests/support/case_name.h"

namespace {

using RunControlTest = RunFixture;

TEST_F(RunControlTest, EmptyListIsRefusedWhateverTheCaption)
{
    const std::string stopCaption = Texts().stop;
    for (const std::string& caption : {Texts().start, stopCaption}) {
        window.setCaption(WindowButton::StartStop, caption);
        StartStopClicked(window, context);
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

    // The flag decides, not what the caption reads.
    window.setCaption(WindowButton::PauseContinue, "other");
    pressPause();
    EXPECT_EQ(state.paused.load(), 1);
    EXPECT_EQ(window.caption(WindowButton::PauseContinue), Texts().resume);
}

TEST_F(RunControlTest, CompletedRunStopsOnThePressThenStartsAgainFromTheFirstRow)
{
    window.addRows({refusing.address(), refusing.address()});
    startRun();
    EXPECT_EQ(window.paneText(1), Texts().runStarted);
    window.waitForCompletionBoxes(1);
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().stop);
    EXPECT_EQ(ThreadPool_State(state.pool), 1); // idle workers until the press

    StartStopClicked(window, context);
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    EXPECT_EQ(window.paneText(1), Texts().runStopped);
    EXPECT_EQ(ThreadPool_State(state.pool), 0);

    for (int32_t row = 0; row < 2; ++row)
        window.rows().setStatus(row, RowStatus::Waiting);
    startRun();
    window.waitForCompletionBoxes(2);
    for (int32_t row = 0; row < 2; ++row)
        EXPECT_EQ(window.status(row), RowStatus::Failed) << row;
    {
        std::lock_guard lock(state.documentLock);
        EXPECT_EQ(JSON_ArrayLength(state.taskParameters), 2);
    }
}

// The rows the dispatcher reads to check, in the order it reads them.
class ReadOrder {
  public:
    ReadOrder(MemoryWindow& window, int32_t rowCount)
    {
        for (int32_t row = 0; row < rowCount; ++row)
            window.onProxyRead(row, [this, row] {
                std::lock_guard lock(m_lock);
                m_rows.push_back(row);
            });
    }
    std::vector<int32_t> take()
    {
        std::lock_guard lock(m_lock);
        return std::exchange(m_rows, {});
    }

  private:
    std::mutex m_lock;
    std::vector<int32_t> m_rows;
};

TEST_F(RunControlTest, ChosenRowsAreCheckedAloneInListOrderAsTheRunsRowsAndStartLeavesThemAll)
{
    window.addRows(std::vector<std::string>(5, refusing.address()));
    ReadOrder reads(window, 5);
    CheckRowsClicked(window, context, {3, 1, 3, 9, -1});
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().stop);
    EXPECT_EQ(window.paneText(1), Texts().runStarted);
    window.waitForCompletionBoxes(1);

    EXPECT_EQ(reads.take(), (std::vector<int32_t>{1, 3}));
    const std::vector<RowStatus> statuses = {RowStatus::Waiting, RowStatus::Failed,
                                             RowStatus::Waiting, RowStatus::Failed,
                                             RowStatus::Waiting};
    EXPECT_EQ(window.statusesAtCompletionBox(), statuses);
    const RunCounts counts = state.progress.counts();
    EXPECT_EQ(counts.rows, 2);
    EXPECT_EQ(counts.posted, 2);
    EXPECT_EQ(counts.finished, 2);
    EXPECT_EQ(counts.failed, 2);
    EXPECT_EQ(state.progress.phase(), RunPhase::Finished);

    // The press that stops it, then a plain start, which goes over every row again.
    StartStopClicked(window, context);
    startRun();
    window.waitForCompletionBoxes(2);
    EXPECT_EQ(reads.take(), (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(state.progress.counts().rows, 5);
    EXPECT_EQ(window.statusesAtCompletionBox(), std::vector<RowStatus>(5, RowStatus::Failed));
}

TEST_F(RunControlTest, ChosenRowsAreRefusedWithABoxWhereAStartWouldBeAndWhileARunIsOpen)
{
    CheckRowsClicked(window, context, {0});
    window.addRows({refusing.address(), refusing.address()});
    CheckRowsClicked(window, context, {});
    CheckRowsClicked(window, context, {2, -1});
    window.setThreadCountText("-1");
    CheckRowsClicked(window, context, {0});
    EXPECT_EQ(ThreadPool_State(state.pool), 0);
    EXPECT_EQ(state.progress.phase(), RunPhase::Idle);

    // A run that is open (here held by a pause) is neither stopped nor joined by another.
    window.setThreadCountText("2");
    pressPause();
    startRun();
    CheckRowsClicked(window, context, {0});
    EXPECT_EQ(state.progress.phase(), RunPhase::Paused);
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().stop);

    std::vector<std::string> texts;
    for (const MemoryWindow::Message& message : window.messages()) {
        EXPECT_EQ(message.title, Texts().tipTitle);
        texts.push_back(AnsiToUtf8(message.text));
    }
    const std::string none = "没有要验证的代理。";
    EXPECT_EQ(texts,
              (std::vector<std::string>{
                  AnsiToUtf8(Texts().emptyList), none, none,
                  "线程数不能为负数，请输入 0 到 1000 之间的线程数（0 表示使用 20 个线程）！",
                  "验证正在进行，请先停止验证。"}));
    StartStopClicked(window, context);
    EXPECT_EQ(window.status(0), RowStatus::Waiting);
}

// A clear while the first chosen row is read: the next one is read in the list's new generation
// and its check writes into no row of it.
TEST_F(RunControlTest, ChosenRowsKeepTheListsGenerationRules)
{
    ScriptedServer secondProxy(Behaviour::silent());
    window.addRows({refusing.address(), refusing.address(), secondProxy.address()});
    window.onProxyRead(0, [&] { window.rows().clear(); });
    CheckRowsClicked(window, context, {0, 2});
    window.waitForCompletionBoxes(1);
    EXPECT_EQ(state.progress.counts().rows, 2);
    EXPECT_EQ(state.progress.counts().posted, 2);
    EXPECT_TRUE(secondProxy.requests().empty());
    EXPECT_EQ(context.resultFile.availableCount, 0);
    EXPECT_EQ(window.rows().itemCount(), 0);
}

struct ThreadCountCase {
    const char* name;
    std::string text;
    int32_t workers; // 0: no pool could be made
};

void PrintTo(const ThreadCountCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class ThreadCountTest : public RunFixture, public ::testing::WithParamInterface<ThreadCountCase> {};

TEST_P(ThreadCountTest, StartsThatManyWorkers)
{
    window.addRows({refusing.address()});
    window.setThreadCountText(GetParam().text);
    pressPause(); // the task holds, so the run is still on when the pool is looked at
    startRun();
    if (GetParam().workers == 0)
        EXPECT_EQ(ThreadPool_State(state.pool), 0);
    else // on a running pool this only tells its worker count
        EXPECT_EQ(ThreadPool_Create(state.pool, 1), GetParam().workers);
}

INSTANTIATE_TEST_SUITE_P(Counts, ThreadCountTest,
                         ::testing::Values(ThreadCountCase{"Zero", "0", 20},
                                           ThreadCountCase{"Empty", "", 20},
                                           ThreadCountCase{"NoDigits", "abc", 20},
                                           ThreadCountCase{"Seven", "7", 7},
                                           ThreadCountCase{"Thousand", "1000", 1000}),
                         testbed::CaseName());

// The engine's own start, as the console program uses it: no caption, no pane text, and the
// number of workers it started.
TEST_F(RunControlTest, StartRunTellsTheWorkersItStartedAndChangesNoText)
{
    window.addRows({refusing.address()});
    pressPause(); // the task holds, so every run is still on when it is stopped
    const std::string pausedText = window.paneText(1);
    for (const auto& [count, workers] :
         {std::pair{0, DEFAULT_WORKERS}, std::pair{5, 5}, std::pair{-1, 0}}) {
        EXPECT_EQ(StartRun(context, count), workers) << count;
        EXPECT_EQ(ThreadPool_State(state.pool), workers == 0 ? 0 : 1) << count;
        StopRun(context);
        EXPECT_EQ(window.status(0), RowStatus::Waiting) << count;
    }
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    EXPECT_EQ(window.paneText(1), pausedText);
}

// A negative count would make no pool: a run told as started that never checks. The press is
// refused with a box that says which counts it takes, and nothing starts.
TEST_F(RunControlTest, NegativeThreadCountIsRefusedWithABoxAndStartsNothing)
{
    window.addRows({refusing.address()});
    for (const char* count : {"-5", "-1", "－3"}) {
        window.setThreadCountText(Utf8ToAnsi(count));
        StartStopClicked(window, context);
        const std::vector<MemoryWindow::Message> messages = window.messages();
        ASSERT_FALSE(messages.empty()) << count;
        EXPECT_EQ(messages.back().title, Texts().tipTitle) << count;
        EXPECT_EQ(AnsiToUtf8(messages.back().text),
                  "线程数不能为负数，请输入 0 到 1000 之间的线程数（0 表示使用 20 个线程）！")
            << count;
        EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start) << count;
        EXPECT_NE(window.paneText(1), Texts().runStarted) << count;
        EXPECT_EQ(ThreadPool_State(state.pool), 0) << count;
        EXPECT_EQ(state.progress.phase(), RunPhase::Idle) << count;
        EXPECT_EQ(window.status(0), RowStatus::Waiting) << count;
    }
    // The next count that is not negative starts as usual.
    window.setThreadCountText("2");
    startRun();
    window.waitForCompletionBoxes(1);
    EXPECT_EQ(window.status(0), RowStatus::Failed);
}

// The engine's own start with a negative count (no window refused it) makes no pool: that run
// waits until it is stopped, and holds no later run.
TEST_F(RunControlTest, RunWithoutPoolWaitsUntilStoppedAndHoldsNoLaterRun)
{
    window.addRows({refusing.address()});
    EXPECT_EQ(StartRun(context, -1), 0);
    WaitUntil([&] { return state.pendingTasks.load() == 1; }); // refused, but counted
    EXPECT_EQ(window.completionBoxesShown(), 0);
    EXPECT_EQ(state.progress.phase(), RunPhase::Running);
    StopRun(context);
    EXPECT_EQ(state.progress.phase(), RunPhase::Idle);

    window.setThreadCountText("2");
    startRun();
    window.waitForCompletionBoxes(1);
    EXPECT_EQ(window.status(0), RowStatus::Failed);
}

// The stop comes while the dispatcher reads row 1, once row 0 has been checked: row 1 is posted
// after the stop began, so it ends unchecked, and no later row is posted at all.
TEST_F(RunControlTest, StopRightAfterStartPostsNoMoreAndLeavesUnbegunRowsAlone)
{
    window.addRows(std::vector<std::string>(5, refusing.address()));
    std::latch rowOneRead(1);
    window.onProxyRead(1, [&] {
        WaitUntil([&] { return window.status(0) == RowStatus::Failed; });
        rowOneRead.count_down();
        WaitUntil([&] { return state.stopping.load() != NOT_STOPPING; });
    });
    startRun();
    rowOneRead.wait();
    StartStopClicked(window, context);

    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    EXPECT_EQ(window.paneText(1), Texts().runStopped);
    EXPECT_EQ(window.status(0), RowStatus::Failed);
    for (int32_t row = 1; row < 5; ++row)
        EXPECT_EQ(window.status(row), RowStatus::Waiting) << row;
    EXPECT_EQ(window.finishedChecks().size(), 1U);
    EXPECT_EQ(state.pendingTasks.load(), 0);
    EXPECT_EQ(window.completionBoxesShown(), 0);
    EXPECT_EQ(state.dispatcherThread.load(), nullptr);
}

// Both workers are inside a check when the stop comes, with every other row queued behind them.
// A check whose reply is already whole (its row shows the outcome, its proxy not yet recorded)
// finishes and records; one that has not sent yet is cut off: its row goes back to "等待操作" and
// nothing is recorded for it. The queued rows end unchecked, and the pane tells the user what the
// stop waits for until it is over.
TEST_F(RunControlTest, StopMidRunKeepsAWholeReplyCutsOffTheOtherCheckAndEndsQueuedOnesUnchecked)
{
    constexpr int32_t ROWS = 200;
    ScriptedServer working(Behaviour::workingProxy());
    window.addRows(std::vector<std::string>(ROWS, working.address()));
    window.setThreadCountText("2");
    std::latch bothHeld(2);
    std::atomic<bool> stoppingShown{false};
    auto holdUntilTheStop = [&] {
        bothHeld.count_down();
        WaitUntil([&] { return state.stopping.load() != NOT_STOPPING; });
        if (window.paneText(1) == Texts().runStopping)
            stoppingShown = true;
    };
    // Row 0 is held with its reply read whole, row 1 before its request.
    window.onStatusChange(0, [&](RowStatus text) {
        if (text == RowStatus::Working)
            holdUntilTheStop();
    });
    window.onStatusChange(1, [&](RowStatus text) {
        if (text == RowStatus::Checking)
            holdUntilTheStop();
    });
    startRun();
    bothHeld.wait();
    WaitUntil([&] { return state.pendingTasks.load() == ROWS; }); // all posted, 198 queued
    StartStopClicked(window, context);

    EXPECT_TRUE(stoppingShown.load());
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    EXPECT_EQ(window.paneText(1), Texts().runStopped);
    EXPECT_EQ(window.status(0), RowStatus::Working);
    EXPECT_EQ(window.status(1), RowStatus::Waiting);
    EXPECT_FALSE(window.rows().rowInfo(0).empty());
    EXPECT_EQ(window.rows().rowInfo(1), ""); // no tip: it found nothing
    for (int32_t row = 2; row < ROWS; ++row)
        ASSERT_EQ(window.status(row), RowStatus::Waiting) << row;
    ASSERT_EQ(window.finishedChecks().size(), 1U);
    EXPECT_EQ(window.finishedChecks()[0].report.row, 0);
    EXPECT_EQ(resultFileContent(), working.address() + "\r\n");
    EXPECT_EQ(context.resultFile.availableCount, 1);
    EXPECT_EQ(window.paneText(5), "1");
    // The cut-off check and the queued ones ended unchecked; only row 0 finished.
    const RunCounts counts = state.progress.counts();
    EXPECT_EQ(counts.begun, 2);
    EXPECT_EQ(counts.finished, 1);
    EXPECT_EQ(counts.working, 1);
    EXPECT_EQ(counts.endedUnchecked, ROWS - 1);
    EXPECT_EQ(state.pendingTasks.load(), 0);
    EXPECT_EQ(ThreadPool_State(state.pool), 0);
}

// Someone who may read the result file holds `flock -s` on it through a run and a stop: the run
// waits for the lock once (its first line), says so once in pane 1, and its other lines go in at
// once; the next run's stop, with a whole reply still to record, does not wait for it at all.
TEST_F(RunControlTest, ALockKeptOnTheResultFileDelaysOneWriteOfARunAndNoStop)
{
    using Clock = std::chrono::steady_clock;
    constexpr int32_t ROWS = 8;
    const int reader = ::open((directory() + RESULT_FILE_NAME).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(::flock(reader, LOCK_SH), 0);
    ScriptedServer working(Behaviour::workingProxy());
    window.addRows(std::vector<std::string>(ROWS, working.address()));
    window.setThreadCountText("1");
    std::string paneAfterTheFirstLine;
    window.onStatusChange(1, [&](RowStatus status) {
        if (status == RowStatus::Checking)
            paneAfterTheFirstLine = window.paneText(MESSAGE_PANE);
    });
    const Clock::time_point started = Clock::now();
    startRun();
    WaitUntil([&] { return state.progress.phase() == RunPhase::Finished; });
    const auto runTook = Clock::now() - started;
    EXPECT_EQ(paneAfterTheFirstLine, Texts().lockPassedOver);
    // One wait, not one per line (8 waits today).
    EXPECT_LT(runTook, 3 * RESULT_LOCK_PATIENCE);
    StartStopClicked(window, context); // the finished run's workers go

    window.onStatusChange(1, [](RowStatus) {});
    std::latch held(1);
    window.onStatusChange(0, [&](RowStatus status) {
        if (status != RowStatus::Working)
            return;
        held.count_down();
        WaitUntil([&] { return state.stopping.load() != NOT_STOPPING; });
    });
    startRun();
    held.wait();
    const Clock::time_point stopPressed = Clock::now();
    StartStopClicked(window, context);
    EXPECT_LT(Clock::now() - stopPressed, RESULT_LOCK_PATIENCE) << "the stop waited for the lock";
    ::close(reader);

    std::string expected;
    for (int32_t line = 0; line <= ROWS; ++line)
        expected += working.address() + "\r\n";
    EXPECT_EQ(resultFileContent(), expected);
}

TEST_F(RunControlTest, StopWhilePausedEndsAndLeavesHeldRowsAlone)
{
    window.addRows({refusing.address(), refusing.address(), refusing.address()});
    pressPause();
    startRun();
    WaitUntil([&] { return state.pendingTasks.load() == 3; });
    StartStopClicked(window, context);

    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    for (int32_t row = 0; row < 3; ++row)
        EXPECT_EQ(window.status(row), RowStatus::Waiting) << row;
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
    window.onStatusChange(0, [&](RowStatus text) {
        if (text != RowStatus::Checking)
            return;
        firstTaskRunning.count_down();
        WaitUntil([&] { return state.stopping.load() != NOT_STOPPING; });
        window.post([&] {
            PauseContinueClicked(window, context);
            StartStopClicked(window, context);
            StopRun(context);
        });
        // Held back until the pause is set, so the tasks behind this one meet it.
        WaitUntil([&] { return state.paused.load() == 1; });
    });
    startRun();
    firstTaskRunning.wait();
    StartStopClicked(window, context);

    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    EXPECT_EQ(window.paneText(1), Texts().runStopped);
    EXPECT_EQ(window.caption(WindowButton::PauseContinue), Texts().resume);
    // Its check was under way, so the stop cut it off.
    EXPECT_EQ(window.status(0), RowStatus::Waiting);
    EXPECT_EQ(window.status(1), RowStatus::Waiting);
    EXPECT_EQ(window.status(2), RowStatus::Waiting);
    EXPECT_EQ(state.pendingTasks.load(), 0);
    EXPECT_EQ(state.stopping.load(), NOT_STOPPING);
    EXPECT_EQ(ThreadPool_State(state.pool), 0);
    EXPECT_EQ(state.dispatcherThread.load(), nullptr);
}

// The hard limit cannot be raised again once lowered, so the run happens in a child process (a
// fresh run of this test binary). A hard limit of 256 carries (256 - 64) / 3 = 64 workers for
// proxies given by address, and (256 - 64) / 5 = 38 once any is named by host name.
void RunUnderAHardLimitOf256(MemoryWindow& window, RunContext& context,
                             const std::string& refusingAddress)
{
    rlimit limit{256, 256};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    window.addRows({refusingAddress, refusingAddress});
    struct Case {
        const char* count;
        const char* allowed; // empty: the run starts
    };
    for (const Case& c : {Case{"65", "64"}, Case{"0", ""}, Case{"64", ""}}) {
        window.setThreadCountText(c.count);
        const std::size_t boxesBefore = window.messages().size();
        StartStopClicked(window, context);
        if (*c.allowed == '\0') {
            EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().stop) << c.count;
            EXPECT_EQ(window.messages().size(), boxesBefore) << c.count;
            StartStopClicked(window, context);
            continue;
        }
        EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start) << c.count;
        EXPECT_EQ(ThreadPool_State(context.state.pool), 0) << c.count;
        EXPECT_NE(window.paneText(1), Texts().runStarted) << c.count;
        ASSERT_EQ(window.messages().size(), boxesBefore + 1) << c.count;
        EXPECT_EQ(window.messages().back().title, Texts().tipTitle);
        EXPECT_EQ(
            window.messages().back().text,
            Utf8ToAnsi("打开文件数的上限（256）只够 64 个线程使用，请把线程数减到 64 以内。"));
    }
    // A proxy named by host name needs a look-up, which takes more descriptors.
    window.addRows({"localhost:1"});
    window.setThreadCountText("39");
    StartStopClicked(window, context);
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    ASSERT_FALSE(window.messages().empty());
    EXPECT_NE(window.messages().back().text.find(Utf8ToAnsi("只够 38 个线程")), std::string::npos);
}

TEST_F(RunControlTest, RefusesWithABoxAThreadCountTheOpenFileLimitCannotCarry)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunUnderAHardLimitOf256(window, context, refusing.address());
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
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

// Only one session is live at a time: a second one is refused instead of taking the tasks over,
// cannot start a run, and leaves the live one as it was when it goes.
TEST_F(RunControlTest, ASecondSessionIsRefusedAndStartsNoRun)
{
    EXPECT_TRUE(session.live());
    {
        MemoryWindow other;
        RunSession second(other);
        other.watch(second.context());
        other.addRows({refusing.address()});
        EXPECT_FALSE(second.live());
        EXPECT_EQ(ActiveRunContext(), &context);
        EXPECT_EQ(StartRun(second.context(), 1), RUN_NOT_STARTED);
        EXPECT_EQ(second.context().state.progress.phase(), RunPhase::Idle);
    }
    EXPECT_EQ(ActiveRunContext(), &context);
    window.addRows({refusing.address()});
    startRun();
    window.waitForCompletionBoxes(1);
    EXPECT_EQ(window.status(0), RowStatus::Failed);
}

} // namespace
