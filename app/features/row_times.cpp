#include "app/features/row_times.h"

namespace {

constexpr int64_t NO_TIME = -1;

} // namespace

void RowTimes::record(int32_t row, int64_t milliseconds)
{
    if (row < 0)
        return;
    const auto index = static_cast<std::size_t>(row);
    std::lock_guard lock(m_lock);
    if (index >= m_milliseconds.size())
        m_milliseconds.resize(index + 1, NO_TIME);
    m_milliseconds[index] = milliseconds;
}

void RowTimes::forget(int32_t row)
{
    std::lock_guard lock(m_lock);
    if (row >= 0 && static_cast<std::size_t>(row) < m_milliseconds.size())
        m_milliseconds[static_cast<std::size_t>(row)] = NO_TIME;
}

int64_t RowTimes::milliseconds(int32_t row) const
{
    std::lock_guard lock(m_lock);
    if (row < 0 || static_cast<std::size_t>(row) >= m_milliseconds.size())
        return NO_TIME;
    return m_milliseconds[static_cast<std::size_t>(row)];
}

void RowTimes::clear()
{
    std::lock_guard lock(m_lock);
    m_milliseconds.clear();
    m_milliseconds.shrink_to_fit();
}
