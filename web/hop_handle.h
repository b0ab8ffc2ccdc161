#pragma once
// One request and its reply (a hop) on a libcurl easy handle, whoever drives the transfer: the
// options and callbacks of a hop, the limits that libcurl has no option for, and how the hop
// ended. A blocking transport drives one handle on a multi handle of its own (http_transfer.h);
// the transfer loop drives many on one (transfer_loop.h). Both run every hop through this unit,
// so a hop ends the same way whichever thread waits for it.
//
// A hop follows no redirect itself: it reports the reply's status and redirect URL and the send
// decides (send_hops.h). The driver enforces, with HopLimitReached after every wake, the send
// timeout (longest pause while the body goes out) and the receive timeout (longest wait for reply
// data), both counted from the moment the connection is ready, and the deadline of the whole
// send. The connect timeout is libcurl's own.
//
// Every hop sets its options again and opens a connection of its own, closed when it ends;
// startOver() between sends also resets the handle and forgets its cookies: what one send leaves
// behind (a half-read reply, a connection, a TLS session, cookies, options) never reaches the
// next. Only the parsed certificate authorities are the process's own, shared by every handle
// (see authority_cache.h). Bound to one thread at a time, like the easy handle.

#include "web/http_outcome.h"
#include "web/proxy_address.h"
#include "web/response_buffer.h"
#include "web/transfer_limits.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

class TransferCancel;

struct HopTimeouts {
    int32_t connectMilliseconds = 0;
    int32_t sendMilliseconds = 0;
    int32_t receiveMilliseconds = 0;
};

struct HopRequest {
    std::string url;    // for libcurl: scheme, host, port, and the path its cookie engine matches
    std::string target; // the request target sent on the request line, as it is
    std::string method;
    std::string_view body;             // sent with any method when not empty
    std::vector<std::string> headers;  // sent in this order behind libcurl's own lines
    std::optional<ProxyAddress> proxy; // none: direct
    std::string caFile;                // empty: the system's CA store
    TransferCancel* cancel = nullptr;  // none: only the limits end the hop early
    HopTimeouts timeouts;
    std::chrono::steady_clock::time_point deadline;
};

struct HopOutcome {
    HttpOutcomeKind kind = HttpOutcomeKind::Failed; // how the hop ended
    bool replyBegan = false;                        // a final (not 1xx) status line arrived
    bool headComplete = false;                      // ... and the whole head behind it
    bool stoppedEarly = false; // the allowance, the buffer or the deadline ended the reading
    long status = 0;
    std::string redirectUrl;   // absolute, as libcurl resolved the Location line; empty if none
    std::size_t bodyBytes = 0; // body bytes appended by this hop
};

struct HeaderListFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What libcurl's callbacks see of one running hop. It must stay where it is (the handle points at
// it) from HopHandle::start() to HopHandle::collect().
struct HopProgress {
    using Clock = std::chrono::steady_clock;

    HopProgress(const HopRequest& hop, ResponseBuffer& reply, std::size_t bodyAllowance)
        : request(&hop), body(&reply), allowance(bodyAllowance)
    {
    }

    const HopRequest* request;
    ResponseBuffer* body;
    std::size_t allowance;
    CURL* easy = nullptr;
    HopOutcome outcome;
    bool requestStarted = false; // the connection is ready and the request goes out
    bool tlsBegan = false;       // a TLS handshake has begun (to an https proxy or the origin)
    bool sizeCapReached = false; // the allowance refused body bytes
    bool headCapReached = false; // the head passed MAX_REPLY_HEAD_BYTES
    std::size_t headBytes = 0;
    curl_off_t uploaded = 0;
    Clock::time_point lastActivity;
    // The socket libcurl made last for the hop's connection; it may have been closed since (the
    // loser of two addresses tried at once).
    curl_socket_t socket = CURL_SOCKET_BAD;
    std::unique_ptr<curl_slist, HeaderListFree> headers;
    const std::string* caFile = nullptr;   // the authorities TLS peers are verified against
    const std::string* caFolder = nullptr; // ... and their hashed folder
};

// Applies the limits that libcurl has no option for, after a wake at `now` in which libcurl did
// not end the transfer: true when they end the hop (the outcome's kind says which: the deadline,
// the send or the receive timeout). Otherwise `lookAgainAt` is the latest time to look again. It
// is never too late, whatever libcurl's callbacks change meanwhile: a stall limit that starts
// later (the request becomes ready, the body has gone out) starts no earlier than now plus the
// shorter one, so a driver that does not look after every callback misses none.
[[nodiscard]] bool HopLimitReached(HopProgress& progress, std::chrono::steady_clock::time_point now,
                                   std::chrono::steady_clock::time_point& lookAgainAt);

class HopHandle {
  public:
    HopHandle(); // valid() is false when libcurl could not make the handle
    ~HopHandle();
    HopHandle(const HopHandle&) = delete;
    HopHandle& operator=(const HopHandle&) = delete;

    [[nodiscard]] bool valid() const { return m_easy != nullptr; }
    [[nodiscard]] CURL* easy() const { return m_easy; }

    // Sets every option of the hop and points the callbacks at `progress`. False (the outcome
    // stays Failed) when the header list cannot be made. Then the driver adds the handle to its
    // multi handle.
    [[nodiscard]] bool start(HopProgress& progress);

    // libcurl ended the transfer with `result`: tells how the hop ended, in the outcome's kind.
    // A reply already whole keeps its outcome, whatever the driver would have decided next.
    void finish(HopProgress& progress, CURLcode result) const;

    // Once the handle is out of its multi handle: the reply's status and redirect URL, and the
    // handle no longer points at the progress.
    [[nodiscard]] HopOutcome collect(HopProgress& progress) const;

    // Resets the handle (curl_easy_reset) and forgets its cookies, so the next hop is sent as by
    // a new handle. Between the hops of one send only the options are set again.
    void startOver();

  private:
    void configureCommon();
    void configureProxy(const std::optional<ProxyAddress>& proxy);

    CURL* m_easy = nullptr;
    bool m_cookieEngineOn = false;
};
