#pragma once
// A small SOCKS4 and SOCKS4a proxy on a free 127.0.0.1 port, for the forms that microsocks (SOCKS5
// only) does not speak. It records every request and carries the connection to its target, which
// must be on loopback: 127.x.y.z, or the name "localhost" (SOCKS4a). Other targets are rejected.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testbed {

class AcceptLoop;

struct Socks4Request {
    std::string userId;
    std::string host; // the dotted address (SOCKS4) or the name the client sent (SOCKS4a)
    uint16_t port = 0;
    bool named = false; // SOCKS4a
};

class Socks4Server {
  public:
    // A `requiredUserId` that is set rejects every other user id, as a proxy whose ident check
    // fails does.
    explicit Socks4Server(std::string requiredUserId = {});
    ~Socks4Server(); // stops accepting, ends every connection, joins its threads
    Socks4Server(const Socks4Server&) = delete;
    Socks4Server& operator=(const Socks4Server&) = delete;

    uint16_t port() const { return m_port; }
    std::string authority() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::vector<Socks4Request> requests() const;

  private:
    struct Connection {
        int client = -1; // guarded by m_mutex, like target
        int target = -1;
        std::thread thread;
    };
    void acceptReady();
    void serve(Connection& connection);
    bool answer(Connection& connection, const Socks4Request& request);

    const std::string m_requiredUserId;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::shared_ptr<AcceptLoop> m_loop;
    uint64_t m_loopId = 0;

    mutable std::mutex m_mutex;
    bool m_stopping = false;                                // guarded by m_mutex
    std::vector<Socks4Request> m_requests;                  // guarded by m_mutex
    std::vector<std::unique_ptr<Connection>> m_connections; // guarded by m_mutex
};

} // namespace testbed
