#pragma once
// Splits a URL into what a request needs, in the manner of the platform's URL cracker.
//
// A URL can be split when it has a scheme followed by "://" ("http://", "xxx://"), a host that is
// not empty, and a port that, when written, is a number from 1 to 65535 (an empty port means the
// scheme's default). Scheme, host and the rest keep within the cracker's buffers (31, 255 and
// 2047 bytes) and the host holds no space or control byte. The scheme is not checked otherwise:
// "ftp://h/" splits, the client only refuses to send it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

// Scheme numbers as the platform numbers them.
inline constexpr int32_t SCHEME_KIND_UNKNOWN = -1;
inline constexpr int32_t SCHEME_KIND_NONE = 0; // before the first successful split
inline constexpr int32_t SCHEME_KIND_FTP = 1;
inline constexpr int32_t SCHEME_KIND_GOPHER = 2;
inline constexpr int32_t SCHEME_KIND_HTTP = 3;
inline constexpr int32_t SCHEME_KIND_HTTPS = 4;
inline constexpr int32_t SCHEME_KIND_FILE = 5;
inline constexpr int32_t SCHEME_KIND_NEWS = 6;
inline constexpr int32_t SCHEME_KIND_MAILTO = 7;
inline constexpr int32_t SCHEME_KIND_SOCKS = 8;
inline constexpr int32_t SCHEME_KIND_JAVASCRIPT = 9;
inline constexpr int32_t SCHEME_KIND_VBSCRIPT = 10;
inline constexpr int32_t SCHEME_KIND_RES = 11;

inline constexpr std::size_t MAX_URL_SCHEME_LENGTH = 31;
inline constexpr std::size_t MAX_URL_HOST_LENGTH = 255;
inline constexpr std::size_t MAX_URL_PATH_LENGTH = 2047; // path, query and fragment together

struct UrlParts {
    int32_t schemeKind = SCHEME_KIND_NONE;
    std::string host;          // as written; an IPv6 literal keeps its brackets
    uint16_t port = 0;         // the scheme's default (0 when it has none) if the URL names none
    std::string requestTarget; // see RequestTarget()
};

// Empty when the URL cannot be split (see above). User name and password are dropped.
[[nodiscard]] std::optional<UrlParts> SplitUrl(std::string_view url);

// The request target taken from the URL text: behind the first "/" one character is skipped (the
// second slash of "//"); the next "/" starts the target, which runs to the end of the text, query
// and fragment included. "/" when there is no such slash.
[[nodiscard]] std::string RequestTarget(std::string_view url);

// A port written as decimal digits only, from 1 to 65535; empty for anything else.
[[nodiscard]] std::optional<uint16_t> ParsePortNumber(std::string_view text);

// Host and port text of an authority without user info: the host up to the first colon, or an
// IPv6 literal in brackets (kept with them); the port text is all behind that colon (empty when
// there is none). Empty for an unclosed bracket or a bracket followed by anything but a colon.
[[nodiscard]] std::optional<std::pair<std::string_view, std::string_view>>
SplitHostPort(std::string_view authority);
