#pragma once
// The proxy named by one line of a proxy list, in the forms such lists use:
//
//   host:port                          an HTTP proxy
//   scheme://host:port                 http, https (TLS to the proxy), socks4 (also "socks"),
//                                      socks4a, socks5, socks5h (the proxy resolves the host
//                                      name); any letter case
//   user:password@host:port            credentials, also behind a scheme ("socks5://u:p@h:1")
//   host:port:user:password            credentials after the port
//
// The host may be an IPv6 literal in brackets ("[::1]:8080"). Spaces and tabs around the line are
// ignored, and so is a path behind the port ("http://h:1/"). The port must be written (1-65535).
// Before an "@" the credentials are URL user info: they end at the last "@", the user name at
// its first ":", and "%XX" escapes are decoded, so "u:p%40ss@h:1" and "u:p@ss@h:1" both give the
// password "p@ss". Behind the port they are taken as written; the user name ends at the next ":"
// and the password is the rest. A user name must not be empty; a password may be.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

enum class ProxyKind : uint8_t {
    Http,
    Https,
    Socks4,
    Socks4a, // the proxy resolves the host name
    Socks5,
    Socks5Hostname, // "socks5h": the proxy resolves the host name
};

struct ProxyAddress {
    ProxyKind kind = ProxyKind::Http;
    std::string host; // as written; an IPv6 literal keeps its brackets
    uint16_t port = 0;
    std::string user; // empty: no credentials
    std::string password;
};

// Empty when the text is none of the forms above.
[[nodiscard]] std::optional<ProxyAddress> ParseProxyAddress(std::string_view text);

// The kind's scheme as a proxy line and libcurl write it: "http", "https", "socks4", "socks4a",
// "socks5", "socks5h".
[[nodiscard]] std::string_view ProxySchemeName(ProxyKind kind);

// The proxy as libcurl names it, "scheme://host:port", without the credentials, which go to
// libcurl separately so that no text that carries the proxy's name ever holds them.
[[nodiscard]] std::string ProxyUrl(const ProxyAddress& address);

// HTTP and HTTPS proxies take a plain-HTTP request with the absolute URL as its target; a SOCKS
// proxy only carries the connection, so the target stays the origin's own.
[[nodiscard]] bool TakesAbsoluteTarget(ProxyKind kind);
