// How a send ended, as the client reports it afterwards, for each way a proxy can behave. Every
// case is built so that another ending gives another kind, with wide margins around the limits.
#include "tests/support/test_servers.h"
#include "tests/web/http_client_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace testbed;
using std::chrono::milliseconds;

// One proxy behaviour with the limits it runs into. The first timeout bounds the connection and
// the third the wait for reply data, both in milliseconds.
struct OutcomeCase {
    const char* name;
    Behaviour proxy;
    FetchTimeouts timeouts;
    HttpClientLimits limits;
    HttpOutcomeKind kind;
    // Stays 0 when the send ended before a reply head arrived.
    int32_t status;
    const char* proxyScheme = ""; // before the proxy's address
};

void PrintTo(const OutcomeCase& c, std::ostream* out)
{
    *out << c.name;
}

// GoogleTest builds the test's name from this, so the names must be unique and free of blanks and
// punctuation.
std::string CaseName(const testing::TestParamInfo<OutcomeCase>& info)
{
    return info.param.name;
}

// Starts from the default limits and lowers only what the case is about, so that no other cap can
// end the send first.
HttpClientLimits Caps(std::size_t replyBytes, int32_t sendMilliseconds = MAX_SEND_MILLISECONDS)
{
    HttpClientLimits limits;
    limits.maxReplyBytes = replyBytes;
    limits.maxSendMilliseconds = sendMilliseconds;
    return limits;
}

class HttpClientOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(HttpClientOutcome, NamesHowTheSendEnded)
{
    const OutcomeCase& c = GetParam();
    ScriptedServer proxy(c.proxy);
    // The host need not exist: the request goes to the proxy, which answers in its place.
    const FetchResult result = FetchOnce(c.proxyScheme + proxy.address(), "GET",
                                         "http://probe.test/", {}, c.timeouts, c.limits);
    EXPECT_EQ(result.outcome.kind, c.kind);
    EXPECT_EQ(result.outcome.status, c.status);
    // A send counts as sent once a status has come, even if the body was then cut short, as in
    // StallInTheBody and OverTheSizeCap.
    EXPECT_EQ(result.sent, c.status != 0);
    EXPECT_EQ(result.outcome.redirectHost, "");
}

// Default limits, not the absence of limits; the cases that use it end long before reaching them.
const HttpClientLimits NO_CAPS;

INSTANTIATE_TEST_SUITE_P(
    Behaviours, HttpClientOutcome,
    testing::Values(
        OutcomeCase{"Page", Behaviour::workingProxy(), {}, NO_CAPS, HttpOutcomeKind::Replied, 200},
        OutcomeCase{
            "NotFound", Behaviour::page("nope", 404), {}, NO_CAPS, HttpOutcomeKind::Replied, 404},
        OutcomeCase{
            "Refused", Behaviour::refuse(), {}, NO_CAPS, HttpOutcomeKind::ConnectRefused, 0},
        OutcomeCase{"Backlogged",
                    Behaviour::backlogged(),
                    {300, 5000, 5000},
                    NO_CAPS,
                    HttpOutcomeKind::ConnectTimedOut,
                    0},
        OutcomeCase{"Silent",
                    Behaviour::silent(),
                    {2000, 2000, 300},
                    NO_CAPS,
                    HttpOutcomeKind::ReceiveTimedOut,
                    0},
        // An https proxy that takes the connection and never answers the TLS hello.
        OutcomeCase{"SilentHttpsProxy",
                    Behaviour::silent(),
                    {300, 5000, 5000},
                    NO_CAPS,
                    HttpOutcomeKind::TlsTimedOut,
                    0,
                    "https://"},
        OutcomeCase{"BackloggedHttpsProxy",
                    Behaviour::backlogged(),
                    {300, 5000, 5000},
                    NO_CAPS,
                    HttpOutcomeKind::ConnectTimedOut,
                    0,
                    "https://"},
        // The head comes at once, then the body stalls.
        OutcomeCase{"StallInTheBody",
                    Behaviour::trickle("0123456789", milliseconds(5000)),
                    {2000, 2000, 300},
                    NO_CAPS,
                    HttpOutcomeKind::ReceiveTimedOut,
                    200},
        OutcomeCase{"Garbage", Behaviour::garbage(), {}, NO_CAPS, HttpOutcomeKind::BadReply, 0},
        OutcomeCase{"OverTheSizeCap",
                    Behaviour::endless(),
                    {},
                    Caps(1000),
                    HttpOutcomeKind::SizeCapReached,
                    200},
        // Every byte comes well within the receive timeout, the whole far beyond the total cap.
        OutcomeCase{"OverTheTotalCap",
                    Behaviour::trickle(std::string(100, 'x'), milliseconds(50)),
                    {2000, 2000, 2000},
                    Caps(MAX_REPLY_BYTES, 400),
                    HttpOutcomeKind::TotalCapReached,
                    200},
        // A reply whose head never ends within its cap: many lines, or one line past libcurl's
        // own cap of a single line.
        OutcomeCase{"HeadOverItsCap",
                    [] {
                        Behaviour behaviour = Behaviour::workingProxy();
                        for (int line = 0; line < 300; ++line)
                            behaviour = behaviour.withHeader("X-Filler: " + std::string(1000, 'a'));
                        return behaviour;
                    }(),
                    {},
                    NO_CAPS,
                    HttpOutcomeKind::HeadTooLarge,
                    200},
        OutcomeCase{"HeaderLineOverItsCap",
                    Behaviour::workingProxy().withHeader("X-Big: " + std::string(1 << 20, 'a')),
                    {},
                    NO_CAPS,
                    HttpOutcomeKind::HeadTooLarge,
                    200},
        OutcomeCase{"ConnectOverTheTotalCap",
                    Behaviour::backlogged(),
                    {5000, 5000, 5000},
                    Caps(MAX_REPLY_BYTES, 300),
                    HttpOutcomeKind::TotalCapReached,
                    0}),
    CaseName);

TEST(HttpClientOutcomeRedirect, NamesTheHostTheLastRedirectLedTo)
{
    // The second server has an address of its own because the outcome names the host without its
    // port; on the same address the two could not be told apart. Its 404 shows that the status
    // belongs to the last reply, not to the redirect.
    ScriptedServer second(Behaviour::page("moved here", 404), ServerOptions{"127.0.0.2"});
    ScriptedServer first(Behaviour::redirect(second.url("/there")));
    const FetchResult result = FetchOnce("", "GET", first.url("/"));
    EXPECT_EQ(result.body, "moved here");
    EXPECT_EQ(result.outcome.kind, HttpOutcomeKind::Replied);
    EXPECT_EQ(result.outcome.status, 404);
    EXPECT_EQ(result.outcome.redirectHost, "127.0.0.2");

    // The next send starts afresh.
    ScriptedServer refusing(Behaviour::refuse());
    // One client for both sends: the first leaves a redirect host behind, which the second must
    // clear even though it fails to connect.
    HttpClient client;
    (void)Fetch(client, "", "GET", first.url("/"));
    const FetchResult refused = Fetch(client, "", "GET", refusing.url("/"));
    EXPECT_EQ(refused.outcome.kind, HttpOutcomeKind::ConnectRefused);
    EXPECT_EQ(refused.outcome.redirectHost, "");
}

// The redirect itself was answered, yet the outcome describes the last hop: not sent, status 0.
// The host is kept so that a caller can tell that the refusal came from the redirect's target and
// not from the first server.
TEST(HttpClientOutcomeRedirect, ARedirectToARefusingHostKeepsBoth)
{
    ScriptedServer refusing(Behaviour::refuse(), ServerOptions{"127.0.0.2"});
    ScriptedServer first(Behaviour::redirect(refusing.url("/")));
    const FetchResult result = FetchOnce("", "GET", first.url("/"));
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.outcome.kind, HttpOutcomeKind::ConnectRefused);
    EXPECT_EQ(result.outcome.status, 0);
    EXPECT_EQ(result.outcome.redirectHost, "127.0.0.2");
}

TEST(HttpClientOutcomeNotSent, BeforeAnySendAndForAUrlThatCannotGo)
{
    HttpClient client;
    EXPECT_EQ(HttpClient_LastOutcome(client).kind, HttpOutcomeKind::NotSent);
    // Without an Open there is no request to send, so the call fails and the outcome stays as it
    // was.
    EXPECT_FALSE(HttpClient_Send(client, {}, 1000, 1000, 1000));
    EXPECT_EQ(HttpClient_LastOutcome(client).kind, HttpOutcomeKind::NotSent);

    ScriptedServer proxy(Behaviour::workingProxy());
    // A successful send comes first, so that the NotSent below proves the old outcome was replaced
    // and not merely never set.
    EXPECT_EQ(Fetch(client, proxy.address(), "GET", "http://probe.test/").outcome.kind,
              HttpOutcomeKind::Replied);
    // The same working proxy is used again, which leaves the ftp scheme as the only reason for the
    // failure.
    const FetchResult ftp = Fetch(client, proxy.address(), "GET", "ftp://probe.test/");
    EXPECT_EQ(ftp.outcome.kind, HttpOutcomeKind::NotSent);
    // The 200 of the send before must not linger.
    EXPECT_EQ(ftp.outcome.status, 0);
}

} // namespace
