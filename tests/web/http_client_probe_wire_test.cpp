// The whole request an HTTP proxy receives for the probe, byte for byte. Nothing in these
// requests depends on the test's run (the proxy's own port never appears in a request sent
// through it), so each is compared whole: a header line that appears, goes or moves fails.
#include "tests/support/case_name.h"
#include "tests/support/test_servers.h"
#include "tests/support/test_tls.h"
#include "tests/web/http_client_test_support.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace testbed;

// The page every check asks a proxy for, and what the check sends for it.
constexpr const char* PROBE = "http://www.baidu.com/";

const std::string USER_AGENT_LINE = "User-Agent: " + std::string(HTTP_USER_AGENT);

// `lines` as one request head: each ends in CR LF, and an empty line ends the head.
std::string Head(const std::vector<std::string>& lines)
{
    std::string head;
    for (const std::string& line : lines)
        head += line + "\r\n";
    return head + "\r\n";
}

const std::string PLAIN_PROBE =
    Head({"GET http://www.baidu.com/ HTTP/1.1", "Host: www.baidu.com", USER_AGENT_LINE,
          "Proxy-Connection: Keep-Alive", "Accept: */*"});

// "user:pass" in Basic, right behind the Host line where libcurl puts it.
const std::string PROBE_WITH_CREDENTIALS =
    Head({"GET http://www.baidu.com/ HTTP/1.1", "Host: www.baidu.com",
          "Proxy-Authorization: Basic dXNlcjpwYXNz", USER_AGENT_LINE,
          "Proxy-Connection: Keep-Alive", "Accept: */*"});

class ProbeThroughAProxy : public testing::Test {
  protected:
    static void SetUpTestSuite() { s_authority = std::make_unique<TestCertificateAuthority>(); }
    static void TearDownTestSuite() { s_authority.reset(); }

    // The probe as a check fetches it: GET without a body, the check's timeouts.
    static FetchResult fetchProbe(const std::string& proxy, const HttpClientLimits& limits = {})
    {
        return FetchOnce(proxy, "GET", PROBE, {}, {5000, 5000, 5000}, limits);
    }

    static std::unique_ptr<TestCertificateAuthority> s_authority;
};

std::unique_ptr<TestCertificateAuthority> ProbeThroughAProxy::s_authority;

struct ProxyFormCase {
    const char* name;
    std::function<std::string(const std::string& authority)> proxyText;
    const std::string* expected;
    bool tls = false; // the proxy itself speaks TLS (an https:// proxy)
};

void PrintTo(const ProxyFormCase& c, std::ostream* out)
{
    *out << c.name;
}

class ProbeProxyForm : public ProbeThroughAProxy,
                       public testing::WithParamInterface<ProxyFormCase> {};

TEST_P(ProbeProxyForm, TheProxyReceivesExactlyTheProbeRequest)
{
    const ProxyFormCase& c = GetParam();
    ServerOptions options;
    if (c.tls)
        options.tls = &s_authority->server();
    ScriptedServer proxy(Behaviour::workingProxy(), options);
    HttpClientLimits limits;
    limits.caFile = s_authority->caFile();
    const FetchResult result = fetchProbe(c.proxyText(proxy.address()), limits);
    EXPECT_EQ(result.body, WORKING_PROXY_PAGE);
    EXPECT_EQ(proxy.requests(), std::vector<std::string>{*c.expected});
}

INSTANTIATE_TEST_SUITE_P(
    Forms, ProbeProxyForm,
    testing::Values(ProxyFormCase{"HostAndPort", [](const std::string& a) { return a; },
                                  &PLAIN_PROBE},
                    ProxyFormCase{"HttpScheme", [](const std::string& a) { return "http://" + a; },
                                  &PLAIN_PROBE},
                    ProxyFormCase{"CredentialsBeforeTheHost",
                                  [](const std::string& a) { return "user:pass@" + a; },
                                  &PROBE_WITH_CREDENTIALS},
                    ProxyFormCase{"CredentialsBehindThePort",
                                  [](const std::string& a) { return a + ":user:pass"; },
                                  &PROBE_WITH_CREDENTIALS},
                    ProxyFormCase{"HttpsProxy", [](const std::string& a) { return "https://" + a; },
                                  &PLAIN_PROBE, true}),
    testbed::CaseName());

// A redirected probe: the next hop goes to the same proxy, with the cookie the first reply set
// and nothing else added.
TEST_F(ProbeThroughAProxy, ARedirectedProbeSendsTheNextHopWithOnlyItsCookieAdded)
{
    ScriptedServer proxy(Behaviour::redirect("/home").withHeader("Set-Cookie: BAIDUID=1; path=/"));
    proxy.route("/home", Behaviour::workingProxy());
    EXPECT_EQ(fetchProbe(proxy.address()).body, WORKING_PROXY_PAGE);
    const std::string secondHop =
        Head({"GET http://www.baidu.com/home HTTP/1.1", "Host: www.baidu.com", USER_AGENT_LINE,
              "Proxy-Connection: Keep-Alive", "Cookie: BAIDUID=1", "Accept: */*"});
    EXPECT_EQ(proxy.requests(), (std::vector<std::string>{PLAIN_PROBE, secondHop}));
}

// Redirected to https, the probe asks the proxy for a tunnel; the request inside it is the
// origin's business, so the proxy sees only the CONNECT head (its redirect reply refuses the
// tunnel here).
TEST_F(ProbeThroughAProxy, ARedirectToHttpsAsksTheProxyForATunnelAndNothingMore)
{
    ScriptedServer proxy(Behaviour::redirect("https://www.baidu.com/"));
    (void)fetchProbe(proxy.address());
    const std::string connect =
        Head({"CONNECT www.baidu.com:443 HTTP/1.1", "Host: www.baidu.com:443", USER_AGENT_LINE,
              "Proxy-Connection: Keep-Alive"});
    EXPECT_EQ(proxy.requests(), (std::vector<std::string>{PLAIN_PROBE, connect}));
}

} // namespace
