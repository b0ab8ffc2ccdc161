#pragma once
// A name server on a loopback port that reads every query and never answers, and the name that
// leads to it: a lookup of `name()` in this process, from any thread, goes to the system's
// resolver as every lookup does, but with this server as its only name server and a 30 s wait
// for the answer, so the lookup hangs until then. Every other name is looked up as always.
//
// The lookup is diverted by this process's own getaddrinfo, which stands in front of the C
// library's (an executable's symbols come first for the libraries it loads) and passes every
// other call through. The server's socket and thread end on destruction; a lookup still waiting
// then keeps waiting to its end.

#include <netinet/in.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>

namespace testbed {

class SilentNameServer {
  public:
    SilentNameServer(); // throws std::runtime_error without a socket; one at a time per process
    ~SilentNameServer();
    SilentNameServer(const SilentNameServer&) = delete;
    SilentNameServer& operator=(const SilentNameServer&) = delete;

    // A host name that only this server is asked about.
    [[nodiscard]] static std::string name();
    // Waits until at least `count` queries have come, up to `limit`.
    [[nodiscard]] bool
    waitForQueries(std::size_t count,
                   std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  private:
    void receive();

    int m_fd = -1;
    sockaddr_in m_address{};
    std::thread m_receiver;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::size_t m_queries = 0; // guarded by m_mutex
};

} // namespace testbed
