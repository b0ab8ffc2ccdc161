// The cancel of a send: whatever stage a stalled peer holds the transfer in, a cancel from another
// thread ends it at once with Cancelled, false and no reply bytes; a reply read whole stays.
// Every timeout and cap is far longer than the test, so only the cancel can end these sends.
#include "tests/support/case_name.h"
#include "tests/support/silent_name_server.h"
#include "tests/support/test_servers.h"
#include "tests/web/http_client_test_support.h"
#include "web/transfer_cancel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <iostream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testbed;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr FetchTimeouts PATIENT{30'000, 30'000, 30'000};
// Generous, so a loaded machine never fails it; the figures are printed beside it.
constexpr milliseconds CANCEL_BOUND{1000};
// A hundred clients that end at once take longer to tear down on a loaded machine, under a
// sanitizer; a set-up that holds the cancel takes seconds.
constexpr milliseconds MANY_CANCEL_BOUND{2000};
// How long the peer holds the transfer before the cancel: long enough to be in its stall.
constexpr milliseconds STALL_BEFORE_CANCEL{300};

struct StalledPeer {
    const char* name;
    std::function<Behaviour()> behaviour;
    std::function<std::string(const ScriptedServer&)> proxy;
};

std::string plainProxy(const ScriptedServer& server)
{
    return server.address();
}

// A loop that is always busy reading: bytes come one by one without a pause, for far longer
// than the test.
Behaviour endlessBody()
{
    return Behaviour::trickle(std::string(std::size_t{64} * 1024 * 1024, 'x'), milliseconds(0));
}

const StalledPeer STALLED_PEERS[] = {
    {"Connecting", [] { return Behaviour::backlogged(); }, plainProxy},
    {"SilentAfterConnect", [] { return Behaviour::silent(); }, plainProxy},
    {"Trickle", [] { return Behaviour::trickle(std::string(1000, 'x'), milliseconds(2000)); },
     plainProxy},
    {"EndlessBody", endlessBody, plainProxy},
    {"StalledTlsHandshakeWithAnHttpsProxy", [] { return Behaviour::silent(); },
     [](const ScriptedServer& server) { return "https://" + server.address(); }},
    {"StalledSocks5Handshake", [] { return Behaviour::silent(); },
     [](const ScriptedServer& server) { return "socks5://" + server.address(); }},
};

void PrintTo(const StalledPeer& entry, std::ostream* out)
{
    *out << entry.name;
}

class CancelOfAStalledSend : public testing::TestWithParam<StalledPeer> {};

TEST_P(CancelOfAStalledSend, EndsAtOnceWithCancelledAndNoReply)
{
    const StalledPeer& peer = GetParam();
    ScriptedServer server(peer.behaviour());
    TransferCancel cancel;
    HttpClient client;
    HttpClient_SetCancel(client, &cancel);

    Clock::time_point cancelledAt;
    std::thread canceller([&] {
        std::this_thread::sleep_for(STALL_BEFORE_CANCEL);
        cancelledAt = Clock::now();
        cancel.cancel();
    });
    const FetchResult result =
        Fetch(client, peer.proxy(server), "GET", "http://probe.test/", {}, PATIENT);
    const Clock::time_point ended = Clock::now();
    canceller.join();

    const auto took = std::chrono::duration_cast<milliseconds>(ended - cancelledAt);
    std::cout << "cancel to end, " << peer.name << ": "
              << std::chrono::duration<double, std::milli>(ended - cancelledAt).count() << " ms\n";
    EXPECT_LT(took, CANCEL_BOUND);
    EXPECT_EQ(result.outcome.kind, HttpOutcomeKind::Cancelled);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.outcome.status, 0);
    EXPECT_EQ(result.body, "") << "a cut-off reply is no reply";
}

INSTANTIATE_TEST_SUITE_P(Peers, CancelOfAStalledSend, testing::ValuesIn(STALLED_PEERS), CaseName());

// A proxy given by a name that the name server never answers: the cancel gives the lookup up
// instead of waiting for the resolver, plainly and with a TLS proxy.
TEST(HttpClientCancel, EndsASendWhoseProxyNameIsNeverAnswered)
{
    for (const std::string scheme : {"", "https://"}) {
        SCOPED_TRACE(scheme);
        const SilentNameServer names;
        TransferCancel cancel;
        HttpClient client;
        HttpClient_SetCancel(client, &cancel);
        Clock::time_point cancelledAt;
        std::thread canceller([&] {
            EXPECT_TRUE(names.waitForQueries(1));
            cancelledAt = Clock::now();
            cancel.cancel();
        });
        const FetchResult result = Fetch(client, scheme + SilentNameServer::name() + ":8080", "GET",
                                         "http://probe.test/", {}, PATIENT);
        const Clock::time_point ended = Clock::now();
        canceller.join();

        std::cout << "cancel to end, name lookup never answered, " << scheme << ": "
                  << std::chrono::duration<double, std::milli>(ended - cancelledAt).count()
                  << " ms\n";
        EXPECT_LT(std::chrono::duration_cast<milliseconds>(ended - cancelledAt), CANCEL_BOUND);
        EXPECT_EQ(result.outcome.kind, HttpOutcomeKind::Cancelled);
        EXPECT_FALSE(result.sent);
    }
}

TEST(HttpClientCancel, ASendUnderACancelledCancelSendsNothing)
{
    ScriptedServer proxy(Behaviour::workingProxy());
    TransferCancel cancel;
    cancel.cancel();
    HttpClient client;
    HttpClient_SetCancel(client, &cancel);
    const FetchResult result = Fetch(client, proxy.address(), "GET", "http://probe.test/");
    EXPECT_EQ(result.outcome.kind, HttpOutcomeKind::Cancelled);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.body, "");
    EXPECT_TRUE(proxy.requests().empty());

    // Rearmed, the same cancel lets the next send through; none at all, too.
    cancel.rearm();
    EXPECT_TRUE(Fetch(client, proxy.address(), "GET", "http://probe.test/").sent);
    cancel.cancel();
    HttpClient_SetCancel(client, nullptr);
    EXPECT_EQ(Fetch(client, proxy.address(), "GET", "http://probe.test/").body, WORKING_PROXY_PAGE);
}

TEST(HttpClientCancel, AReplyReadWholeBeforeTheCancelKeepsItsOutcomeAndBody)
{
    ScriptedServer proxy(Behaviour::workingProxy());
    TransferCancel cancel;
    HttpClient client;
    HttpClient_SetCancel(client, &cancel);
    HttpClient_SetProxy(client, proxy.address());
    ASSERT_TRUE(HttpClient_Open(client, "GET", "http://probe.test/"));
    ASSERT_TRUE(HttpClient_Send(client, {}, 5000, 5000, 5000));
    cancel.cancel();
    EXPECT_EQ(HttpClient_LastOutcome(client).kind, HttpOutcomeKind::Replied);
    EXPECT_EQ(HttpClient_LastOutcome(client).status, 200);
    EXPECT_EQ(HttpClient_GetResponseBody(client), WORKING_PROXY_PAGE);
}

// The first hop's reply is whole, the second hop stalls: the cancel ends the send there, and the
// page of the redirect does not become the reply.
TEST(HttpClientCancel, ACancelDuringARedirectedHopKeepsNothingOfTheEarlierHop)
{
    ScriptedServer proxy(Behaviour::redirect("/next"));
    proxy.route("/next", Behaviour::silent());
    TransferCancel cancel;
    HttpClient client;
    HttpClient_SetCancel(client, &cancel);
    std::thread canceller([&] {
        EXPECT_TRUE(proxy.waitForRequests(2));
        cancel.cancel();
    });
    const FetchResult result =
        Fetch(client, proxy.address(), "GET", "http://probe.test/", {}, PATIENT);
    canceller.join();
    EXPECT_EQ(result.outcome.kind, HttpOutcomeKind::Cancelled);
    EXPECT_FALSE(result.sent);
    EXPECT_EQ(result.body, "");
}

struct ManySends {
    milliseconds cancelToEnd{0};
    std::vector<HttpOutcomeKind> kinds;
};

// `sends` sends at once through `proxy`, each on a client of its own under one cancel, which is
// cancelled once `underWay` returns (false fails the test).
ManySends cancelManySends(const std::string& proxy, int sends,
                          const std::function<bool()>& underWay)
{
    TransferCancel cancel;
    ManySends result;
    result.kinds.assign(sends, HttpOutcomeKind::NotSent);
    std::vector<std::thread> senders;
    senders.reserve(sends);
    for (int i = 0; i < sends; ++i) {
        senders.emplace_back([&, i] {
            HttpClient client;
            HttpClient_SetCancel(client, &cancel);
            result.kinds[i] =
                Fetch(client, proxy, "GET", "http://probe.test/", {}, PATIENT).outcome.kind;
        });
    }
    EXPECT_TRUE(underWay());
    const Clock::time_point cancelledAt = Clock::now();
    cancel.cancel();
    for (std::thread& sender : senders)
        sender.join();
    result.cancelToEnd = std::chrono::duration_cast<milliseconds>(Clock::now() - cancelledAt);
    return result;
}

// Many sends waiting under one cancel at once all end with it.
TEST(HttpClientCancel, OneCancelEndsEverySendWaitingUnderIt)
{
    constexpr int SENDS = 16;
    ScriptedServer proxy(Behaviour::silent());
    const ManySends result =
        cancelManySends(proxy.address(), SENDS, [&] { return proxy.waitForRequests(SENDS); });
    for (const HttpOutcomeKind kind : result.kinds)
        EXPECT_EQ(kind, HttpOutcomeKind::Cancelled);
}

// Many TLS handshakes to an https:// proxy setting up at once, the cancel among them: none holds
// the cancel for its own set-up, however many there are.
TEST(HttpClientCancel, OneCancelEndsManyTlsHandshakesSettingUpAtOnce)
{
    constexpr int SENDS = 100;
    ScriptedServer proxy(Behaviour::silent());
    // Half of them connected: their handshakes set up or under way.
    const ManySends result = cancelManySends("https://" + proxy.address(), SENDS,
                                             [&] { return proxy.waitForConnections(SENDS / 2); });
    std::cout << "cancel to end, " << SENDS << " TLS handshakes: " << result.cancelToEnd.count()
              << " ms\n";
    EXPECT_LT(result.cancelToEnd, MANY_CANCEL_BOUND);
    for (const HttpOutcomeKind kind : result.kinds)
        EXPECT_EQ(kind, HttpOutcomeKind::Cancelled);
}

} // namespace
