#pragma once
// The FIFO queue that feeds a pool's workers.
//
// Every member may be called from any thread. The queue has three stages: open (items are
// accepted), finishing (no more items; takers drain what is queued, then are told to leave) and
// closed (what is queued is dropped; every taker is told to leave at once). Stages only move
// forward.

#include "pool/thread_pool.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

struct WorkItem {
    TaskFunction task;
    int32_t parameterOne;
    int32_t parameterTwo;
};

class WorkQueue {
  public:
    // Appends an item; never waits for a taker and has no bound. False when the queue no longer
    // accepts items (finishing or closed) or its storage cannot grow; the item is then not queued.
    [[nodiscard]] bool push(const WorkItem& item);

    // Blocks until there is an item and returns the oldest one, each item to exactly one taker.
    // Empty when the taker should leave: the queue is closed, or finishing and drained.
    [[nodiscard]] std::optional<WorkItem> take();

    // Stops accepting items; what is queued is still handed out. This stands for one exit item
    // per taker behind the work, without having to allocate them. Takers told to leave wake one
    // another in turn, not all at once.
    void finish();

    // Drops every queued item and wakes every taker so that it leaves.
    void close();

    // Blocks until at least `count` takers wait for an item at once, or the queue no longer
    // accepts items.
    void waitForTakers(uint32_t count);

  private:
    enum class Stage { Open, Finishing, Closed };

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::condition_variable m_takersChanged; // for waitForTakers
    std::deque<WorkItem> m_items;            // guarded by m_mutex
    Stage m_stage = Stage::Open;             // guarded by m_mutex
    uint32_t m_waitingTakers = 0;            // guarded by m_mutex
    uint32_t m_takersAwaited = 0; // the count waitForTakers waits for, 0: none; guarded by m_mutex
};
