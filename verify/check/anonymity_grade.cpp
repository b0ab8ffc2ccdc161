#include "verify/check/anonymity_grade.h"

#include <algorithm>
#include <array>

namespace {

// Headers that proxies add to the requests they carry.
constexpr std::array<std::string_view, 22> PROXY_HEADERS{
    "via",
    "forwarded",
    "forwarded-for",
    "x-forwarded",
    "x-forwarded-for",
    "x-forwarded-host",
    "x-forwarded-proto",
    "x-forwarded-server",
    "x-real-ip",
    "client-ip",
    "x-client-ip",
    "true-client-ip",
    "x-cluster-client-ip",
    "x-originating-ip",
    "x-remote-ip",
    "x-remote-addr",
    "x-proxy-id",
    "proxy-connection",
    "proxy-agent",
    "x-bluecoat-via",
    "x-proxy-connection",
    "x-host",
};

// The check's own request sends these (the HTTP client's lines, with libcurl's): a value of one
// of them that names the user's address (a judge on the user's own host, in Host) came from the
// user, not from the proxy.
constexpr std::array<std::string_view, 7> OWN_REQUEST_HEADERS{
    "host",         "user-agent",     "accept",          "cache-control",
    "content-type", "content-length", "accept-encoding",
};

bool isOwnRequestHeader(std::string_view name)
{
    return std::find(OWN_REQUEST_HEADERS.begin(), OWN_REQUEST_HEADERS.end(), name) !=
           OWN_REQUEST_HEADERS.end();
}

} // namespace

bool IsProxyHeader(std::string_view name)
{
    return std::find(PROXY_HEADERS.begin(), PROXY_HEADERS.end(), name) != PROXY_HEADERS.end();
}

Anonymity GradeAnonymity(const JudgeReply& reply, const IpAddress& ownAddress)
{
    bool announced = false;
    for (const JudgeHeader& header : reply.headers) {
        if (isOwnRequestHeader(header.name))
            continue;
        if (TextNamesAddress(header.value, ownAddress))
            return Anonymity::Transparent;
        announced = announced || IsProxyHeader(header.name);
    }
    return announced ? Anonymity::Anonymous : Anonymity::Elite;
}
