/*
 * Checks, one list and host at a time, when a bypass list lets a host go without the proxy.
 */
#include "web/proxy_bypass.h"

#include <gtest/gtest.h>

namespace {

struct BypassCase {
    const char* list;
    const char* host;
    bool bypassed;
};

class ProxyBypass : public testing::TestWithParam<BypassCase> {};

TEST_P(ProxyBypass, MatchesHostNamesWildcardsAndLocal)
{
    EXPECT_EQ(BypassesProxy(GetParam().list, GetParam().host), GetParam().bypassed)
        << GetParam().list << " / " << GetParam().host;
}

// Entries are split at ";" or ",", blanks around them and letter case do not count, and an entry
// has to match the whole host. "*.example.com" needs the dot, so "example.com" itself stays
// proxied; "<local>" takes names without a dot. The row of "a"s holds no "b", so a matcher that
// backtracks naively tries very many splits before it gives up.
INSTANTIATE_TEST_SUITE_P(Lists, ProxyBypass,
                         testing::Values(BypassCase{"", "h", false},
                                         BypassCase{"127.0.0.1", "127.0.0.1", true},
                                         BypassCase{"127.0.0.1", "127.0.0.10", false},
                                         BypassCase{"a.test; B.TEST", "b.test", true},
                                         BypassCase{"a.test,b.test", "c.test", false},
                                         BypassCase{"*.example.com", "www.example.com", true},
                                         BypassCase{"*.example.com", "example.com", false},
                                         BypassCase{"10.*", "10.1.2.3", true},
                                         BypassCase{"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaa", false},
                                         BypassCase{"<local>", "intranet", true},
                                         BypassCase{"<local>", "intranet.corp", false}));

} // namespace
