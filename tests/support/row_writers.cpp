/*
 * Starts the writer threads in the constructor and lets them loop over the rows until stop() sets
 * a shared flag and joins them.
 */
#include "tests/support/row_writers.h"

namespace testbed {

RowWriters::RowWriters(int writers, int32_t rows, const std::function<void(int32_t row)>& change)
{
    for (int w = 0; w < writers; ++w) {
        m_threads.emplace_back([this, w, writers, rows, change] {
            // With 2 writers and 5 rows, writer 0 visits 0, 2, 4, 1, 3. `rows` must be above zero
            // for the remainder.
            for (int32_t row = w % rows; !m_stop.load(); row = (row + writers) % rows) {
                change(row);
                m_rounds.fetch_add(1);
            }
        });
    }
}

RowWriters::~RowWriters()
{
    stop();
}

std::function<bool()> RowWriters::afterMore(int64_t more) const
{
    const int64_t target = rounds() + more;
    // Refers to this object, so it must not be called after the object is gone.
    return [this, target] { return rounds() >= target; };
}

void RowWriters::stop()
{
    m_stop = true;
    for (std::thread& thread : m_threads) {
        if (thread.joinable())
            thread.join();
    }
}

} // namespace testbed
