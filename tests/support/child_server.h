#pragma once
// A server program of Debian's (tinyproxy, microsocks) run as a child process on a free loopback
// port, ended with the object.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace testbed {

// The first of `paths` that is an executable file; empty when there is none.
std::string FindExecutable(std::initializer_list<const char*> paths);

class ChildServer {
  public:
    // The program's arguments (without its name) for a given port; it may write files first.
    using Arguments = std::function<std::vector<std::string>(uint16_t port)>;

    // Starts `program` on a free port of `host` ("127.0.0.1" or "::1") and waits until the child
    // itself listens there; a port someone else holds by then is given up for another. Throws
    // std::runtime_error when it does not come up.
    ChildServer(std::string program, std::string host, Arguments arguments);
    ~ChildServer(); // SIGTERM, then waits for the child
    ChildServer(const ChildServer&) = delete;
    ChildServer& operator=(const ChildServer&) = delete;

    uint16_t port() const { return m_port; }

  private:
    bool start(uint16_t port);
    void terminate();

    const std::string m_program;
    const std::string m_host;
    const Arguments m_arguments;
    uint16_t m_port = 0;
    pid_t m_pid = -1;
};

} // namespace testbed
