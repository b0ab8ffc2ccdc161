#include "pool/work_queue.h"

#include <new>

bool WorkQueue::push(const WorkItem& item)
{
    bool takerWaits = false;
    {
        std::lock_guard guard(m_mutex);
        if (m_stage != Stage::Open)
            return false;
        try {
            m_items.push_back(item);
        } catch (const std::bad_alloc&) {
            return false;
        }
        takerWaits = m_waitingTakers > 0;
    }
    // A taker that starts waiting later sees the item before it sleeps, so a wake-up is needed
    // only for one already asleep; busy workers then cost the poster no system call.
    if (takerWaits)
        m_changed.notify_one();
    return true;
}

std::optional<WorkItem> WorkQueue::take()
{
    std::unique_lock guard(m_mutex);
    ++m_waitingTakers;
    if (m_takersAwaited != 0 && m_waitingTakers >= m_takersAwaited)
        m_takersChanged.notify_all();
    m_changed.wait(guard, [this] { return !m_items.empty() || m_stage != Stage::Open; });
    --m_waitingTakers;
    if (m_stage == Stage::Closed)
        return std::nullopt;
    if (m_items.empty()) {
        // Finishing and drained: this taker leaves and wakes the next one, which does the same.
        // Waking them in turn spares thousands of takers fighting for the lock all at once.
        guard.unlock();
        m_changed.notify_one();
        return std::nullopt;
    }
    const WorkItem item = m_items.front();
    m_items.pop_front();
    return item;
}

void WorkQueue::finish()
{
    {
        std::lock_guard guard(m_mutex);
        if (m_stage == Stage::Open)
            m_stage = Stage::Finishing;
    }
    m_changed.notify_one(); // the first of the takers that leave in turn
    m_takersChanged.notify_all();
}

void WorkQueue::close()
{
    {
        std::lock_guard guard(m_mutex);
        m_stage = Stage::Closed;
        m_items.clear();
    }
    m_changed.notify_all();
    m_takersChanged.notify_all();
}

void WorkQueue::waitForTakers(uint32_t count)
{
    std::unique_lock guard(m_mutex);
    m_takersAwaited = count;
    m_takersChanged.wait(guard, [&] { return m_waitingTakers >= count || m_stage != Stage::Open; });
    m_takersAwaited = 0;
}
