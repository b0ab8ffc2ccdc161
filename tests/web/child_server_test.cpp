// A child server is ready only once it listens itself on its port. Another test's server may
// bind the port between its choice and the child's own bind; the child then fails to bind, and a
// test that took the other server for its child would check the wrong thing.
#include "tests/support/child_server.h"
#include "tests/support/microsocks.h"
#include "tests/support/port_listener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace testbed;

bool isIpv6(const std::string& host)
{
    return host.find(':') != std::string::npos;
}

struct SocketAddress {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

SocketAddress socketAddress(const std::string& host, uint16_t port)
{
    SocketAddress result;
    if (isIpv6(host)) {
        auto& address = reinterpret_cast<sockaddr_in6&>(result.storage);
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(port);
        inet_pton(AF_INET6, host.c_str(), &address.sin6_addr);
        result.length = sizeof address;
    } else {
        auto& address = reinterpret_cast<sockaddr_in&>(result.storage);
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        result.length = sizeof address;
    }
    return result;
}

// A non-blocking socket bound to `port` of `host` (0: any) and, when `listening`, listening; it
// is closed with the object.
class HeldSocket {
  public:
    HeldSocket(const std::string& host, uint16_t port, bool listening)
        : m_fd(socket(isIpv6(host) ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK,
                      0))
    {
        const SocketAddress address = socketAddress(host, port);
        if (bind(m_fd, address.get(), address.length) != 0 ||
            (listening && listen(m_fd, SOMAXCONN) != 0)) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~HeldSocket()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    HeldSocket(const HeldSocket&) = delete;
    HeldSocket& operator=(const HeldSocket&) = delete;

    bool held() const { return m_fd >= 0; }
    int fd() const { return m_fd; }

  private:
    int m_fd;
};

uint16_t portOf(int fd)
{
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
    return storage.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6&>(storage).sin6_port)
                                         : ntohs(reinterpret_cast<sockaddr_in&>(storage).sin_port);
}

// A SOCKS5 greeting offering no authentication; microsocks without credentials accepts it.
bool answersSocks5(const std::string& host, uint16_t port)
{
    const int fd = socket(isIpv6(host) ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{5, 0}; // a squatter that takes the connection never answers
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    const SocketAddress address = socketAddress(host, port);
    bool answered = false;
    const std::array<char, 3> greeting{5, 1, 0};
    if (connect(fd, address.get(), address.length) == 0 &&
        send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(greeting.size())) {
        std::array<char, 2> reply{};
        answered = recv(fd, reply.data(), reply.size(), MSG_WAITALL) == 2 && reply[0] == 5 &&
                   reply[1] == 0;
    }
    close(fd);
    return answered;
}

// True when someone connected to `squatter` (false too when it does not listen).
bool wasConnectedTo(int squatter)
{
    const int accepted = accept4(squatter, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (accepted < 0)
        return false;
    close(accepted);
    return true;
}

struct Held {
    const char* name;
    const char* heldAt; // where this process holds a socket on the port
    bool listening;
    const char* askedAt; // the host ListenerOn is asked about
    PortListener forThisProcess;
    PortListener forAnotherProcess;
};

class PortListenerTest : public testing::TestWithParam<Held> {};

constexpr int PORT_ATTEMPTS = 20;

// The socket of `held` on one port, and, where it is asked about elsewhere, a bound socket there
// that keeps every other process from listening where ListenerOn looks.
struct HeldPort {
    std::unique_ptr<HeldSocket> socket;
    std::unique_ptr<HeldSocket> guard;
    uint16_t port = 0;
};

HeldPort holdPort(const Held& held)
{
    const bool elsewhere = std::string(held.heldAt) != held.askedAt;
    for (int attempt = 0; attempt < PORT_ATTEMPTS; ++attempt) {
        HeldPort result;
        result.socket = std::make_unique<HeldSocket>(held.heldAt, 0, held.listening);
        if (!result.socket->held())
            continue;
        result.port = portOf(result.socket->fd());
        if (elsewhere)
            result.guard = std::make_unique<HeldSocket>(held.askedAt, result.port, false);
        if (!elsewhere || result.guard->held())
            return result;
    }
    return {};
}

// Another process is one that shares the network namespace but not the socket: the test's parent.
TEST_P(PortListenerTest, TellsTheProcessesOwnListenerFromAnothersAndFromNone)
{
    const Held& held = GetParam();
    const HeldPort holding = holdPort(held);
    ASSERT_NE(holding.port, 0) << "no port held on " << held.heldAt << " and " << held.askedAt;
    EXPECT_EQ(ListenerOn(held.askedAt, holding.port, getpid()), held.forThisProcess);
    EXPECT_EQ(ListenerOn(held.askedAt, holding.port, getppid()), held.forAnotherProcess);
}

using L = PortListener;
INSTANTIATE_TEST_SUITE_P(
    Sockets, PortListenerTest,
    testing::Values(
        Held{"ListenerOnIpv4", "127.0.0.1", true, "127.0.0.1", L::Process, L::Other},
        Held{"ListenerOnIpv6", "::1", true, "::1", L::Process, L::Other},
        // Bound without listening: nothing the child could connect to.
        Held{"BoundSocket", "127.0.0.1", false, "127.0.0.1", L::Nobody, L::Nobody},
        // Another loopback address or family does not keep the child from binding.
        Held{"ListenerOnAnotherAddress", "127.0.0.2", true, "127.0.0.1", L::Process, L::Nobody},
        Held{"ListenerOfAnotherFamily", "127.0.0.1", true, "::1", L::Nobody, L::Nobody}),
    [](const testing::TestParamInfo<Held>& sockets) { return sockets.param.name; });

struct Squat {
    const char* name;
    const char* host;
    bool listening; // a listening server, or a socket that only holds the port bound
};

class ChildServerTest : public testing::TestWithParam<Squat> {
  protected:
    void SetUp() override
    {
        if (MicroSocks::executable().empty())
            GTEST_SKIP() << "microsocks is not installed (apt-get install microsocks)";
    }
};

// The first port chosen for the child is taken by another socket before the child starts, as
// another test's server would take it; the child must end up on a port of its own.
TEST_P(ChildServerTest, APortTakenBeforeTheChildBindsIsNotTakenForTheChilds)
{
    const std::string host = GetParam().host;
    std::vector<uint16_t> offered;
    std::unique_ptr<HeldSocket> squatter;
    uint16_t squatted = 0; // a port someone else took first goes to the next one
    ChildServer child(MicroSocks::executable(), host, [&](uint16_t port) {
        offered.push_back(port);
        if (squatted == 0) {
            squatter = std::make_unique<HeldSocket>(host, port, GetParam().listening);
            if (squatter->held())
                squatted = port;
        }
        return std::vector<std::string>{"-i", host, "-p", std::to_string(port)};
    });
    ASSERT_NE(squatted, 0) << "no offered port could be held";
    EXPECT_NE(child.port(), squatted) << "the taken port was taken for the child's";
    EXPECT_EQ(child.port(), offered.back());
    EXPECT_FALSE(wasConnectedTo(squatter->fd())) << "the readiness check connected to the squatter";
    EXPECT_TRUE(answersSocks5(host, child.port()));
}

INSTANTIATE_TEST_SUITE_P(Squatters, ChildServerTest,
                         testing::Values(Squat{"ListenerOnIpv4", "127.0.0.1", true},
                                         Squat{"BoundSocketOnIpv4", "127.0.0.1", false},
                                         Squat{"ListenerOnIpv6", "::1", true}),
                         [](const testing::TestParamInfo<Squat>& squat) {
                             return squat.param.name;
                         });

} // namespace
