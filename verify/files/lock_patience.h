#pragma once
// How long the writes of one run wait for a result file's lock that another program holds.
//
// Anyone who may read a file may lock it (flock), so a lock held for long is no sign of another
// writer of ours, which holds it for one line only. The writes of a run wait for such a lock
// once, for at most RESULT_LOCK_PATIENCE; after that wait, and from the moment a stop begins,
// no write of the run waits: it goes in whole without the lock. Any thread.

#include <atomic>
#include <chrono>

inline constexpr auto RESULT_LOCK_PATIENCE = std::chrono::seconds(2);

class LockPatience {
  public:
    // A run begins: its writes may wait once again, and a lock passed over is told again.
    void allowOneWait();
    // A stop begins: no write waits from now on, and a wait under way ends.
    void endWaits();

    // Whether a write may (still) wait for the lock.
    [[nodiscard]] bool mayWait() const { return !m_waitSpent.load(); }
    // A wait ended without the lock: none follows in this run.
    void spend() { m_waitSpent.store(true); }
    // A write went in without the lock, as another program held it.
    void passedOver();
    // True once after the first passedOver() of a run, for the front end to say so.
    [[nodiscard]] bool takeNotice();

  private:
    enum Notice { NONE, PENDING, TOLD };
    std::atomic<bool> m_waitSpent{false};
    std::atomic<int> m_notice{NONE};
};
