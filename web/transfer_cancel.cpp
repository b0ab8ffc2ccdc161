#include "web/transfer_cancel.h"

#include <curl/curl.h>

namespace {

void wakeMulti(void* multi)
{
    curl_multi_wakeup(static_cast<CURLM*>(multi));
}

} // namespace

// The mark is set before the waiters are woken: a waiter that registers after the wake-up sees
// the mark when it next looks, so no cancel is missed between the two.
void TransferCancel::cancel()
{
    m_cancelled.store(true);
    std::lock_guard lock(m_mutex);
    for (TransferCancelWatch* watch = m_watches; watch; watch = watch->m_next)
        watch->m_wake(watch->m_waiter);
}

bool TransferCancel::isCancelled() const
{
    return m_cancelled.load();
}

void TransferCancel::rearm()
{
    m_cancelled.store(false);
}

TransferCancelWatch::TransferCancelWatch(TransferCancel* cancel, Wake wake, void* waiter)
    : m_cancel(cancel), m_wake(wake), m_waiter(waiter)
{
    if (!m_cancel)
        return;
    std::lock_guard lock(m_cancel->m_mutex);
    m_next = m_cancel->m_watches;
    if (m_next)
        m_next->m_previous = this;
    m_cancel->m_watches = this;
}

TransferCancelWatch::TransferCancelWatch(TransferCancel* cancel, CURLM* multi)
    : TransferCancelWatch(cancel, wakeMulti, multi)
{
}

// Under the lock, so no wake-up reaches a waiter after it has let go.
TransferCancelWatch::~TransferCancelWatch()
{
    if (!m_cancel)
        return;
    std::lock_guard lock(m_cancel->m_mutex);
    if (m_previous)
        m_previous->m_next = m_next;
    else
        m_cancel->m_watches = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
}
