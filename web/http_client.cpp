#include "web/http_client.h"

#include "web/descriptor_table.h"
#include "web/fatal_error.h"
#include "web/http_transfer.h"
#include "web/response_buffer.h"
#include "web/send_hops.h"
#include "web/url_split.h"

#include <curl/curl.h>

#include <mutex>
#include <optional>
#include <thread>

namespace {

constexpr std::string_view THREAD_MISUSE_MESSAGE = "WEB客户不能跨线程使用。";

} // namespace

struct HttpClientState {
    std::thread::id owner = std::this_thread::get_id();
    std::string method;
    UrlParts url; // empty host and scheme kind 0 before the first successful split
    ResponseBuffer body;
    // The proxy, limits and cancel as set; the session's timeouts while it is open.
    SendSettings send;
    // Made once with the client; HttpClient_Renew keeps it and resets everything else.
    std::unique_ptr<HttpTransport> transport;

    // The session stands for the platform's internet handle: it carries the timeouts.
    bool sessionOpen = false;
    HttpOutcome lastOutcome;
};

namespace {

void requireOwner(const HttpClientState& state)
{
    if (std::this_thread::get_id() != state.owner)
        RaiseFatalError(std::string(THREAD_MISUSE_MESSAGE));
}

bool openSession(HttpClientState& state)
{
    state.sessionOpen = state.transport->valid();
    state.send.timeouts = SessionTimeouts();
    return state.sessionOpen;
}

// Runs the hops on this thread and says how the send ended; the body holds the kept reply's bytes.
HttpOutcome sendHops(HttpClientState& state, std::string_view body)
{
    SendHops send(state.send, state.url, state.method, body, state.body);
    while (const HopRequest* hop = send.hop())
        send.hopEnded(state.transport->run(*hop, state.body, send.allowance()));
    return send.outcome();
}

} // namespace

HttpClient::HttpClient()
{
    HttpClient_GlobalInit();
    // The first client of a run comes with its workers' first sockets.
    GrowDescriptorTableOnce();
    state = std::make_unique<HttpClientState>();
    state->transport = std::make_unique<HttpTransport>();
}

HttpClient::~HttpClient() = default;

void HttpClient_SetProxy(HttpClient& client, std::string_view proxy, std::string_view bypass)
{
    HttpClientState& state = *client.state;
    state.send.setProxy(proxy, bypass);
    state.sessionOpen = false;
}

bool HttpClient_Open(HttpClient& client, std::string_view method, std::string_view url)
{
    HttpClientState& state = *client.state;
    requireOwner(state);
    std::optional<UrlParts> parts = SplitUrl(url);
    if (!parts)
        return false;
    if (state.body.size() > 0)
        state.body.reset();
    state.url = std::move(*parts);
    state.method = std::string(method);
    return openSession(state);
}

bool HttpClient_Send(HttpClient& client, std::string_view body, int32_t connectTimeout,
                     int32_t sendTimeout, int32_t receiveTimeout)
{
    HttpClientState& state = *client.state;
    requireOwner(state);
    if (!state.sessionOpen && !openSession(state)) {
        state.lastOutcome = HttpOutcome{};
        return false;
    }
    state.send.timeouts.take(connectTimeout, sendTimeout, receiveTimeout);
    state.lastOutcome = sendHops(state, body);
    return state.lastOutcome.status != 0;
}

std::string HttpClient_GetResponseBody(const HttpClient& client)
{
    return std::string(client.state->body.view());
}

HttpOutcome HttpClient_LastOutcome(const HttpClient& client)
{
    return client.state->lastOutcome;
}

void HttpClient_SetLimits(HttpClient& client, const HttpClientLimits& limits)
{
    client.state->send.limits = limits;
}

void HttpClient_SetCancel(HttpClient& client, TransferCancel* cancel)
{
    client.state->send.cancel = cancel;
}

void HttpClient_Renew(HttpClient& client)
{
    auto renewed = std::make_unique<HttpClientState>();
    renewed->transport = std::move(client.state->transport);
    renewed->transport->startOver();
    client.state = std::move(renewed);
}

void HttpClient_GlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
