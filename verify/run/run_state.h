#pragma once
// The record that the window's thread, the dispatcher and the check tasks share about a run.
// Each element of taskParameters is {"序号": row index, "代理": the row's proxy bytes,
// "generation": the list's generation when the dispatcher read the row, and for a fed row whose
// end is known without its request "known", "knownOutcome" and "knownMilliseconds" (row_feed.h)}
// until its task has read it; then it is an empty value, and the array keeps its length.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "pool/thread_pool.h"
#include "verify/files/lock_patience.h"
#include "verify/run/run_progress.h"
#include "verify/run/standby_thread.h"
#include "web/json.h"
#include "web/transfer_cancel.h"

class DispatcherThread; // dispatcher.h

// The member of a task's parameter that carries its row's generation (RowRef), beside "序号" and
// "代理": a name of the engine's own, never shown.
inline constexpr const char* GENERATION_MEMBER = "generation";
// The members of a fed row's known failure (KnownFailure): true where there is one (a member that
// is not there reads as 0), its HttpOutcomeKind as a number, and its time. Names of the engine's
// own, never shown.
inline constexpr const char* KNOWN_MEMBER = "known";
inline constexpr const char* KNOWN_OUTCOME_MEMBER = "knownOutcome";
inline constexpr const char* KNOWN_MILLISECONDS_MEMBER = "knownMilliseconds";

// Where StopRun is. The window keeps serving events during a stop, so handlers can run meanwhile.
enum StopPhase : int32_t {
    NOT_STOPPING = 0,
    ENDING_RUN = 1, // the dispatcher and the pool are being ended on a helper thread
    RUN_ENDED = 2,  // both have ended; StopRun is returning
};

struct RunState {
    // 1 while paused: a task that begins then waits at its start. Written by the window's thread.
    std::atomic<int32_t> paused{0};
    // +1 per posted row (dispatcher), -1 per finished task; may be -1 for a moment.
    std::atomic<int32_t> pendingTasks{0};
    // The running dispatcher, taken out by exactly one atomic exchange (its own end, or StopRun);
    // whoever takes it releases it.
    std::atomic<DispatcherThread*> dispatcherThread{nullptr};
    // Dispatcher threads that have not ended yet, also those that have let go of their handle and
    // wait for the completion box to close. Whoever releases this record (the exit routine, a
    // test) first waits for it to reach 0: see WaitForDispatchers.
    std::atomic<int32_t> liveDispatchers{0};
    // A StopPhase, written by StopRun. While it is not NOT_STOPPING, every task that begins, or
    // that the pause holds at its start, ends without a check: a stop waits only for the checks
    // under way, and ends also while the run is paused.
    std::atomic<int32_t> stopping{0};
    // The run's cut-off: every check's client sends under it. StopRun cancels it, so a check
    // under way ends within milliseconds whatever its proxy does; StartRun rearms it.
    TransferCancel transferCancel;
    // How long this run's writes wait for a result file's lock that another program holds: once
    // a run, and never once its stop has begun. StartRun allows the wait, StopRun ends it.
    LockPatience lockPatience;
    // The current run's counts and phase, fed by run control, the dispatcher and the tasks; what
    // every front end shows of a run.
    RunProgress progress{paused, stopping};
    // Created by the start, destroyed by StopRun, posted to by the dispatcher.
    ThreadPool pool;
    // Made by the start before the dispatcher and the pool, handed its work by StopRun: the waits
    // of a stop then never depend on the system making one more thread. Window's thread only.
    std::unique_ptr<StandbyThread> stopHelper;
    // Guards every operation on taskParameters and every release of a value shared with it.
    std::mutex documentLock;
    JSON taskParameters;
};
