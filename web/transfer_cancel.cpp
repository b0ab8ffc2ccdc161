#include "web/transfer_cancel.h"

#include <curl/curl.h>

#include <algorithm>

// The mark is set before the waiting transfers are woken: a transfer that registers after the
// wake-up sees the mark when it next looks, so no cancel is missed between the two.
void TransferCancel::cancel()
{
    m_cancelled.store(true);
    std::lock_guard lock(m_mutex);
    for (CURLM* multi : m_waiting)
        curl_multi_wakeup(multi);
}

bool TransferCancel::isCancelled() const
{
    return m_cancelled.load();
}

void TransferCancel::rearm()
{
    m_cancelled.store(false);
}

TransferCancelWatch::TransferCancelWatch(TransferCancel* cancel, CURLM* multi)
    : m_cancel(cancel), m_multi(multi)
{
    if (!m_cancel)
        return;
    std::lock_guard lock(m_cancel->m_mutex);
    m_cancel->m_waiting.push_back(m_multi);
}

// Under the lock, so no wake-up reaches a multi handle after its transfer has let go of it.
TransferCancelWatch::~TransferCancelWatch()
{
    if (!m_cancel)
        return;
    std::lock_guard lock(m_cancel->m_mutex);
    std::vector<CURLM*>& waiting = m_cancel->m_waiting;
    const auto found = std::find(waiting.begin(), waiting.end(), m_multi);
    if (found == waiting.end())
        return;
    *found = waiting.back(); // the order does not matter
    waiting.pop_back();
}
