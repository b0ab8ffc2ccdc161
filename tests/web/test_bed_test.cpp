// The scripted servers themselves: what they answer, what they record, how they refuse and hang.
#include "tests/support/loopback.h"
#include "tests/support/test_servers.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace {

using namespace testbed;

// Sends `request` and reads until the server closes; empty when the connect fails.
std::string exchange(uint16_t port, const std::string& request)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(port);
    std::string reply;
    // MSG_NOSIGNAL turns a write to a connection the server has closed into an error; without it
    // SIGPIPE would end the whole test program. A short send counts as a failure and leaves the
    // reply empty.
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[4096];
        ssize_t got = 0;
        // Ends at 0, when the server closes, or at -1 on an error, keeping what came before. There
        // is no timeout, so this is only for servers that close after their reply.
        while ((got = recv(fd, buffer, sizeof buffer, 0)) > 0)
            reply.append(buffer, static_cast<std::size_t>(got));
    }
    close(fd);
    return reply;
}

TEST(ScriptedServer, AnswersThePageAndRecordsTheExactRequest)
{
    ScriptedServer server(Behaviour::page("hello", 404).withHeader("Set-Cookie: a=1"));
    const std::string request = "POST http://far.test/x HTTP/1.1\r\nHost: far.test\r\n"
                                "Content-Length: 3\r\n\r\nabc";
    const std::string reply = exchange(server.port(), request);
    // The reply is compared whole, so the order of the headers counts: an added one comes between
    // Content-Length and "Connection: close".
    EXPECT_EQ(reply, "HTTP/1.1 404 Not Found\r\nContent-Length: 5\r\nSet-Cookie: a=1\r\n"
                     "Connection: close\r\n\r\nhello");
    // The server has to have recorded the request before the list is read, hence the wait, and an
    // ASSERT so that a timeout ends the test here.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requests(), std::vector<std::string>{request});
}

// A route is matched against path and query together, after scheme and host are taken off an
// absolute target. So both spellings of "/next?q=1" reach the redirect, while "/next" without the
// query gets the default page.
TEST(ScriptedServer, RoutesByPathAlsoForAbsoluteTargets)
{
    ScriptedServer server(Behaviour::page("default"));
    server.route("/next?q=1", Behaviour::redirect("http://b.test/end"));
    EXPECT_NE(exchange(server.port(), "GET http://a.test/next?q=1 HTTP/1.1\r\n\r\n")
                  .find("Location: http://b.test/end\r\n"),
              std::string::npos);
    EXPECT_NE(exchange(server.port(), "GET /next?q=1 HTTP/1.1\r\n\r\n").find("302 Found"),
              std::string::npos);
    EXPECT_NE(exchange(server.port(), "GET /next HTTP/1.1\r\n\r\n").find("default"),
              std::string::npos);
}

TEST(ScriptedServer, TrickledAndGarbageRepliesArriveWhole)
{
    ScriptedServer trickle(Behaviour::trickle("abc", std::chrono::milliseconds(5)));
    EXPECT_EQ(exchange(trickle.port(), "GET / HTTP/1.1\r\n\r\n"),
              "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nConnection: close\r\n\r\nabc");
    ScriptedServer garbage(Behaviour::garbage());
    // The explicit length keeps the leading zero byte, at which a plain literal would end.
    EXPECT_EQ(exchange(garbage.port(), "GET / HTTP/1.1\r\n\r\n").substr(0, 3),
              std::string("\x00\x01\x02", 3));
}

TEST(ScriptedServer, RefusingServerRefusesConnects)
{
    ScriptedServer server(Behaviour::refuse());
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = LoopbackAddress(server.port());
    EXPECT_NE(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // Read straight after the connect, before close() can change errno.
    EXPECT_EQ(errno, ECONNREFUSED);
    close(fd);
}

TEST(ScriptedServer, BackloggedServerLeavesConnectsHanging)
{
    ScriptedServer server(Behaviour::backlogged());
    // Non-blocking, so the connect returns at once with EINPROGRESS instead of holding the test
    // until the system gives up.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const sockaddr_in address = LoopbackAddress(server.port());
    ASSERT_NE(connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(errno, EINPROGRESS);
    pollfd waiting{fd, POLLOUT, 0};
    // poll() gives 0 only when the 300 ms pass without an event. A connect that completed or
    // failed would both make the socket ready and give 1.
    EXPECT_EQ(poll(&waiting, 1, 300), 0) << "the connect completed";
    close(fd);
}

TEST(ServerFarm, ServesManyServersOfMixedBehaviours)
{
    constexpr int SERVERS = 300;
    std::vector<Behaviour> behaviours;
    behaviours.reserve(SERVERS);
    // Indexes 2, 5, 8 up to 299 refuse: 100 refusing servers among 200 working ones.
    for (int i = 0; i < SERVERS; ++i)
        behaviours.push_back(i % 3 == 2 ? Behaviour::refuse() : Behaviour::workingProxy());
    ServerFarm farm(behaviours);
    ASSERT_EQ(farm.addresses().size(), behaviours.size());
    for (std::size_t i = 0; i < farm.size(); ++i) {
        const std::string reply =
            exchange(farm[i].port(), "GET http://probe.test/ HTTP/1.1\r\n\r\n");
        // A refused connect leaves the reply empty, so the page is not found in it. The test
        // relies on farm[i] having the i-th behaviour.
        EXPECT_EQ(reply.find(WORKING_PROXY_PAGE) != std::string::npos, i % 3 != 2) << i;
    }
}

} // namespace
