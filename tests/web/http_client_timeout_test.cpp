// Timeouts and the two caps, shown by their outcomes: each case is built so that a timeout that
// did not work gives another result, with wide margins between the timeout and the server's pace.
#include "tests/support/silent_name_server.h"
#include "tests/support/test_servers.h"
#include "tests/web/http_client_test_support.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

using namespace testbed;
using std::chrono::milliseconds;

const std::string TRICKLED = "0123456789";

TEST(HttpClientTimeout, ConnectGivesUpBehindAFullAcceptQueue)
{
    // The queue opens after 200 ms; the kernel retries the dropped SYN about 1 s after the first.
    ScriptedServer shortWait(Behaviour::backlogged(milliseconds(200)));
    shortWait.route("/", Behaviour::page("late"));
    EXPECT_FALSE(
        FetchOnce(shortWait.address(), "GET", "http://probe.test/", {}, {300, 5000, 5000}).sent);

    ScriptedServer longWait(Behaviour::backlogged(milliseconds(200)));
    longWait.route("/", Behaviour::page("late"));
    const FetchResult patient =
        FetchOnce(longWait.address(), "GET", "http://probe.test/", {}, {8000, 5000, 5000});
    EXPECT_TRUE(patient.sent);
    EXPECT_EQ(patient.body, "late");
}

// The connect timeout counts the name lookup: a name server that never answers holds the send no
// longer than it, however long the resolver itself would wait.
TEST(HttpClientTimeout, ConnectGivesUpOnANameLookupThatIsNeverAnswered)
{
    const SilentNameServer names;
    const auto start = std::chrono::steady_clock::now();
    const FetchResult result = FetchOnce(SilentNameServer::name() + ":8080", "GET",
                                         "http://probe.test/", {}, {500, 5000, 5000});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(names.waitForQueries(1)) << "the lookup went elsewhere";
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.outcome.kind, HttpOutcomeKind::ConnectTimedOut);
    // Generous for a loaded machine; the resolver alone would wait 30 s.
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(HttpClientTimeout, ReceiveEndsAWaitForTheReplyLongerThanItself)
{
    ScriptedServer proxy(Behaviour::page("late").delayed(milliseconds(800)));
    const FetchResult impatient =
        FetchOnce(proxy.address(), "GET", "http://probe.test/", {}, {2000, 2000, 200});
    EXPECT_FALSE(impatient.sent);
    EXPECT_EQ(impatient.body, "");
    const FetchResult patient =
        FetchOnce(proxy.address(), "GET", "http://probe.test/", {}, {2000, 2000, 4000});
    EXPECT_TRUE(patient.sent);
    EXPECT_EQ(patient.body, "late");
}

TEST(HttpClientTimeout, ASilentProxyEndsWithFalse)
{
    ScriptedServer proxy(Behaviour::silent());
    const FetchResult result =
        FetchOnce(proxy.address(), "GET", "http://probe.test/", {}, {2000, 2000, 300});
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.body, "");
    ASSERT_TRUE(proxy.waitForRequests(1)); // it did get the request
}

TEST(HttpClientTimeout, ASlowButSteadyReplyCompletes)
{
    // 10 bytes 80 ms apart take twice the receive timeout, but no single wait comes near it.
    ScriptedServer proxy(Behaviour::trickle(TRICKLED, milliseconds(80)));
    const FetchResult result =
        FetchOnce(proxy.address(), "GET", "http://probe.test/", {}, {2000, 2000, 400});
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.body, TRICKLED);
}

TEST(HttpClientTimeout, AStallInTheBodyKeepsWhatCameAndGivesTrue)
{
    ScriptedServer proxy(Behaviour::trickle(TRICKLED, milliseconds(1000)));
    const FetchResult result =
        FetchOnce(proxy.address(), "GET", "http://probe.test/", {}, {2000, 2000, 200});
    EXPECT_TRUE(result.sent) << "the reply had begun";
    EXPECT_LT(result.body.size(), TRICKLED.size());
    EXPECT_EQ(result.body, TRICKLED.substr(0, result.body.size()));
}

TEST(HttpClientTimeout, SendGivesUpWhenTheBodyStopsGoingOut)
{
    // Far more than the socket buffers hold, so the upload stalls while the server pauses.
    const std::string body(std::size_t{8} * 1024 * 1024, 'b');
    const Behaviour slowReader = Behaviour::page("read").pausingBeforeBody(milliseconds(800));
    ScriptedServer impatient(slowReader);
    EXPECT_FALSE(
        FetchOnce(impatient.address(), "POST", "http://probe.test/", body, {2000, 200, 10000})
            .sent);

    ScriptedServer patient(slowReader);
    const FetchResult result =
        FetchOnce(patient.address(), "POST", "http://probe.test/", body, {2000, 5000, 10000});
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.body, "read");
}

TEST(HttpClientTimeout, ZeroOrBelowKeepsTheSessionsEarlierValue)
{
    ScriptedServer proxy(Behaviour::page("late").delayed(milliseconds(800)));
    HttpClient client;
    HttpClient_SetProxy(client, proxy.address());
    ASSERT_TRUE(HttpClient_Open(client, "GET", "http://probe.test/"));
    EXPECT_FALSE(HttpClient_Send(client, {}, 2000, 2000, 200));
    EXPECT_FALSE(HttpClient_Send(client, {}, 0, -1, 0)) << "200 ms still hold";
    EXPECT_FALSE(HttpClient_Send(client, {}, 0, 0, -5)) << "200 ms still hold";

    // A new session starts from the defaults (seconds), which wait for the late reply.
    ASSERT_TRUE(HttpClient_Open(client, "GET", "http://probe.test/"));
    EXPECT_TRUE(HttpClient_Send(client, {}, 0, 0, 0));
    EXPECT_EQ(HttpClient_GetResponseBody(client), "late");
    HttpClient_SetProxy(client, proxy.address()); // so does the one after SetProxy
    EXPECT_TRUE(HttpClient_Send(client, {}, 0, 0, 0));
    EXPECT_EQ(HttpClient_GetResponseBody(client), "latelate");
}

TEST(HttpClientCap, AnEndlessBodyStopsAtTheSizeCapWithWhatWasRead)
{
    ScriptedServer proxy(Behaviour::endless());
    HttpClientLimits limits;
    limits.maxReplyBytes = 100'000;
    const FetchResult result =
        FetchOnce(proxy.address(), "GET", "http://probe.test/", {}, {}, limits);
    EXPECT_TRUE(result.sent);
    EXPECT_EQ(result.body, std::string(100'000, 'x'));
}

TEST(HttpClientCap, ATrickleEndsAtTheTotalTimeCap)
{
    ScriptedServer proxy(Behaviour::trickle(std::string(100, 't'), milliseconds(50)));
    HttpClientLimits limits;
    limits.maxSendMilliseconds = 500;
    const FetchResult result =
        FetchOnce(proxy.address(), "GET", "http://probe.test/", {}, {2000, 2000, 2000}, limits);
    EXPECT_TRUE(result.sent) << "the reply had begun";
    EXPECT_LT(result.body.size(), 100u);
    EXPECT_EQ(result.body, std::string(result.body.size(), 't'));
}

TEST(HttpClientCap, TheTotalTimeCapBeforeAnyReplyGivesFalse)
{
    ScriptedServer proxy(Behaviour::silent());
    HttpClientLimits limits;
    limits.maxSendMilliseconds = 300;
    const FetchResult result =
        FetchOnce(proxy.address(), "GET", "http://probe.test/", {}, {5000, 5000, 5000}, limits);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.body, "");
}

} // namespace
