#include "web/http_client.h"

#include "web/ascii_case.h"
#include "web/descriptor_table.h"
#include "web/fatal_error.h"
#include "web/http_transfer.h"
#include "web/proxy_address.h"
#include "web/proxy_bypass.h"
#include "web/response_buffer.h"
#include "web/url_split.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// The values a new session starts with, before a send sets its own.
constexpr int32_t DEFAULT_CONNECT_TIMEOUT_MILLISECONDS = 60'000;
constexpr int32_t DEFAULT_SEND_TIMEOUT_MILLISECONDS = 30'000;
constexpr int32_t DEFAULT_RECEIVE_TIMEOUT_MILLISECONDS = 30'000;

constexpr std::string_view THREAD_MISUSE_MESSAGE = "WEB客户不能跨线程使用。";

bool isPost(std::string_view method)
{
    return EqualsIgnoringAsciiCase(method, "POST");
}

// A method goes onto the request line as it is, so it must be an HTTP token: a space or a line
// break in it would change the request.
bool isToken(std::string_view method)
{
    constexpr std::string_view SYMBOLS = "!#$%&'*+-.^_`|~";
    return !method.empty() && std::all_of(method.begin(), method.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) ||
               SYMBOLS.find(c) != std::string_view::npos;
    });
}

bool isHttpScheme(int32_t schemeKind)
{
    return schemeKind == SCHEME_KIND_HTTP || schemeKind == SCHEME_KIND_HTTPS;
}

// Percent-encodes the bytes `mustEncode` picks, leaving every other byte as it is.
template <typename Predicate> std::string percentEncode(std::string_view text, Predicate mustEncode)
{
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (mustEncode(byte)) {
            encoded += '%';
            encoded += HEX[byte >> 4];
            encoded += HEX[byte & 0x0F];
        } else {
            encoded += c;
        }
    }
    return encoded;
}

// The target goes out as written, except for bytes that would break the request line (space,
// line break, zero byte).
std::string wireTarget(std::string_view target)
{
    return percentEncode(target, [](unsigned char byte) { return byte <= 0x20 || byte == 0x7F; });
}

// libcurl parses its URL, and its cookie engine matches the path: no fragment, and only bytes
// its parser takes.
std::string curlPath(std::string_view target)
{
    constexpr std::string_view UNSAFE = "\"<>\\^`{|}";
    return percentEncode(target.substr(0, target.find('#')), [&](unsigned char byte) {
        return byte <= 0x20 || byte >= 0x7F ||
               UNSAFE.find(static_cast<char>(byte)) != std::string_view::npos;
    });
}

struct Timeouts {
    int32_t connect = DEFAULT_CONNECT_TIMEOUT_MILLISECONDS;
    int32_t send = DEFAULT_SEND_TIMEOUT_MILLISECONDS;
    int32_t receive = DEFAULT_RECEIVE_TIMEOUT_MILLISECONDS;
};

// What one hop of a send asks for; a redirect makes the next one.
struct Hop {
    UrlParts url;
    std::string method;
    std::string_view body;
};

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

} // namespace

struct HttpClientState {
    std::thread::id owner = std::this_thread::get_id();
    std::string proxy;                        // empty: direct
    std::optional<ProxyAddress> proxyAddress; // what `proxy` names; none when it names no proxy
    std::string bypass;                       // hosts reached directly although a proxy is set
    std::string method;
    UrlParts url; // empty host and scheme kind 0 before the first successful split
    ResponseBuffer body;
    HttpClientLimits limits;
    TransferCancel* cancel = nullptr;
    // Made once with the client; HttpClient_Renew keeps it and resets everything else.
    std::unique_ptr<HttpTransport> transport;

    // The session stands for the platform's internet handle: it carries the timeouts.
    bool sessionOpen = false;
    Timeouts timeouts;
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
    state.timeouts = Timeouts();
    return state.sessionOpen;
}

std::vector<std::string> headerLines(const Hop& hop)
{
    std::vector<std::string> lines{"Accept: */*", "Host: " + hop.url.host};
    if (isPost(hop.method)) {
        lines.emplace_back("Content-Type: application/x-www-form-urlencoded");
        if (!hop.body.empty())
            lines.push_back("Content-Length: " + std::to_string(hop.body.size()));
        lines.emplace_back("Cache-Control: no-cache");
    } else if (!hop.body.empty()) {
        lines.emplace_back("Content-Type:"); // no form type of libcurl's own beside a body
    }
    lines.emplace_back("Expect:"); // the body goes out at once, never after a 100 Continue
    return lines;
}

bool goesThroughProxy(const HttpClientState& state, const UrlParts& url)
{
    return !state.proxy.empty() && !BypassesProxy(state.bypass, url.host);
}

// Only for a hop that goes through a proxy that `state.proxy` names, or directly.
HopRequest hopRequest(const HttpClientState& state, const Hop& hop, Clock::time_point deadline)
{
    const UrlParts& url = hop.url;
    const bool https = url.schemeKind == SCHEME_KIND_HTTPS;
    const bool proxied = goesThroughProxy(state, url);
    HopRequest request;
    request.url = (https ? "https://" : "http://") + url.host + ":" + std::to_string(url.port) +
                  curlPath(url.requestTarget);
    request.target = wireTarget(url.requestTarget);
    if (proxied && !https && TakesAbsoluteTarget(state.proxyAddress->kind)) {
        const std::string port = url.port == 80 ? "" : ":" + std::to_string(url.port);
        request.target = "http://" + url.host + port + request.target;
    }
    request.method = hop.method;
    request.body = hop.body;
    request.headers = headerLines(hop);
    if (proxied)
        request.proxy = state.proxyAddress;
    request.caFile = state.limits.caFile;
    request.cancel = state.cancel;
    request.timeouts = {state.timeouts.connect, state.timeouts.send, state.timeouts.receive};
    request.deadline = deadline;
    return request;
}

// The hop a followed redirect leads to, or nothing when this reply is the one to keep.
std::optional<Hop> redirectedHop(const Hop& hop, const HopOutcome& outcome)
{
    if (!outcome.headComplete || !isRedirect(outcome.status) || outcome.redirectUrl.empty())
        return std::nullopt;
    const std::string_view location(outcome.redirectUrl);
    std::optional<UrlParts> url = SplitUrl(location.substr(0, location.find('#')));
    if (!url || !isHttpScheme(url->schemeKind))
        return std::nullopt;
    Hop next{std::move(*url), hop.method, hop.body};
    const bool becomesGet =
        outcome.status == 303 ? hop.method != "HEAD" : outcome.status <= 302 && isPost(hop.method);
    if (becomesGet) {
        next.method = "GET";
        next.body = {};
    }
    return next;
}

// Sends the hops and says how the send ended; the body holds the kept reply's bytes.
HttpOutcome sendHops(HttpClientState& state, std::string_view body)
{
    HttpOutcome result;
    if (state.url.host.empty())
        return result;
    Hop hop{state.url, state.method.empty() ? "GET" : state.method, body};
    if (!isHttpScheme(hop.url.schemeKind) || !isToken(hop.method))
        return result;
    const Clock::time_point deadline =
        Clock::now() +
        std::chrono::milliseconds(std::max<int32_t>(1, state.limits.maxSendMilliseconds));
    std::size_t allowance = state.limits.maxReplyBytes; // for all hops together
    for (int redirects = 0;; ++redirects) {
        if (goesThroughProxy(state, hop.url) && !state.proxyAddress) {
            // Never direct instead: that would say nothing about the proxy.
            result.kind = HttpOutcomeKind::ProxyAddressInvalid;
            return result;
        }
        const HopRequest request = hopRequest(state, hop, deadline);
        const std::size_t hopStart = state.body.size();
        const HopOutcome outcome = state.transport->run(request, state.body, allowance);
        allowance -= outcome.bodyBytes;
        result.kind = outcome.kind;
        // A cut-off reply is no reply: what came of it must not count as what the proxy gave.
        if (!outcome.replyBegan || outcome.kind == HttpOutcomeKind::Cancelled) {
            state.body.truncate(hopStart);
            return result;
        }
        result.status = static_cast<int32_t>(outcome.status);
        std::optional<Hop> next;
        if (!outcome.stoppedEarly && redirects < MAX_REDIRECTIONS)
            next = redirectedHop(hop, outcome);
        if (!next)
            return result;
        state.body.truncate(hopStart); // a followed redirect's own page is not the reply
        hop = std::move(*next);
        result = HttpOutcome{};
        result.redirectHost = hop.url.host;
    }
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
    state.proxy = std::string(proxy);
    state.proxyAddress = ParseProxyAddress(proxy);
    state.bypass = std::string(bypass);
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
    if (connectTimeout > 0)
        state.timeouts.connect = connectTimeout;
    if (receiveTimeout > 0)
        state.timeouts.receive = receiveTimeout;
    if (sendTimeout > 0)
        state.timeouts.send = sendTimeout;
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
    client.state->limits = limits;
}

void HttpClient_SetCancel(HttpClient& client, TransferCancel* cancel)
{
    client.state->cancel = cancel;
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
