// Any line of a proxy list as a proxy address: what parses is a usable address (a port, a host
// libcurl cannot read as anything else, credentials without control bytes), and the address
// written out again, as libcurl is given it and with its credentials in front, parses into the
// same address.
#include "web/proxy_address.h"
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

bool isControl(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

void checkHost(const std::string& host)
{
    require(!host.empty() && host.size() <= MAX_URL_HOST_LENGTH);
    if (host.front() == '[') {
        require(host.size() > 2 && host.back() == ']');
        return;
    }
    require(std::none_of(host.begin(), host.end(), [](char c) {
        return isControl(c) || c == ' ' ||
               std::string_view("/?#@[]\\:").find(c) != std::string_view::npos;
    }));
}

// "%XX" for every byte of `special` and for "%" itself, so that decoding gives `text` back.
std::string escaped(const std::string& text, std::string_view special)
{
    constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        if (c == '%' || special.find(c) != std::string_view::npos) {
            const auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += HEX[byte >> 4];
            out += HEX[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

void requireSameEndpoint(const std::optional<ProxyAddress>& again, const ProxyAddress& address)
{
    require(again.has_value());
    require(again->kind == address.kind && again->host == address.host &&
            again->port == address.port);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<ProxyAddress> address = ParseProxyAddress(text);
    if (!address)
        return 0;
    require(address->port != 0);
    checkHost(address->host);
    require(std::none_of(address->user.begin(), address->user.end(), isControl));
    require(std::none_of(address->password.begin(), address->password.end(), isControl));
    require(!address->user.empty() || address->password.empty());

    const std::string url = ProxyUrl(*address);
    const std::optional<ProxyAddress> bare = ParseProxyAddress(url);
    requireSameEndpoint(bare, *address);
    require(bare->user.empty() && bare->password.empty());

    if (!address->user.empty()) {
        const std::size_t authority = url.find("://") + 3;
        const std::string withCredentials =
            url.substr(0, authority) + escaped(address->user, ":@/?#") + ":" +
            escaped(address->password, "@/?#") + "@" + url.substr(authority);
        const std::optional<ProxyAddress> again = ParseProxyAddress(withCredentials);
        requireSameEndpoint(again, *address);
        require(again->user == address->user && again->password == address->password);
    }
    return 0;
}
