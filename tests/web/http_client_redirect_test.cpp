// Redirects as the client follows them itself: each hop its own Host line and only its own
// host's cookies; the bodies of followed redirects are not part of the reply.
#include "tests/support/case_name.h"
#include "tests/support/recorded_request.h"
#include "tests/support/test_servers.h"
#include "tests/web/http_client_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace testbed;

// Host A sets a cookie and sends the client to host B, which sets its own and sends it back to A.
// Through a proxy the hosts are names only the proxy sees; directly they are two loopback
// addresses, which cookies tell apart as they would two host names.
class HttpClientCrossHostRedirect : public testing::TestWithParam<bool> {
  protected:
    // The parameter picks the route: false is direct access, true is through the proxy.
    bool viaProxy() const { return GetParam(); }
};

TEST_P(HttpClientCrossHostRedirect, EachHopGetsItsOwnHostLineAndOnlyItsOwnHostsCookies)
{
    // Both servers answer unrouted paths with their own letter, so a hop to a wrong path ends in
    // "a" or "b" and not in "done". On the proxy route b runs but gets no requests.
    auto a = std::make_unique<ScriptedServer>(Behaviour::page("a"));
    // Another address and not just another port, because cookies are kept by host and ignore the
    // port; two ports on one address would share them.
    auto b = std::make_unique<ScriptedServer>(Behaviour::page("b"), ServerOptions{"127.0.0.2"});
    ScriptedServer& proxy = *a; // through a proxy, one server answers for both names
    const std::string hostA = viaProxy() ? "a.test" : "127.0.0.1";
    const std::string hostB = viaProxy() ? "b.test" : "127.0.0.2";
    // The empty tail gives scheme, address and port, to which the paths below are added. The hosts
    // above have no port, as they are compared with the Host lines.
    const std::string urlA = viaProxy() ? "http://a.test" : a->url("");
    const std::string urlB = viaProxy() ? "http://b.test" : b->url("");
    // Through the proxy /next must be routed on a, since that server receives the requests for
    // both names.
    ScriptedServer& serverB = viaProxy() ? *a : *b;

    // The routes have to be in place before the fetch below, and they can only be written now
    // because the redirect targets contain the servers' ports.
    a->route("/start",
             Behaviour::redirect(urlB + "/next").withHeader("Set-Cookie: fromA=1; Path=/"));
    serverB.route("/next",
                  Behaviour::redirect(urlA + "/final").withHeader("Set-Cookie: fromB=2; Path=/"));
    a->route("/final", Behaviour::page("done"));

    const FetchResult result = FetchOnce(viaProxy() ? proxy.address() : "", "GET", urlA + "/start");
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.body, "done") << "no page of a followed redirect";

    std::vector<RecordedRequest> hops;
    for (const std::string& raw : a->requests())
        hops.push_back(ParseRequest(raw));
    // Directly, A holds /start and /final and B holds /next. Inserting B's request at index 1
    // restores the order in which the hops were made, so the checks below serve both routes.
    if (!viaProxy()) {
        ASSERT_EQ(hops.size(), 2u);
        ASSERT_EQ(b->requests().size(), 1u);
        hops.insert(hops.begin() + 1, ParseRequest(b->requests().front()));
    }
    ASSERT_EQ(hops.size(), 3u);
    // A proxy gets the absolute URL on the request line and an origin only the path, hence the
    // empty prefix for direct access.
    const std::string prefixA = viaProxy() ? urlA : "";
    const std::string prefixB = viaProxy() ? urlB : "";
    EXPECT_EQ(hops[0].requestLine, "GET " + prefixA + "/start HTTP/1.1");
    EXPECT_EQ(hops[1].requestLine, "GET " + prefixB + "/next HTTP/1.1");
    EXPECT_EQ(hops[2].requestLine, "GET " + prefixA + "/final HTTP/1.1");
    // The whole list of Host lines is compared, so a second one left over from an earlier hop
    // fails too.
    EXPECT_EQ(hops[0].headersNamed("Host"), std::vector<std::string>{"Host: " + hostA});
    EXPECT_EQ(hops[1].headersNamed("Host"), std::vector<std::string>{"Host: " + hostB});
    EXPECT_EQ(hops[2].headersNamed("Host"), std::vector<std::string>{"Host: " + hostA});
    EXPECT_TRUE(hops[0].headersNamed("Cookie").empty());
    EXPECT_TRUE(hops[1].headersNamed("Cookie").empty()) << "A's cookie went to B";
    // Back at A the client returns A's cookie, and the one B set in between must not be beside it.
    EXPECT_EQ(hops[2].headersNamed("Cookie"), std::vector<std::string>{"Cookie: fromA=1"});
}

INSTANTIATE_TEST_SUITE_P(Routes, HttpClientCrossHostRedirect, testing::Bool(),
                         [](const auto& testInfo) {
                             return testInfo.param ? "ViaProxy" : "Direct";
                         });

// The cookie is set by the first reply alone, as /again has its own page without one. The second
// request thus shows that the client kept it, and the third, to another host, that it was not
// passed around.
TEST(HttpClientRedirect, CookiesStayWithTheClientAcrossSends)
{
    ScriptedServer proxy(Behaviour::page("first").withHeader("Set-Cookie: session=42"));
    proxy.route("/again", Behaviour::page("second"));
    HttpClient client;
    ASSERT_TRUE(Fetch(client, proxy.address(), "GET", "http://a.test/").sent);
    ASSERT_TRUE(Fetch(client, proxy.address(), "GET", "http://a.test/again").sent);
    ASSERT_TRUE(Fetch(client, proxy.address(), "GET", "http://b.test/again").sent);
    const std::vector<std::string> received = proxy.requests();
    ASSERT_EQ(received.size(), 3u);
    // The cookie names no domain, so it belongs to a.test, the host that set it.
    EXPECT_EQ(ParseRequest(received[1]).header("Cookie"), "session=42");
    EXPECT_FALSE(ParseRequest(received[2]).header("Cookie").has_value());

    ASSERT_TRUE(FetchOnce(proxy.address(), "GET", "http://a.test/again").sent);
    EXPECT_FALSE(ParseRequest(proxy.requests().back()).header("Cookie").has_value())
        << "another client shares no cookies";
}

// One redirect status with the method sent first and the method expected at the target; bodyKept
// tells whether the body goes along.
struct MethodChangeCase {
    const char* name;
    int status;
    std::string method;
    std::string expectedMethod;
    bool bodyKept;
};

void PrintTo(const MethodChangeCase& c, std::ostream* out)
{
    *out << c.name;
}

class HttpClientRedirectMethod : public testing::TestWithParam<MethodChangeCase> {};

// The proxy redirects /from to /to with the case's status, and the second request it receives is
// taken apart.
TEST_P(HttpClientRedirectMethod, ChangesToGetOrKeepsMethodAndBody)
{
    const MethodChangeCase& c = GetParam();
    ScriptedServer proxy(Behaviour::redirect("/to", c.status));
    proxy.route("/to", Behaviour::page("arrived"));
    const FetchResult result = FetchOnce(proxy.address(), c.method, "http://a.test/from", "k=v");
    EXPECT_EQ(result.body, "arrived");
    const std::vector<std::string> received = proxy.requests();
    ASSERT_EQ(received.size(), 2u);
    const RecordedRequest second = ParseRequest(received[1]);
    EXPECT_EQ(second.requestLine, c.expectedMethod + " http://a.test/to HTTP/1.1");
    EXPECT_EQ(second.body, c.bodyKept ? "k=v" : "");
    // A dropped body must take its length line with it: a GET with "Content-Length: 0" would fail
    // here.
    EXPECT_EQ(second.header("Content-Length").has_value(), c.bodyKept);
    // Cache-Control belongs to POST, so it must go when a POST turns into GET and must not appear
    // for a PUT that stays PUT.
    EXPECT_EQ(second.header("Cache-Control").has_value(), c.expectedMethod == "POST");
}

// 301 and 302 turn a POST into GET, while 302 leaves a PUT as it is. 303 changes PUT to GET as
// well, and 307 and 308 keep method and body.
INSTANTIATE_TEST_SUITE_P(
    Statuses, HttpClientRedirectMethod,
    testing::Values(MethodChangeCase{"PostFound", 302, "POST", "GET", false},
                    MethodChangeCase{"PostMovedPermanently", 301, "POST", "GET", false},
                    MethodChangeCase{"PutSeeOther", 303, "PUT", "GET", false},
                    MethodChangeCase{"PutFound", 302, "PUT", "PUT", true},
                    MethodChangeCase{"PostTemporary", 307, "POST", "POST", true},
                    MethodChangeCase{"PostPermanent", 308, "POST", "POST", true}),
    testbed::CaseName());

// A redirect loop: the redirect after the twentieth is the reply kept, and the send says that it
// ended on too many redirects, not that a page without the marker came.
TEST(HttpClientRedirect, AtMostTwentyAreFollowedAndTheNextRedirectIsTheReply)
{
    ScriptedServer proxy(Behaviour::redirect("http://loop.test/again"));
    const FetchResult result = FetchOnce(proxy.address(), "GET", "http://loop.test/");
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.body, "moved");
    EXPECT_EQ(proxy.requests().size(), static_cast<std::size_t>(MAX_REDIRECTIONS) + 1);
    EXPECT_EQ(result.outcome.kind, HttpOutcomeKind::TooManyRedirects);
    EXPECT_EQ(result.outcome.status, 302);
}

// A target with another scheme is no error: the redirect reply is handed to the caller as it came,
// and no second request is made.
TEST(HttpClientRedirect, OnlyHttpAndHttpsAreFollowed)
{
    for (const char* location :
         {"ftp://files.test/x", "file:///etc/passwd", "javascript:alert(1)"}) {
        // A new server for each target, so that the count below starts at zero every time.
        ScriptedServer proxy(Behaviour::redirect(location));
        const FetchResult result = FetchOnce(proxy.address(), "GET", "http://a.test/");
        EXPECT_TRUE(result.sent) << location;
        EXPECT_EQ(result.body, "moved") << location;
        EXPECT_EQ(proxy.requests().size(), 1u) << location;
    }
}

// The first hop succeeds and brings a body, the second cannot connect. The result must be that of
// the last hop, without the "moved" page left over from the first.
TEST(HttpClientRedirect, AFailedHopAfterARedirectGivesFalseAndNoBody)
{
    ScriptedServer refusing(Behaviour::refuse());
    ScriptedServer origin(Behaviour::redirect(refusing.url("/gone")));
    const FetchResult result = FetchOnce("", "GET", origin.url("/"), {}, {500, 500, 500});
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.body, "");
}

} // namespace
