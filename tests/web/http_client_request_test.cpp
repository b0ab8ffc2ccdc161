// What HttpClient puts on the wire, and what Open and Send give, against the scripted servers.
#include "tests/support/recorded_request.h"
#include "tests/support/test_servers.h"
#include "tests/web/http_client_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

namespace {

using namespace testbed;

// A std::string, so that it compares by content with the optional string that header() gives.
const std::string USER_AGENT(HTTP_USER_AGENT);

// The only request `server` received.
RecordedRequest onlyRequest(const ScriptedServer& server)
{
    // Tests call this for its request and for the check that there was exactly one. The check is
    // an EXPECT because ASSERT needs a function that returns void; the empty list is therefore
    // handled in the return.
    const std::vector<std::string> received = server.requests();
    EXPECT_EQ(received.size(), 1u);
    return received.empty() ? RecordedRequest() : ParseRequest(received.front());
}

// Test names from the cases' own `name` members.
constexpr auto CASE_NAME = [](const auto& info) { return std::string(info.param.name); };

// The plain GET through a proxy, with the lines it must have and those it must not have.
TEST(HttpClientRequest, ThroughAProxyTheRequestLineCarriesTheAbsoluteUrl)
{
    ScriptedServer proxy(Behaviour::workingProxy());
    const FetchResult result = FetchOnce(proxy.address(), "GET", "http://probe.test/");
    EXPECT_TRUE(result.opened);
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.body, WORKING_PROXY_PAGE);

    const RecordedRequest request = onlyRequest(proxy);
    EXPECT_EQ(request.requestLine, "GET http://probe.test/ HTTP/1.1");
    EXPECT_EQ(request.headersNamed("Host"), std::vector<std::string>{"Host: probe.test"});
    EXPECT_EQ(request.header("User-Agent"), USER_AGENT);
    EXPECT_EQ(request.header("Accept"), "*/*");
    // These lines belong to requests with a body, a POST or a stored cookie, so a plain GET from a
    // new client has none of them.
    for (const char* absent :
         {"Content-Length", "Content-Type", "Cache-Control", "Cookie", "Expect"})
        EXPECT_FALSE(request.header(absent).has_value()) << absent;
    EXPECT_TRUE(request.body.empty());
}

// The Host line carries the bare name even when the port is not the default one. Code that needs
// the port has to read it from the request line.
TEST(HttpClientRequest, ThePortStaysOnTheRequestLineButNotOnTheHostLine)
{
    ScriptedServer proxy(Behaviour::workingProxy());
    ASSERT_TRUE(FetchOnce(proxy.address(), "GET", "http://probe.test:8080/a?b=1").sent);
    const RecordedRequest request = onlyRequest(proxy);
    EXPECT_EQ(request.requestLine, "GET http://probe.test:8080/a?b=1 HTTP/1.1");
    EXPECT_EQ(request.headersNamed("Host"), std::vector<std::string>{"Host: probe.test"});
}

// A URL ending and the request target it must lead to; the two differ where the text has no path
// or needs escapes.
struct TargetCase {
    const char* name;
    std::string urlTail; // behind "http://127.0.0.1:port"
    std::string target;
};

void PrintTo(const TargetCase& c, std::ostream* out)
{
    *out << c.name;
}

class HttpClientTarget : public testing::TestWithParam<TargetCase> {};

// Without a proxy the request line holds only the part of the URL behind the authority, and the
// Host line again leaves out the server's port.
TEST_P(HttpClientTarget, DirectRequestsCarryTheTargetOfTheUrlText)
{
    ScriptedServer origin(Behaviour::page("ok"));
    ASSERT_TRUE(FetchOnce("", "GET", origin.url(GetParam().urlTail)).sent);
    const RecordedRequest request = onlyRequest(origin);
    EXPECT_EQ(request.requestLine, "GET " + GetParam().target + " HTTP/1.1");
    EXPECT_EQ(request.headersNamed("Host"), std::vector<std::string>{"Host: 127.0.0.1"});
}

// The target begins at the first slash behind the host: "?x=1" has none and gives "/", and
// "?x=1/y" gives "/y". A fragment is sent along. Space, CR and LF become %20, %0D and %0A; sent
// raw, the line break would end the request line and make "X: y" a header.
INSTANTIATE_TEST_SUITE_P(Urls, HttpClientTarget,
                         testing::Values(TargetCase{"HostOnly", "", "/"},
                                         TargetCase{"PathAndQuery", "/a/b?x=1", "/a/b?x=1"},
                                         TargetCase{"QueryOnly", "?x=1", "/"},
                                         TargetCase{"SlashInQuery", "?x=1/y", "/y"},
                                         TargetCase{"Fragment", "/p#frag", "/p#frag"},
                                         TargetCase{"LineBreakEncoded", "/a b\r\nX: y",
                                                    "/a%20b%0D%0AX:%20y"}),
                         CASE_NAME);

// A method and body with the lines they must bring. Together the cases show that the form lines
// depend on the method and the length line on the body.
struct MethodCase {
    const char* name;
    std::string method;
    std::string body;
    std::vector<std::string> ownLines; // the client's lines behind Accept, in order
};

void PrintTo(const MethodCase& c, std::ostream* out)
{
    *out << c.name;
}

class HttpClientMethod : public testing::TestWithParam<MethodCase> {};

// The body must arrive unchanged whatever the method, zero bytes included.
TEST_P(HttpClientMethod, PostLinesComeInOrderAndTheBodyGoesWithAnyMethod)
{
    const MethodCase& c = GetParam();
    ScriptedServer origin(Behaviour::page("ok"));
    ASSERT_TRUE(FetchOnce("", c.method, origin.url("/form"), c.body).sent);
    const RecordedRequest request = onlyRequest(origin);
    EXPECT_EQ(request.requestLine, c.method + " /form HTTP/1.1");
    EXPECT_EQ(request.body, c.body);

    // libcurl writes the Host line right behind the request line; the client's lines follow
    // Accept in the order given, with libcurl's Content-Length beside a non-POST body.
    ASSERT_FALSE(request.headers.empty());
    EXPECT_EQ(request.headers.front(), "Host: 127.0.0.1");
    // The search is for the full line, and the ASSERT behind it matters: accept + 1 is undefined
    // when accept is the end.
    const auto accept = std::find(request.headers.begin(), request.headers.end(), "Accept: */*");
    ASSERT_NE(accept, request.headers.end());
    // Everything up to the end of the head is taken, so an extra line or a changed order fails and
    // not only a missing line.
    const std::vector<std::string> behindAccept(accept + 1, request.headers.end());
    EXPECT_EQ(behindAccept, c.ownLines);
    // This looks at the whole head, so it also finds a second length line placed before Accept.
    EXPECT_LE(request.headersNamed("Content-Length").size(), 1u);
}

// "post" is sent as written but still gets the POST lines. "a=1&b=2" has 7 bytes. The body with a
// zero byte is built with its length 3, as a std::string made from the literal alone would stop
// after the first z. Without a body there is no length line in either POST or GET.
INSTANTIATE_TEST_SUITE_P(
    Methods, HttpClientMethod,
    testing::Values(
        MethodCase{"PostWithoutBody",
                   "POST",
                   "",
                   {"Content-Type: application/x-www-form-urlencoded", "Cache-Control: no-cache"}},
        MethodCase{"LowerCasePostWithBody",
                   "post",
                   "a=1&b=2",
                   {"Content-Type: application/x-www-form-urlencoded", "Content-Length: 7",
                    "Cache-Control: no-cache"}},
        MethodCase{"GetWithBody", "GET", "abc", {"Content-Length: 3"}},
        MethodCase{"PutWithZeroByte", "PUT", std::string("z\0z", 3), {"Content-Length: 3"}},
        MethodCase{"PlainGet", "GET", "", {}}),
    CASE_NAME);

// The proxy is looked up when sending and not when opening, so one opened URL can be sent by two
// routes in turn.
TEST(HttpClientRequest, SetProxyBetweenOpenAndSendTakesEffectForTheOpenedUrl)
{
    ScriptedServer origin(Behaviour::page("direct"));
    ScriptedServer proxy(Behaviour::page("proxied"));
    HttpClient client;
    ASSERT_TRUE(HttpClient_Open(client, "GET", origin.url("/x")));
    HttpClient_SetProxy(client, proxy.address());
    // The braces are an empty request body, and the three numbers are the timeouts.
    ASSERT_TRUE(HttpClient_Send(client, {}, 2000, 2000, 2000));
    EXPECT_EQ(HttpClient_GetResponseBody(client), "proxied");
    // Through the proxy the opened URL appears whole, port included.
    EXPECT_EQ(onlyRequest(proxy).requestLine, "GET " + origin.url("/x") + " HTTP/1.1");

    HttpClient_SetProxy(client); // and back to direct access
    ASSERT_TRUE(HttpClient_Send(client, {}, 2000, 2000, 2000));
    // Send appends to the body and does not clear it, so without an Open in between the second
    // page lands behind the first.
    EXPECT_EQ(HttpClient_GetResponseBody(client), "proxieddirect");
    // Exactly one request at the origin, from the second Send, so the first one did not also go
    // there directly.
    EXPECT_EQ(onlyRequest(origin).requestLine, "GET /x HTTP/1.1");
}

// Open must reject a bad URL before it touches the client's state. A caller that ignores its false
// result sends the previous request again.
TEST(HttpClientRequest, ARejectedUrlChangesNothingSoTheNextSendRepeatsAndAppends)
{
    ScriptedServer proxy(Behaviour::page("one;"));
    HttpClient client;
    const FetchResult first = Fetch(client, proxy.address(), "GET", "http://a.test/p?q=1");
    ASSERT_TRUE(first.sent);
    // In order: no scheme, no host, and a port above 65535.
    for (const char* rejected : {"a.test/p", "http://", "http://a.test:99999/"}) {
        // POST is passed although the first request was a GET: if the method were stored before
        // the URL is checked, the repeated request would differ from the first.
        EXPECT_FALSE(HttpClient_Open(client, "POST", rejected)) << rejected;
        EXPECT_EQ(HttpClient_GetResponseBody(client), "one;");
    }
    ASSERT_TRUE(HttpClient_Send(client, {}, 2000, 2000, 2000));
    EXPECT_EQ(HttpClient_GetResponseBody(client), "one;one;");
    const std::vector<std::string> received = proxy.requests();
    ASSERT_EQ(received.size(), 2u);
    // Comparing the raw texts covers method, target and headers at once.
    EXPECT_EQ(received[0], received[1]);

    ASSERT_TRUE(HttpClient_Open(client, "GET", "http://a.test/")); // a successful split empties
    EXPECT_EQ(HttpClient_GetResponseBody(client), "");
}

// The bypass list is split at semicolons, and a host on it is reached without the proxy even
// though one is set.
TEST(HttpClientRequest, ABypassedHostIsReachedDirectly)
{
    ScriptedServer origin(Behaviour::page("direct"));
    ScriptedServer proxy(Behaviour::page("proxied"));
    HttpClient client;
    HttpClient_SetProxy(client, proxy.address(), "localhost;127.0.0.1");
    ASSERT_TRUE(HttpClient_Open(client, "GET", origin.url("/")));
    ASSERT_TRUE(HttpClient_Send(client, {}, 2000, 2000, 2000));
    EXPECT_EQ(HttpClient_GetResponseBody(client), "direct");
    // The body shows where the reply came from; this shows that the proxy was not asked first
    // either.
    EXPECT_TRUE(proxy.requests().empty());
}

// A status with the body the proxy sends beside it.
struct StatusCase {
    const char* name;
    int status;
    std::string body;
};

void PrintTo(const StatusCase& c, std::ostream* out)
{
    *out << c.name;
}

class HttpClientStatus : public testing::TestWithParam<StatusCase> {};

// Sent means that a reply arrived, not that it was a good one. Callers that care about errors must
// look at the status, since a 404 or 502 page comes back like any other.
TEST_P(HttpClientStatus, AnyStatusIsAReplyAndItsBodyIsKept)
{
    ScriptedServer proxy(Behaviour::page(GetParam().body, GetParam().status));
    const FetchResult result = FetchOnce(proxy.address(), "GET", "http://probe.test/");
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.body, GetParam().body);
}

// 407 is included because the proxy's demand for credentials is a reply too. The two cases with no
// body show that an empty body does not mean failure, so callers have to go by the result of Send.
INSTANTIATE_TEST_SUITE_P(Statuses, HttpClientStatus,
                         testing::Values(StatusCase{"NotFound", 404, "<h1>Not Found</h1>"},
                                         StatusCase{"BadGateway", 502, "<h1>Bad Gateway</h1>"},
                                         StatusCase{"ProxyAuthentication", 407, "auth first"},
                                         StatusCase{"EmptyOk", 200, ""},
                                         StatusCase{"NoContent", 204, ""}),
                         CASE_NAME);

// Open accepts a URL it can split, whatever the scheme, and does not look at the method. Send
// makes both checks, before anything reaches the proxy.
TEST(HttpClientRequest, NothingIsSentWithoutAnHttpUrlOrAValidMethod)
{
    ScriptedServer proxy(Behaviour::page("never"));
    HttpClient client;
    HttpClient_SetProxy(client, proxy.address());
    // No URL has been stored yet, so there is nothing to send, even with a proxy set.
    EXPECT_FALSE(HttpClient_Send(client, {}, 500, 500, 500)) << "before any Open";
    EXPECT_TRUE(HttpClient_Open(client, "GET", "ftp://files.test/pub"));
    EXPECT_FALSE(HttpClient_Send(client, {}, 500, 500, 500));
    // A line break inside the method would add a header line of its own to the request, so Send
    // refuses it.
    EXPECT_TRUE(HttpClient_Open(client, "GET\r\nX-Injected: 1", "http://a.test/"));
    EXPECT_FALSE(HttpClient_Send(client, {}, 500, 500, 500));
    EXPECT_TRUE(proxy.requests().empty());
}

// The first empty argument is the proxy, meaning direct access, and the second is the method.
TEST(HttpClientRequest, AnEmptyMethodSendsGet)
{
    ScriptedServer origin(Behaviour::page("ok"));
    ASSERT_TRUE(FetchOnce("", "", origin.url("/")).sent);
    EXPECT_EQ(onlyRequest(origin).requestLine, "GET / HTTP/1.1");
}

// Proxy texts that cannot be used: the request fails and never goes out directly instead.
class HttpClientUnusableProxy : public testing::TestWithParam<std::string> {};

// The origin is up and would answer, so its empty list shows that the request was dropped and not
// sent around the proxy. Opened is still true, because the proxy text plays no part in splitting
// the URL.
TEST_P(HttpClientUnusableProxy, FailsWithoutGoingDirect)
{
    ScriptedServer origin(Behaviour::page("direct"));
    const FetchResult result = FetchOnce(GetParam(), "GET", origin.url("/"), {}, {500, 500, 500});
    EXPECT_TRUE(result.opened);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.body, "");
    EXPECT_TRUE(origin.requests().empty());
}

// The blank texts matter most: an empty text means direct access, but one made of spaces or a tab
// is a proxy that cannot be used. The others lack a host or have a port that is out of range or
// not a number.
INSTANTIATE_TEST_SUITE_P(Texts, HttpClientUnusableProxy,
                         testing::Values(" ", "   ", "\t", "::::", "[", "http://",
                                         "127.0.0.1:99999", "127.0.0.1:abc", ":8080", "\x01\x02"));

// A well-formed proxy address whose server misbehaves, as opposed to the unusable texts above.
struct FailingProxyCase {
    const char* name;
    Behaviour behaviour;
};

void PrintTo(const FailingProxyCase& c, std::ostream* out)
{
    *out << c.name;
}

class HttpClientFailingProxy : public testing::TestWithParam<FailingProxyCase> {};

// The address is valid here, so the failure comes from the connection or the reply, and the caller
// sees the same result as for an unusable text.
TEST_P(HttpClientFailingProxy, GivesFalseAndAnEmptyBody)
{
    ScriptedServer proxy(GetParam().behaviour);
    const FetchResult result =
        FetchOnce(proxy.address(), "GET", "http://probe.test/", {}, {500, 500, 500});
    EXPECT_TRUE(result.opened);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.body, "");
}

// The silent proxy never answers, so that case ends by timeout; the short timeouts in the test
// keep it from taking long.
INSTANTIATE_TEST_SUITE_P(Proxies, HttpClientFailingProxy,
                         testing::Values(FailingProxyCase{"refusing", Behaviour::refuse()},
                                         FailingProxyCase{"garbage", Behaviour::garbage()},
                                         FailingProxyCase{"silent", Behaviour::silent()}),
                         CASE_NAME);

// libcurl reads such variables by itself unless told otherwise, so the client has to override them
// both with and without a proxy of its own.
TEST(HttpClientEnvironment, ProxyVariablesChangeNothing)
{
    ScriptedServer origin(Behaviour::page("direct"));
    ScriptedServer environmentProxy(Behaviour::page("environment"));
    ScriptedServer proxy(Behaviour::page("proxied"));
    const std::string address = "http://" + environmentProxy.address();
    // A named object, so it lives through the fetches below; a temporary would be gone at the end
    // of the statement. The proxy variables would draw direct requests away, and the "*" in
    // no_proxy would make a request skip the proxy it was given.
    const EnvironmentGuard environment({{"http_proxy", address},
                                        {"HTTP_PROXY", address},
                                        {"HTTPS_PROXY", address},
                                        {"https_proxy", address},
                                        {"ALL_PROXY", address},
                                        {"all_proxy", address},
                                        {"no_proxy", "*"},
                                        {"NO_PROXY", "*"}});
    EXPECT_EQ(FetchOnce("", "GET", origin.url("/")).body, "direct");
    // The origin could be reached directly, so "proxied" shows that the no_proxy entries were not
    // heeded.
    EXPECT_EQ(FetchOnce(proxy.address(), "GET", origin.url("/")).body, "proxied");
    EXPECT_EQ(FetchOnce(proxy.address(), "GET", "http://probe.test/").body, "proxied");
    EXPECT_TRUE(environmentProxy.requests().empty());
    // One direct fetch at the origin and two at the given proxy account for the three fetches
    // above.
    EXPECT_EQ(origin.requests().size(), 1u);
    EXPECT_EQ(proxy.requests().size(), 2u);
}

} // namespace
