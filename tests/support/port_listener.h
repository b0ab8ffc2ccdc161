#pragma once
// Who listens for TCP connections on a port: the kernel's listening sockets (socket diagnostics
// over netlink), matched by inode to the sockets among a process's descriptors (/proc/<pid>/fd).

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace testbed {

enum class PortListener {
    Nobody,  // no socket listens on the port at `host`'s address or its family's wildcard
    Process, // the process itself holds a socket listening on the port
    Other,   // another socket listens there: the process cannot bind it any more
};

// Of `port` at `host` ("127.0.0.1" or "::1") for `process`, which shares the caller's network
// namespace. Only listening sockets are looked at, so lingering connections cost nothing. Nobody
// or Other when the process is gone. Throws std::runtime_error when the kernel does not answer.
[[nodiscard]] PortListener ListenerOn(const std::string& host, uint16_t port, pid_t process);

} // namespace testbed
