#include "verify/run_control.h"

#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "pool/thread_pool.h"
#include "verify/dispatcher.h"
#include "verify/open_file_limit.h"
#include "verify/run_context.h"
#include "verify/system_texts.h"
#include "verify/thread_count.h"
#include "verify/window.h"
#include "web/json.h"

namespace {

void startRun(RunContext& context, int32_t threadCount)
{
    RunState& state = context.state;
    Window& window = context.window;
    (void)RaiseOpenFileLimit();
    window.setPaneText(MESSAGE_PANE, Texts().runStarted);
    {
        std::lock_guard lock(state.documentLock);
        (void)JSON_Parse(state.taskParameters, "{}");
    }
    // Rows that an earlier run without a pool counted stay unfinished for ever; every run counts
    // from 0, since no task of an earlier run is left by now.
    state.pendingTasks.store(0);
    // A count that makes no pool leaves the run waiting until it is stopped.
    (void)ThreadPool_Create(state.pool, threadCount);
    // Without a dispatcher no row is posted; the next press of the button stops the run all the
    // same.
    (void)DispatcherThread::Start(context);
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
    // reading a cell, tasks set their rows), so they run on a helper while this thread serves.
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
