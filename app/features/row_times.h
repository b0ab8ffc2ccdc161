#pragma once
// How long each row's last check took, for the export: recorded by the check tasks' threads as
// their checks finish (without waiting for the window's thread), read by the window's thread.
// Thread-safe; every operation takes one short lock.

#include <cstdint>
#include <mutex>
#include <vector>

class RowTimes {
  public:
    // No effect for a negative row.
    void record(int32_t row, int64_t milliseconds);
    // Forgets a row's time (a check that sent nothing has none).
    void forget(int32_t row);
    // The row's last time, or -1 when it has none.
    int64_t milliseconds(int32_t row) const;
    void clear();

  private:
    mutable std::mutex m_lock;
    std::vector<int64_t> m_milliseconds; // guarded by m_lock; -1: none
};
