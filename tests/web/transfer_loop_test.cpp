// The transfer loop's own promises: one cancel ends every fetch under it at once, a `done` runs
// once per fetch and may start the next fetch, the destructor ends what is under way or queued,
// cookies stay within one fetch, and thousands of fetches at once on one thread end as each
// would alone, leaving no descriptor open.
#include "tests/support/recorded_request.h"
#include "tests/support/silent_listeners.h"
#include "tests/support/test_servers.h"
#include "tests/support/test_tls.h"
#include "tests/web/transfer_loop_test_support.h"
#include "web/transfer_cancel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace testbed;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Every timeout and cap far longer than the tests, so only what a test does ends these fetches.
constexpr int32_t PATIENT = 30'000;
// Generous, so a loaded machine under a sanitizer never fails it; the figures are printed.
constexpr milliseconds MANY_CANCEL_BOUND{3000};
constexpr milliseconds DESTRUCTION_BOUND{3000};

// What the `done`s of many fetches told, each fetch by its index.
class Endings {
  public:
    explicit Endings(std::size_t count) : m_calls(count, 0), m_fetched(count) {}

    LoopFetchDone doneOf(std::size_t index)
    {
        return [this, index](LoopFetched fetched) {
            std::lock_guard lock(m_mutex);
            ++m_calls[index];
            m_fetched[index] = std::move(fetched);
            ++m_ended;
            m_changed.notify_all();
        };
    }

    [[nodiscard]] bool waitForAll(std::chrono::seconds limit = std::chrono::seconds(60))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, limit, [&] { return m_ended >= m_calls.size(); });
    }

    // Each `done` ran once.
    void expectEachOnce()
    {
        std::lock_guard lock(m_mutex);
        for (std::size_t i = 0; i < m_calls.size(); ++i)
            EXPECT_EQ(m_calls[i], 1) << "fetch " << i;
    }

    [[nodiscard]] LoopFetched at(std::size_t index)
    {
        std::lock_guard lock(m_mutex);
        return m_fetched[index];
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<int> m_calls;
    std::vector<LoopFetched> m_fetched;
    std::size_t m_ended = 0;
};

void expectCancelled(const LoopFetched& fetched, std::size_t index)
{
    EXPECT_EQ(fetched.outcome.kind, HttpOutcomeKind::Cancelled) << "fetch " << index;
    EXPECT_EQ(fetched.outcome.status, 0) << "fetch " << index;
    EXPECT_EQ(fetched.body, "") << "a cut-off reply is no reply; fetch " << index;
}

LoopFetch under(TransferCancel& cancel, LoopFetch order)
{
    order.cancel = &cancel;
    return order;
}

std::size_t openDescriptors()
{
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

TEST(TransferLoopCancel, FetchesUnderACancelledCancelSendNothing)
{
    constexpr std::size_t FETCHES = 50;
    ScriptedServer proxy(Behaviour::workingProxy());
    TransferCancel cancel;
    cancel.cancel();
    Endings endings(FETCHES);
    TransferLoop loop;
    for (std::size_t i = 0; i < FETCHES; ++i)
        loop.fetch(under(cancel, Order(proxy.address(), "http://probe.test/")), endings.doneOf(i));
    ASSERT_TRUE(endings.waitForAll());
    endings.expectEachOnce();
    for (std::size_t i = 0; i < FETCHES; ++i)
        expectCancelled(endings.at(i), i);
    EXPECT_TRUE(proxy.requests().empty());

    // Rearmed, the same cancel lets the next fetch through.
    cancel.rearm();
    const LoopFetched after =
        FetchOnTheLoop(loop, under(cancel, Order(proxy.address(), "http://probe.test/")));
    EXPECT_EQ(after.outcome.kind, HttpOutcomeKind::Replied);
    EXPECT_EQ(after.body, WORKING_PROXY_PAGE);
}

// A peer that holds a fetch in one stage for far longer than the test.
struct StalledPeer {
    const char* name;
    Behaviour behaviour;
    const char* scheme; // before the proxy's address
    bool connects;      // the server sees the connection (a full accept queue never does)
    std::size_t fetches;
};

// Fetches held in every stage at once, under one cancel, beside a fetch under another cancel:
// the cancel ends all of its own within milliseconds and leaves the other one alone.
TEST(TransferLoopCancel, OneCancelEndsEveryFetchUnderItAtOnce)
{
    // A server thread writes each endless body byte by byte as fast as it can: a few of them
    // keep the loop busy without starving the machine.
    const std::vector<StalledPeer> peers = {
        {"Connecting", Behaviour::backlogged(), "", false, 50},
        {"SilentAfterConnect", Behaviour::silent(), "", true, 50},
        {"Trickle", Behaviour::trickle(std::string(1000, 'x'), milliseconds(2000)), "", true, 50},
        {"EndlessBody",
         Behaviour::trickle(std::string(std::size_t{64} * 1024 * 1024, 'x'), milliseconds(0)), "",
         true, 4},
        {"TlsHandshakeWithAnHttpsProxy", Behaviour::silent(), "https://", true, 50},
        {"Socks5Handshake", Behaviour::silent(), "socks5://", true, 50},
    };
    std::size_t fetches = 0;
    for (const StalledPeer& peer : peers)
        fetches += peer.fetches;
    std::vector<std::unique_ptr<ScriptedServer>> servers;
    servers.reserve(peers.size());
    for (const StalledPeer& peer : peers)
        servers.push_back(std::make_unique<ScriptedServer>(peer.behaviour));
    ScriptedServer late(Behaviour::workingProxy().delayed(milliseconds(1500)));

    TransferCancel cancel;
    TransferCancel other;
    Endings endings(fetches);
    std::promise<LoopFetched> lateEnded;
    TransferLoop loop;
    loop.fetch(under(other, Order(late.address(), "http://probe.test/", PATIENT, PATIENT, PATIENT)),
               [&](LoopFetched fetched) { lateEnded.set_value(std::move(fetched)); });
    std::size_t index = 0;
    for (std::size_t p = 0; p < peers.size(); ++p) {
        const std::string proxy = peers[p].scheme + servers[p]->address();
        for (std::size_t i = 0; i < peers[p].fetches; ++i) {
            loop.fetch(under(cancel, Order(proxy, "http://probe.test/", PATIENT, PATIENT, PATIENT)),
                       endings.doneOf(index++));
        }
    }
    for (std::size_t p = 0; p < peers.size(); ++p) {
        if (peers[p].connects) {
            EXPECT_TRUE(servers[p]->waitForConnections(peers[p].fetches)) << peers[p].name;
        }
    }
    ASSERT_TRUE(late.waitForRequests(1));

    const Clock::time_point cancelledAt = Clock::now();
    cancel.cancel();
    ASSERT_TRUE(endings.waitForAll());
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - cancelledAt);
    std::cout << "cancel to end, " << fetches << " fetches on one loop: " << took.count()
              << " ms\n";
    EXPECT_LT(took, MANY_CANCEL_BOUND);
    endings.expectEachOnce();
    for (std::size_t i = 0; i < fetches; ++i)
        expectCancelled(endings.at(i), i);

    const LoopFetched spared = lateEnded.get_future().get();
    EXPECT_EQ(spared.outcome.kind, HttpOutcomeKind::Replied) << "another cancel's fetch ended";
    EXPECT_EQ(spared.body, WORKING_PROXY_PAGE);
}

// The first hop's reply is whole, the second stalls: the cancel ends the fetch there, and the
// page of the redirect does not become the reply.
TEST(TransferLoopCancel, ACancelDuringARedirectedHopKeepsNothingOfTheEarlierHop)
{
    ScriptedServer proxy(Behaviour::redirect("/next"));
    proxy.route("/next", Behaviour::silent());
    TransferCancel cancel;
    TransferLoop loop;
    std::promise<LoopFetched> ended;
    loop.fetch(
        under(cancel, Order(proxy.address(), "http://probe.test/", PATIENT, PATIENT, PATIENT)),
        [&](LoopFetched fetched) { ended.set_value(std::move(fetched)); });
    ASSERT_TRUE(proxy.waitForRequests(2));
    cancel.cancel();
    const LoopFetched fetched = ended.get_future().get();
    expectCancelled(fetched, 0);
    EXPECT_EQ(fetched.outcome.redirectHost, "probe.test");
}

// Each `done` starts the next fetch, which begins once it has returned.
TEST(TransferLoopDone, MayStartTheNextFetch)
{
    constexpr int CHAIN = 5;
    ScriptedServer proxy(Behaviour::workingProxy());
    TransferLoop loop;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<LoopFetched> ended;
    std::function<void(LoopFetched)> next = [&](LoopFetched fetched) {
        std::lock_guard lock(mutex);
        ended.push_back(std::move(fetched));
        if (ended.size() < CHAIN)
            loop.fetch(Order(proxy.address(), "http://probe.test/"), next);
        changed.notify_all();
    };
    loop.fetch(Order(proxy.address(), "http://probe.test/"), next);
    std::unique_lock lock(mutex);
    ASSERT_TRUE(
        changed.wait_for(lock, std::chrono::seconds(30), [&] { return ended.size() == CHAIN; }));
    for (const LoopFetched& fetched : ended) {
        EXPECT_EQ(fetched.outcome.kind, HttpOutcomeKind::Replied);
        EXPECT_EQ(fetched.body, WORKING_PROXY_PAGE);
    }
    EXPECT_EQ(proxy.requests().size(), static_cast<std::size_t>(CHAIN));
}

// Fetches under way and queued when the loop goes, and one that a `done` starts meanwhile: each
// ends once, Cancelled, before the destructor returns, which it does at once.
TEST(TransferLoopDestructor, EndsEveryFetchUnderWayOrQueued)
{
    constexpr std::size_t UNDER_WAY = 100;
    constexpr std::size_t QUEUED = 100;
    ScriptedServer proxy(Behaviour::silent());
    Endings endings(UNDER_WAY + QUEUED);
    Endings late(1);
    Clock::time_point destroyedAt;
    {
        TransferLoop loop;
        const LoopFetch order =
            Order(proxy.address(), "http://probe.test/", PATIENT, PATIENT, PATIENT);
        for (std::size_t i = 0; i < UNDER_WAY; ++i)
            loop.fetch(order, endings.doneOf(i));
        ASSERT_TRUE(proxy.waitForRequests(UNDER_WAY));
        loop.fetch(order, [&loop, &endings, &late, order](LoopFetched fetched) {
            endings.doneOf(UNDER_WAY)(std::move(fetched));
            loop.fetch(order, late.doneOf(0));
        });
        for (std::size_t i = 1; i < QUEUED; ++i)
            loop.fetch(order, endings.doneOf(UNDER_WAY + i));
        destroyedAt = Clock::now();
    }
    const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - destroyedAt);
    std::cout << "destruction with " << UNDER_WAY + QUEUED << " fetches: " << took.count()
              << " ms\n";
    EXPECT_LT(took, DESTRUCTION_BOUND);
    ASSERT_TRUE(endings.waitForAll(std::chrono::seconds(0)));
    endings.expectEachOnce();
    for (std::size_t i = 0; i < UNDER_WAY + QUEUED; ++i)
        expectCancelled(endings.at(i), i);
    ASSERT_TRUE(late.waitForAll(std::chrono::seconds(0))) << "the fetch a done started never ended";
    late.expectEachOnce();
    expectCancelled(late.at(0), 0);
}

// A redirect carries the cookie that its own hop set; the next fetch on the same loop, which
// may get the same handle, carries none.
TEST(TransferLoopCookies, StayWithinOneFetch)
{
    ScriptedServer proxy(Behaviour::page("first"));
    proxy.route("/", Behaviour::redirect("/again").withHeader("Set-Cookie: session=42; Path=/"));
    proxy.route("/again", Behaviour::page("again"));
    TransferLoop loop;
    for (int fetch = 0; fetch < 2; ++fetch) {
        const LoopFetched redirected =
            FetchOnTheLoop(loop, Order(proxy.address(), "http://a.test/"));
        EXPECT_EQ(redirected.body, "again");
    }
    const LoopFetched direct = FetchOnTheLoop(loop, Order(proxy.address(), "http://a.test/again"));
    EXPECT_EQ(direct.body, "again");
    const std::vector<std::string> received = proxy.requests();
    ASSERT_EQ(received.size(), 5u);
    EXPECT_FALSE(ParseRequest(received[0]).header("Cookie").has_value());
    EXPECT_EQ(ParseRequest(received[1]).header("Cookie"), "session=42");
    EXPECT_FALSE(ParseRequest(received[2]).header("Cookie").has_value())
        << "another fetch's cookie";
    EXPECT_EQ(ParseRequest(received[3]).header("Cookie"), "session=42");
    EXPECT_FALSE(ParseRequest(received[4]).header("Cookie").has_value())
        << "another fetch's cookie";
}

// Thousands at once on one loop, silent, answering and refusing proxies mixed: each ends as it
// would alone, and once they have all ended no descriptor of theirs stays open.
TEST(TransferLoopMany, ThousandsAtOnceEndEachAsAloneAndLeaveNoDescriptor)
{
    constexpr std::size_t SILENT = 2000;
    constexpr std::size_t SILENT_PER_LISTENER = 100;
    constexpr std::size_t ANSWERING = 400;
    constexpr std::size_t REFUSED = 200;
    HttpClient_GlobalInit();
    const std::size_t descriptorsBefore = openDescriptors();
    {
        SilentListeners silent(SILENT / SILENT_PER_LISTENER);
        ScriptedServer answering(Behaviour::workingProxy());
        ScriptedServer refusing(Behaviour::refuse());
        Endings endings(SILENT + ANSWERING + REFUSED);
        {
            TransferLoop loop;
            // Each kind from a thread of its own, all at once.
            std::vector<std::thread> fetchers;
            fetchers.emplace_back([&] {
                for (std::size_t i = 0; i < SILENT; ++i) {
                    loop.fetch(Order(silent.address(i / SILENT_PER_LISTENER), "http://probe.test/",
                                     PATIENT, PATIENT, 1000),
                               endings.doneOf(i));
                }
            });
            fetchers.emplace_back([&] {
                for (std::size_t i = SILENT; i < SILENT + ANSWERING; ++i) {
                    loop.fetch(
                        Order(answering.address(), "http://probe.test/", PATIENT, PATIENT, PATIENT),
                        endings.doneOf(i));
                }
            });
            fetchers.emplace_back([&] {
                for (std::size_t i = SILENT + ANSWERING; i < SILENT + ANSWERING + REFUSED; ++i)
                    loop.fetch(Order(refusing.address(), "http://probe.test/"), endings.doneOf(i));
            });
            for (std::thread& fetcher : fetchers)
                fetcher.join();
            ASSERT_TRUE(endings.waitForAll());
        }
        endings.expectEachOnce();
        for (std::size_t i = 0; i < SILENT; ++i) {
            const LoopFetched fetched = endings.at(i);
            EXPECT_EQ(fetched.outcome.kind, HttpOutcomeKind::ReceiveTimedOut) << i;
            EXPECT_EQ(fetched.body, "") << i;
        }
        for (std::size_t i = SILENT; i < SILENT + ANSWERING; ++i) {
            const LoopFetched fetched = endings.at(i);
            EXPECT_EQ(fetched.outcome.kind, HttpOutcomeKind::Replied) << i;
            EXPECT_EQ(fetched.outcome.status, 200) << i;
            EXPECT_EQ(fetched.body, WORKING_PROXY_PAGE) << i;
        }
        for (std::size_t i = SILENT + ANSWERING; i < SILENT + ANSWERING + REFUSED; ++i)
            EXPECT_EQ(endings.at(i).outcome.kind, HttpOutcomeKind::ConnectRefused) << i;
    }
    EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

} // namespace
