#include "web/proxy_address.h"

#include "web/ascii_case.h"
#include "web/url_split.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace {

// One spelling of a scheme and the kind it selects. Several spellings may share a kind, so the
// order of the rows matters when going from kind to name.
struct SchemeName {
    std::string_view name;
    ProxyKind kind;
};

// The first name of a kind is the one libcurl is given.
constexpr std::array<SchemeName, 7> SCHEMES = {{
    {"http", ProxyKind::Http},
    {"https", ProxyKind::Https},
    {"socks4", ProxyKind::Socks4},
    {"socks4a", ProxyKind::Socks4a},
    {"socks5", ProxyKind::Socks5},
    {"socks5h", ProxyKind::Socks5Hostname},
    {"socks", ProxyKind::Socks4}, // libcurl's own name for SOCKS4
}};

std::optional<ProxyKind> kindOf(std::string_view scheme)
{
    for (const SchemeName& known : SCHEMES) {
        if (EqualsIgnoringAsciiCase(known.name, scheme))
            return known.kind;
    }
    return std::nullopt;
}

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view BLANKS = " \t";
    // For " h:1 " the first kept index is 1 and the last is 3, so 3 - 1 + 1 = 3 characters remain.
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

// A host name byte: no blank, control byte or URL delimiter, which libcurl would read otherwise.
bool isHostByte(char c)
{
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
    // fail the test against 0x20.
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F &&
           std::string_view("/?#@[]\\:").find(c) == std::string_view::npos;
}

bool isValidHost(std::string_view host)
{
    if (host.size() > MAX_URL_HOST_LENGTH)
        return false;
    // `SplitHostPort` hands over a bracketed host only with its closing bracket, so cutting one
    // character from each end leaves the literal. Only its characters are checked, not whether
    // they form a real address.
    if (host.starts_with('[')) {
        const std::string_view inner = host.substr(1, host.size() - 2);
        return !inner.empty() && std::all_of(inner.begin(), inner.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
        });
    }
    return !host.empty() && std::all_of(host.begin(), host.end(), isHostByte);
}

// Credentials go to libcurl as C strings and into protocol fields: no zero or other control byte.
bool isValidCredential(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte != 0x7F;
    });
}

// The value of one hex digit, or -1 for any other character; `percentDecoded` relies on the
// negative result to tell that no escape starts there.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%XX" escapes decoded; a "%" that starts none stays as it is.
std::string percentDecoded(std::string_view text)
{
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, hence the bound on i + 2. In "p%40ss" the digits 4
        // and 0 give 4 * 16 + 0 = 64, which is "@". The output is not scanned again, so "%2540"
        // becomes "%40" and stays so.
        if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
            hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// "user:password" (the password optional), split at the first colon.
void splitCredentials(std::string_view credentials, ProxyAddress& address)
{
    // Without a colon, `substr` with npos takes the whole text as the user name and the password
    // stays empty.
    const std::size_t colon = credentials.find(':');
    address.user = std::string(credentials.substr(0, colon));
    if (colon != std::string_view::npos)
        address.password = std::string(credentials.substr(colon + 1));
}

} // namespace

std::string_view ProxySchemeName(ProxyKind kind)
{
    for (const SchemeName& known : SCHEMES) {
        if (known.kind == kind)
            return known.name;
    }
    return "http";
}

std::optional<ProxyAddress> ParseProxyAddress(std::string_view text)
{
    text = trimmed(text);
    ProxyAddress address;
    if (const std::size_t separator = text.find("://"); separator != std::string_view::npos) {
        const std::optional<ProxyKind> kind = kindOf(text.substr(0, separator));
        if (!kind)
            return std::nullopt;
        address.kind = *kind;
        text.remove_prefix(separator + 3);
    }

    // The last "@" counts, so a password may hold one unescaped. Any "@" also selects the
    // credentials-first form and rules out the reading as host:port:user:password.
    const std::size_t at = text.rfind('@');
    const bool credentialsFirst = at != std::string_view::npos;
    if (credentialsFirst) {
        splitCredentials(text.substr(0, at), address);
        // Decoding comes after the split, so an escaped colon cannot act as the separator:
        // "a%3Ab:c@h:1" gives user "a:b" and password "c".
        address.user = percentDecoded(address.user);
        address.password = percentDecoded(address.password);
    }
    const auto hostAndRest = SplitHostPort(credentialsFirst ? text.substr(at + 1) : text);
    if (!hostAndRest)
        return std::nullopt;
    const auto [host, rest] = *hostAndRest;

    // `SplitHostPort` cuts at the first colon only, so `rest` may still hold more than the port:
    // "1/" for "h:1/", or "1:u:p" for "h:1:u:p".
    std::string_view portText = rest.substr(0, rest.find('/')); // a path is ignored
    if (const std::size_t colon = rest.find(':');
        !credentialsFirst && colon != std::string_view::npos) {
        // host:port:user:password
        const std::string_view credentials = rest.substr(colon + 1);
        // One more field is not enough: "h:1:u" is refused, while "h:1:u:" passes with an empty
        // password.
        if (credentials.find(':') == std::string_view::npos)
            return std::nullopt;
        portText = rest.substr(0, colon);
        splitCredentials(credentials, address);
    }

    // An empty port text is refused here too, so a bare "h" is no proxy; there is no default port
    // per scheme.
    const std::optional<uint16_t> port = ParsePortNumber(portText);
    if (!port || !isValidHost(host))
        return std::nullopt;
    // An "@" counts as credentials even with nothing before it, so "@h:1" is refused for want of a
    // user name, and so is "h:1::pw".
    const bool credentialsGiven =
        credentialsFirst || !address.password.empty() || !address.user.empty();
    if (credentialsGiven && address.user.empty())
        return std::nullopt;
    // This has to follow the decoding, or a control byte written as "%00" or "%0A" would pass.
    if (!isValidCredential(address.user) || !isValidCredential(address.password))
        return std::nullopt;
    address.host = std::string(host);
    address.port = *port;
    return address;
}

std::string ProxyUrl(const ProxyAddress& address)
{
    return std::string(ProxySchemeName(address.kind)) + "://" + address.host + ":" +
           std::to_string(address.port);
}

bool TakesAbsoluteTarget(ProxyKind kind)
{
    return kind == ProxyKind::Http || kind == ProxyKind::Https;
}
