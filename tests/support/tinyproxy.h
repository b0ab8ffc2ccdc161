#pragma once
// A real HTTP proxy for tests: Debian's tinyproxy, started with a configuration of its own on a
// free loopback port and ended with the object.

#include "tests/support/scratch_directory.h"

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace testbed {

class TinyProxy {
public:
    // The program's path, or empty when tinyproxy is not installed (tests then skip).
    static std::string executable();

    TinyProxy();  // throws std::runtime_error when it does not come up
    ~TinyProxy();
    TinyProxy(const TinyProxy&) = delete;
    TinyProxy& operator=(const TinyProxy&) = delete;

    uint16_t port() const { return m_port; }
    std::string address() const { return "127.0.0.1:" + std::to_string(m_port); }

private:
    bool start(uint16_t port);
    void terminate();

    ScratchDirectory m_directory;
    uint16_t m_port = 0;
    pid_t m_pid = -1;
};

}  // namespace testbed
