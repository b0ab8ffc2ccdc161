/*
 * Binds test server sockets to ports that were free at that moment. BindFreePort first walks the
 * range that portsBelowEphemeralRange derives from the kernel's setting, trying one port after
 * another through bindTo, and falls back to a port the kernel picks. LoopbackAddress builds the
 * address for both ways, so a malformed host throws std::invalid_argument out of either.
 */
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <optional>
#include <stdexcept>

namespace testbed {
namespace {

constexpr uint32_t FIRST_PROBED_PORT = 10000;
constexpr uint32_t FEWEST_PROBED_PORTS = 1000;

struct PortRange {
    uint32_t first;
    uint32_t count;
};

std::optional<PortRange> portsBelowEphemeralRange()
{
    std::ifstream file("/proc/sys/net/ipv4/ip_local_port_range");
    uint32_t ephemeralFirst = 0;
    // An unreadable setting, or one that leaves fewer than 1000 ports, gives no range, and
    // BindFreePort then goes straight to port 0.
    if (!(file >> ephemeralFirst) || ephemeralFirst < FIRST_PROBED_PORT + FEWEST_PROBED_PORTS)
        return std::nullopt;
    // With an ephemeral range starting at 32768 the count is 22768, so the ports tried run from
    // 10000 to 32767.
    return PortRange{FIRST_PROBED_PORT, ephemeralFirst - FIRST_PROBED_PORT};
}

bool bindTo(int fd, const std::string& host, uint16_t port)
{
    const sockaddr_in address = LoopbackAddress(port, host);
    return bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

} // namespace

sockaddr_in LoopbackAddress(uint16_t port, const std::string& host)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw std::invalid_argument("not an IPv4 address: " + host);
    return address;
}

uint16_t BindFreePort(int fd, const std::string& host)
{
    static const std::optional<PortRange> range = portsBelowEphemeralRange();
    // Each process starts elsewhere in the range, so parallel test processes rarely collide.
    static std::atomic<uint32_t> cursor{static_cast<uint32_t>(getpid()) * 7919u};
    if (range) {
        for (uint32_t attempt = 0; attempt < range->count; ++attempt) {
            // The cursor is shared by all threads of the process, so concurrent calls try
            // different ports. Its unsigned wrap-around is harmless, as the remainder stays within
            // the range.
            const auto port = static_cast<uint16_t>(range->first + cursor++ % range->count);
            if (bindTo(fd, host, port))
                return port;
            // A taken or forbidden port is worth passing over; another error would meet the next
            // port as well.
            if (errno != EADDRINUSE && errno != EACCES)
                break;
        }
    }
    sockaddr_in address = LoopbackAddress(0, host);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("no free port on " + host);
    return ntohs(address.sin_port);
}

} // namespace testbed
