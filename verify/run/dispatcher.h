#pragma once
// The dispatcher: one thread per run that posts one check task per row of the list (or of the
// rows the run was given), waits until
// every posted task has finished and then announces the end of the run.
//
// Ending it is cooperative: a stop request is checked before each row and in every wait, and a
// row's post and its count in pendingTasks are never separated. Once the dispatcher has seen every
// task finish it takes its own handle out of RunState::dispatcherThread; from then on nobody can
// stop it, and it runs on alone (detached) while the completion box is up.

#include <atomic>
#include <cstdint>
#include <latch>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

struct RunContext;
struct RunState;

class DispatcherThread {
  public:
    DispatcherThread(const DispatcherThread&) = delete;
    DispatcherThread& operator=(const DispatcherThread&) = delete;

    // Window's thread. Puts a new dispatcher's handle into context.state.dispatcherThread and
    // starts it; the handle is in place before the thread runs, so a run that ends at once still
    // finds it. False, with dispatcherThread left empty, when no thread could be made.
    static bool Start(RunContext& context);

    // The same in two steps, so that the dispatcher's thread is made before the pool's workers
    // take what threads the system has left: Prepare makes it held before its first step (nullptr
    // when no thread could be made), Launch lets it go as Start does, and Abandon ends one that
    // is not to run (the run could not start) without its touching the window or the run.
    [[nodiscard]] static std::unique_ptr<DispatcherThread> Prepare(RunContext& context);
    static void Launch(RunState& state, std::unique_ptr<DispatcherThread> dispatcher);
    static void Abandon(std::unique_ptr<DispatcherThread> dispatcher);

    // For whoever took the handle out of dispatcherThread (StopRun): ask it to stop, join it, then
    // delete it. The dispatcher may be waiting for a call on the window's thread then, so the
    // window's thread must keep serving while another thread joins it.
    void requestStop() { m_stopRequested.store(true); }

    // Before Launch: the run posts only these rows of the list (indexes in the list's order, each
    // once, all within the list), not every row.
    void postOnly(std::vector<int32_t> rows) { m_chosenRows = std::move(rows); }
    void join() { m_thread.join(); }

  private:
    friend class Dispatcher;
    DispatcherThread() = default;

    std::atomic<bool> m_stopRequested{false};
    std::thread m_thread;
    // Shared with the thread, which may delete this object as soon as it is let go.
    std::shared_ptr<std::latch> m_launched;
    std::optional<std::vector<int32_t>> m_chosenRows; // none: every row
};

// The exit routine's (and a test's) last wait before it releases the run's context: returns when
// no dispatcher thread is left. A dispatcher whose completion box is up ends only when the box is
// closed, so call this after the window has gone away (which closes the box). Polls every
// millisecond; any thread but a dispatcher may call it.
void WaitForDispatchers(const RunState& state);
