#include "web/send_hops.h"

#include "web/ascii_case.h"
#include "web/proxy_bypass.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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

bool isRedirect(long status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::vector<std::string> headerLines(const std::string& host, std::string_view method,
                                     std::string_view body)
{
    std::vector<std::string> lines{"Accept: */*", "Host: " + host};
    if (isPost(method)) {
        lines.emplace_back("Content-Type: application/x-www-form-urlencoded");
        if (!body.empty())
            lines.push_back("Content-Length: " + std::to_string(body.size()));
        lines.emplace_back("Cache-Control: no-cache");
    } else if (!body.empty()) {
        lines.emplace_back("Content-Type:"); // no form type of libcurl's own beside a body
    }
    lines.emplace_back("Expect:"); // the body goes out at once, never after a 100 Continue
    return lines;
}

} // namespace

void SessionTimeouts::take(int32_t connectTimeout, int32_t sendTimeout, int32_t receiveTimeout)
{
    if (connectTimeout > 0)
        connect = connectTimeout;
    if (receiveTimeout > 0)
        receive = receiveTimeout;
    if (sendTimeout > 0)
        send = sendTimeout;
}

void SendSettings::setProxy(std::string_view proxyText, std::string_view bypassList)
{
    proxy = std::string(proxyText);
    proxyAddress = ParseProxyAddress(proxyText);
    bypass = std::string(bypassList);
}

SendHops::SendHops(const SendSettings& settings, const UrlParts& url, std::string_view method,
                   std::string_view body, ResponseBuffer& reply)
    : m_settings(settings), m_reply(reply)
{
    if (url.host.empty())
        return;
    m_hop = Hop{url, method.empty() ? "GET" : std::string(method), body};
    if (!isHttpScheme(m_hop.url.schemeKind) || !isToken(m_hop.method))
        return;
    m_deadline = Clock::now() + std::chrono::milliseconds(
                                    std::max<int32_t>(1, settings.limits.maxSendMilliseconds));
    m_allowance = settings.limits.maxReplyBytes;
    beginHop();
}

void SendHops::beginHop()
{
    if (goesThroughProxy(m_hop.url) && !m_settings.proxyAddress) {
        // Never direct instead: that would say nothing about the proxy.
        m_result.kind = HttpOutcomeKind::ProxyAddressInvalid;
        return;
    }
    m_request = hopRequest();
    m_hopStart = m_reply.size();
}

void SendHops::hopEnded(const HopOutcome& outcome)
{
    m_request.reset();
    m_allowance -= outcome.bodyBytes;
    m_result.kind = outcome.kind;
    // A cut-off reply is no reply: what came of it must not count as what the proxy gave.
    if (!outcome.replyBegan || outcome.kind == HttpOutcomeKind::Cancelled) {
        m_reply.truncate(m_hopStart);
        return;
    }
    m_result.status = static_cast<int32_t>(outcome.status);
    std::optional<Hop> next;
    if (!outcome.stoppedEarly)
        next = redirectedHop(m_hop, outcome);
    if (next && m_redirects >= MAX_REDIRECTIONS) {
        m_result.kind = HttpOutcomeKind::TooManyRedirects; // a loop, most likely
        return;
    }
    if (!next)
        return;
    m_reply.truncate(m_hopStart); // a followed redirect's own page is not the reply
    m_hop = std::move(*next);
    ++m_redirects;
    m_result = HttpOutcome{};
    m_result.redirectHost = m_hop.url.host;
    beginHop();
}

bool SendHops::goesThroughProxy(const UrlParts& url) const
{
    return !m_settings.proxy.empty() && !BypassesProxy(m_settings.bypass, url.host);
}

// Only for a hop that goes through a proxy that the settings' text names, or directly.
HopRequest SendHops::hopRequest() const
{
    const UrlParts& url = m_hop.url;
    const bool https = url.schemeKind == SCHEME_KIND_HTTPS;
    const bool proxied = goesThroughProxy(url);
    HopRequest request;
    request.url = (https ? "https://" : "http://") + url.host + ":" + std::to_string(url.port) +
                  curlPath(url.requestTarget);
    request.target = wireTarget(url.requestTarget);
    if (proxied && !https && TakesAbsoluteTarget(m_settings.proxyAddress->kind)) {
        const std::string port = url.port == 80 ? "" : ":" + std::to_string(url.port);
        request.target = "http://" + url.host + port + request.target;
    }
    request.method = m_hop.method;
    request.body = m_hop.body;
    request.headers = headerLines(url.host, m_hop.method, m_hop.body);
    if (proxied)
        request.proxy = m_settings.proxyAddress;
    request.caFile = m_settings.limits.caFile;
    request.cancel = m_settings.cancel;
    const SessionTimeouts& timeouts = m_settings.timeouts;
    request.timeouts = {timeouts.connect, timeouts.send, timeouts.receive};
    request.deadline = m_deadline;
    return request;
}

// The hop a followed redirect leads to, or nothing when this reply is the one to keep.
std::optional<SendHops::Hop> SendHops::redirectedHop(const Hop& hop, const HopOutcome& outcome)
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
