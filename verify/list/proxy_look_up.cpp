#include "verify/list/proxy_look_up.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <optional>
#include <string>

#include "web/proxy_address.h"

namespace {

bool isAddressLiteral(const std::string& host)
{
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        in6_addr address{};
        return ::inet_pton(AF_INET6, host.substr(1, host.size() - 2).c_str(), &address) == 1;
    }
    in_addr address{};
    return ::inet_pton(AF_INET, host.c_str(), &address) == 1;
}

} // namespace

bool ProxyNeedsLookUp(std::string_view proxyLine)
{
    const std::optional<ProxyAddress> proxy = ParseProxyAddress(proxyLine);
    return proxy && !isAddressLiteral(proxy->host);
}
