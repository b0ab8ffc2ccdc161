#include "web/connect_pass.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "web/ascii_case.h"
#include "web/name_look_ups.h"
#include "web/proxy_address.h"
#include "web/socket_address.h"

namespace {

using Clock = std::chrono::steady_clock;

// A name with more addresses than this is left to its check: its connects would crowd the pass.
constexpr std::size_t MAX_ADDRESSES_PER_NAME = 8;
constexpr int MAX_EVENTS = 512;
constexpr uint64_t WAKE_TAG = ~uint64_t{0};

// How one socket's connect ended.
enum class SocketEnd : uint8_t {
    Accepted,
    Refused,
    TimedOut,
    Unreachable, // no route to the network or the host
    Unjudged,    // a failure of this machine's (no socket, no port): it says nothing of the proxy
};
constexpr std::size_t SOCKET_END_COUNT = 5;

// The check's outcome when every socket of a target ended the same way; none for the rest.
struct EndOutcome {
    SocketEnd end;
    HttpOutcomeKind outcome;
};
constexpr std::array<EndOutcome, 3> FAILING_ENDS{{
    {SocketEnd::Refused, HttpOutcomeKind::ConnectRefused},
    {SocketEnd::TimedOut, HttpOutcomeKind::ConnectTimedOut},
    {SocketEnd::Unreachable, HttpOutcomeKind::ConnectFailed},
}};

SocketEnd endOfError(int error)
{
    switch (error) {
    case 0:
        return SocketEnd::Accepted;
    case ECONNREFUSED:
        return SocketEnd::Refused;
    case ENETUNREACH:
    case EHOSTUNREACH:
        return SocketEnd::Unreachable;
    default:
        return SocketEnd::Unjudged;
    }
}

// libcurl resolves these itself, to both loopback addresses, whatever the hosts file says.
bool isLocalhostName(std::string_view host)
{
    constexpr std::string_view LOCALHOST = "localhost";
    constexpr std::string_view UNDER_LOCALHOST = ".localhost";
    if (EqualsIgnoringAsciiCase(host, LOCALHOST))
        return true;
    return host.size() > UNDER_LOCALHOST.size() &&
           EqualsIgnoringAsciiCase(host.substr(host.size() - UNDER_LOCALHOST.size()),
                                   UNDER_LOCALHOST);
}

std::vector<SocketAddress> loopbackAddresses(uint16_t port)
{
    std::vector<SocketAddress> addresses;
    for (const std::string_view host : {"127.0.0.1", "[::1]"}) {
        if (std::optional<SocketAddress> address = NumericHostAddress(host, port))
            addresses.push_back(*address);
    }
    return addresses;
}

// One target between its start and its finding.
struct Attempt {
    uint64_t id = 0;
    uint32_t generation = 0; // raised when the slot is freed, so stale tickets and timers miss
    bool live = false;
    Clock::time_point begun;
    std::vector<SocketAddress> addresses; // still to connect to
    std::vector<uint32_t> sockets;        // connecting
    std::array<uint32_t, SOCKET_END_COUNT> ends{};
};

struct Socket {
    int fd = -1;
    uint32_t generation = 0;
    uint32_t attempt = 0;
};

// All sockets have the same deadline after their attempt's start, so deadlines come in order.
struct Timer {
    Clock::time_point deadline;
    uint32_t socket = 0;
    uint32_t generation = 0;
};

uint64_t tagOf(uint32_t index, uint32_t generation)
{
    return (uint64_t{generation} << 32) | index;
}

uint32_t indexOf(uint64_t tag)
{
    return static_cast<uint32_t>(tag & 0xFFFF'FFFFU);
}

uint32_t generationOf(uint64_t tag)
{
    return static_cast<uint32_t>(tag >> 32);
}

void signal(int eventFd)
{
    const uint64_t one = 1;
    (void)!::write(eventFd, &one, sizeof one);
}

} // namespace

class ConnectPassState {
  public:
    explicit ConnectPassState(const ConnectPassSettings& given)
        : m_maxSockets(std::max<std::size_t>(1, given.maxSockets)),
          m_timeout(std::max(1, given.connectTimeoutMilliseconds)),
          m_epollFd(::epoll_create1(EPOLL_CLOEXEC)),
          m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
          m_lookUps(
              std::make_unique<NameLookUps>(given.lookUpThreads, [fd = m_wakeFd] { signal(fd); }))
    {
        if (m_epollFd < 0 || m_wakeFd < 0)
            return;
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.u64 = WAKE_TAG;
        m_valid = ::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, m_wakeFd, &event) == 0;
    }

    ~ConnectPassState()
    {
        m_lookUps.reset(); // first: its threads signal m_wakeFd until then
        closeEverySocket();
        if (m_epollFd >= 0)
            ::close(m_epollFd);
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    ConnectPassState(const ConnectPassState&) = delete;
    ConnectPassState& operator=(const ConnectPassState&) = delete;

    [[nodiscard]] bool valid() const { return m_valid; }
    [[nodiscard]] bool firstRun() { return !m_ran.exchange(true); }
    void run(const ConnectPass::Source& source, const ConnectPass::Sink& sink);
    void wake() const;
    void stop();

  private:
    void begin(const ConnectTarget& target);
    void takeAnswers();
    void connectWaiting();
    void connectAll(uint32_t attemptIndex);
    void openSocket(uint32_t attemptIndex, const SocketAddress& address);
    void socketEnded(uint32_t socketIndex, SocketEnd end);
    void judge(uint32_t attemptIndex);
    void finish(uint32_t attemptIndex, std::optional<HttpOutcomeKind> failure);
    void closeSocket(uint32_t socketIndex);
    void closeEverySocket();
    void expireTimers();
    void handleEvents(int timeoutMilliseconds);
    [[nodiscard]] bool wantsTargets() const;
    [[nodiscard]] int waitMilliseconds() const;
    uint32_t newAttempt();
    uint32_t newSocket();

    const std::size_t m_maxSockets;
    const std::chrono::milliseconds m_timeout;
    const int m_epollFd;
    const int m_wakeFd;
    bool m_valid = false;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_ran{false};
    std::unique_ptr<NameLookUps> m_lookUps;

    // The run's own, on its thread only.
    const ConnectPass::Sink* m_sink = nullptr;
    bool m_sourceEnded = false;
    bool m_sourceLater = false;
    std::vector<Attempt> m_attempts;
    std::vector<uint32_t> m_freeAttempts;
    std::size_t m_liveAttempts = 0;
    std::vector<Socket> m_sockets;
    std::vector<uint32_t> m_freeSockets;
    std::size_t m_openSockets = 0;
    std::deque<Timer> m_timers;
    std::deque<uint32_t> m_waitingForSockets; // attempts with addresses but no sockets yet
};

uint32_t ConnectPassState::newAttempt()
{
    uint32_t index = 0;
    if (!m_freeAttempts.empty()) {
        index = m_freeAttempts.back();
        m_freeAttempts.pop_back();
    } else {
        index = static_cast<uint32_t>(m_attempts.size());
        m_attempts.emplace_back();
    }
    Attempt& attempt = m_attempts[index];
    attempt.live = true;
    attempt.begun = Clock::now();
    attempt.addresses.clear();
    attempt.sockets.clear();
    attempt.ends = {};
    ++m_liveAttempts;
    return index;
}

uint32_t ConnectPassState::newSocket()
{
    uint32_t index = 0;
    if (!m_freeSockets.empty()) {
        index = m_freeSockets.back();
        m_freeSockets.pop_back();
    } else {
        index = static_cast<uint32_t>(m_sockets.size());
        m_sockets.emplace_back();
    }
    ++m_openSockets;
    return index;
}

void ConnectPassState::begin(const ConnectTarget& target)
{
    const uint32_t index = newAttempt();
    m_attempts[index].id = target.id;
    const std::optional<ProxyAddress> proxy = ParseProxyAddress(target.proxy);
    if (!proxy) {
        finish(index, std::nullopt); // its check tells what is wrong with the line
        return;
    }
    std::vector<SocketAddress> addresses;
    if (std::optional<SocketAddress> numeric = NumericHostAddress(proxy->host, proxy->port)) {
        addresses.push_back(*numeric);
    } else if (isLocalhostName(proxy->host)) {
        addresses = loopbackAddresses(proxy->port);
    } else {
        if (!m_lookUps->ask(tagOf(index, m_attempts[index].generation), proxy->host, proxy->port))
            finish(index, std::nullopt);
        return;
    }
    m_attempts[index].addresses = std::move(addresses);
    m_waitingForSockets.push_back(index);
}

void ConnectPassState::takeAnswers()
{
    for (NameLookUpAnswer& answer : m_lookUps->takeAnswers()) {
        const uint32_t index = indexOf(answer.ticket);
        if (index >= m_attempts.size() || !m_attempts[index].live ||
            m_attempts[index].generation != generationOf(answer.ticket))
            continue;
        Attempt& attempt = m_attempts[index];
        // Its check looks the name up again: a slow look-up may leave it too little time to
        // connect, and a name not found here may be found then.
        const bool slow = Clock::now() - attempt.begun >= m_timeout / 2;
        if (!answer.found || slow || answer.addresses.size() > MAX_ADDRESSES_PER_NAME) {
            finish(index, std::nullopt);
            continue;
        }
        attempt.addresses = std::move(answer.addresses);
        m_waitingForSockets.push_back(index);
    }
}

void ConnectPassState::connectWaiting()
{
    while (!m_waitingForSockets.empty()) {
        const uint32_t index = m_waitingForSockets.front();
        if (m_openSockets + m_attempts[index].addresses.size() > m_maxSockets)
            return; // in order: it waits for sockets to close
        m_waitingForSockets.pop_front();
        connectAll(index);
    }
}

void ConnectPassState::connectAll(uint32_t attemptIndex)
{
    // Taken one by one, so a socket that ends at once is judged only after the last has opened.
    while (!m_attempts[attemptIndex].addresses.empty()) {
        const SocketAddress address = m_attempts[attemptIndex].addresses.back();
        m_attempts[attemptIndex].addresses.pop_back();
        openSocket(attemptIndex, address);
        if (!m_attempts[attemptIndex].live)
            return; // accepted at once: the finding is told
    }
    judge(attemptIndex);
}

void ConnectPassState::openSocket(uint32_t attemptIndex, const SocketAddress& address)
{
    Attempt& attempt = m_attempts[attemptIndex];
    const int fd = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        ++attempt.ends[static_cast<std::size_t>(SocketEnd::Unjudged)];
        return;
    }
    const uint32_t index = newSocket();
    Socket& socket = m_sockets[index];
    socket.fd = fd;
    socket.attempt = attemptIndex;
    attempt.sockets.push_back(index);
    if (::connect(fd, address.get(), address.length) == 0) {
        socketEnded(index, SocketEnd::Accepted);
        return;
    }
    if (errno != EINPROGRESS) {
        socketEnded(index, endOfError(errno));
        return;
    }
    epoll_event event{};
    event.events = EPOLLOUT;
    event.data.u64 = tagOf(index, socket.generation);
    if (::epoll_ctl(m_epollFd, EPOLL_CTL_ADD, fd, &event) != 0) {
        socketEnded(index, SocketEnd::Unjudged);
        return;
    }
    m_timers.push_back({attempt.begun + m_timeout, index, socket.generation});
}

void ConnectPassState::closeSocket(uint32_t socketIndex)
{
    Socket& socket = m_sockets[socketIndex];
    ::close(socket.fd); // also takes it out of the epoll set
    socket.fd = -1;
    ++socket.generation;
    m_freeSockets.push_back(socketIndex);
    --m_openSockets;
}

void ConnectPassState::closeEverySocket()
{
    for (Socket& socket : m_sockets) {
        if (socket.fd >= 0)
            ::close(socket.fd);
        socket.fd = -1;
    }
    m_openSockets = 0;
}

void ConnectPassState::socketEnded(uint32_t socketIndex, SocketEnd end)
{
    const uint32_t attemptIndex = m_sockets[socketIndex].attempt;
    Attempt& attempt = m_attempts[attemptIndex];
    closeSocket(socketIndex);
    std::erase(attempt.sockets, socketIndex);
    ++attempt.ends[static_cast<std::size_t>(end)];
    if (end == SocketEnd::Accepted) {
        // One address that takes connections is enough for the check to go on.
        for (const uint32_t other : attempt.sockets)
            closeSocket(other);
        attempt.sockets.clear();
        finish(attemptIndex, std::nullopt);
        return;
    }
    if (attempt.addresses.empty())
        judge(attemptIndex);
}

void ConnectPassState::judge(uint32_t attemptIndex)
{
    Attempt& attempt = m_attempts[attemptIndex];
    if (!attempt.live || !attempt.sockets.empty() || !attempt.addresses.empty())
        return;
    uint32_t total = 0;
    for (const uint32_t count : attempt.ends)
        total += count;
    for (const EndOutcome& failing : FAILING_ENDS) {
        if (total > 0 && attempt.ends[static_cast<std::size_t>(failing.end)] == total) {
            finish(attemptIndex, failing.outcome);
            return;
        }
    }
    finish(attemptIndex, std::nullopt);
}

void ConnectPassState::finish(uint32_t attemptIndex, std::optional<HttpOutcomeKind> failure)
{
    Attempt& attempt = m_attempts[attemptIndex];
    ConnectFinding finding;
    finding.id = attempt.id;
    finding.failure = failure;
    finding.milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - attempt.begun).count();
    attempt.live = false;
    ++attempt.generation;
    m_freeAttempts.push_back(attemptIndex);
    --m_liveAttempts;
    (*m_sink)(finding);
}

void ConnectPassState::expireTimers()
{
    const Clock::time_point now = Clock::now();
    while (!m_timers.empty() && m_timers.front().deadline <= now) {
        const Timer timer = m_timers.front();
        m_timers.pop_front();
        if (m_sockets[timer.socket].fd >= 0 &&
            m_sockets[timer.socket].generation == timer.generation)
            socketEnded(timer.socket, SocketEnd::TimedOut);
    }
}

void ConnectPassState::handleEvents(int timeoutMilliseconds)
{
    std::array<epoll_event, MAX_EVENTS> events{};
    const int count = ::epoll_wait(m_epollFd, events.data(), MAX_EVENTS, timeoutMilliseconds);
    for (int i = 0; i < count; ++i) {
        const uint64_t tag = events[static_cast<std::size_t>(i)].data.u64;
        if (tag == WAKE_TAG) {
            uint64_t ignored = 0;
            (void)!::read(m_wakeFd, &ignored, sizeof ignored);
            m_sourceLater = false;
            continue;
        }
        const uint32_t index = indexOf(tag);
        if (m_sockets[index].fd < 0 || m_sockets[index].generation != generationOf(tag))
            continue; // closed by an earlier event of this batch
        int error = 0;
        socklen_t length = sizeof error;
        if (::getsockopt(m_sockets[index].fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
            error = errno;
        socketEnded(index, endOfError(error));
    }
}

bool ConnectPassState::wantsTargets() const
{
    return !m_sourceEnded && !m_sourceLater && m_waitingForSockets.empty() &&
           m_openSockets < m_maxSockets && m_liveAttempts < m_maxSockets;
}

int ConnectPassState::waitMilliseconds() const
{
    if (m_timers.empty())
        return -1;
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(m_timers.front().deadline - Clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

void ConnectPassState::run(const ConnectPass::Source& source, const ConnectPass::Sink& sink)
{
    m_sink = &sink;
    while (!m_stopping.load()) {
        takeAnswers();
        connectWaiting();
        while (wantsTargets()) {
            ConnectTarget target;
            const ConnectPass::Supply supply = source(target);
            if (supply == ConnectPass::Supply::End)
                m_sourceEnded = true;
            else if (supply == ConnectPass::Supply::Later)
                m_sourceLater = true;
            else
                begin(target);
            connectWaiting();
        }
        if (m_sourceEnded && m_liveAttempts == 0)
            return;
        handleEvents(waitMilliseconds());
        expireTimers();
    }
    closeEverySocket();
}

void ConnectPassState::wake() const
{
    if (m_wakeFd >= 0)
        signal(m_wakeFd);
}

void ConnectPassState::stop()
{
    m_stopping.store(true);
    wake();
}

ConnectPass::ConnectPass(const ConnectPassSettings& settings)
    : m_state(std::make_unique<ConnectPassState>(settings))
{
}

ConnectPass::~ConnectPass() = default;

bool ConnectPass::valid() const
{
    return m_state->valid();
}

void ConnectPass::run(const Source& source, const Sink& sink)
{
    if (valid() && m_state->firstRun())
        m_state->run(source, sink);
}

void ConnectPass::wake()
{
    m_state->wake();
}

void ConnectPass::stop()
{
    m_state->stop();
}
