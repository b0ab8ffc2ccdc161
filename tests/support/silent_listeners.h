#pragma once
// Proxies that take every connection and never answer, at no cost on this side: each is a
// listening socket on a free 127.0.0.1 port that is never accepted from, so the kernel completes
// the connects and holds what the clients send in its accept queue. Thousands of silent
// connections cost no thread and no descriptor here, so what a test or benchmark measures is
// only the client. A listener holds at most `backlog` connections; the next connects hang.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace testbed {

class SilentListeners {
  public:
    // Throws std::runtime_error when a socket cannot be made or bound.
    explicit SilentListeners(std::size_t count, int backlog = 128);
    ~SilentListeners(); // closes them, which resets the connections they hold
    SilentListeners(const SilentListeners&) = delete;
    SilentListeners& operator=(const SilentListeners&) = delete;

    [[nodiscard]] std::size_t size() const { return m_ports.size(); }
    // "127.0.0.1:port", a proxy text.
    [[nodiscard]] std::string address(std::size_t index) const;

  private:
    std::vector<int> m_fds;
    std::vector<uint16_t> m_ports;
};

} // namespace testbed
