#pragma once
// Many fetches at once on one thread: a libcurl multi handle with many easy handles, woken by
// epoll on their sockets, instead of one thread blocked in each send. Each fetch ends exactly as
// a GET on a renewed HttpClient would (HttpClient_Renew, SetCancel, SetLimits, SetProxy, Open,
// Send, then LastOutcome and GetResponseBody): the same outcome, status, redirect host and body,
// the same timeouts, caps, redirects and cancel; only the thread that waits differs. Both run
// their hops through the same code (send_hops.h, hop_handle.h).
//
// Each fetch has an easy handle of its own for its life (a reset one, maybe used before), so its
// cookies go from hop to hop of the fetch and never to another fetch; no connection, TLS session
// or looked-up name is shared between fetches. A cancel wakes the loop once, however many of its
// fetches run under it, and ends them within milliseconds.

#include "web/http_client.h"
#include "web/http_outcome.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TransferCancel;

// What one fetch asks for: the settings a check gives its client before a send.
struct LoopFetch {
    std::string url;   // fetched with GET
    std::string proxy; // as HttpClient_SetProxy takes it; empty: direct
    HttpClientLimits limits;
    TransferCancel* cancel = nullptr; // must outlive the fetch
    // As HttpClient_Send takes them: 0 or below leaves a new session's value.
    int32_t connectTimeout = 0;
    int32_t sendTimeout = 0;
    int32_t receiveTimeout = 0;
};

struct LoopFetched {
    HttpOutcome outcome;
    std::string body; // the kept reply's bytes, as HttpClient_GetResponseBody gives them
};

// Runs on the loop's thread, once per fetch, when it ends. It may start further fetches on the
// same loop (they begin with the loop's next turn); it must not destroy the loop, block, or
// throw: every other fetch of the loop waits while it runs.
using LoopFetchDone = std::function<void(LoopFetched)>;

// The same fetch sent on a blocking client, renewed first, by the calling thread, which must own
// the client and waits for the end: what a pool worker's check does instead of a loop's.
[[nodiscard]] LoopFetched FetchOnClient(HttpClient& client, const LoopFetch& order);

struct TransferLoopState;

class TransferLoop {
  public:
    TransferLoop(); // starts the loop's thread; valid() is false when it could not
    // Ends every fetch still under way or queued as Cancelled, with no reply (each `done` runs,
    // on the loop's thread, before this returns; a fetch that one of them starts ends so too),
    // then joins the thread.
    ~TransferLoop();
    TransferLoop(const TransferLoop&) = delete;
    TransferLoop& operator=(const TransferLoop&) = delete;

    [[nodiscard]] bool valid() const;

    // Any thread, also from a `done`, but not racing the destructor. Never blocks on the network.
    // When the loop is not valid(), `done` runs at once on the calling thread with NotSent, as a
    // client that could not open its session would end.
    void fetch(LoopFetch order, LoopFetchDone done);

    // Fetches queued or under way: taken by fetch(), their `done` not yet returned.
    [[nodiscard]] std::size_t fetchesUnderWay() const;

  private:
    std::unique_ptr<TransferLoopState> m_state;
};
