#pragma once
// A synchronous HTTP/HTTPS client on one libcurl easy handle, bound to the thread that made it.
//
// Calling order: construction, HttpClient_SetProxy, HttpClient_Open, HttpClient_Send,
// HttpClient_GetResponseBody, destruction. Open and Send from any thread but the owner are the
// fatal usage error "WEB客户不能跨线程使用。" (see fatal_error.h). Texts are byte strings, passed
// to libcurl unchanged, except that a space, line break or other control byte in the request
// target is percent-encoded, as it would otherwise end the request line. Every request sets its
// proxy explicitly, so no environment variable changes it, and a proxy that is set but unusable
// fails the request instead of going direct.

#include "web/http_outcome.h"
#include "web/transfer_limits.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The common value for web browsers.
inline constexpr int MAX_REDIRECTIONS = 20;

// Caps and trust settings; tests make the caps smaller and point TLS at their own CA.
struct HttpClientLimits {
    std::size_t maxReplyBytes = MAX_REPLY_BYTES;
    int32_t maxSendMilliseconds = MAX_SEND_MILLISECONDS;
    std::string caFile; // empty: the system's CA store
};

struct HttpClientState;
class TransferCancel;

class HttpClient {
  public:
    HttpClient(); // records the calling thread as owner
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    std::unique_ptr<HttpClientState> state;
};

// Stores the proxy and bypass list (empty: not set). An empty proxy means direct access; any
// other text is read as a proxy address (see proxy_address.h: HTTP, HTTPS and SOCKS proxies,
// with or without credentials) and, if it names none or is unusable, fails the request. Hosts on
// the bypass list (see proxy_bypass.h) are reached directly. Closes the open session, so the next
// request uses the new setting. No thread test.
void HttpClient_SetProxy(HttpClient& client, std::string_view proxy = {},
                         std::string_view bypass = {});

// Splits the URL and starts a new session. False, with nothing changed, when the URL cannot be
// split; a successful split empties the reply body.
[[nodiscard]] bool HttpClient_Open(HttpClient& client, std::string_view method,
                                   std::string_view url);

// Sends the opened request (the body with any method when not empty) and appends the reply body.
// Timeouts in milliseconds; 0 or below leaves the session's earlier value (a session starts with
// 60 s, 30 s and 30 s). The receive timeout is the longest wait for reply data, so a slow but
// steady reply completes. False when the request could not be sent (no session, no host, not
// http or https, a method that is no HTTP token, connect or send failed, timeout before the
// reply); true once a reply began, whatever its status, also when reading it stopped early
// (a timeout, the connection lost, or a cap: the body then holds what was read).
//
// Redirects (301, 302, 303, 307, 308 to http or https) are followed, at most MAX_REDIRECTIONS;
// a further redirect is the reply. Every hop has its own Host line and gets only its own host's
// cookies; the pages of followed redirects are not kept. The caps cover all hops together.
[[nodiscard]] bool HttpClient_Send(HttpClient& client, std::string_view body,
                                   int32_t connectTimeout, int32_t sendTimeout,
                                   int32_t receiveTimeout);

// How the last HttpClient_Send ended (NotSent before the first). Its status is not 0 exactly when
// the send returned true. No thread test.
[[nodiscard]] HttpOutcome HttpClient_LastOutcome(const HttpClient& client);

// A copy of the reply bytes collected since the last successful Open. No thread test.
[[nodiscard]] std::string HttpClient_GetResponseBody(const HttpClient& client);

// Applies to the following sends, across Open and SetProxy. No thread test.
void HttpClient_SetLimits(HttpClient& client, const HttpClientLimits& limits);

// The following sends run under `cancel` (nullptr: none), across Open and SetProxy; it must
// outlive them. A send under a cancel that is cancelled before it starts, or while it connects,
// shakes hands with a proxy or a TLS peer, sends, or waits for or reads the reply, ends within
// milliseconds with the outcome Cancelled and false, and keeps no reply bytes. A reply already
// read whole when the cancel comes keeps its own outcome. No thread test.
void HttpClient_SetCancel(HttpClient& client, TransferCancel* cancel);

// Makes the client as a newly constructed one, owned by the calling thread (no proxy, URL, reply,
// limits, cancel or cookies), but keeps its libcurl handles, so a thread that runs check after
// check does not make and tear them down every time. Every send opens connections of its own
// either way. No thread test.
void HttpClient_Renew(HttpClient& client);

// Call once on the main thread before any worker starts (curl_global_init). Later calls do
// nothing; construction calls it as well, for programs and tests that did not.
void HttpClient_GlobalInit();
