#pragma once
// IPv4 loopback addresses and ports for the test servers and their clients.

#include <netinet/in.h>

#include <cstdint>
#include <string>

namespace testbed {

// `host` is a dotted IPv4 address; throws std::invalid_argument for anything else.
sockaddr_in LoopbackAddress(uint16_t port, const std::string& host = "127.0.0.1");

// Binds `fd` to a free port on `host` and gives the port; throws std::runtime_error if none.
//
// Ports come from below the kernel's ephemeral range, where no client socket lands. bind() to
// port 0 searches the ephemeral range itself, and with thousands of TIME_WAIT sockets there (a
// busy test machine) each search takes milliseconds, so a farm of servers would take minutes.
uint16_t BindFreePort(int fd, const std::string& host = "127.0.0.1");

} // namespace testbed
