#pragma once
// A real SOCKS5 proxy for tests: Debian's microsocks on a free loopback port (IPv4 or IPv6),
// ended with the object.

#include "tests/support/child_server.h"

#include <cstdint>
#include <string>

namespace testbed {

struct MicroSocksOptions {
    std::string host = "127.0.0.1"; // or "::1"
    // Both set: the proxy demands these credentials (SOCKS5 user name and password).
    std::string user;
    std::string password;
};

class MicroSocks {
  public:
    // The program's path, or empty when microsocks is not installed (tests then skip).
    static std::string executable();

    // Throws std::runtime_error when it does not come up.
    explicit MicroSocks(const MicroSocksOptions& options = {});

    uint16_t port() const { return m_server.port(); }
    // "host:port", IPv6 in brackets, for behind a scheme: "socks5://" + authority().
    std::string authority() const;

  private:
    const std::string m_host;
    ChildServer m_server;
};

} // namespace testbed
