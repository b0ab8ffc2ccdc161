#include "tests/support/soak_scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <mutex>

#include "tests/support/process_memory.h"
#include "verify/list/row_status.h"
#include "verify/port/window.h"
#include "verify/run/run_context.h"
#include "verify/text/system_texts.h"
#include "web/json.h"

namespace testbed {
namespace {

using Clock = std::chrono::steady_clock;

// A status scan of a large list costs a millisecond or two on the window's thread; testing the
// conditions less often leaves that thread to the run.
constexpr auto SCAN_INTERVAL = std::chrono::milliseconds(25);
// What one worker holds beside its reply and the copies made of it: the touched part of its
// thread's stack, its libcurl handles and connection, its converter, and the thread and buffers
// of the test bed's side of its connection, which runs in the same process. The program's own
// share measures about 50 KiB (1000 workers waiting on silent proxies, program_farm_bench), the
// test bed's about as much again.
constexpr int64_t FIXED_KIBIBYTES_PER_WORKER = 256;
// The reply at the cap, the copy handed out, its UTF-16 form (twice the size) and the code page
// 936 text: five times the cap at the most.
constexpr int64_t REPLY_COPIES = 5;

// The condition is tested again after it held (the wait may ask twice), so its answer sticks.
template <typename Condition> void serveUntil(Window& window, Condition condition)
{
    Clock::time_point next = Clock::now();
    bool held = false;
    window.waitServing([&] {
        const Clock::time_point now = Clock::now();
        if (held || now < next)
            return held;
        next = now + SCAN_INTERVAL;
        held = condition();
        return held;
    });
}

std::size_t countStatus(const std::vector<RowStatus>& statuses, RowStatus status)
{
    return static_cast<std::size_t>(std::count(statuses.begin(), statuses.end(), status));
}

std::size_t finishedRows(const std::vector<RowStatus>& statuses)
{
    return countStatus(statuses, RowStatus::Working) + countStatus(statuses, RowStatus::Failed);
}

// Rows the dispatcher has handed out in this run: it appends each row's parameter first.
int32_t postedRows(RunState& state)
{
    std::lock_guard lock(state.documentLock);
    return JSON_ArrayLength(state.taskParameters);
}

std::string shown(const std::string& line)
{
    constexpr std::size_t SHOWN = 60;
    return line.size() <= SHOWN
               ? line
               : line.substr(0, SHOWN) + "... (" + std::to_string(line.size()) + " bytes)";
}

// The result file against the lines of the rows that worked, and the count and pane 5 against
// the file.
void checkRecords(SoakDriver& driver, RunContext& context, const SoakPlan& plan,
                  const std::vector<std::string>& expected, const char* when)
{
    ResultFileLines file = ReadResultFileLines(plan.resultFilePath);
    EXPECT_TRUE(file.whole) << when << ": the file ends inside a line";
    std::sort(file.lines.begin(), file.lines.end());
    EXPECT_EQ(file.lines.size(), expected.size()) << when;
    const auto [inFile, inRows] =
        std::mismatch(file.lines.begin(), file.lines.end(), expected.begin(), expected.end());
    if (inFile != file.lines.end() || inRows != expected.end()) {
        ADD_FAILURE() << when << ": the file and the working rows differ first at '"
                      << (inFile != file.lines.end() ? shown(*inFile) : "<end>") << "' / '"
                      << (inRows != expected.end() ? shown(*inRows) : "<end>") << "'";
    }
    int32_t availableCount = 0;
    {
        std::lock_guard lock(context.resultFile.recordLock);
        availableCount = context.resultFile.availableCount;
    }
    EXPECT_EQ(static_cast<std::size_t>(availableCount), file.lines.size()) << when;
    EXPECT_EQ(driver.paneText(COUNT_PANE), std::to_string(availableCount)) << when;
}

void expectAgreement(SoakDriver& driver, const std::vector<HostileLine>& lines,
                     const std::vector<RowStatus>& statuses, bool waitingAllowed, const char* when)
{
    for (const std::string& wrong :
         WrongOutcomes(lines, statuses, driver.rowInfos(), waitingAllowed))
        ADD_FAILURE() << when << ": " << wrong;
}

std::vector<std::string> merged(const std::vector<std::string>& a,
                                const std::vector<std::string>& b)
{
    std::vector<std::string> all;
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(all));
    return all;
}

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Pauses, lets the dispatcher post more rows, and expects none of them checked meanwhile.
void pauseAndContinue(SoakDriver& driver, RunContext& context, const SoakPlan& plan,
                      std::size_t rows)
{
    // The soak drives a window: its context's view is one.
    auto& window = dynamic_cast<Window&>(*context.view);
    driver.pressPauseContinue();
    EXPECT_EQ(window.caption(WindowButton::PauseContinue), Texts().resume);
    EXPECT_EQ(driver.paneText(MESSAGE_PANE), Texts().runPaused);
    // Rows from here on are posted after the flag was set: their tasks must wait at the gate.
    const int32_t postedAtPause = postedRows(context.state);
    const int32_t heldUntil =
        std::min<int32_t>(static_cast<int32_t>(rows), postedAtPause + plan.rowsPostedWhilePaused);
    serveUntil(window, [&] { return postedRows(context.state) >= heldUntil; });
    const std::vector<RowStatus> statuses = driver.statuses();
    const auto held = std::count(statuses.begin() + postedAtPause, statuses.begin() + heldUntil,
                                 RowStatus::Waiting);
    EXPECT_EQ(held, heldUntil - postedAtPause) << "rows posted while paused were checked";
    driver.pressPauseContinue();
    EXPECT_EQ(window.caption(WindowButton::PauseContinue), Texts().pause);
    EXPECT_EQ(driver.paneText(MESSAGE_PANE), Texts().runResumed);
}

} // namespace

std::chrono::milliseconds RunBound(std::size_t rows, int32_t workers, int32_t pacingMicroseconds,
                                   const ProbeSettings& probe)
{
    const int64_t pacingMilliseconds = (pacingMicroseconds + 999) / 1000;
    const auto rounds = static_cast<int64_t>((rows + workers - 1) / workers);
    return std::chrono::milliseconds(static_cast<int64_t>(rows) * pacingMilliseconds +
                                     rounds * HostileFarm::CheckBoundMilliseconds(probe));
}

std::chrono::milliseconds SoakBound(std::size_t rows, int32_t workers, const RunContext& context,
                                    int32_t rowsPostedWhilePaused)
{
    const int64_t pacingMilliseconds = (context.dispatchPacingMicroseconds + 999) / 1000;
    return 2 * RunBound(rows, workers, context.dispatchPacingMicroseconds, context.probe) +
           std::chrono::milliseconds(rowsPostedWhilePaused * pacingMilliseconds);
}

int64_t ResidentBoundKibibytes(int64_t baselineKibibytes, int32_t workers, const HostileFarm& farm,
                               const RunContext& context)
{
    const auto capKibibytes = static_cast<int64_t>(context.probe.limits.maxReplyBytes / 1024);
    const int64_t fullReplies =
        std::min<int64_t>(workers, static_cast<int64_t>(farm.rowsReachingTheReplyCap()));
    return baselineKibibytes + workers * FIXED_KIBIBYTES_PER_WORKER +
           fullReplies * REPLY_COPIES * capKibibytes;
}

void RunHostileSoak(SoakDriver& driver, RunContext& context, const HostileFarm& farm,
                    const SoakPlan& plan, HangWatchdog& watchdog)
{
    // The soak drives a window: its context's view is one.
    auto& window = dynamic_cast<Window&>(*context.view);
    const std::vector<HostileLine>& lines = farm.lines();
    const std::size_t rows = lines.size();
    ASSERT_EQ(driver.statuses().size(), rows);
    window.setThreadCountText(std::to_string(plan.workers));

    watchdog.phase("first run");
    const Clock::time_point firstStart = Clock::now();
    driver.pressStartStop();
    ASSERT_EQ(window.caption(WindowButton::StartStop), Texts().stop);
    serveUntil(window, [&] {
        return postedRows(context.state) >= static_cast<double>(rows) * plan.pauseAt;
    });
    watchdog.phase("first run, paused");
    pauseAndContinue(driver, context, plan, rows);
    watchdog.phase("first run, continued");
    serveUntil(window, [&] {
        return postedRows(context.state) >= static_cast<double>(rows) * plan.stopAt;
    });

    watchdog.phase("first run, stopping");
    driver.pressStartStop();
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);
    EXPECT_EQ(driver.paneText(MESSAGE_PANE), Texts().runStopped);
    EXPECT_EQ(context.state.pendingTasks.load(), 0);
    const std::vector<RowStatus> afterStop = driver.statuses();
    EXPECT_EQ(countStatus(afterStop, RowStatus::Checking), 0U);
    EXPECT_GT(countStatus(afterStop, RowStatus::Waiting), 0U) << "the stop came after the last row";
    expectAgreement(driver, lines, afterStop, true, "after the stop");
    const std::vector<std::string> firstRunLines = WorkingLines(lines, afterStop);
    checkRecords(driver, context, plan, firstRunLines, "after the stop");
    const double firstSeconds = secondsSince(firstStart);

    watchdog.phase("second run");
    const Clock::time_point secondStart = Clock::now();
    driver.pressStartStop();
    ASSERT_EQ(window.caption(WindowButton::StartStop), Texts().stop);
    serveUntil(window, [&] { return driver.completionBoxShown(); });
    const double secondSeconds = secondsSince(secondStart);
    watchdog.phase("second run, finished");
    EXPECT_EQ(driver.paneText(MESSAGE_PANE), Texts().runComplete);
    EXPECT_EQ(context.state.pendingTasks.load(), 0);
    const std::vector<RowStatus> afterRun = driver.statuses();
    expectAgreement(driver, lines, afterRun, false, "after the second run");
    checkRecords(driver, context, plan, merged(firstRunLines, WorkingLines(lines, afterRun)),
                 "after the second run");
    driver.closeCompletionBox();
    driver.pressStartStop(); // stops the finished run: its idle workers end
    EXPECT_EQ(window.caption(WindowButton::StartStop), Texts().start);

    const ResidentMemory memory = ReadResidentMemory();
    std::printf("soak: %zu rows, %d workers: first run (stopped at %zu finished) %.1f s, second "
                "run %.1f s; %zu working; peak resident %lld KiB, now %lld KiB, bound %lld KiB\n",
                rows, plan.workers, finishedRows(afterStop), firstSeconds, secondSeconds,
                countStatus(afterRun, RowStatus::Working),
                static_cast<long long>(memory.peakKibibytes),
                static_cast<long long>(memory.currentKibibytes),
                static_cast<long long>(plan.residentBoundKibibytes));
    if (plan.residentBoundKibibytes > 0) {
        EXPECT_LE(memory.peakKibibytes, plan.residentBoundKibibytes);
    }
}

} // namespace testbed
