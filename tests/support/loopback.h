#pragma once
// IPv4 loopback addresses for the test servers and their clients.

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace testbed {

// `host` is a dotted IPv4 address; throws std::invalid_argument for anything else.
sockaddr_in LoopbackAddress(uint16_t port, const std::string& host = "127.0.0.1");

}  // namespace testbed
