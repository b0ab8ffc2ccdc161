// Every form of a proxy line against a real proxy on loopback: the request reaches the origin in
// the form the proxy type wants, and credentials travel only where that type puts them.
#include "tests/support/microsocks.h"
#include "tests/support/recorded_request.h"
#include "tests/support/socks4_server.h"
#include "tests/support/test_servers.h"
#include "tests/support/test_tls.h"
#include "tests/support/tinyproxy.h"
#include "tests/web/http_client_test_support.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using namespace testbed;

// "user:pass" in Basic.
constexpr const char* USER_PASS_BASIC = "Basic dXNlcjpwYXNz";

// The proxy text is streamed behind each check because callers run this in loops, where the line
// number alone would not tell which form failed. Comparing the body with the known page means that
// a reply from some other source does not pass.
void ExpectWorked(const FetchResult& result, const std::string& proxy)
{
    EXPECT_TRUE(result.sent) << proxy;
    EXPECT_EQ(result.body, WORKING_PROXY_PAGE) << proxy;
    EXPECT_EQ(result.outcome.kind, HttpOutcomeKind::Replied) << proxy;
    EXPECT_EQ(result.outcome.status, 200) << proxy;
}

// The kind is compared as well as the missing body, so a form that fails for another reason than
// the expected one is caught. The checks are EXPECTs, which let a caller's loop go on to the
// remaining forms.
void ExpectFailedWith(const FetchResult& result, HttpOutcomeKind kind, const std::string& proxy)
{
    EXPECT_FALSE(result.sent) << proxy;
    EXPECT_EQ(result.body, "") << proxy;
    EXPECT_EQ(result.outcome.kind, kind) << proxy;
}

// What the origin got last; SOCKS carries the request as the client wrote it for the origin.
RecordedRequest LastRequest(const ScriptedServer& origin)
{
    // With nothing received, a default request is returned, since back() on an empty vector is
    // undefined. The caller's comparison with a request line then fails in the ordinary way.
    const std::vector<std::string> received = origin.requests();
    return received.empty() ? RecordedRequest{} : ParseRequest(received.back());
}

// GoogleTest builds a new fixture object for each test, so origin starts with an empty request
// list and the totals at the end of a test count that test's requests alone.
class MicroSocksTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so a machine without the program
        // reports skipped tests and not failed ones.
        if (MicroSocks::executable().empty())
            GTEST_SKIP() << "microsocks is not installed (apt-get install microsocks)";
    }
    ScriptedServer origin{Behaviour::workingProxy()};
};

TEST_F(MicroSocksTest, Socks5CarriesTheRequestInOriginForm)
{
    MicroSocks socks;
    // The capitalised spelling is here because the scheme has to be recognised whatever its case.
    for (const char* scheme : {"socks5://", "socks5h://", "SOCKS5://"}) {
        const std::string proxy = scheme + socks.authority();
        ExpectWorked(FetchOnce(proxy, "GET", origin.url("/probe")), proxy);
        const RecordedRequest request = LastRequest(origin);
        // A SOCKS proxy passes the bytes on without reading them, so the origin must find a plain
        // path here; the absolute URL is for HTTP proxies.
        EXPECT_EQ(request.requestLine, "GET /probe HTTP/1.1") << proxy;
        EXPECT_FALSE(request.header("Proxy-Authorization").has_value()) << proxy;
    }
    // One request for each of the three schemes: a retry or a second attempt by another route
    // would raise the total.
    EXPECT_EQ(origin.requests().size(), 3u);
}

TEST_F(MicroSocksTest, Socks5CredentialsInEitherPlaceAreAskedFor)
{
    MicroSocks socks(MicroSocksOptions{"127.0.0.1", "user", "pass"});
    const std::string authority = socks.authority();
    for (const std::string& proxy :
         {"socks5://user:pass@" + authority, "socks5h://" + authority + ":user:pass"}) {
        ExpectWorked(FetchOnce(proxy, "GET", origin.url("/")), proxy);
        EXPECT_FALSE(LastRequest(origin).header("Proxy-Authorization").has_value()) << proxy;
    }
    const std::string wrong = "socks5://user:wrong@" + authority;
    ExpectFailedWith(FetchOnce(wrong, "GET", origin.url("/")),
                     HttpOutcomeKind::ProxyCredentialsRejected, wrong);
    // Without credentials the client offers no way the proxy takes: no password was refused.
    const std::string without = "socks5://" + authority;
    ExpectFailedWith(FetchOnce(without, "GET", origin.url("/")),
                     HttpOutcomeKind::ProxyMethodsRefused, without);
    EXPECT_EQ(origin.requests().size(), 2u);
}

TEST_F(MicroSocksTest, ReachesAProxyOnIpv6Loopback)
{
    // Held by pointer because the constructor may throw: the object is made inside the try block
    // and still used after it.
    std::unique_ptr<MicroSocks> socks;
    try {
        socks = std::make_unique<MicroSocks>(MicroSocksOptions{"::1", "", ""});
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no SOCKS5 proxy on [::1] (is IPv6 loopback off?): " << error.what();
    }
    const std::string proxy = "socks5://" + socks->authority();
    // rfind with position 0 tests for a prefix. The brackets must be in the text, as an IPv6
    // address has colons of its own and the port could not be told from it otherwise.
    ASSERT_EQ(proxy.rfind("socks5://[::1]:", 0), 0u);
    ExpectWorked(FetchOnce(proxy, "GET", origin.url("/")), proxy);
}

// Three fetches go through one SOCKS server in turn and its records are checked by index
// afterwards, so the order of the fetches and that of the checks must change together.
TEST(Socks4, SendsTheUserIdAndLetsOnlySocks4aNameTheHost)
{
    ScriptedServer origin(Behaviour::workingProxy());
    Socks4Server socks;
    const std::string port = std::to_string(origin.port());

    ExpectWorked(FetchOnce("socks4://alice@" + socks.authority(), "GET", origin.url("/probe")),
                 "socks4");
    EXPECT_EQ(LastRequest(origin).requestLine, "GET /probe HTTP/1.1");
    // The URL names localhost and not an address, because the record shows who resolved the host
    // only when there is a name to resolve.
    ExpectWorked(
        FetchOnce("socks4a://" + socks.authority(), "GET", "http://localhost:" + port + "/"),
        "socks4a");
    ExpectWorked(FetchOnce("socks://" + socks.authority(), "GET", "http://localhost:" + port + "/"),
                 "socks");

    const std::vector<Socks4Request> requests = socks.requests();
    // An ASSERT, because the lines below index up to requests[2] and would read past the end of a
    // shorter list.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].userId, "alice");
    EXPECT_EQ(requests[0].host, "127.0.0.1");
    EXPECT_EQ(requests[0].port, origin.port());
    // The URL already held a numeric address, so there was no name to hand over.
    EXPECT_FALSE(requests[0].named);
    EXPECT_EQ(requests[1].host, "localhost");
    EXPECT_TRUE(requests[1].named);
    EXPECT_EQ(requests[2].host, "127.0.0.1"); // "socks" is SOCKS4: the client resolved the name
    EXPECT_FALSE(requests[2].named);
}

// The server is set up with alice and the client offers bob, so the handshake is refused before
// any HTTP is sent.
TEST(Socks4, AUserIdTheProxyRefusesFails)
{
    ScriptedServer origin(Behaviour::workingProxy());
    Socks4Server socks("alice");
    // SOCKS4 has a user ID but no password, so the part behind the last colon stays empty:
    // host:port:bob: gives the user bob.
    const std::string proxy = "socks4://" + socks.authority() + ":bob:";
    ExpectFailedWith(FetchOnce(proxy, "GET", origin.url("/")),
                     HttpOutcomeKind::ProxyCredentialsRejected, proxy);
    EXPECT_TRUE(origin.requests().empty());
}

// The port is known only once the server runs, so a case holds the text around the address. The
// prefix "user:pass@" and an empty suffix give user:pass@host:port.
struct HttpProxyForm {
    const char* prefix;        // before host:port
    const char* suffix;        // behind it
    const char* authorization; // expected Proxy-Authorization, or nullptr for none
};

class HttpProxyForms : public testing::TestWithParam<HttpProxyForm> {};

// The scripted proxy answers the request itself, so the host in the URL need not exist; what
// counts is the request as the proxy recorded it.
TEST_P(HttpProxyForms, SendTheAbsoluteTargetAndTheCredentialsAsBasic)
{
    ScriptedServer proxy(Behaviour::workingProxy());
    const std::string text = GetParam().prefix + proxy.address() + GetParam().suffix;
    ExpectWorked(FetchOnce(text, "GET", "http://probe.test/x"), text);
    const RecordedRequest request = LastRequest(proxy);
    EXPECT_EQ(request.requestLine, "GET http://probe.test/x HTTP/1.1");
    // The null pointer has to be tested first, because building a std::string from it is
    // undefined.
    if (GetParam().authorization)
        EXPECT_EQ(request.header("Proxy-Authorization"), std::string(GetParam().authorization));
    else
        EXPECT_FALSE(request.header("Proxy-Authorization").has_value());
}

// Blanks around the text and a slash at its end are dropped. In us%65r the escape stands for "e",
// so the user is again "user". In u:p@ss@ the last @ ends the credentials and the first colon
// splits them, which leaves u and p@ss.
INSTANTIATE_TEST_SUITE_P(Forms, HttpProxyForms,
                         testing::Values(HttpProxyForm{"", "", nullptr},
                                         HttpProxyForm{"http://", "/", nullptr},
                                         HttpProxyForm{" ", "\t", nullptr},
                                         HttpProxyForm{"user:pass@", "", USER_PASS_BASIC},
                                         HttpProxyForm{"", ":user:pass", USER_PASS_BASIC},
                                         HttpProxyForm{"HTTP://us%65r:pass@", "", USER_PASS_BASIC},
                                         // "u:p@ss" in Basic
                                         HttpProxyForm{"u:p@ss@", "", "Basic dTpwQHNz"}));

// The origin would answer a direct request, so its empty list at the end proves that a bad proxy
// text stops the fetch.
TEST(HttpProxyAddress, ALineThatNamesNoProxyFailsWithoutGoingDirect)
{
    ScriptedServer origin(Behaviour::workingProxy());
    // In order: no port, port zero, a scheme that is not a supported proxy type, and a password
    // without a user name.
    for (const char* proxy : {"127.0.0.1", "127.0.0.1:0", "ftp://127.0.0.1:21", ":pw@h:1"}) {
        ExpectFailedWith(FetchOnce(proxy, "GET", origin.url("/")),
                         HttpOutcomeKind::ProxyAddressInvalid, proxy);
    }
    EXPECT_TRUE(origin.requests().empty());
}

class TinyproxyWithPassword : public testing::Test {
  protected:
    void SetUp() override
    {
        if (TinyProxy::executable().empty())
            GTEST_SKIP() << "tinyproxy is not installed (apt-get install tinyproxy)";
        // Made here and not as a plain member, so that the check for the executable comes before
        // the attempt to start it.
        proxy = std::make_unique<TinyProxy>(TinyProxyOptions{"user", "pass"});
    }
    std::unique_ptr<TinyProxy> proxy;
    ScriptedServer origin{Behaviour::workingProxy()};
};

TEST_F(TinyproxyWithPassword, LetsThroughOnlyTheRightCredentials)
{
    for (const std::string& text :
         {"user:pass@" + proxy->address(), proxy->address() + ":user:pass"})
        ExpectWorked(FetchOnce(text, "GET", origin.url("/")), text);
    // Unlike a SOCKS refusal, a refusal by an HTTP proxy is itself an HTTP reply. The fetch
    // therefore counts as sent and the status tells what happened, which is why ExpectFailedWith
    // does not fit here.
    for (const std::string& text : {proxy->address(), "user:wrong@" + proxy->address()}) {
        const FetchResult refused = FetchOnce(text, "GET", origin.url("/"));
        EXPECT_TRUE(refused.sent) << text; // the proxy's own reply
        EXPECT_EQ(refused.outcome.kind, HttpOutcomeKind::Replied) << text;
        // tinyproxy 1.11 answers 401 where 407 is the rule.
        const int32_t status = refused.outcome.status;
        EXPECT_TRUE(status == 401 || status == 407) << text << ": " << status;
    }
    // The two requests with the right credentials; the refused ones were answered by the proxy and
    // never passed on.
    EXPECT_EQ(origin.requests().size(), 2u);
}

class HttpsProxy : public testing::Test {
  protected:
    // The authority is made once for the suite and shared by its tests, and reset at the end of
    // the suite so that it does not live on until static destruction.
    static void SetUpTestSuite() { s_authority = std::make_unique<TestCertificateAuthority>(); }
    static void TearDownTestSuite() { s_authority.reset(); }
    static std::unique_ptr<TestCertificateAuthority> s_authority;
};

std::unique_ptr<TestCertificateAuthority> HttpsProxy::s_authority;

// The same proxy is fetched from twice, first with its authority trusted and then without, so the
// trust setting alone decides between the two results.
TEST_F(HttpsProxy, SpeaksTlsToTheProxyAndSendsTheAbsoluteTarget)
{
    ScriptedServer proxy(Behaviour::workingProxy(),
                         ServerOptions{"127.0.0.1", &s_authority->server()});
    HttpClientLimits trusting;
    trusting.caFile = s_authority->caFile();
    const std::string text = "https://user:pass@" + proxy.address();
    ExpectWorked(FetchOnce(text, "GET", "http://probe.test/", {}, {}, trusting), text);
    const RecordedRequest request = LastRequest(proxy);
    EXPECT_EQ(request.requestLine, "GET http://probe.test/ HTTP/1.1");
    EXPECT_EQ(request.header("Proxy-Authorization"), std::string(USER_PASS_BASIC));

    // The system's CAs do not know the proxy's.
    ExpectFailedWith(FetchOnce(text, "GET", "http://probe.test/"), HttpOutcomeKind::TlsFailed,
                     "untrusted");
    // Still the one request of the trusting client: the TLS handshake failed before the second
    // client wrote its request, so its credentials were not sent either.
    EXPECT_EQ(proxy.requests().size(), 1u);
}

} // namespace
