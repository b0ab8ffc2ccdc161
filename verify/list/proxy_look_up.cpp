#include "verify/list/proxy_look_up.h"

#include <optional>

#include "web/proxy_address.h"
#include "web/socket_address.h"

bool ProxyNeedsLookUp(std::string_view proxyLine)
{
    const std::optional<ProxyAddress> proxy = ParseProxyAddress(proxyLine);
    return proxy && !NumericHostAddress(proxy->host, proxy->port);
}
