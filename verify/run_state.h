#pragma once
// The record that the window's thread, the dispatcher and the check tasks share about a run.
// Each element of taskParameters is {"序号": row index, "代理": the row's proxy bytes}.

#include <atomic>
#include <cstdint>
#include <mutex>

#include "pool/thread_pool.h"
#include "web/json.h"

class DispatcherThread;  // dispatcher.h

struct RunState {
    // 1 while paused: a task that begins then waits at its start. Written by the window's thread.
    std::atomic<int32_t> paused{0};
    // +1 per posted row (dispatcher), -1 per finished task; may be -1 for a moment.
    std::atomic<int32_t> pendingTasks{0};
    // The running dispatcher, taken out by exactly one atomic exchange (its own end, or StopRun);
    // whoever takes it releases it.
    std::atomic<DispatcherThread*> dispatcherThread{nullptr};
    // 1 while StopRun runs: tasks held at the pause gate, or reaching it, end without a check.
    std::atomic<int32_t> stopping{0};
    // Created by the start, destroyed by StopRun, posted to by the dispatcher.
    ThreadPool pool;
    // Guards every operation on taskParameters and every release of a value shared with it.
    std::mutex documentLock;
    JSON taskParameters;
};
