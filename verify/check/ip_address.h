#pragma once
// IP addresses as a judge page, the user and a database name them: read from text, compared by
// value (so "::ffff:10.0.0.1" is 10.0.0.1) and written in their usual form. Pure; any thread.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct IpAddress {
    bool v6 = false;
    std::array<uint8_t, 16> bytes{}; // IPv4: the first four
    bool operator==(const IpAddress&) const = default;
};

// An address literal and nothing else: "192.0.2.1" or "2001:db8::1". An IPv4-mapped IPv6
// address is the IPv4 address it maps.
[[nodiscard]] std::optional<IpAddress> ParseIpAddress(std::string_view text);

// "192.0.2.1", "2001:db8::1".
[[nodiscard]] std::string FormatIpAddress(const IpAddress& address);

// Whether `address` stands in `text` as one of its words: header values list addresses between
// commas, semicolons, spaces, quotes and "for=", an address may carry a port ("192.0.2.1:4711",
// "[2001:db8::1]:4711"), and one address inside another ("10.0.0.1" in "10.0.0.10") is none.
[[nodiscard]] bool TextNamesAddress(std::string_view text, const IpAddress& address);
