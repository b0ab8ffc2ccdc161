// The forms of a proxy line, and the odd lines that name no proxy.
#include "web/proxy_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// One line and what it has to parse to. The three suites below all run their cases through the
// same test.
struct AddressCase {
    const char* text;
    std::optional<ProxyAddress> expected; // none: names no proxy
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AddressCase. The quotes show where a line begins and ends, which matters for a case such as the
// one of three blanks.
void PrintTo(const AddressCase& c, std::ostream* out)
{
    *out << '"' << c.text << '"';
}

// The braces fill ProxyAddress by position: kind, host, port, user, password. A case that leaves
// out the last two expects both empty, so it also checks that no credentials were read.
ProxyAddress Address(ProxyKind kind, std::string host, uint16_t port, std::string user = {},
                     std::string password = {})
{
    return {kind, std::move(host), port, std::move(user), std::move(password)};
}

class ProxyAddressParse : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ProxyAddressParse, ReadsTheLineAsMeant)
{
    const AddressCase& c = GetParam();
    const std::optional<ProxyAddress> parsed = ParseProxyAddress(c.text);
    // Has to be an ASSERT: it ends the test when only one side has a value. Past it both sides
    // agree, so the check of `parsed` alone also keeps an empty c.expected from being
    // dereferenced.
    ASSERT_EQ(parsed.has_value(), c.expected.has_value());
    if (!parsed)
        return;
    // EXPECT for each field, so one run tells every field that differs.
    EXPECT_EQ(parsed->kind, c.expected->kind);
    EXPECT_EQ(parsed->host, c.expected->host);
    EXPECT_EQ(parsed->port, c.expected->port);
    EXPECT_EQ(parsed->user, c.expected->user);
    EXPECT_EQ(parsed->password, c.expected->password);
}

using K = ProxyKind;

// A line without a scheme is an HTTP proxy, the case of a scheme makes no difference, and "socks"
// means SOCKS4. Credentials stand before an "@" or behind the port. Brackets stay part of the host
// and shield its colons: "[::1]:1:user:pass" gives host "[::1]", port 1, user "user" and password
// "pass".
INSTANTIATE_TEST_SUITE_P(
    Forms, ProxyAddressParse,
    ::testing::Values(AddressCase{"1.2.3.4:8080", Address(K::Http, "1.2.3.4", 8080)},
                      AddressCase{"proxy.example:3128", Address(K::Http, "proxy.example", 3128)},
                      AddressCase{"http://1.2.3.4:80", Address(K::Http, "1.2.3.4", 80)},
                      AddressCase{"HTTPS://1.2.3.4:443/", Address(K::Https, "1.2.3.4", 443)},
                      AddressCase{"socks4://1.2.3.4:1080", Address(K::Socks4, "1.2.3.4", 1080)},
                      AddressCase{"socks4a://h:1080", Address(K::Socks4a, "h", 1080)},
                      AddressCase{"socks://h:1080", Address(K::Socks4, "h", 1080)},
                      AddressCase{"socks5://h:1080", Address(K::Socks5, "h", 1080)},
                      AddressCase{"Socks5h://h:1080", Address(K::Socks5Hostname, "h", 1080)},
                      AddressCase{"[::1]:8080", Address(K::Http, "[::1]", 8080)},
                      AddressCase{"socks5://[::1]:1080", Address(K::Socks5, "[::1]", 1080)},
                      AddressCase{"user:pass@h:1", Address(K::Http, "h", 1, "user", "pass")},
                      AddressCase{"socks5://u:p@[::1]:2", Address(K::Socks5, "[::1]", 2, "u", "p")},
                      AddressCase{"h:1:user:pass", Address(K::Http, "h", 1, "user", "pass")},
                      AddressCase{"[::1]:1:user:pass",
                                  Address(K::Http, "[::1]", 1, "user", "pass")},
                      AddressCase{" \t1.2.3.4:80 ", Address(K::Http, "1.2.3.4", 80)}));

// Decisions for lines that could be read more than one way.
INSTANTIATE_TEST_SUITE_P(
    Ambiguous, ProxyAddressParse,
    ::testing::Values(
        // The user name ends at the first colon, the credentials at the last "@".
        AddressCase{"user:pa:ss@h:1", Address(K::Http, "h", 1, "user", "pa:ss")},
        AddressCase{"user:p@ss@h:1", Address(K::Http, "h", 1, "user", "p@ss")},
        AddressCase{"u%3Ax:p%40ss%3A@h:1", Address(K::Http, "h", 1, "u:x", "p@ss:")},
        AddressCase{"u:100%@h:1", Address(K::Http, "h", 1, "u", "100%")},
        // Behind the port nothing is decoded; the password is all behind the user's colon.
        AddressCase{"h:1:u:p%40:x", Address(K::Http, "h", 1, "u", "p%40:x")},
        AddressCase{"user@h:1", Address(K::Http, "h", 1, "user", "")},
        AddressCase{"user:@h:1", Address(K::Http, "h", 1, "user", "")},
        AddressCase{"h:1:user:", Address(K::Http, "h", 1, "user", "")}));

// The port is required, with no default from the scheme, and is plain digits from 1 to 65535:
// "h:0", "h:65536", "h:80x" and "h:+80" all fail. A user name may not be empty, though a password
// may. An IPv6 address needs its brackets: the bare colons of "::1:8080" do not tell where the
// host ends.
INSTANTIATE_TEST_SUITE_P(
    NoProxy, ProxyAddressParse,
    ::testing::Values(AddressCase{"", std::nullopt}, AddressCase{"   ", std::nullopt},
                      AddressCase{"1.2.3.4", std::nullopt},    // no port
                      AddressCase{"socks5://h", std::nullopt}, // no port
                      AddressCase{"h:", std::nullopt}, AddressCase{"h:0", std::nullopt},
                      AddressCase{"h:65536", std::nullopt}, AddressCase{"h:80x", std::nullopt},
                      AddressCase{"h:+80", std::nullopt}, AddressCase{":80", std::nullopt},
                      AddressCase{"ftp://h:21", std::nullopt},
                      AddressCase{":pass@h:1", std::nullopt}, // empty user name
                      AddressCase{"@h:1", std::nullopt}, AddressCase{"h:1::pass", std::nullopt},
                      AddressCase{"h:1:user", std::nullopt}, // half the credentials
                      AddressCase{"u:p@h:1:2", std::nullopt},
                      AddressCase{"u:p%00@h:1", std::nullopt}, // a zero byte
                      AddressCase{"h h:1", std::nullopt}, AddressCase{"[::1:80", std::nullopt},
                      AddressCase{"[]:80", std::nullopt}, AddressCase{"[::1]x:80", std::nullopt},
                      AddressCase{"::1:8080", std::nullopt}));

// Each optional is dereferenced unchecked, so a line used here has to parse; an empty one would be
// undefined behaviour, not a failed expectation.
TEST(ProxyAddress, UrlForLibcurlCarriesNoCredentials)
{
    EXPECT_EQ(ProxyUrl(*ParseProxyAddress("u:secret@1.2.3.4:8080")), "http://1.2.3.4:8080");
    // Credentials behind the port are dropped as well, and the scheme comes out in lower case.
    EXPECT_EQ(ProxyUrl(*ParseProxyAddress("SOCKS5H://[::1]:1080:u:secret")),
              "socks5h://[::1]:1080");
    EXPECT_EQ(ProxyUrl(*ParseProxyAddress("https://h:443")), "https://h:443");
    EXPECT_EQ(ProxyUrl(*ParseProxyAddress("socks4a://h:1")), "socks4a://h:1");
    // "socks" parses to the same kind as "socks4", so the URL names the latter.
    EXPECT_EQ(ProxyUrl(*ParseProxyAddress("socks://h:1")), "socks4://h:1");
}

} // namespace
