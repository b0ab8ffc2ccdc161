/*
 * Checks how a URL is split into scheme kind, host, port and request target, and which URLs are
 * turned down. One table lists accepted URLs with their parts, a second lists URLs that must give
 * no value. A last test takes the longest parts still accepted, each one character short of a
 * rejected case in the second table.
 */
#include "web/url_split.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct SplitCase {
    std::string url;
    int32_t schemeKind;
    std::string host;
    uint16_t port;
    std::string target;
};

// Names a failing case by its URL; found by argument-dependent lookup, so it stays in the
// namespace of SplitCase.
void PrintTo(const SplitCase& c, std::ostream* out)
{
    *out << c.url;
}

class SplitUrlAccepts : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitUrlAccepts, GivesSchemeHostPortAndTarget)
{
    const SplitCase& expected = GetParam();
    const std::optional<UrlParts> parts = SplitUrl(expected.url);
    // An ASSERT, since the lines below dereference `parts`.
    ASSERT_TRUE(parts.has_value()) << expected.url;
    EXPECT_EQ(parts->schemeKind, expected.schemeKind);
    EXPECT_EQ(parts->host, expected.host);
    EXPECT_EQ(parts->port, expected.port);
    EXPECT_EQ(parts->requestTarget, expected.target);
}

// A missing or empty port takes the scheme's default: 80, 443 or 21, and 0 for an unknown scheme,
// which still splits. User and password are left out of the host. A query directly behind the host
// is lost and the target becomes "/", but a fragment stays in the target.
INSTANTIATE_TEST_SUITE_P(
    Urls, SplitUrlAccepts,
    testing::Values(
        SplitCase{"http://www.example.com/", SCHEME_KIND_HTTP, "www.example.com", 80, "/"},
        SplitCase{"http://h", SCHEME_KIND_HTTP, "h", 80, "/"},
        SplitCase{"http://h/a/b?x=1", SCHEME_KIND_HTTP, "h", 80, "/a/b?x=1"},
        SplitCase{"http://h?x=1", SCHEME_KIND_HTTP, "h", 80, "/"},
        // the scan takes the first slash behind "//", also when it lies in the query
        SplitCase{"http://h?x=1/y", SCHEME_KIND_HTTP, "h", 80, "/y"},
        SplitCase{"http://h/p#frag", SCHEME_KIND_HTTP, "h", 80, "/p#frag"},
        SplitCase{"HTTPS://h:8443/x", SCHEME_KIND_HTTPS, "h", 8443, "/x"},
        SplitCase{"https://h:/x", SCHEME_KIND_HTTPS, "h", 443, "/x"},
        SplitCase{"http://user:pw@h:81/", SCHEME_KIND_HTTP, "h", 81, "/"},
        SplitCase{"http://[::1]:8080/v6", SCHEME_KIND_HTTP, "[::1]", 8080, "/v6"},
        SplitCase{"ftp://files.example/pub", SCHEME_KIND_FTP, "files.example", 21, "/pub"},
        SplitCase{"xxx://h/", SCHEME_KIND_UNKNOWN, "h", 0, "/"}));

class SplitUrlRejects : public testing::TestWithParam<std::string> {};

TEST_P(SplitUrlRejects, CannotBeSplit)
{
    EXPECT_FALSE(SplitUrl(GetParam()).has_value()) << GetParam();
}

// Scheme, "//" and host are all required, and a port has to be a number from 1 to 65535. Blanks
// and line breaks in the host are refused; a line break let through could start a header of its
// own in a request built from the host.
INSTANTIATE_TEST_SUITE_P(
    Urls, SplitUrlRejects,
    testing::Values("", "www.example.com/", "127.0.0.1:8080", "http:/h/", "://h/", "1http://h/",
                    "http:///path", "http://:80/", "http://user@/", "http://h:x/", "http://h:0/",
                    "http://h:65536/", "http://h:-1/", "http://h:80:81/", "http://[::1/",
                    "http://[::1]x/", "http://a b/", "http://a\r\nX: y/",
                    "http://" + std::string(256, 'h') + "/", std::string(32, 's') + "://h/",
                    "http://h/" + std::string(2047, 'p')));

// The limits are 255 characters for the host, 31 for the scheme and 2047 for the target, its slash
// included.
TEST(SplitUrl, KeepsWithinTheCrackersBuffers)
{
    EXPECT_TRUE(SplitUrl("http://" + std::string(255, 'h') + "/").has_value());
    EXPECT_TRUE(SplitUrl(std::string(31, 's') + "://h/").has_value());
    EXPECT_TRUE(SplitUrl("http://h/" + std::string(2046, 'p')).has_value());
}

} // namespace
