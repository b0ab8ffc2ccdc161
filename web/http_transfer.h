#pragma once
// One request and its reply on a libcurl easy handle, driven by a one-handle multi loop.
//
// A hop follows no redirect itself: it reports the reply's status and redirect URL and the client
// decides. The loop enforces what libcurl has no option for: the send timeout (longest pause while
// the body goes out) and the receive timeout (longest wait for reply data), both counted from the
// moment the connection is ready, and the deadline of the whole send. The connect timeout is
// libcurl's own. Between wakes the loop sleeps on the transfer's sockets until the nearest of
// these limits or libcurl's own next timer; a cancel wakes it at once. Bound to one thread at a
// time, like the easy handle.
//
// The handles live as long as the transport. Every hop sets its options again and opens a
// connection of its own, closed when it ends; startOver() between checks also resets the handle
// and forgets its cookies: what one check leaves behind (a half-read reply, a connection, a TLS
// session, cookies, options) never reaches the next. Only the parsed certificate authorities are
// the process's own, shared by every transport (see authority_cache.h).

#include "web/http_outcome.h"
#include "web/proxy_address.h"
#include "web/response_buffer.h"
#include "web/transfer_cancel.h"
#include "web/transfer_limits.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

using CURL = void;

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

class HttpTransport {
  public:
    HttpTransport(); // valid() is false when libcurl could not make its handles
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    bool valid() const { return m_easy && m_multi; }

    // Runs one hop and appends at most `allowance` body bytes to `body`. Blocks until the reply
    // is read, a timeout or the deadline passes, the allowance is used up, or the request's
    // cancel is cancelled (outcome Cancelled; at once when it already was).
    HopOutcome run(const HopRequest& request, ResponseBuffer& body, std::size_t allowance);

    // Resets the handle (curl_easy_reset) and forgets its cookies, so the next hop is sent as by
    // a new transport. Between the hops of one client only the options are set again.
    void startOver();

    struct Progress; // what libcurl's callbacks see of a running hop

  private:
    void configureCommon();
    bool configure(const HopRequest& request, Progress& progress);
    void configureProxy(const std::optional<ProxyAddress>& proxy);
    void drive(const HopRequest& request, Progress& progress, const TransferCancelWatch& watch);
    void finish(const HopRequest& request, Progress& progress);

    CURL* m_easy = nullptr;
    CURLM* m_multi = nullptr;
    std::string m_defaultCaFile;   // libcurl's built-in CA bundle, used unless a test gives its own
    std::string m_defaultCaFolder; // libcurl's built-in hashed CA folder
    bool m_cookieEngineOn = false;
};
