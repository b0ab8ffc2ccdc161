#pragma once
// One hop at a time on one easy handle (hop_handle.h), driven by a one-handle multi loop that
// blocks the calling thread: the transport of a blocking client.
//
// Between wakes the loop sleeps on the transfer's sockets until the nearest of the hop's limits
// or libcurl's own next timer; a cancel wakes it at once. Bound to one thread at a time, like the
// easy handle. The handles live as long as the transport.

#include "web/hop_handle.h"
#include "web/response_buffer.h"
#include "web/transfer_cancel.h"

#include <cstddef>

class HttpTransport {
  public:
    HttpTransport(); // valid() is false when libcurl could not make its handles
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    bool valid() const { return m_handle.valid() && m_multi; }

    // Runs one hop and appends at most `allowance` body bytes to `body`. Blocks until the reply
    // is read, a timeout or the deadline passes, the allowance is used up, or the request's
    // cancel is cancelled (outcome Cancelled; at once when it already was).
    HopOutcome run(const HopRequest& request, ResponseBuffer& body, std::size_t allowance);

    // As HopHandle::startOver: the next hop is sent as by a new transport.
    void startOver() { m_handle.startOver(); }

  private:
    void drive(HopProgress& progress, const TransferCancelWatch& watch);
    [[nodiscard]] CURLcode transferResult();

    HopHandle m_handle;
    CURLM* m_multi = nullptr;
};
