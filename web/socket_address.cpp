#include "web/socket_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>
#include <string>

std::optional<SocketAddress> NumericHostAddress(std::string_view host, uint16_t port)
{
    SocketAddress address;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        sockaddr_in6 ipv6{};
        ipv6.sin6_family = AF_INET6;
        ipv6.sin6_port = htons(port);
        const std::string inner(host.substr(1, host.size() - 2));
        if (::inet_pton(AF_INET6, inner.c_str(), &ipv6.sin6_addr) != 1)
            return std::nullopt;
        std::memcpy(&address.storage, &ipv6, sizeof ipv6);
        address.length = sizeof ipv6;
        return address;
    }
    sockaddr_in ipv4{};
    ipv4.sin_family = AF_INET;
    ipv4.sin_port = htons(port);
    if (::inet_pton(AF_INET, std::string(host).c_str(), &ipv4.sin_addr) != 1)
        return std::nullopt;
    std::memcpy(&address.storage, &ipv4, sizeof ipv4);
    address.length = sizeof ipv4;
    return address;
}
