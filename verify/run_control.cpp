#include "verify/run_control.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pool/thread_pool.h"
#include "verify/dispatcher.h"
#include "verify/descriptor_budget.h"
#include "verify/run_context.h"
#include "verify/system_texts.h"
#include "verify/text_encoding.h"
#include "verify/thread_count.h"
#include "verify/window.h"
#include "web/json.h"

namespace {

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
        return true;  // no pool, no worker: nothing opens a descriptor
    const rlim_t perWorker = DescriptorsPerWorker(
        window.itemCount(), [&window](int64_t row) {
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
    context.window.setPaneText(MESSAGE_PANE, Texts().runStarted);
    (void)StartRun(context, threadCount);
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
    {
        std::lock_guard lock(state.documentLock);
        (void)JSON_Parse(state.taskParameters, "{}");
    }
    // Rows that an earlier run without a pool counted stay unfinished for ever; every run counts
    // from 0, since no task of an earlier run is left by now.
    state.pendingTasks.store(0);
    // A count that makes no pool leaves the run waiting until it is stopped.
    const int32_t workers = ThreadPool_Create(state.pool, threadCount);
    // Without a dispatcher no row is posted; a stop ends the run all the same.
    (void)DispatcherThread::Start(context);
    return workers;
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
    // Both waits block for as long as the checks under way take, so they run on a helper while
    // this thread keeps the window serving (painting, the stop's message, a close).
    // Only this helper touches the pool meanwhile: a start is refused until the stop has ended.
    std::thread helper([&state, dispatcher = std::move(dispatcher)] {
        if (dispatcher)
            dispatcher->join();
        ThreadPool_Destroy(state.pool, -1);
        state.stopping.store(RUN_ENDED);
    });
    context.window.waitServing([&state] { return state.stopping.load() == RUN_ENDED; });
    helper.join();
    state.stopping.store(NOT_STOPPING);
}
