#include "tests/support/loopback.h"

#include <arpa/inet.h>

#include <stdexcept>

namespace testbed {

sockaddr_in LoopbackAddress(uint16_t port, const std::string& host)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1)
        throw std::invalid_argument("not an IPv4 address: " + host);
    return address;
}

}  // namespace testbed
