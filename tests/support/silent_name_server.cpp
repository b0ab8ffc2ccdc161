#include "tests/support/silent_name_server.h"

#include "tests/support/loopback.h"

#include <arpa/nameser.h>
#include <dlfcn.h>
#include <netdb.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>
#include <string_view>

namespace testbed {
namespace {

constexpr std::string_view DIVERTED_NAME = "proxy.unanswered.test";
// Far longer than a test waits: only giving the lookup up ends it sooner.
constexpr int ANSWER_WAIT_SECONDS = 30;

struct Diversion {
    std::mutex mutex;
    std::optional<sockaddr_in> server; // guarded by mutex; set while a server lives
};

Diversion& diversion()
{
    static Diversion instance;
    return instance;
}

std::optional<sockaddr_in> serverFor(std::string_view name)
{
    if (name != DIVERTED_NAME)
        return std::nullopt;
    Diversion& d = diversion();
    std::lock_guard lock(d.mutex);
    return d.server;
}

// The calling thread's resolver settings (each thread has its own) name only `server`, once.
void askOnly(const sockaddr_in& server)
{
    res_init();
    _res.nscount = 1;
    _res.nsaddr_list[0] = server;
    _res.retrans = ANSWER_WAIT_SECONDS;
    _res.retry = 1;
}

} // namespace

SilentNameServer::SilentNameServer() : m_fd(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0))
{
    if (m_fd < 0)
        throw std::runtime_error("silent name server: no socket");
    m_address = LoopbackAddress(BindFreePort(m_fd));
    m_receiver = std::thread([this] { receive(); });
    Diversion& d = diversion();
    std::lock_guard lock(d.mutex);
    d.server = m_address;
}

SilentNameServer::~SilentNameServer()
{
    {
        Diversion& d = diversion();
        std::lock_guard lock(d.mutex);
        d.server.reset();
    }
    // Wakes the receiver's recv, also on a socket that is not connected.
    ::shutdown(m_fd, SHUT_RDWR);
    m_receiver.join();
    ::close(m_fd);
}

std::string SilentNameServer::name()
{
    return std::string(DIVERTED_NAME);
}

bool SilentNameServer::waitForQueries(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_queries >= count; });
}

void SilentNameServer::receive()
{
    char query[NS_PACKETSZ];
    while (::recv(m_fd, query, sizeof query, 0) > 0) {
        std::lock_guard lock(m_mutex);
        ++m_queries;
        m_changed.notify_all();
    }
}

} // namespace testbed

// Stands in front of the C library's getaddrinfo for the whole process.
extern "C" int getaddrinfo(const char* __restrict name, const char* __restrict service,
                           const addrinfo* __restrict hints, addrinfo** __restrict result)
{
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (name) {
        if (const std::optional<sockaddr_in> server = testbed::serverFor(name))
            testbed::askOnly(*server);
    }
    return next(name, service, hints, result);
}
