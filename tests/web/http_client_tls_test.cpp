// HTTPS against servers with a CA of the test's own, and requests through tinyproxy.
#include "tests/support/recorded_request.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/test_servers.h"
#include "tests/support/test_tls.h"
#include "tests/support/tinyproxy.h"
#include "tests/web/http_client_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

using namespace testbed;

// The authority is built once per suite, not per test, and every server and client in a suite uses
// that one CA. The fixture derived below inherits these hooks, so its suite builds an authority
// anew.
class HttpClientTls : public testing::Test {
  protected:
    static void SetUpTestSuite() { s_authority = std::make_unique<TestCertificateAuthority>(); }
    static void TearDownTestSuite() { s_authority.reset(); }

    // The options point into the authority rather than copy from it, so a server made with them
    // must end before TearDownTestSuite.
    static ServerOptions tlsOn(std::string address = "127.0.0.1")
    {
        return ServerOptions{std::move(address), &s_authority->server()};
    }
    // Sets the CA file alone; all other limits keep their defaults.
    static HttpClientLimits trusting()
    {
        HttpClientLimits limits;
        limits.caFile = s_authority->caFile();
        return limits;
    }

    static std::unique_ptr<TestCertificateAuthority> s_authority;
};

std::unique_ptr<TestCertificateAuthority> HttpClientTls::s_authority;

TEST_F(HttpClientTls, HttpsIsVerifiedAgainstTheGivenCa)
{
    ScriptedServer origin(Behaviour::page("secure"), tlsOn());
    const FetchResult result = FetchOnce("", "GET", origin.url("/x?y=1"), {}, {}, trusting());
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.body, "secure");
    // Reading the record after the fetch shows that one call made exactly one request.
    const std::vector<std::string> received = origin.requests();
    ASSERT_EQ(received.size(), 1u);
    const RecordedRequest request = ParseRequest(received.front());
    EXPECT_EQ(request.requestLine, "GET /x?y=1 HTTP/1.1");
    // The expected line has no port, and comparing the whole list also catches a second Host line.
    EXPECT_EQ(request.headersNamed("Host"), std::vector<std::string>{"Host: 127.0.0.1"});
}

TEST_F(HttpClientTls, AnUntrustedOrMisnamedPeerGivesFalse)
{
    // This address is in the certificate, so the unknown CA is the one reason left for the
    // failure.
    ScriptedServer origin(Behaviour::page("secure"), tlsOn());
    const FetchResult untrusted = FetchOnce("", "GET", origin.url("/")); // the system's CAs
    EXPECT_FALSE(untrusted.sent);
    EXPECT_EQ(untrusted.body, "");

    // The certificate names 127.0.0.1, 127.0.0.2 and localhost, not this address.
    ScriptedServer misnamed(Behaviour::page("secure"), tlsOn("127.0.0.3"));
    // Here the CA is given, so the name alone must cause the refusal.
    const FetchResult wrongName = FetchOnce("", "GET", misnamed.url("/"), {}, {}, trusting());
    EXPECT_FALSE(wrongName.sent);
    EXPECT_EQ(wrongName.body, "");
    // The check has to fail during the handshake, before any HTTP request goes out; a request
    // recorded here would mean it came too late.
    EXPECT_TRUE(origin.requests().empty());
    EXPECT_TRUE(misnamed.requests().empty());
}

std::string contentsOf(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The authorities are kept between handshakes, but a changed file is read again: an authority
// taken out of it is no longer trusted, one put in is, for an origin and an https:// proxy alike.
TEST_F(HttpClientTls, AChangedAuthorityFileIsReadAgain)
{
    ScriptedServer origin(Behaviour::page("secure"), tlsOn());
    ScriptedServer proxy(Behaviour::workingProxy(), tlsOn());
    const TestCertificateAuthority stranger;
    const ScratchDirectory scratch;
    const std::string strangerOnly = contentsOf(stranger.caFile());
    const std::string both = strangerOnly + contentsOf(s_authority->caFile());
    HttpClientLimits limits;
    limits.caFile = scratch.path() / "authorities.pem";
    const auto trusted = [&] {
        const bool direct = FetchOnce("", "GET", origin.url("/"), {}, {}, limits).sent;
        const bool proxied =
            FetchOnce("https://" + proxy.address(), "GET", "http://probe.test/", {}, {}, limits)
                .body == WORKING_PROXY_PAGE;
        EXPECT_EQ(direct, proxied);
        return direct;
    };

    (void)scratch.write("authorities.pem", strangerOnly);
    EXPECT_FALSE(trusted());
    (void)scratch.write("authorities.pem", both);
    EXPECT_TRUE(trusted());
    EXPECT_TRUE(trusted());
    (void)scratch.write("authorities.pem", strangerOnly);
    EXPECT_FALSE(trusted()) << "an authority taken out is still trusted";
    std::filesystem::remove(limits.caFile);
    EXPECT_FALSE(trusted());
    (void)scratch.write("authorities.pem", "not a certificate\n");
    EXPECT_FALSE(trusted());
}

TEST_F(HttpClientTls, HttpsThroughAProxyAsksForATunnelWithoutTheClientsLines)
{
    // The proxy refuses the tunnel with 403. That answer must count neither as a reply from the
    // origin nor as body text.
    ScriptedServer proxy(Behaviour::page("no tunnels here", 403));
    const FetchResult result =
        FetchOnce(proxy.address(), "GET", "https://secure.test:8443/x", {}, {}, trusting());
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.body, "");
    const std::vector<std::string> received = proxy.requests();
    ASSERT_EQ(received.size(), 1u);
    const RecordedRequest connect = ParseRequest(received.front());
    EXPECT_EQ(connect.requestLine, "CONNECT secure.test:8443 HTTP/1.1");
    // These headers belong to the request inside the tunnel, and the CONNECT lines are readable by
    // the proxy.
    EXPECT_FALSE(connect.header("Accept").has_value());
    EXPECT_FALSE(connect.header("Cache-Control").has_value());
}

TEST_F(HttpClientTls, ProxyVariablesDoNotReachHttps)
{
    ScriptedServer origin(Behaviour::page("secure"), tlsOn());
    ScriptedServer environmentProxy(Behaviour::page("environment"));
    const std::string address = "http://" + environmentProxy.address();
    // The guard must stay alive across the fetch, since its destructor puts the earlier values
    // back.
    const EnvironmentGuard environment(
        {{"HTTPS_PROXY", address}, {"https_proxy", address}, {"ALL_PROXY", address}});
    EXPECT_EQ(FetchOnce("", "GET", origin.url("/"), {}, {}, trusting()).body, "secure");
    EXPECT_TRUE(environmentProxy.requests().empty());
}

class HttpClientTinyproxy : public HttpClientTls {
  protected:
    // Skipping here leaves m_proxy null, which is harmless because GoogleTest does not run the
    // test body after a skip in SetUp.
    void SetUp() override
    {
        if (TinyProxy::executable().empty())
            GTEST_SKIP() << "tinyproxy is not installed (apt-get install tinyproxy)";
        m_proxy = std::make_unique<TinyProxy>();
    }
    std::unique_ptr<TinyProxy> m_proxy;
};

TEST_F(HttpClientTinyproxy, CarriesPlainAndTunnelledRequests)
{
    ScriptedServer plain(Behaviour::workingProxy());
    ScriptedServer secure(Behaviour::page("secure"), tlsOn());

    // The plain request is forwarded by tinyproxy, and the origin must see a path alone in the
    // request line, not a full URL.
    const FetchResult viaPlain = FetchOnce(m_proxy->address(), "GET", plain.url("/probe"));
    EXPECT_TRUE(viaPlain.sent);
    EXPECT_EQ(viaPlain.body, WORKING_PROXY_PAGE);
    ASSERT_EQ(plain.requests().size(), 1u);
    const RecordedRequest forwarded = ParseRequest(plain.requests().front());
    EXPECT_EQ(forwarded.requestLine, "GET /probe HTTP/1.1");
    EXPECT_EQ(forwarded.header("User-Agent"), std::string(HTTP_USER_AGENT));

    // TLS runs end to end through the tunnel, so the client still has to trust the origin's CA.
    const FetchResult viaTunnel =
        FetchOnce(m_proxy->address(), "GET", secure.url("/z"), {}, {}, trusting());
    EXPECT_TRUE(viaTunnel.sent);
    EXPECT_EQ(viaTunnel.body, "secure");
    ASSERT_EQ(secure.requests().size(), 1u);
    const RecordedRequest tunnelled = ParseRequest(secure.requests().front());
    EXPECT_EQ(tunnelled.requestLine, "GET /z HTTP/1.1");
    EXPECT_EQ(tunnelled.headersNamed("Host"), std::vector<std::string>{"Host: 127.0.0.1"});
}

} // namespace
