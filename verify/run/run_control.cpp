#include "verify/run/run_control.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pool/thread_pool.h"
#include "verify/files/open_file_limit.h"
#include "verify/port/window.h"
#include "verify/run/check_task.h"
#include "verify/run/descriptor_budget.h"
#include "verify/run/dispatcher.h"
#include "verify/run/run_context.h"
#include "verify/run/standby_thread.h"
#include "verify/run/thread_count.h"
#include "verify/text/system_texts.h"
#include "verify/text/text_encoding.h"
#include "web/json.h"

namespace {

constexpr auto CHECKS_ENDING_POLL_INTERVAL = std::chrono::milliseconds(1);

// The run's threads, made before anything about the run is shown: the stop's helper and the
// dispatcher first, so that the pool's workers cannot take the last threads the system gives and
// leave a run that shows "started" and never posts a row. The workers made, or nothing, with
// nothing left running, when one could not be made. A negative count is the one the pool refuses by
// design: that run is left waiting until it is stopped.
std::optional<int32_t> makeRunThreads(RunContext& context, int32_t threadCount,
                                      std::unique_ptr<DispatcherThread>& dispatcher)
{
    RunState& state = context.state;
    state.stopHelper = StandbyThread::Make();
    if (state.stopHelper)
        dispatcher = DispatcherThread::Prepare(context);
    // Checks on transfer loops hold no worker: the count is how many run at once.
    const bool pooled = context.transferChecks == nullptr;
    const int32_t workers = !dispatcher ? 0
                            : pooled    ? ThreadPool_Create(state.pool, threadCount)
                                        : threadCount;
    if (workers > 0 || (dispatcher && threadCount < 0))
        return workers;
    if (dispatcher)
        DispatcherThread::Abandon(std::move(dispatcher));
    state.stopHelper.reset();
    return std::nullopt;
}

// "打开文件数的上限（2048）只够 660 个线程使用，请把线程数减到 660 以内。"
std::string tooManyThreadsText(const WorkerBudget& budget)
{
    const std::string allowed = std::to_string(budget.maxWorkers);
    return Utf8ToAnsi("打开文件数的上限（" + std::to_string(budget.openFileLimit) + "）只够 " +
                      allowed + " 个线程使用，请把线程数减到 " + allowed + " 以内。");
}

// "线程数不能为负数，请输入 0 到 1000 之间的线程数（0 表示使用 20 个线程）！"
std::string negativeThreadCountText()
{
    return Utf8ToAnsi("线程数不能为负数，请输入 0 到 " + std::to_string(WINDOW_MAX_WORKERS) +
                      " 之间的线程数（0 表示使用 " + std::to_string(DEFAULT_WORKERS) +
                      " 个线程）！");
}

// A run with more workers than the open-file limit carries would run the process out of
// descriptors, and the window's own event loop cannot live without them: refuse it with a box.
bool budgetCarries(Window& window, const RowStore& rows, int32_t threadCount)
{
    const int32_t workers = WorkersFor(threadCount);
    if (workers == 0)
        return true; // no pool, no worker: nothing opens a descriptor
    const WorkerBudget budget = CurrentWorkerBudget(DescriptorsPerWorker(rows.anyNeedsLookUp()));
    if (budget.carries(workers))
        return true;
    window.showMessage(Texts().tipTitle, tooManyThreadsText(budget));
    return false;
}

void startRunAndSay(Window& window, RunContext& context, int32_t threadCount,
                    std::optional<std::vector<int32_t>> chosenRows)
{
    if (StartRun(context, threadCount, std::move(chosenRows)) == RUN_NOT_STARTED) {
        window.showMessage(Texts().tipTitle, Texts().noThreads);
        return;
    }
    window.setPaneText(MESSAGE_PANE, Texts().runStarted);
    window.setCaption(WindowButton::StartStop, Texts().stop);
}

// The typed thread count's checks, then the start: what 按钮1 and a check of chosen rows share.
void startClicked(Window& window, RunContext& context,
                  std::optional<std::vector<int32_t>> chosenRows)
{
    const int32_t threadCount = ParseThreadCount(window.threadCountText());
    // A negative count would make no pool: a run that says it has started and never checks.
    if (threadCount < 0) {
        window.showMessage(Texts().tipTitle, negativeThreadCountText());
        return;
    }
    if (budgetCarries(window, context.rows, threadCount))
        startRunAndSay(window, context, threadCount, std::move(chosenRows));
}

// The chosen rows that are in the list, in its order, each once.
std::vector<int32_t> rowsInListOrder(std::vector<int32_t> rows, int32_t rowCount)
{
    std::erase_if(rows, [rowCount](int32_t row) { return row < 0 || row >= rowCount; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Serves the view while it waits. What has already happened needs no view: a context without
// one never started a run, and a session that ran nothing may end after its view has gone.
void waitServing(RunContext& context, const std::function<bool()>& done)
{
    if (!done() && context.view != nullptr)
        context.view->waitServing(done);
}

void stopRunAndSay(Window& window, RunContext& context)
{
    // The checks under way may take up to a request's time cap; the pane says why the caption
    // has not changed yet.
    window.setPaneText(MESSAGE_PANE, Texts().runStopping);
    StopRun(context);
    window.setCaption(WindowButton::StartStop, Texts().start);
    window.setPaneText(MESSAGE_PANE, Texts().runStopped);
}

// What 按钮1 and a check of chosen rows refuse alike: a press served by the wait of a stop in
// progress neither starts nor stops anything, and an empty list has nothing to check (a box says
// so).
bool pressCounts(Window& window, const RunContext& context)
{
    if (context.state.stopping.load() != NOT_STOPPING)
        return false;
    if (context.rows.itemCount() == 0) {
        window.showMessage(Texts().tipTitle, Texts().emptyList);
        return false;
    }
    return true;
}

} // namespace

void StartStopClicked(Window& window, RunContext& context)
{
    if (!pressCounts(window, context))
        return;
    // A run that has started holds its workers until it is stopped, also once every check has
    // ended (the caption still reads "停止" then): any phase but idle makes this press a stop.
    if (context.state.progress.phase() != RunPhase::Idle) {
        stopRunAndSay(window, context);
        return;
    }
    startClicked(window, context, std::nullopt);
}

void CheckRowsClicked(Window& window, RunContext& context, std::vector<int32_t> rows)
{
    if (!pressCounts(window, context))
        return;
    // Unlike 按钮1 this never stops the run that is open: it only starts one.
    if (context.state.progress.phase() != RunPhase::Idle) {
        window.showMessage(Texts().tipTitle, Utf8ToAnsi("验证正在进行，请先停止验证。"));
        return;
    }
    std::vector<int32_t> chosen = rowsInListOrder(std::move(rows), context.rows.itemCount());
    if (chosen.empty()) {
        window.showMessage(Texts().tipTitle, Utf8ToAnsi("没有要验证的代理。"));
        return;
    }
    startClicked(window, context, std::move(chosen));
}

int32_t StartRun(RunContext& context, int32_t threadCount,
                 std::optional<std::vector<int32_t>> chosenRows)
{
    RunState& state = context.state;
    // Tasks reach their run through the active context: another session's would be checked by
    // this one's tasks.
    if (ActiveRunContext() != &context || context.view == nullptr)
        return RUN_NOT_STARTED;
    (void)RaiseOpenFileLimit();
    std::unique_ptr<DispatcherThread> dispatcher;
    const std::optional<int32_t> workers = makeRunThreads(context, threadCount, dispatcher);
    if (!workers)
        return RUN_NOT_STARTED;
    {
        std::lock_guard lock(state.documentLock);
        (void)JSON_Parse(state.taskParameters, "{}");
    }
    // Rows that an earlier run without a pool counted stay unfinished for ever; every run counts
    // from 0, since no task of an earlier run is left by now.
    state.pendingTasks.store(0);
    // No check of the last run is left to see it: the last stop's pool has ended.
    state.transferCancel.rearm();
    state.lockPatience.allowOneWait();
    context.inquiry.prepare(context.probe, *context.view);
    // Before the dispatcher runs: it serves the run that this starts.
    if (chosenRows)
        chosenRows = rowsInListOrder(std::move(*chosenRows), context.rows.itemCount());
    const int64_t rowCount =
        chosenRows ? static_cast<int64_t>(chosenRows->size()) : context.rows.itemCount();
    if (chosenRows)
        dispatcher->postOnly(std::move(*chosenRows));
    (void)state.progress.runStarted(rowCount);
    DispatcherThread::Launch(state, std::move(dispatcher));
    return *workers;
}

void PauseContinueClicked(Window& window, RunContext& context)
{
    if (context.state.paused.load() != 1) {
        window.setPaneText(MESSAGE_PANE, Texts().runPaused);
        context.state.paused.store(1);
        window.setCaption(WindowButton::PauseContinue, Texts().resume);
    } else {
        window.setPaneText(MESSAGE_PANE, Texts().runResumed);
        context.state.paused.store(0);
        window.setCaption(WindowButton::PauseContinue, Texts().pause);
    }
}

void StopRun(RunContext& context)
{
    RunState& state = context.state;
    if (state.stopping.load() != NOT_STOPPING) {
        // Called from an event that the wait of a stop further down this thread's stack serves
        // (the window closing during a stop): its work runs on a helper thread, so wait for it
        // here too, and the caller may rely on the run having ended.
        waitServing(context, [&state] { return state.stopping.load() != ENDING_RUN; });
        return;
    }
    // No row is posted after the request; the dispatcher's post and count stay together.
    std::unique_ptr<DispatcherThread> dispatcher(state.dispatcherThread.exchange(nullptr));
    if (dispatcher)
        dispatcher->requestStop();
    state.stopping.store(ENDING_RUN);
    // After the phase, so a task either sees the stop at its start or sends under the cut-off:
    // every check under way ends within milliseconds, and the pool's wait below is that short.
    state.transferCancel.cancel();
    // A check whose reply was whole still records what it found, without waiting for a lock that
    // someone else holds on the file.
    state.lockPatience.endWaits();
    // Both waits block for as long as the checks under way take, so they run on the helper the
    // start made while this thread keeps the window serving (painting, the stop's message, a
    // close). Only the helper touches the pool meanwhile: a start is refused until the stop has
    // ended. Without a helper no run was started since the last stop, so nothing is under way
    // and the work runs here.
    std::unique_ptr<StandbyThread> helper = std::move(state.stopHelper);
    DispatcherThread* ending = dispatcher.release();
    auto endRun = [&state, ending, loops = context.transferChecks != nullptr] {
        std::unique_ptr<DispatcherThread> owned(ending);
        if (owned)
            owned->join();
        ThreadPool_Destroy(state.pool, -1);
        // The checks on transfer loops are nobody's tasks: they end, cancelled, by themselves.
        while (loops && state.pendingTasks.load() > 0)
            std::this_thread::sleep_for(CHECKS_ENDING_POLL_INTERVAL);
        state.stopping.store(RUN_ENDED);
    };
    if (helper)
        helper->run(endRun);
    else
        endRun();
    waitServing(context, [&state] { return state.stopping.load() == RUN_ENDED; });
    helper.reset();
    state.progress.runEnded();
    state.stopping.store(NOT_STOPPING);
}
