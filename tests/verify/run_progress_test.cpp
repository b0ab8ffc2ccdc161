// The run's progress: its phase and counts as the engine feeds them through whole runs (a
// completed run, pauses, stops, a stop while paused, runs again on the same list), and the one
// rate of checks ending with the time left it gives.
#include "verify/run/run_progress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/verify/run_fixture.h"
#include "verify/list/row_status.h"

namespace {

using Clock = RunProgress::Clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

struct Flags {
    std::atomic<int32_t> paused{0};
    std::atomic<int32_t> stopping{0};
};

TEST(RunProgressPhaseTest, FollowsTheRunsEventsAndFlagsAndIgnoresAnEarlierRunsDispatcher)
{
    Flags flags;
    RunProgress progress(flags.paused, flags.stopping);
    EXPECT_EQ(progress.phase(), RunPhase::Idle);
    flags.paused = 1; // armed while idle: the run starts paused
    EXPECT_EQ(progress.phase(), RunPhase::Idle);
    const uint64_t first = progress.runStarted(2);
    EXPECT_EQ(progress.phase(), RunPhase::Paused);
    EXPECT_TRUE(progress.checksMayRun());
    flags.paused = 0;
    EXPECT_EQ(progress.phase(), RunPhase::Running);
    progress.runCompleted(first);
    EXPECT_EQ(progress.phase(), RunPhase::Finished);
    EXPECT_FALSE(progress.checksMayRun());
    flags.stopping = 1;
    EXPECT_EQ(progress.phase(), RunPhase::Stopping);
    progress.runEnded();
    flags.stopping = 0;
    EXPECT_EQ(progress.phase(), RunPhase::Idle);

    // The first run's dispatcher, still announcing, is no business of the second run.
    const uint64_t second = progress.runStarted(5);
    EXPECT_NE(second, first);
    progress.rowsCounted(first, 99);
    progress.taskPosted(first);
    progress.runCompleted(first);
    EXPECT_EQ(progress.phase(), RunPhase::Running);
    EXPECT_EQ(progress.counts().rows, 5);
    EXPECT_EQ(progress.counts().posted, 0);
}

TEST(RunProgressCountTest, EachCheckEndsOnceAndAStartCountsFromZero)
{
    Flags flags;
    RunProgress progress(flags.paused, flags.stopping);
    const uint64_t run = progress.runStarted(4);
    for (int i = 0; i < 4; ++i)
        progress.taskPosted(run);
    const CheckUnderWay a = progress.checkBegan();
    const CheckUnderWay b = progress.checkBegan();
    const CheckUnderWay c = progress.checkBegan();
    progress.checkFinished(a, true);
    progress.checkFinished(b, false);
    progress.checkEndedUnchecked(c); // cut off by a stop
    progress.checkEndedUnchecked();  // queued, never began
    const RunSnapshot now = progress.snapshot(ProbeSettings());
    EXPECT_EQ(now.counts, (RunCounts{4, 4, 3, 2, 1, 1, 2}));
    EXPECT_EQ(now.underWay, 0);
    EXPECT_EQ(now.unfinished(), 0);

    // A check of the first run that ends after the second began is not the second's.
    const CheckUnderWay late = progress.checkBegan();
    (void)progress.runStarted(3);
    progress.checkFinished(late, true);
    EXPECT_EQ(progress.counts(), (RunCounts{3, 0, 0, 0, 0, 0, 0}));
}

struct RateCase {
    const char* name;
    std::vector<milliseconds> ends; // since the run began
    milliseconds at;                // the snapshot, since the run began
    double perSecond;
};

class RunProgressRateTest : public ::testing::TestWithParam<RateCase> {};

// One formula: the checks that finished in the last ten seconds over those ten seconds, or over
// the run's time when it is shorter, never over less than a second.
TEST_P(RunProgressRateTest, CountsTheEndsOfTheLastTenSeconds)
{
    Flags flags;
    RunProgress progress(flags.paused, flags.stopping);
    const Clock::time_point began = Clock::now();
    (void)progress.runStarted(1000, began);
    for (const milliseconds end : GetParam().ends)
        progress.checkFinished(progress.checkBegan(began + end), false, began + end);
    EXPECT_NEAR(progress.snapshot(ProbeSettings(), began + GetParam().at).endsPerSecond,
                GetParam().perSecond, 1e-9);
}

std::vector<milliseconds> spread(int count, milliseconds from, milliseconds step)
{
    std::vector<milliseconds> ends;
    ends.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        ends.push_back(from + i * step);
    return ends;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunProgressRateTest,
    ::testing::Values(RateCase{"NoneEnded", {}, seconds(3), 0},
                      RateCase{"FirstMomentsCountAsASecond",
                               spread(3, milliseconds(0), milliseconds(50)), milliseconds(200), 3},
                      RateCase{"ShorterThanTheWindow",
                               spread(20, milliseconds(0), milliseconds(100)), seconds(4), 5},
                      RateCase{"OlderEndsFallOut", spread(100, milliseconds(0), milliseconds(100)),
                               seconds(15), 4.9},
                      RateCase{"AllOutOfTheWindow", spread(10, milliseconds(0), milliseconds(10)),
                               seconds(30), 0}),
    testbed::CaseName());

// Only a check that has outlived its timeouts sets a floor under the time left: what the cap on
// one request still allows it.
TEST(RunProgressTimeLeftTest, ACheckPastItsTimeoutsSetsTheFloor)
{
    Flags flags;
    RunProgress progress(flags.paused, flags.stopping);
    ProbeSettings probe;
    probe.connectTimeout = probe.sendTimeout = probe.receiveTimeout = 1000;
    probe.limits.maxSendMilliseconds = 30'000;
    const Clock::time_point began = Clock::now();
    (void)progress.runStarted(11, began);
    const CheckUnderWay slow = progress.checkBegan(began);
    for (int i = 1; i <= 10; ++i) {
        const Clock::time_point end = began + milliseconds(100 * i);
        progress.checkFinished(progress.checkBegan(end), false, end);
    }
    // At 4 s: one left at 10 per 4 s would be 0 s, but the slow one may take 26 s more.
    const RunSnapshot at4 = progress.snapshot(probe, began + seconds(4));
    EXPECT_EQ(at4.unfinished(), 1);
    EXPECT_EQ(at4.timeLeft, seconds(26));
    EXPECT_TRUE(at4.timeLeftIsBound);
    // At 2 s it has not outlived its timeouts: the rate alone decides, and a check under way
    // does not end in no time.
    const RunSnapshot at2 = progress.snapshot(probe, began + seconds(2));
    EXPECT_EQ(at2.timeLeft, seconds(1));
    EXPECT_FALSE(at2.timeLeftIsBound);
    progress.checkFinished(slow, true, began + seconds(5));
    EXPECT_EQ(progress.snapshot(probe, began + seconds(5)).timeLeft, seconds(0));
}

// The end of a run: the last check is under way, within its timeouts, and nothing has ended for
// longer than the rate looks back. The time left is then that check's bound, and says so.
TEST(RunProgressTimeLeftTest, LastChecksUnderWayWithoutARateAreBoundByTheirCap)
{
    Flags flags;
    RunProgress progress(flags.paused, flags.stopping);
    ProbeSettings probe;
    probe.connectTimeout = probe.sendTimeout = probe.receiveTimeout = 5000;
    probe.limits.maxSendMilliseconds = 30'000;
    const Clock::time_point began = Clock::now();
    (void)progress.runStarted(2, began);
    const CheckUnderWay first = progress.checkBegan(began);
    progress.checkFinished(first, false, began + milliseconds(100));
    (void)progress.checkBegan(began + seconds(1));
    const RunSnapshot atEnd = progress.snapshot(probe, began + seconds(12));
    EXPECT_EQ(atEnd.endsPerSecond, 0);
    EXPECT_EQ(atEnd.timeLeft, seconds(19));
    EXPECT_TRUE(atEnd.timeLeftIsBound);
}

class RunProgressRunTest : public RunFixture {
  protected:
    [[nodiscard]] RunCounts counts() const { return state.progress.counts(); }
};

// Three runs on one list: each counts its own rows from 0 and reaches every one of them.
TEST_F(RunProgressRunTest, EveryRunOnTheSameListCountsAllItsRows)
{
    ScriptedServer working(Behaviour::workingProxy());
    window.addRows({working.address(), refusing.address(), working.address(), refusing.address()});
    window.setThreadCountText("2");
    for (int32_t run = 1; run <= 3; ++run) {
        startRun();
        window.waitForCompletionBoxes(run);
        EXPECT_EQ(state.progress.phase(), RunPhase::Finished) << run;
        EXPECT_EQ(counts(), (RunCounts{4, 4, 4, 4, 2, 2, 0})) << run;
        StartStopClicked(window, context);
        EXPECT_EQ(state.progress.phase(), RunPhase::Idle) << run;
    }
}

// Paused from the start, every row is posted and none begins; a stop then ends every one of them
// unchecked, and the run is over.
TEST_F(RunProgressRunTest, AStopWhilePausedEndsEveryHeldTaskUnchecked)
{
    window.addRows(std::vector<std::string>(6, refusing.address()));
    pressPause();
    startRun();
    WaitUntil([&] { return counts().posted == 6; });
    EXPECT_EQ(state.progress.phase(), RunPhase::Paused);
    EXPECT_EQ(counts().begun, 0);
    StartStopClicked(window, context);
    EXPECT_EQ(state.progress.phase(), RunPhase::Idle);
    EXPECT_EQ(counts(), (RunCounts{6, 6, 0, 0, 0, 0, 6}));
    for (int32_t row = 0; row < 6; ++row)
        EXPECT_EQ(window.status(row), RowStatus::Waiting) << row;
}

// A pause mid-run holds the checks that begin after it; a stop then ends the held and queued ones
// unchecked, and the phase says each step. One worker: the pause comes as its first check ends,
// so exactly that one has finished.
TEST_F(RunProgressRunTest, PauseThenStopMidRunCountsWhatFinishedAndWhatEndedUnchecked)
{
    constexpr int32_t ROWS = 40;
    ScriptedServer working(Behaviour::workingProxy());
    window.addRows(std::vector<std::string>(ROWS, working.address()));
    window.setThreadCountText("1");
    window.onStatusChange(0, [&](RowStatus text) {
        if (text == RowStatus::Working)
            state.paused.store(1); // as 暂停 sets it, before the next check can begin
    });
    startRun();
    WaitUntil([&] { return counts().posted == ROWS && counts().finished == 1; });
    EXPECT_EQ(state.progress.phase(), RunPhase::Paused);
    EXPECT_EQ(counts().begun, 1);
    StartStopClicked(window, context);
    EXPECT_EQ(state.progress.phase(), RunPhase::Idle);
    EXPECT_EQ(counts(), (RunCounts{ROWS, ROWS, 1, 1, 1, 0, ROWS - 1}));
    EXPECT_EQ(window.completionBoxesShown(), 0);
    state.paused.store(0);
}

} // namespace
