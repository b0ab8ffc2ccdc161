#include "tests/support/silent_listeners.h"

#include "tests/support/loopback.h"

#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testbed {

SilentListeners::SilentListeners(std::size_t count, int backlog)
{
    m_fds.reserve(count);
    m_ports.reserve(count);
    try {
        for (std::size_t i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                throw std::runtime_error("no socket for a silent listener");
            m_fds.push_back(fd);
            m_ports.push_back(BindFreePort(fd));
            if (::listen(fd, backlog) != 0)
                throw std::runtime_error("a silent listener does not listen");
        }
    } catch (...) {
        for (const int fd : m_fds)
            ::close(fd);
        throw;
    }
}

SilentListeners::~SilentListeners()
{
    for (const int fd : m_fds)
        ::close(fd);
}

std::string SilentListeners::address(std::size_t index) const
{
    return "127.0.0.1:" + std::to_string(m_ports.at(index));
}

} // namespace testbed
