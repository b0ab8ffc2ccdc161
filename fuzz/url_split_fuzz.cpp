// Any text as a URL: a URL splits only into parts its contract allows, the target is what
// RequestTarget gives, and the parts put back together split into the same parts again. The
// client splits every redirect's Location line this way, so the text comes from any server.
#include "web/ascii_case.h"
#include "web/url_split.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A target is "/" or the tail of the URL from one of its slashes on.
void checkTarget(std::string_view url, const std::string& target)
{
    require(!target.empty() && target.front() == '/');
    require(target == "/" || url.ends_with(target));
}

bool isHostByte(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte > 0x20 && byte != 0x7F;
}

bool hasDefaultPort(int32_t schemeKind)
{
    return schemeKind == SCHEME_KIND_FTP || schemeKind == SCHEME_KIND_GOPHER ||
           schemeKind == SCHEME_KIND_HTTP || schemeKind == SCHEME_KIND_HTTPS ||
           schemeKind == SCHEME_KIND_SOCKS;
}

void checkParts(std::string_view url, const UrlParts& parts)
{
    const std::size_t separator = url.find("://");
    require(separator != std::string_view::npos && separator >= 1 &&
            separator <= MAX_URL_SCHEME_LENGTH);
    const std::string_view scheme = url.substr(0, separator);
    require(parts.schemeKind != SCHEME_KIND_NONE);
    require((parts.schemeKind == SCHEME_KIND_HTTP) == EqualsIgnoringAsciiCase(scheme, "http"));
    require((parts.schemeKind == SCHEME_KIND_HTTPS) == EqualsIgnoringAsciiCase(scheme, "https"));
    require(!parts.host.empty() && parts.host.size() <= MAX_URL_HOST_LENGTH);
    require(std::all_of(parts.host.begin(), parts.host.end(), isHostByte));
    require(url.substr(separator + 3).find(parts.host) != std::string_view::npos);
    require(parts.requestTarget.size() <= std::max<std::size_t>(1, MAX_URL_PATH_LENGTH));
    require(parts.port != 0 || !hasDefaultPort(parts.schemeKind));
    checkTarget(url, parts.requestTarget);
}

// Scheme, host, port (when it has one) and target written out again split into the same parts.
void checkRebuilt(std::string_view url, const UrlParts& parts)
{
    std::string rebuilt(url.substr(0, url.find("://")));
    rebuilt += "://" + parts.host;
    if (parts.port != 0)
        rebuilt += ":" + std::to_string(parts.port);
    rebuilt += parts.requestTarget;
    const std::optional<UrlParts> again = SplitUrl(rebuilt);
    require(again.has_value());
    require(again->schemeKind == parts.schemeKind && again->host == parts.host &&
            again->port == parts.port && again->requestTarget == parts.requestTarget);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    checkTarget(url, RequestTarget(url));
    const std::optional<UrlParts> parts = SplitUrl(url);
    if (!parts)
        return 0;
    require(parts->requestTarget == RequestTarget(url));
    checkParts(url, *parts);
    checkRebuilt(url, *parts);
    return 0;
}
