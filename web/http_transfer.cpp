#include "web/http_transfer.h"

#include <curl/curl.h>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

} // namespace

HttpTransport::HttpTransport() : m_multi(curl_multi_init()) {}

HttpTransport::~HttpTransport()
{
    if (m_multi)
        curl_multi_cleanup(m_multi);
}

HopOutcome HttpTransport::run(const HopRequest& request, ResponseBuffer& body,
                              std::size_t allowance)
{
    HopProgress progress(request, body, allowance);
    if (!valid())
        return progress.outcome;
    const TransferCancelWatch watch(request.cancel, m_multi);
    if (watch.cancelled()) {
        progress.outcome.kind = HttpOutcomeKind::Cancelled;
        return progress.outcome;
    }
    if (!m_handle.start(progress))
        return progress.outcome;
    if (curl_multi_add_handle(m_multi, m_handle.easy()) != CURLM_OK)
        return m_handle.collect(progress);
    drive(progress, watch);
    curl_multi_remove_handle(m_multi, m_handle.easy()); // ends a transfer that is still running
    return m_handle.collect(progress);
}

// Sleeps on the sockets until something moves, libcurl's next timer (curl_multi_poll keeps it),
// the nearest of the hop's own limits, or a cancel's wake-up.
void HttpTransport::drive(HopProgress& progress, const TransferCancelWatch& watch)
{
    for (;;) {
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK)
            return; // the outcome stays Failed
        if (running == 0) {
            m_handle.finish(progress, transferResult());
            return;
        }
        if (watch.cancelled()) {
            progress.outcome.kind = HttpOutcomeKind::Cancelled;
            return;
        }
        const Clock::time_point now = Clock::now();
        Clock::time_point wakeAt;
        if (HopLimitReached(progress, now, wakeAt))
            return;
        const auto wait = std::chrono::ceil<milliseconds>(wakeAt - now);
        curl_multi_poll(m_multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
}

CURLcode HttpTransport::transferResult()
{
    CURLcode result = CURLE_FAILED_INIT; // stands when libcurl reports no result
    int waiting = 0;
    while (const CURLMsg* message = curl_multi_info_read(m_multi, &waiting)) {
        if (message->msg == CURLMSG_DONE && message->easy_handle == m_handle.easy())
            result = message->data.result;
    }
    return result;
}
