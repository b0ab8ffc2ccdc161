/*
 * Accepts SOCKS4 and SOCKS4a connections and tunnels them to loopback targets, with one thread for
 * each connection. The shared accept loop calls acceptReady(), which starts serve(); that parses
 * the request, lets answer() record it and connect, and then relays bytes until one side ends. The
 * descriptors are shared with the destructor under m_mutex: it only shuts them down, and the
 * connection's thread closes them.
 */
#include "tests/support/socks4_server.h"

#include "tests/support/accept_loop.h"
#include "tests/support/loopback.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <stdexcept>

namespace testbed {
namespace {

constexpr std::size_t MAX_FIELD = 255;
constexpr unsigned char GRANTED = 0x5A;
constexpr unsigned char REJECTED = 0x5B;
constexpr unsigned char USER_ID_DIFFERS = 0x5D;

bool readExactly(int fd, unsigned char* buffer, std::size_t size)
{
    while (size > 0) {
        const ssize_t got = read(fd, buffer, size);
        if (got <= 0)
            return false;
        buffer += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const char* bytes, std::size_t size)
{
    while (size > 0) {
        const ssize_t put = send(fd, bytes, size, MSG_NOSIGNAL);
        if (put <= 0)
            return false;
        bytes += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

// A zero-terminated field of the request.
bool readField(int fd, std::string& field)
{
    // Reading byte by byte leaves whatever follows the terminator in the socket, where the next
    // field or the relay has to find it.
    unsigned char byte = 0;
    while (readExactly(fd, &byte, 1)) {
        if (byte == 0)
            return true;
        // A field of 255 bytes still passes if the zero comes next; a 256th byte that is not zero
        // fails the request.
        if (field.size() == MAX_FIELD)
            return false;
        field += static_cast<char>(byte);
    }
    return false;
}

void reply(int fd, unsigned char code)
{
    // The reply is eight bytes: a zero, the code, and six more zeros from the array's
    // initialisation.
    const std::array<char, 8> answer{0, static_cast<char>(code)};
    writeAll(fd, answer.data(), answer.size());
}

// Carries bytes both ways until either side ends.
void relay(int client, int target)
{
    std::array<pollfd, 2> ends{{{client, POLLIN, 0}, {target, POLLIN, 0}}};
    char buffer[16 * 1024];
    for (;;) {
        if (poll(ends.data(), ends.size(), -1) <= 0)
            return;
        for (std::size_t i = 0; i < ends.size(); ++i) {
            // Hang-ups and errors also set revents, so they reach the read below, which then
            // reports the end.
            if (ends[i].revents == 0)
                continue;
            const ssize_t got = read(ends[i].fd, buffer, sizeof buffer);
            if (got <= 0 || !writeAll(ends[1 - i].fd, buffer, static_cast<std::size_t>(got)))
                return;
        }
    }
}

} // namespace

Socks4Server::Socks4Server(std::string requiredUserId) : m_requiredUserId(std::move(requiredUserId))
{
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("SOCKS4 server: no socket");
    m_port = BindFreePort(m_listenFd);
    listen(m_listenFd, SOMAXCONN);
    m_loop = AcceptLoop::shared();
    m_loopId = m_loop->add(m_listenFd, [this] { acceptReady(); });
}

Socks4Server::~Socks4Server()
{
    // The callback uses this object and the listening socket, so it must be gone before either is.
    m_loop->remove(m_loopId); // from here on no connection is added
    close(m_listenFd);
    {
        std::lock_guard lock(m_mutex);
        // Set in the same locked section as the shutdowns: a target stored earlier is shut down
        // here, and a later one meets the flag in answer() and is closed there.
        m_stopping = true;
        for (const auto& connection : m_connections) {
            for (const int fd : {connection->client, connection->target}) {
                if (fd >= 0)
                    shutdown(fd, SHUT_RDWR); // wakes its thread, which closes it
            }
        }
    }
    // Joined without m_mutex, because each thread takes it to close its descriptors and would
    // otherwise never finish.
    for (const auto& connection : m_connections)
        connection->thread.join();
}

std::vector<Socks4Request> Socks4Server::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

void Socks4Server::acceptReady()
{
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    std::lock_guard lock(m_mutex);
    auto connection = std::make_unique<Connection>();
    connection->client = fd;
    Connection& started = *connection;
    // The vector may move its pointers as it grows, but the Connection itself stays put, so the
    // thread can hold a reference to it.
    m_connections.push_back(std::move(connection));
    started.thread = std::thread([this, &started] { serve(started); });
}

void Socks4Server::serve(Connection& connection)
{
    const int client = connection.client;
    std::array<unsigned char, 8> head{};
    Socks4Request request;
    // The fixed part of a request: version 4, command 1 (connect), two bytes of port and four of
    // address.
    if (readExactly(client, head.data(), head.size()) && head[0] == 4 && head[1] == 1 &&
        readField(client, request.userId)) {
        // The port comes high byte first: 0x1F 0x90 gives 0x1F90, which is 8080.
        request.port = static_cast<uint16_t>(head[2] << 8 | head[3]);
        // 0.0.0.x with x not 0 announces a host name behind the user id.
        request.named = head[4] == 0 && head[5] == 0 && head[6] == 0 && head[7] != 0;
        if (!request.named || readField(client, request.host)) {
            if (!request.named) {
                char dotted[INET_ADDRSTRLEN] = {};
                inet_ntop(AF_INET, head.data() + 4, dotted, sizeof dotted);
                request.host = dotted;
            }
            if (answer(connection, request))
                relay(client, connection.target);
        }
    }
    std::lock_guard lock(m_mutex);
    // Closing and resetting to -1 under the lock keeps the destructor from shutting down a number
    // the system has already given to another socket.
    for (int* fd : {&connection.client, &connection.target}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

// Records the request and connects to its target; false when the request was refused.
bool Socks4Server::answer(Connection& connection, const Socks4Request& request)
{
    {
        // Recorded before the checks, so requests() also lists the refused ones.
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
    }
    if (!m_requiredUserId.empty() && request.userId != m_requiredUserId) {
        reply(connection.client, USER_ID_DIFFERS);
        return false;
    }
    const std::string host = request.host == "localhost" ? "127.0.0.1" : request.host;
    // Names are not looked up: apart from "localhost", a host must begin with "127." to get as far
    // as LoopbackAddress().
    if (host.rfind("127.", 0) != 0) {
        reply(connection.client, REJECTED);
        return false;
    }
    const int target = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) {
            close(target);
            return false;
        }
        // Stored before connect(), so the destructor can reach the socket; on the failures below
        // serve() closes it.
        connection.target = target;
    }
    sockaddr_in address{};
    try {
        address = LoopbackAddress(request.port, host);
    } catch (const std::invalid_argument&) {
        reply(connection.client, REJECTED);
        return false;
    }
    if (connect(target, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        reply(connection.client, REJECTED);
        return false;
    }
    reply(connection.client, GRANTED);
    return true;
}

} // namespace testbed
