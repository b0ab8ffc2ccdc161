/*
 * Cuts URLs and authorities into their parts. `SplitUrl` isolates the authority, drops the user
 * info, and leaves host and port to `SplitHostPort` and `ParsePortNumber`, which the proxy parser
 * uses as well. The request target is taken separately from the full URL text. Failures come back
 * as an empty optional, never as a partly filled result.
 */
#include "web/url_split.h"

#include "web/ascii_case.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace {

// A scheme with its platform number and the port used when the URL names none; 0 means it has no
// default.
struct KnownScheme {
    std::string_view name;
    int32_t kind;
    uint16_t defaultPort;
};

constexpr std::array<KnownScheme, 11> KNOWN_SCHEMES = {{
    {"ftp", SCHEME_KIND_FTP, 21},
    {"gopher", SCHEME_KIND_GOPHER, 70},
    {"http", SCHEME_KIND_HTTP, 80},
    {"https", SCHEME_KIND_HTTPS, 443},
    {"file", SCHEME_KIND_FILE, 0},
    {"news", SCHEME_KIND_NEWS, 0},
    {"mailto", SCHEME_KIND_MAILTO, 0},
    {"socks", SCHEME_KIND_SOCKS, 1080},
    {"javascript", SCHEME_KIND_JAVASCRIPT, 0},
    {"vbscript", SCHEME_KIND_VBSCRIPT, 0},
    {"res", SCHEME_KIND_RES, 0},
}};

// A letter first, then letters, digits, "+", "-" or ".". The empty test must come first, since
// `front()` needs a character.
bool isSchemeName(std::string_view scheme)
{
    if (scheme.empty() || scheme.size() > MAX_URL_SCHEME_LENGTH ||
        !std::isalpha(static_cast<unsigned char>(scheme.front())))
        return false;
    return std::all_of(scheme.begin(), scheme.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

KnownScheme schemeOf(std::string_view scheme)
{
    for (const KnownScheme& known : KNOWN_SCHEMES) {
        if (EqualsIgnoringAsciiCase(known.name, scheme))
            return known;
    }
    return {scheme, SCHEME_KIND_UNKNOWN, 0};
}

bool isHostByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
}

// Port text behind the host's colon: empty gives `defaultPort`.
std::optional<uint16_t> parsePort(std::string_view text, uint16_t defaultPort)
{
    if (text.empty())
        return defaultPort;
    return ParsePortNumber(text);
}

} // namespace

std::optional<UrlParts> SplitUrl(std::string_view url)
{
    const std::size_t separator = url.find("://");
    if (separator == std::string_view::npos || !isSchemeName(url.substr(0, separator)))
        return std::nullopt;
    const KnownScheme scheme = schemeOf(url.substr(0, separator));

    const std::string_view afterScheme = url.substr(separator + 3);
    const std::size_t authorityEnd = std::min(afterScheme.find_first_of("/?#"), afterScheme.size());
    std::string_view authority = afterScheme.substr(0, authorityEnd);
    if (afterScheme.size() - authorityEnd > MAX_URL_PATH_LENGTH)
        return std::nullopt;
    const std::size_t userInfoEnd = authority.rfind('@');
    if (userInfoEnd != std::string_view::npos)
        authority.remove_prefix(userInfoEnd + 1);

    const auto hostPort = SplitHostPort(authority);
    if (!hostPort)
        return std::nullopt;
    const auto [host, portText] = *hostPort;
    if (host.empty() || host.size() > MAX_URL_HOST_LENGTH ||
        !std::all_of(host.begin(), host.end(), isHostByte))
        return std::nullopt;
    const std::optional<uint16_t> port = parsePort(portText, scheme.defaultPort);
    if (!port)
        return std::nullopt;

    UrlParts parts;
    parts.schemeKind = scheme.kind;
    parts.host = std::string(host);
    parts.port = *port;
    parts.requestTarget = RequestTarget(url);
    return parts;
}

std::string RequestTarget(std::string_view url)
{
    const std::size_t first = url.find('/');
    if (first == std::string_view::npos)
        return "/";
    const std::size_t start = url.find('/', first + 2);
    if (start == std::string_view::npos)
        return "/";
    return std::string(url.substr(start));
}

std::optional<uint16_t> ParsePortNumber(std::string_view text)
{
    // Checking the digits first rules out signs, blanks and trailing text. Leading zeros are
    // allowed, so "0080" is 80.
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for `unsigned` comes back as an error; smaller ones such as 65536 are
    // caught by the range test before the narrowing cast.
    if (error != std::errc() || end != text.data() + text.size() || value == 0 || value > 65535)
        return std::nullopt;
    return static_cast<uint16_t>(value);
}

std::optional<std::pair<std::string_view, std::string_view>>
SplitHostPort(std::string_view authority)
{
    // Brackets are handled first because the literal has colons of its own: "[::1]:8080" gives
    // "[::1]" and "8080". The returned parts are views, so the caller's text must outlive them.
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view rest = authority.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
        return std::pair{authority.substr(0, close + 1), rest.empty() ? rest : rest.substr(1)};
    }
    const std::size_t colon = authority.find(':');
    if (colon == std::string_view::npos)
        return std::pair{authority, std::string_view()};
    // Later colons stay in the second part: "h:1:u:p" gives "1:u:p", from which
    // `ParseProxyAddress` reads the credentials.
    return std::pair{authority.substr(0, colon), authority.substr(colon + 1)};
}
