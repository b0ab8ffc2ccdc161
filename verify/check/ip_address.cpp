#include "verify/check/ip_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr std::size_t IPV4_BYTES = 4;
constexpr std::size_t IPV4_MAPPED_PREFIX = 12; // ::ffff: before the IPv4 address
// Longer than any address literal with a port and brackets; longer text is no address.
constexpr std::size_t MAX_LITERAL = 64;
constexpr std::string_view WORD_SEPARATORS = " \t,;=\"'";

bool isIpv4Mapped(const std::array<uint8_t, 16>& bytes)
{
    return std::all_of(bytes.begin(), bytes.begin() + 10, [](uint8_t b) { return b == 0; }) &&
           bytes[10] == 0xFF && bytes[11] == 0xFF;
}

// A word that is an address, with or without brackets and a port.
std::optional<IpAddress> addressInWord(std::string_view word)
{
    if (word.starts_with('[')) {
        const std::size_t close = word.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        const std::string_view rest = word.substr(close + 1);
        if (!rest.empty() && !rest.starts_with(':'))
            return std::nullopt;
        return ParseIpAddress(word.substr(1, close - 1));
    }
    if (std::optional<IpAddress> whole = ParseIpAddress(word))
        return whole;
    // One colon: an IPv4 address with its port.
    const std::size_t colon = word.find(':');
    if (colon != std::string_view::npos && word.find(':', colon + 1) == std::string_view::npos) {
        std::optional<IpAddress> host = ParseIpAddress(word.substr(0, colon));
        if (host && !host->v6)
            return host;
    }
    return std::nullopt;
}

} // namespace

std::optional<IpAddress> ParseIpAddress(std::string_view text)
{
    if (text.empty() || text.size() >= MAX_LITERAL)
        return std::nullopt;
    char literal[MAX_LITERAL] = {};
    std::memcpy(literal, text.data(), text.size());
    IpAddress address;
    if (::inet_pton(AF_INET, literal, address.bytes.data()) == 1)
        return address;
    if (::inet_pton(AF_INET6, literal, address.bytes.data()) != 1)
        return std::nullopt;
    if (isIpv4Mapped(address.bytes)) {
        std::array<uint8_t, 16> v4{};
        std::copy_n(address.bytes.begin() + IPV4_MAPPED_PREFIX, IPV4_BYTES, v4.begin());
        address.bytes = v4;
        return address;
    }
    address.v6 = true;
    return address;
}

std::string FormatIpAddress(const IpAddress& address)
{
    char text[INET6_ADDRSTRLEN] = {};
    (void)::inet_ntop(address.v6 ? AF_INET6 : AF_INET, address.bytes.data(), text, sizeof text);
    return text;
}

bool TextNamesAddress(std::string_view text, const IpAddress& address)
{
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find_first_of(WORD_SEPARATORS, start), text.size());
        if (end > start && addressInWord(text.substr(start, end - start)) == address)
            return true;
        start = end + 1;
    }
    return false;
}
