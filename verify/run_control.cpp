#include "verify/run_control.h"

#include <memory>
#include <mutex>
#include <string>

#include "pool/thread_pool.h"
#include "verify/dispatcher.h"
#include "verify/open_file_limit.h"
#include "verify/run_context.h"
#include "verify/standby_thread.h"
#include "verify/system_texts.h"
#include "verify/thread_count.h"
#include "verify/window.h"
#include "web/json.h"

namespace {

constexpr int32_t MESSAGE_PANE = 1;

// The run's threads, made before anything about the run is shown: the stop's helper and the
// dispatcher first, so that the pool's workers cannot take the last threads the system gives and
// leave a run that shows "started" and never posts a row. False, with nothing left running, when
// one could not be made. A negative count is the one the pool refuses by design: that run is
// left waiting until it is stopped.
bool makeRunThreads(RunContext& context, int32_t threadCount,
                    std::unique_ptr<DispatcherThread>& dispatcher)
{
    RunState& state = context.state;
    state.stopHelper = StandbyThread::Make();
    if (state.stopHelper)
        dispatcher = DispatcherThread::Prepare(context);
    const bool poolMade = dispatcher && (ThreadPool_Create(state.pool, threadCount) > 0 ||
                                         threadCount < 0);
    if (poolMade)
        return true;
    if (dispatcher)
        DispatcherThread::Abandon(std::move(dispatcher));
    state.stopHelper.reset();
    return false;
}

void startRun(RunContext& context, int32_t threadCount)
{
    RunState& state = context.state;
    Window& window = context.window;
    (void)RaiseOpenFileLimit();
    std::unique_ptr<DispatcherThread> dispatcher;
    if (!makeRunThreads(context, threadCount, dispatcher)) {
        window.showMessage(Texts().tipTitle, Texts().noThreads);
        return;
    }
    window.setPaneText(MESSAGE_PANE, Texts().runStarted);
    {
        std::lock_guard lock(state.documentLock);
        (void)JSON_Parse(state.taskParameters, "{}");
    }
    // Rows that an earlier run without a pool counted stay unfinished for ever; every run counts
    // from 0, since no task of an earlier run is left by now.
    state.pendingTasks.store(0);
    DispatcherThread::Launch(state, std::move(dispatcher));
    window.setCaption(WindowButton::StartStop, Texts().stop);
}

void stopRunAndSay(RunContext& context)
{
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
    if (window.caption(WindowButton::StartStop) == Texts().start)
        startRun(context, threadCount);
    else
        stopRunAndSay(context);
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
    // Both waits block, and what they wait for needs the window's thread (the dispatcher may be
    // reading a cell, tasks set their rows), so they run on the helper the start made while this
    // thread serves. Only it touches the pool meanwhile: a start is refused until the stop has
    // ended. Without a helper no run was started since the last stop, so nothing it waits for
    // needs this thread and the work runs here.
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
