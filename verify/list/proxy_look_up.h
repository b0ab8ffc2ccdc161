#pragma once
// Whether checking a proxy line looks a host name up first: such a check holds more descriptors at
// its peak (the resolver's), which the open-file budget of a run must know of.

#include <string_view>

// True when `proxyLine` names a proxy (as the client reads it) whose host is no IPv4 or IPv6
// address. A line that names no proxy is never requested. Pure.
[[nodiscard]] bool ProxyNeedsLookUp(std::string_view proxyLine);
