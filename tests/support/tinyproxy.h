#pragma once
// A real HTTP proxy for tests: Debian's tinyproxy, started with a configuration of its own on a
// free loopback port and ended with the object.

#include "tests/support/child_server.h"
#include "tests/support/scratch_directory.h"

#include <cstdint>
#include <memory>
#include <string>

namespace testbed {

struct TinyProxyOptions {
    // Both set: the proxy demands these credentials (Basic) and answers 407 without them.
    std::string basicAuthUser;
    std::string basicAuthPassword;
};

class TinyProxy {
  public:
    // The program's path, or empty when tinyproxy is not installed (tests then skip).
    static std::string executable();

    // Throws std::runtime_error when it does not come up.
    explicit TinyProxy(const TinyProxyOptions& options = {});
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    uint16_t port() const { return m_server->port(); }
    std::string address() const { return "127.0.0.1:" + std::to_string(port()); }

  private:
    ScratchDirectory m_directory;
    std::unique_ptr<ChildServer> m_server;
};

} // namespace testbed
