#pragma once
// Writers that keep changing rows of a list from threads of their own, the way check tasks do
// during a run, until they are stopped: for tests of what a clear or a frame does under them.

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace testbed {

class RowWriters {
  public:
    // `change` runs again and again for rows 0 to rows - 1, each writer taking every
    // `writers`-th row in turn.
    RowWriters(int writers, int32_t rows, const std::function<void(int32_t row)>& change);
    ~RowWriters(); // stops and joins them
    RowWriters(const RowWriters&) = delete;
    RowWriters& operator=(const RowWriters&) = delete;

    // Changes made so far by all writers together.
    [[nodiscard]] int64_t rounds() const { return m_rounds.load(); }
    // A condition for a waiter: true once `more` changes have followed the call.
    [[nodiscard]] std::function<bool()> afterMore(int64_t more) const;
    void stop();

  private:
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_rounds{0};
    std::vector<std::thread> m_threads;
};

} // namespace testbed
