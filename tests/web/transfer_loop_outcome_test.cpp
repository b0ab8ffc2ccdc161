// Each way a proxy or an origin can behave, fetched once by a blocking client as a check fetches
// its page and once on a transfer loop: both end with the same outcome, status, redirect host and
// body, and with the kind the case is built for (so neither can be wrong in the same way unseen).
#include "tests/support/case_name.h"
#include "tests/support/judge_servers.h"
#include "tests/support/microsocks.h"
#include "tests/support/socks4_server.h"
#include "tests/support/test_servers.h"
#include "tests/support/test_tls.h"
#include "tests/support/tinyproxy.h"
#include "tests/web/transfer_loop_test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace testbed;
using std::chrono::milliseconds;

// The authorities of the TLS cases: one the fetches trust, one they do not.
struct Authorities {
    // Signs the origins and TLS proxies that a fetch should accept; trusting() hands its CA file
    // to the fetch.
    TestCertificateAuthority trusted;
    // Signs only what the intercepting proxy presents. Its CA file is never given to a fetch, so a
    // certificate from it has to fail verification.
    TestCertificateAuthority foreign;
};

// The servers of one case, kept for its two fetches, and the fetch.
struct Scenario {
    // Held as shared_ptr<void> so that servers of unrelated types fit in one list; each pointer
    // still runs its own type's destructor when the scenario goes.
    std::vector<std::shared_ptr<void>> servers;
    LoopFetch order;
    std::string skip; // set: the case cannot run here, and why
};

// Builds a server in place and hands its ownership to the scenario. The returned reference stays
// good while the scenario lives, even when later servers make the vector grow, because only the
// pointers move, not the servers.
template <typename Server, typename... Arguments>
Server& keep(Scenario& scenario, Arguments&&... arguments)
{
    auto server = std::make_shared<Server>(std::forward<Arguments>(arguments)...);
    scenario.servers.push_back(server);
    return *server;
}

// One row of the table. `make` is a function rather than a ready scenario, so a case's servers
// start when its test runs and not while the table is being built.
struct OutcomeCase {
    const char* name;
    std::function<Scenario(const Authorities&)> make;
    HttpOutcomeKind kind;
    // Set: the body depends on timing, and each fetch's must only be a beginning of this.
    std::string trickled = {};
};

void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.name;
}

// A proxy of `behaviour` behind `scheme`, fetched through with `order` (its URL, when empty, the
// probe's).
std::function<Scenario(const Authorities&)> viaProxy(const Behaviour& behaviour,
                                                     const LoopFetch& order = Order("", ""),
                                                     const std::string& scheme = "")
{
    // Captures by copy: the arguments are temporaries of the table's initialiser, while this runs
    // much later, inside the test.
    return [=](const Authorities&) {
        Scenario scenario;
        const auto& proxy = keep<ScriptedServer>(scenario, behaviour);
        scenario.order = order;
        scenario.order.proxy = scheme + proxy.address();
        if (scenario.order.url.empty())
            scenario.order.url = "http://probe.test/";
        return scenario;
    };
}

// Takes the order by value, so the caller's own stays as it was; the connect, TLS and receive
// timeouts set through Order() are kept.
LoopFetch withCaps(LoopFetch order, std::size_t replyBytes, int32_t sendMilliseconds)
{
    order.limits.maxReplyBytes = replyBytes;
    order.limits.maxSendMilliseconds = sendMilliseconds;
    return order;
}

// A working proxy's reply with 300 extra header lines of 1010 characters each ("X-Filler: " is 10,
// the filler 1000), so over 303,000 bytes of head come before the body.
Behaviour headOverItsCap()
{
    Behaviour behaviour = Behaviour::workingProxy();
    for (int line = 0; line < 300; ++line)
        behaviour = behaviour.withHeader("X-Filler: " + std::string(1000, 'a'));
    return behaviour;
}

// Two hosts: the first sends the fetch to the second, which sends it to another page of its own
// and wants the cookie it set on the way.
Scenario redirectChain(const Authorities&)
{
    Scenario scenario;
    // The order of these steps matters: the second server must be up before the first can redirect
    // to its URL, and its routes are added afterwards because "/final" is written with the address
    // it got. The separate loopback address makes the two differ in host, not just in port.
    auto& second =
        keep<ScriptedServer>(scenario, Behaviour::page("late"), ServerOptions{"127.0.0.2"});
    auto& first = keep<ScriptedServer>(scenario, Behaviour::redirect(second.url("/next")));
    second.route("/next",
                 Behaviour::redirect(second.url("/final")).withHeader("Set-Cookie: hop=2; Path=/"));
    // A status other than the usual 200 shows that the reported status is the last hop's.
    second.route("/final", Behaviour::page("done", 201));
    scenario.order = Order("", first.url("/"));
    return scenario;
}

Scenario redirectToARefusingHost(const Authorities&)
{
    Scenario scenario;
    // Started first, since the redirect needs its URL. The first hop succeeds, so the refusal that
    // the fetch reports can only come from the second.
    auto& refusing =
        keep<ScriptedServer>(scenario, Behaviour::refuse(), ServerOptions{"127.0.0.2"});
    auto& first = keep<ScriptedServer>(scenario, Behaviour::redirect(refusing.url("/")));
    scenario.order = Order("", first.url("/"));
    return scenario;
}

LoopFetch trusting(LoopFetch order, const Authorities& authorities)
{
    order.limits.caFile = authorities.trusted.caFile();
    return order;
}

// An https URL behind a plain proxy makes the client open a CONNECT tunnel and do the TLS
// handshake with the origin through it.
Scenario httpsThroughTinyproxy(const Authorities& authorities)
{
    Scenario scenario;
    if (TinyProxy::executable().empty()) {
        scenario.skip = "tinyproxy is not installed";
        return scenario;
    }
    auto& origin = keep<ScriptedServer>(scenario, Behaviour::page("secure"),
                                        ServerOptions{"127.0.0.1", &authorities.trusted.server()});
    auto& proxy = keep<TinyProxy>(scenario);
    scenario.order = trusting(Order(proxy.address(), origin.url("/z")), authorities);
    return scenario;
}

// Here TLS is spoken with the proxy itself. The URL is plain http, so the proxy answers it
// directly and no origin is needed.
Scenario httpsProxy(const Authorities& authorities)
{
    Scenario scenario;
    auto& proxy = keep<ScriptedServer>(scenario, Behaviour::workingProxy(),
                                       ServerOptions{"127.0.0.1", &authorities.trusted.server()});
    scenario.order =
        trusting(Order("https://" + proxy.address(), "http://probe.test/"), authorities);
    return scenario;
}

// The origin's certificate would pass, but the proxy answers the handshake inside the tunnel with
// a foreign one. The rejection is therefore down to the proxy alone.
Scenario interceptingProxy(const Authorities& authorities)
{
    Scenario scenario;
    auto& origin = keep<ScriptedServer>(scenario, Behaviour::workingProxy(),
                                        ServerOptions{"127.0.0.1", &authorities.trusted.server()});
    auto& proxy = keep<RelayProxy>(scenario, RelayStyle::Intercepting, "127.0.0.2",
                                   &authorities.foreign.server());
    scenario.order = trusting(Order(proxy.address(), origin.url("/")), authorities);
    return scenario;
}

// The server accepts only "user" with "pass", so the password given here decides the case: "pass"
// gets the page, "wrong" ends in ProxyCredentialsRejected.
std::function<Scenario(const Authorities&)> socks5(const std::string& password)
{
    return [=](const Authorities&) {
        Scenario scenario;
        if (MicroSocks::executable().empty()) {
            scenario.skip = "microsocks is not installed";
            return scenario;
        }
        auto& origin = keep<ScriptedServer>(scenario, Behaviour::workingProxy());
        auto& socks = keep<MicroSocks>(scenario, MicroSocksOptions{"127.0.0.1", "user", "pass"});
        scenario.order =
            Order("socks5://user:" + password + "@" + socks.authority(), origin.url("/probe"));
        return scenario;
    };
}

// The URL names localhost instead of using origin.url(), because SOCKS4a sends a host name for the
// proxy to resolve; a numeric address would not exercise that.
Scenario socks4a(const Authorities&)
{
    Scenario scenario;
    auto& origin = keep<ScriptedServer>(scenario, Behaviour::workingProxy());
    auto& socks = keep<Socks4Server>(scenario);
    scenario.order = Order("socks4a://alice@" + socks.authority(),
                           "http://localhost:" + std::to_string(origin.port()) + "/");
    return scenario;
}

// For orders that end before any connection is made, so the scenario keeps no servers.
std::function<Scenario(const Authorities&)> noServer(const std::string& proxy,
                                                     const std::string& url)
{
    return [=](const Authorities&) {
        Scenario scenario;
        scenario.order = Order(proxy, url);
        return scenario;
    };
}

// Must stay above CASES, which copies it during initialisation. At 50 ms a byte the whole text
// takes about 5 s, so a 400 ms cap cuts it after roughly eight bytes.
const std::string TRICKLED(100, 't');

// In the timeout rows one limit is short and the others are much longer, so only the intended one
// can fire. SilentProxy, for example, has a 300 ms receive timeout beside 2000 ms for the earlier
// stages. Keep that gap when changing a number, or a slow machine may report another kind.
const OutcomeCase CASES[] = {
    {"WorkingProxy", viaProxy(Behaviour::workingProxy()), HttpOutcomeKind::Replied},
    {"NotFound", viaProxy(Behaviour::page("nope", 404)), HttpOutcomeKind::Replied},
    {"Refused", viaProxy(Behaviour::refuse()), HttpOutcomeKind::ConnectRefused},
    {"SilentProxy", viaProxy(Behaviour::silent(), Order("", "", 2000, 2000, 300)),
     HttpOutcomeKind::ReceiveTimedOut},
    {"StallInTheBody",
     viaProxy(Behaviour::trickle("0123456789", milliseconds(5000)), Order("", "", 2000, 2000, 300)),
     HttpOutcomeKind::ReceiveTimedOut},
    // Each head line takes longer than the receive timeout, each byte far less: steady.
    {"HeadSlowButSteady",
     viaProxy(Behaviour::trickleHead("slow head", milliseconds(30)),
              Order("", "", 2000, 2000, 300)),
     HttpOutcomeKind::Replied},
    {"TrickleOverTheTotalCap",
     viaProxy(Behaviour::trickle(TRICKLED, milliseconds(50)),
              withCaps(Order("", ""), MAX_REPLY_BYTES, 400)),
     HttpOutcomeKind::TotalCapReached, TRICKLED},
    {"HangingConnect", viaProxy(Behaviour::backlogged(), Order("", "", 300, 5000, 5000)),
     HttpOutcomeKind::ConnectTimedOut},
    {"ConnectOverTheTotalCap",
     viaProxy(Behaviour::backlogged(),
              withCaps(Order("", "", 5000, 5000, 5000), MAX_REPLY_BYTES, 300)),
     HttpOutcomeKind::TotalCapReached},
    {"SilentHttpsProxy", viaProxy(Behaviour::silent(), Order("", "", 300, 5000, 5000), "https://"),
     HttpOutcomeKind::TlsTimedOut},
    {"Garbage", viaProxy(Behaviour::garbage()), HttpOutcomeKind::BadReply},
    {"OverTheSizeCap", viaProxy(Behaviour::endless(), withCaps(Order("", ""), 1000, 60'000)),
     HttpOutcomeKind::SizeCapReached},
    {"HeadOverItsCap", viaProxy(headOverItsCap()), HttpOutcomeKind::HeadTooLarge},
    {"RedirectChain", redirectChain, HttpOutcomeKind::Replied},
    {"RedirectToARefusingHost", redirectToARefusingHost, HttpOutcomeKind::ConnectRefused},
    {"TooManyRedirects", viaProxy(Behaviour::redirect("http://loop.test/again")),
     HttpOutcomeKind::TooManyRedirects},
    {"HttpsThroughATunnel", httpsThroughTinyproxy, HttpOutcomeKind::Replied},
    {"HttpsProxy", httpsProxy, HttpOutcomeKind::Replied},
    {"ProxyThatInterceptsTls", interceptingProxy, HttpOutcomeKind::TunnelCertificateRejected},
    {"Socks5WithCredentials", socks5("pass"), HttpOutcomeKind::Replied},
    {"Socks5WithAWrongPassword", socks5("wrong"), HttpOutcomeKind::ProxyCredentialsRejected},
    {"Socks4a", socks4a, HttpOutcomeKind::Replied},
    {"BadProxyText", noServer("not a proxy", "http://probe.test/"),
     HttpOutcomeKind::ProxyAddressInvalid},
    {"NonHttpUrl", noServer("", "ftp://probe.test/"), HttpOutcomeKind::NotSent},
    {"UrlThatDoesNotSplit", noServer("", "no url at all"), HttpOutcomeKind::NotSent},
};

class TransferLoopOutcome : public testing::TestWithParam<OutcomeCase> {
  protected:
    // Made once for the whole suite and lent to each case as const, which saves generating
    // certificates for every test.
    static void SetUpTestSuite() { s_authorities = std::make_unique<Authorities>(); }
    static void TearDownTestSuite() { s_authorities.reset(); }

    static std::unique_ptr<Authorities> s_authorities;
};

std::unique_ptr<Authorities> TransferLoopOutcome::s_authorities;

// In a trickled case the two fetches may be cut at different points, so each body is checked
// against the full text: eight bytes received must equal its first eight. An empty body passes,
// and one longer than the text fails.
void expectBody(const std::string& body, const OutcomeCase& c, const std::string& expected)
{
    if (c.trickled.empty())
        EXPECT_EQ(body, expected);
    else
        EXPECT_EQ(c.trickled.substr(0, body.size()), body) << "not what was trickled";
}

TEST_P(TransferLoopOutcome, EndsAsABlockingClientEnds)
{
    const OutcomeCase& c = GetParam();
    // Declared before the client and the loop, so it is destroyed after them and the servers
    // outlive both.
    const Scenario scenario = c.make(*s_authorities);
    if (!scenario.skip.empty())
        GTEST_SKIP() << scenario.skip;
    HttpClient client;
    // The two fetches run one after the other against the same servers, so a server must behave
    // alike the second time.
    const LoopFetched blocking = FetchOnClient(client, scenario.order);
    TransferLoop loop;
    ASSERT_TRUE(loop.valid());
    const LoopFetched looped = FetchOnTheLoop(loop, scenario.order);

    // Only the blocking result is compared with the table; the loop's is compared with the
    // blocking one, which ties it to the expected kind as well.
    EXPECT_EQ(blocking.outcome.kind, c.kind);
    EXPECT_EQ(looped.outcome.kind, blocking.outcome.kind);
    EXPECT_EQ(looped.outcome.status, blocking.outcome.status);
    EXPECT_EQ(looped.outcome.redirectHost, blocking.outcome.redirectHost);
    // Called both ways round for the trickled case, where `expected` is ignored and each body
    // needs a check of its own.
    expectBody(blocking.body, c, looped.body);
    expectBody(looped.body, c, blocking.body);
}

// Each row of CASES becomes a separate test, so a new behaviour needs only a new row.
INSTANTIATE_TEST_SUITE_P(Behaviours, TransferLoopOutcome, testing::ValuesIn(CASES), CaseName());

} // namespace
