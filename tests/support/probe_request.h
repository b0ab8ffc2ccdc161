#pragma once
// The exact request a check sends through an HTTP proxy for the default probe, on a connection
// of its own: what a proxy of the test bed must record, and what the benchmarks' reference client
// sends in its place.

#include "verify/check/probe_settings.h"
#include "web/transfer_limits.h"

#include <string>

namespace testbed {

inline std::string ProbeRequestThroughProxy()
{
    return "GET " + std::string(PROBE_URL) +
           " HTTP/1.1\r\n"
           "Host: www.baidu.com\r\n"
           "User-Agent: " +
           std::string(HTTP_USER_AGENT) +
           "\r\n"
           "Proxy-Connection: Keep-Alive\r\n"
           "Accept: */*\r\n\r\n";
}

} // namespace testbed
