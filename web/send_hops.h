#pragma once
// One send of the HTTP client as a chain of hops: the first from the opened URL, each further one
// from a followed redirect. It decides what each hop asks for (target, headers, proxy, timeouts,
// deadline), which replies are kept, and how the send ended; whoever runs the hops (a blocking
// transport, or the transfer loop) only reports how each one ended. So a send ends the same way
// whichever thread waits for it.
//
// Redirects (301, 302, 303, 307, 308 to http or https) are followed, at most MAX_REDIRECTIONS; a
// further redirect is the reply (TooManyRedirects). 303 turns any method but HEAD into a GET
// without a body, 301 and 302 turn a POST into one; the others keep method and body. The pages of
// followed redirects are not kept, and a hop cut off before its reply began, or cancelled, keeps
// no bytes. The reply size cap and the deadline cover all hops together.

#include "web/hop_handle.h"
#include "web/http_client.h"
#include "web/http_outcome.h"
#include "web/proxy_address.h"
#include "web/response_buffer.h"
#include "web/url_split.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class TransferCancel;

// The timeouts of a session, in milliseconds: a new session starts with these, and a send's own
// values replace them only when above 0, for that send and the later ones of the session.
struct SessionTimeouts {
    int32_t connect = 60'000;
    int32_t send = 30'000;
    int32_t receive = 30'000;

    void take(int32_t connectTimeout, int32_t sendTimeout, int32_t receiveTimeout);
};

// What every hop of a send takes from its client.
struct SendSettings {
    std::string proxy;                        // as given; empty: direct
    std::optional<ProxyAddress> proxyAddress; // what `proxy` names; none when it names no proxy
    std::string bypass;                       // hosts reached directly although a proxy is set
    HttpClientLimits limits;
    TransferCancel* cancel = nullptr;
    SessionTimeouts timeouts;

    // Reads `proxy` as a proxy address (proxy_address.h) and keeps both with the bypass list.
    void setProxy(std::string_view proxyText, std::string_view bypassList);
};

class SendHops {
  public:
    // A send of `method` (empty: GET) to `url` (empty host: no URL was split) with `body`. It
    // ends at once, with NotSent, when there is no URL, its scheme is not http or https, or the
    // method is no HTTP token; with ProxyAddressInvalid when a hop would go through a proxy that
    // the settings' text does not name. The kept reply's bytes go into `reply` behind what it
    // holds. `settings`, `body` and `reply` must outlive the send; the deadline starts now.
    SendHops(const SendSettings& settings, const UrlParts& url, std::string_view method,
             std::string_view body, ResponseBuffer& reply);

    // The hop to run next; nullptr once the send has ended. Valid until hopEnded().
    [[nodiscard]] const HopRequest* hop() const { return m_request ? &*m_request : nullptr; }
    // How many body bytes the hop may still append to the reply.
    [[nodiscard]] std::size_t allowance() const { return m_allowance; }
    // The hop ended so: the send ends, or the next hop is made.
    void hopEnded(const HopOutcome& outcome);
    // How the send ended, once hop() is nullptr.
    [[nodiscard]] const HttpOutcome& outcome() const { return m_result; }

  private:
    // What one hop asks for; a redirect makes the next one.
    struct Hop {
        UrlParts url;
        std::string method;
        std::string_view body;
    };

    void beginHop();
    [[nodiscard]] bool goesThroughProxy(const UrlParts& url) const;
    [[nodiscard]] HopRequest hopRequest() const;
    [[nodiscard]] static std::optional<Hop> redirectedHop(const Hop& hop,
                                                          const HopOutcome& outcome);

    const SendSettings& m_settings;
    ResponseBuffer& m_reply;
    Hop m_hop;
    std::optional<HopRequest> m_request;
    std::chrono::steady_clock::time_point m_deadline;
    std::size_t m_allowance = 0; // for all hops together
    std::size_t m_hopStart = 0;  // the reply's size when the hop began
    int m_redirects = 0;
    HttpOutcome m_result;
};
