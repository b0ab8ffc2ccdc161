#include "verify/run_control.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "pool/thread_pool.h"
#include "verify/descriptor_budget.h"
#include "verify/dispatcher.h"
#include "verify/open_file_limit.h"
#include "verify/run_context.h"
#include "verify/standby_thread.h"
#include "verify/system_texts.h"
#include "verify/text_encoding.h"
#include "verify/thread_count.h"
#include "verify/window.h"
#include "web/json.h"

namespace {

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
    const int32_t workers = dispatcher ? ThreadPool_Create(state.pool, threadCount) : 0;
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

// A run with more workers than the open-file limit carries would run the process out of
// descriptors, and the window's own event loop cannot live without them: refuse it with a box.
bool budgetCarries(Window& window, int32_t threadCount)
{
    const int32_t workers = WorkersFor(threadCount);
    if (workers == 0)
        return true; // no pool, no worker: nothing opens a descriptor
    const rlim_t perWorker = DescriptorsPerWorker(window.itemCount(), [&window](int64_t row) {
        return window.cellText(static_cast<int32_t>(row), PROXY_COLUMN);
    });
    const WorkerBudget budget = CurrentWorkerBudget(perWorker);
    if (budget.carries(workers))
        return true;
    window.showMessage(Texts().tipTitle, tooManyThreadsText(budget));
    return false;
}

void startRunAndSay(RunContext& context, int32_t threadCount)
{
    if (StartRun(context, threadCount) == RUN_NOT_STARTED) {
        context.window.showMessage(Texts().tipTitle, Texts().noThreads);
        return;
    }
    context.window.setPaneText(MESSAGE_PANE, Texts().runStarted);
    context.window.setCaption(WindowButton::StartStop, Texts().stop);
}

void stopRunAndSay(RunContext& context)
{
    // The checks under way may take up to a request's time cap; the pane says why the caption
    // has not changed yet.
    context.window.setPaneText(MESSAGE_PANE, Texts().runStopping);
    StopRun(context);
    context.window.setCaption(WindowButton::StartStop, Texts().start);
    context.window.setPaneText(MESSAGE_PANE, Texts().runStopped);
}

} // namespace

void StartStopClicked(RunContext& context)
{
    // A press served by the wait of a stop in progress neither starts nor stops anything.
    if (context.state.stopping.load() != NOT_STOPPING)
        return;
    Window& window = context.window;
    if (window.itemCount() == 0) {
        window.showMessage(Texts().tipTitle, Texts().emptyList);
        return;
    }
    const int32_t threadCount = ParseThreadCount(window.threadCountText());
    if (window.caption(WindowButton::StartStop) != Texts().start) {
        stopRunAndSay(context);
        return;
    }
    if (budgetCarries(window, threadCount))
        startRunAndSay(context, threadCount);
}

int32_t StartRun(RunContext& context, int32_t threadCount)
{
    RunState& state = context.state;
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
    DispatcherThread::Launch(state, std::move(dispatcher));
    return *workers;
}

void PauseContinueClicked(RunContext& context)
{
    Window& window = context.window;
    const std::string caption = window.caption(WindowButton::PauseContinue);
    if (caption == Texts().pause) {
        window.setPaneText(MESSAGE_PANE, Texts().runPaused);
        context.state.paused.store(1);
        window.setCaption(WindowButton::PauseContinue, Texts().resume);
    } else if (caption == Texts().resume) {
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
        context.window.waitServing([&state] { return state.stopping.load() != ENDING_RUN; });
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
    // Both waits block for as long as the checks under way take, so they run on the helper the
    // start made while this thread keeps the window serving (painting, the stop's message, a
    // close). Only the helper touches the pool meanwhile: a start is refused until the stop has
    // ended. Without a helper no run was started since the last stop, so nothing is under way
    // and the work runs here.
    std::unique_ptr<StandbyThread> helper = std::move(state.stopHelper);
    DispatcherThread* ending = dispatcher.release();
    auto endRun = [&state, ending] {
        std::unique_ptr<DispatcherThread> owned(ending);
        if (owned)
            owned->join();
        ThreadPool_Destroy(state.pool, -1);
        state.stopping.store(RUN_ENDED);
    };
    if (helper)
        helper->run(endRun);
    else
        endRun();
    context.window.waitServing([&state] { return state.stopping.load() == RUN_ENDED; });
    helper.reset();
    state.stopping.store(NOT_STOPPING);
}
