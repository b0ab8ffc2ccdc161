#pragma once
// A host and port in the form the system's socket calls take.

#include <sys/socket.h>

#include <cstdint>
#include <optional>
#include <string_view>

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;

    [[nodiscard]] const sockaddr* get() const
    {
        return reinterpret_cast<const sockaddr*>(&storage);
    }
    [[nodiscard]] int family() const { return storage.ss_family; }
};

// The address of a host written as an IPv4 literal ("127.0.0.1") or an IPv6 literal in brackets
// ("[::1]", as in a URL or a proxy line), with `port`; nothing for a host name, which needs a
// look-up. Pure.
[[nodiscard]] std::optional<SocketAddress> NumericHostAddress(std::string_view host, uint16_t port);
