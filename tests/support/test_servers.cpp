/*
 * Plays scripted HTTP servers over real loopback sockets, so that a client under test meets good,
 * slow, broken or unreachable peers. The shared accept loop calls back for a waiting client, and a
 * new thread then reads one request head, picks the behaviour for its path, acts it out and keeps
 * recording until the client leaves. One mutex guards the recorded bytes, the counters and the
 * connection list. One condition variable serves both the waiting tests and the timed pauses, so a
 * stop cuts every pause short. Teardown has a fixed order: flag, opener thread, accept loop,
 * sockets, connection threads.
 */
#include "tests/support/test_servers.h"

#include "tests/support/accept_loop.h"
#include "tests/support/loopback.h"
#include "tests/support/server_stream.h"
#include "verify/files/open_file_limit.h"
#include "web/ascii_case.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <thread>

namespace testbed {
namespace {

constexpr std::string_view HEAD_END = "\r\n\r\n";
// Checked before each read, so a head without an end can grow past this by at most one read buffer
// (16 KiB) before the connection is dropped unanswered.
constexpr std::size_t MAX_REQUEST_HEAD = std::size_t{1024} * 1024;
constexpr std::size_t ENDLESS_CHUNK = std::size_t{16} * 1024;
constexpr int SMALL_RECEIVE_BUFFER = 16 * 1024;
// Connects to a queue-filling listener finish within this long while there is room in the queue.
constexpr int FILLER_CONNECT_MILLISECONDS = 100;
// Bounds the filling loop in case connects keep completing. Normally the loop ends earlier, at the
// first connect that hangs.
constexpr int MAX_FILLERS = 8;

// A status outside the table still gives a well-formed status line: 418 becomes "HTTP/1.1 418
// Status".
std::string_view reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 400:
        return "Bad Request";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 407:
        return "Proxy Authentication Required";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The head of a reply; without a length the body runs until the connection closes.
std::string replyHead(const Behaviour& behaviour, bool withLength, std::size_t length)
{
    // For redirect("/next") this gives "HTTP/1.1 302 Found", "Content-Length: 5" (the body is
    // "moved"), "Location: /next" and "Connection: close". Extra headers are added as they are and
    // replace none of the generated ones.
    std::string head = "HTTP/1.1 " + std::to_string(behaviour.status) + " " +
                       std::string(reasonPhrase(behaviour.status)) + "\r\n";
    if (withLength)
        head += "Content-Length: " + std::to_string(length) + "\r\n";
    for (const std::string& line : behaviour.headers)
        head += line + "\r\n";
    head += "Connection: close\r\n\r\n";
    return head;
}

// The request's target with the scheme and authority of an absolute form removed.
std::string_view requestPath(std::string_view head)
{
    const std::size_t start = head.find(' ');
    if (start == std::string_view::npos)
        return {};
    std::string_view target = head.substr(start + 1);
    // When neither a space nor a line end follows, both finds give npos and the rest of the head
    // is the target.
    target = target.substr(0, std::min(target.find(' '), target.find("\r\n")));
    const std::size_t scheme = target.find("://");
    if (scheme != std::string_view::npos &&
        target.substr(0, scheme).find('/') == std::string_view::npos) {
        const std::size_t slash = target.find('/', scheme + 3);
        return slash == std::string_view::npos ? std::string_view("/") : target.substr(slash);
    }
    return target;
}

// The Content-Length of a request head, 0 when it has none.
std::size_t requestBodyLength(std::string_view head)
{
    // Starting at the first line end skips the request line. At the closing blank line the next
    // line end is the last two bytes of the head, so lineStart + 2 equals its size and the loop
    // ends.
    std::size_t lineStart = head.find("\r\n");
    while (lineStart != std::string_view::npos && lineStart + 2 < head.size()) {
        const std::string_view line =
            head.substr(lineStart + 2, head.find("\r\n", lineStart + 2) - lineStart - 2);
        constexpr std::string_view NAME = "content-length:";
        // The value is copied into a string because strtoull needs a terminating null. It skips
        // leading blanks and gives 0 for text that is no number.
        if (StartsWithIgnoringAsciiCase(line, NAME))
            return std::strtoull(std::string(line.substr(NAME.size())).c_str(), nullptr, 10);
        lineStart = head.find("\r\n", lineStart + 2);
    }
    return 0;
}

// A non-blocking connect; true when it completed within the wait.
bool connectWithin(int fd, const sockaddr_in& address, int milliseconds)
{
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    // EINPROGRESS is the usual result of a non-blocking connect whose handshake is still under
    // way. Any other error counts as not completed.
    if (errno != EINPROGRESS)
        return false;
    pollfd waiting{fd, POLLOUT, 0};
    return poll(&waiting, 1, milliseconds) == 1;
}

} // namespace

// The other fields keep their defaults, so a mode that sends a head answers with status 200.
Behaviour Behaviour::of(Mode mode)
{
    Behaviour behaviour;
    behaviour.mode = mode;
    return behaviour;
}

Behaviour Behaviour::page(std::string body, int status)
{
    Behaviour behaviour;
    behaviour.status = status;
    behaviour.body = std::move(body);
    return behaviour;
}

Behaviour Behaviour::redirect(const std::string& location, int status)
{
    Behaviour behaviour = page("moved", status);
    behaviour.headers.push_back("Location: " + location);
    return behaviour;
}

Behaviour Behaviour::trickle(std::string body, std::chrono::milliseconds interval)
{
    Behaviour behaviour = page(std::move(body));
    behaviour.mode = Mode::Trickle;
    behaviour.interval = interval;
    return behaviour;
}

// Built on trickle() for the body and interval; only the mode differs, which moves the slow part
// from the body to the head.
Behaviour Behaviour::trickleHead(std::string body, std::chrono::milliseconds interval)
{
    Behaviour behaviour = trickle(std::move(body), interval);
    behaviour.mode = Mode::TrickleHead;
    return behaviour;
}

Behaviour Behaviour::backlogged(std::chrono::milliseconds openAfter)
{
    Behaviour behaviour = of(Mode::Backlogged);
    behaviour.openAfter = openAfter;
    return behaviour;
}

// Works on a copy, like the other modifiers below, so calls can be chained and a shared behaviour
// can be varied without changing it.
Behaviour Behaviour::delayed(std::chrono::milliseconds pause) const
{
    Behaviour behaviour = *this;
    behaviour.delay = pause;
    return behaviour;
}

Behaviour Behaviour::pausingBeforeBody(std::chrono::milliseconds pause) const
{
    Behaviour behaviour = *this;
    behaviour.readPause = pause;
    return behaviour;
}

// Only the server's default behaviour is asked for this number, in behaviourFor(); on a routed
// behaviour it has no effect.
Behaviour Behaviour::closingFirst(int requests) const
{
    Behaviour behaviour = *this;
    behaviour.closeFirstRequests = requests;
    return behaviour;
}

Behaviour Behaviour::withHeader(std::string line) const
{
    Behaviour behaviour = *this;
    behaviour.headers.push_back(std::move(line));
    return behaviour;
}

struct ScriptedServer::Connection {
    int fd = -1;                           // guarded by the server's mutex; -1 once closed
    std::size_t index = std::string::npos; // into m_received, from the first byte on
    bool headComplete = false;
    bool done = false; // guarded by the server's mutex
    std::thread thread;
};

// The listener opens in the body, when every member exists, because the accept loop may call back
// as soon as it is registered.
ScriptedServer::ScriptedServer(Behaviour behaviour, ServerOptions options)
    : m_default(std::move(behaviour)), m_options(std::move(options))
{
    openListener();
}

ScriptedServer::~ScriptedServer()
{
    stop();
}

std::string ScriptedServer::address() const
{
    return host() + ":" + std::to_string(m_port);
}

std::string ScriptedServer::url(std::string_view target) const
{
    return (m_options.tls ? "https://" : "http://") + address() + std::string(target);
}

// The first route that matches wins, so a second one for the same path is never reached.
void ScriptedServer::route(std::string path, Behaviour behaviour)
{
    std::lock_guard lock(m_mutex);
    m_routes.emplace_back(std::move(path), std::move(behaviour));
}

// Returns a copy taken under the lock; an entry may hold only part of a request while its
// connection is still sending.
std::vector<std::string> ScriptedServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

bool ScriptedServer::waitForRequests(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_completeHeads >= count; });
}

bool ScriptedServer::waitForConnections(std::size_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_accepted >= count; });
}

void ScriptedServer::openListener()
{
    // Only a listener that goes straight to the accept loop is non-blocking from the start. A
    // backlogged one becomes so in openAcceptQueue().
    const bool accepts = m_default.mode != Mode::Refuse && m_default.mode != Mode::Backlogged;
    m_listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (accepts ? SOCK_NONBLOCK : 0), 0);
    if (m_listenFd < 0)
        throw std::runtime_error("test server: no socket");
    // The destructor does not run when the constructor throws, so the socket must be closed here.
    try {
        m_port = BindFreePort(m_listenFd, m_options.bindAddress);
    } catch (...) {
        close(m_listenFd);
        throw;
    }
    // Refuse: a bound socket that does not listen holds the port and answers every SYN with RST.
    if (m_default.mode == Mode::Refuse)
        return;
    m_loop = AcceptLoop::shared();
    if (m_default.mode == Mode::Backlogged) {
        // The shortest queue there is, so that a few fillers are enough to make further connects
        // hang.
        listen(m_listenFd, 0);
        fillAcceptQueue();
        if (m_default.openAfter.count() > 0) {
            m_opener = std::thread([this] {
                if (pause(m_default.openAfter))
                    openAcceptQueue();
            });
        }
        return;
    }
    if (m_default.readPause.count() > 0) {
        // Set before listen(), so accepted sockets inherit it and advertise a small window.
        const int smallBuffer = SMALL_RECEIVE_BUFFER;
        setsockopt(m_listenFd, SOL_SOCKET, SO_RCVBUF, &smallBuffer, sizeof smallBuffer);
    }
    listen(m_listenFd, SOMAXCONN);
    m_loopId = m_loop->add(m_listenFd, [this] { acceptReady(); });
}

void ScriptedServer::openAcceptQueue()
{
    // The fillers leave; their connections, once accepted, end at once with nothing to serve.
    for (const int fd : m_fillers)
        close(fd);
    // Without this, stop() would close the same numbers again, and by then they could belong to
    // other sockets.
    m_fillers.clear();
    fcntl(m_listenFd, F_SETFL, fcntl(m_listenFd, F_GETFL) | O_NONBLOCK);
    // On a socket that already listens, a second listen() only changes the queue length.
    listen(m_listenFd, SOMAXCONN);
    // stop() joins this thread before it reads m_loopId; the loop's callback takes m_mutex, so
    // registering under it would order the two locks both ways.
    if (!stopping())
        m_loopId = m_loop->add(m_listenFd, [this] { acceptReady(); });
}

void ScriptedServer::fillAcceptQueue()
{
    // Connect until one connect no longer completes: from then on the kernel drops further SYNs.
    const sockaddr_in address = LoopbackAddress(m_port, m_options.bindAddress);
    for (int i = 0; i < MAX_FILLERS; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        // Stored before the connect is tried, so the one left hanging is also closed later.
        m_fillers.push_back(fd);
        if (!connectWithin(fd, address, FILLER_CONNECT_MILLISECONDS))
            break;
    }
}

void ScriptedServer::acceptReady()
{
    // The listener does not block, so a client that has already gone gives an error here instead
    // of holding up the accept thread shared with the other servers.
    const int fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    m_loop->connectionOpened();
    std::lock_guard lock(m_mutex);
    // Threads of finished connections are joined here, so a long run keeps no dead threads.
    std::erase_if(m_connections, [](std::unique_ptr<Connection>& connection) {
        // serve() sets done in its last locked section, so joining with m_mutex held does not wait
        // for a thread that still wants that lock there.
        if (!connection->done)
            return false;
        connection->thread.join();
        return true;
    });
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    // The reference stays valid when the vector grows, since only the owning pointers move. The
    // new thread first waits for m_mutex, so it cannot run on before its thread handle is stored.
    Connection& started = *connection;
    m_connections.push_back(std::move(connection));
    started.thread = std::thread([this, &started] { serve(started); });
    ++m_accepted;
    m_changed.notify_all();
}

void ScriptedServer::serve(Connection& connection)
{
    int fd = -1;
    {
        std::lock_guard lock(m_mutex);
        fd = connection.fd;
    }
    // Without a stream the conversation is skipped, and the connection is closed with nothing
    // recorded.
    std::unique_ptr<ServerStream> stream = OpenServerStream(fd, m_options.tls);
    if (stream)
        converse(connection, *stream);
    // The stream works on this descriptor, so it must be gone before the number is closed and can
    // be reused.
    stream.reset();
    {
        std::lock_guard lock(m_mutex);
        // Closing and setting -1 under one lock keeps stop() from shutting down a number that has
        // since been given to another socket.
        close(connection.fd);
        connection.fd = -1;
        connection.done = true;
        m_changed.notify_all();
    }
    m_loop->connectionClosed();
}

void ScriptedServer::converse(Connection& connection, ServerStream& stream)
{
    std::string received;
    char buffer[16 * 1024];
    std::size_t headEnd = std::string::npos;
    while ((headEnd = received.find(HEAD_END)) == std::string::npos) {
        if (received.size() > MAX_REQUEST_HEAD)
            return;
        const ssize_t got = stream.read(buffer, sizeof buffer);
        if (got <= 0)
            return;
        received.append(buffer, static_cast<std::size_t>(got));
        record(connection, {buffer, static_cast<std::size_t>(got)},
               received.find(HEAD_END) != std::string::npos);
    }
    const std::string head = received.substr(0, headEnd + HEAD_END.size());
    const Behaviour behaviour = behaviourFor(head);
    std::size_t bodyMissing = requestBodyLength(head);
    // With a Content-Length of 100 and 30 body bytes already read along with the head, 70 are
    // missing. The min keeps the unsigned subtraction from wrapping when more bytes came than were
    // announced.
    bodyMissing -= std::min(bodyMissing, received.size() - head.size());
    if (bodyMissing > 0 && behaviour.readPause.count() > 0 && !pause(behaviour.readPause))
        return;
    while (bodyMissing > 0) {
        const ssize_t got = stream.read(buffer, std::min(sizeof buffer, bodyMissing));
        if (got <= 0)
            return;
        record(connection, {buffer, static_cast<std::size_t>(got)}, true);
        bodyMissing -= static_cast<std::size_t>(got);
    }
    answer(behaviour, stream);
    // Whatever else arrives is recorded until the client leaves (a silent server's whole life).
    for (;;) {
        // Reading to the end also matters after a full reply: closing a socket with unread input
        // makes the kernel send a reset, which can cost the client the end of the reply.
        const ssize_t got = stream.read(buffer, sizeof buffer);
        if (got <= 0)
            return;
        record(connection, {buffer, static_cast<std::size_t>(got)}, true);
    }
}

void ScriptedServer::answer(const Behaviour& behaviour, ServerStream& stream)
{
    if (behaviour.delay.count() > 0 && !pause(behaviour.delay))
        return;
    switch (behaviour.mode) {
    case Mode::Backlogged: // once its queue opened
    case Mode::Page:
        if (stream.write(replyHead(behaviour, true, behaviour.body.size()) + behaviour.body))
            stream.finish();
        return;
    case Mode::Trickle:
        if (!stream.write(replyHead(behaviour, true, behaviour.body.size())))
            return;
        for (const char byte : behaviour.body) {
            // The pause comes before each byte, the first included, so 1000 bytes at 2 s take 2000
            // s. A stop or a failed write ends the loop early.
            if (!pause(behaviour.interval) || !stream.write(std::string_view(&byte, 1)))
                return;
        }
        stream.finish();
        return;
    case Mode::TrickleHead:
        for (const char byte : replyHead(behaviour, true, behaviour.body.size())) {
            if (!pause(behaviour.interval) || !stream.write(std::string_view(&byte, 1)))
                return;
        }
        if (stream.write(behaviour.body))
            stream.finish();
        return;
    case Mode::Endless: {
        if (!stream.write(replyHead(behaviour, false, 0)))
            return;
        const std::string chunk(ENDLESS_CHUNK, 'x');
        // Ends when the client leaves and the write fails, or when stop() sets its flag and shuts
        // the socket down under a blocked write.
        while (!stopping() && stream.write(chunk)) {
        }
        return;
    }
    case Mode::Garbage:
        // The explicit length of 26 is needed because the text starts with a null byte, where a
        // view made from the bare pointer would end.
        if (stream.write(std::string_view("\x00\x01\x02 no HTTP here \xFF\xFE\r\n\r\nabc", 26)))
            stream.finish();
        return;
    case Mode::Refuse: // as a route: the connection closes unanswered
        stream.finish();
        return;
    case Mode::Silent:
        // Back in converse(), the read loop goes on recording and holds the connection open.
        return;
    }
}

Behaviour ScriptedServer::behaviourFor(std::string_view head)
{
    const std::string_view path = requestPath(head);
    std::lock_guard lock(m_mutex);
    // Counted over the whole server and tested before the routes: with 2, the first two complete
    // heads are closed unanswered, whatever their path, and the third gets its route or the
    // default.
    if (m_requestsClosed < m_default.closeFirstRequests) {
        ++m_requestsClosed;
        return Behaviour::of(Mode::Refuse);
    }
    for (const auto& [routed, behaviour] : m_routes) {
        if (routed == path)
            return behaviour;
    }
    return m_default;
}

bool ScriptedServer::pause(std::chrono::milliseconds interval)
{
    std::unique_lock lock(m_mutex);
    // Each recorded byte also signals m_changed; the predicate makes the wait go on after such a
    // wake-up, so only a stop shortens it.
    return !m_changed.wait_for(lock, interval, [this] { return m_stopping; });
}

bool ScriptedServer::stopping() const
{
    std::lock_guard lock(m_mutex);
    return m_stopping;
}

void ScriptedServer::record(Connection& connection, std::string_view bytes, bool headComplete)
{
    std::lock_guard lock(m_mutex);
    // The entry is made at the first bytes, so silent connections leave none. An index is kept,
    // not a reference, because entries added by other connections can move the strings.
    if (connection.index == std::string::npos) {
        connection.index = m_received.size();
        m_received.emplace_back();
    }
    m_received[connection.index].append(bytes);
    // Counts a connection once, however often it reports a complete head, since waitForRequests()
    // compares this counter with a number of connections.
    if (headComplete && !connection.headComplete) {
        connection.headComplete = true;
        ++m_completeHeads;
    }
    m_changed.notify_all();
}

void ScriptedServer::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set before the join below, so that an opener still waiting out openAfter returns at once
        // and does not open the queue.
        m_stopping = true;
        m_changed.notify_all();
    }
    if (m_opener.joinable())
        m_opener.join();
    if (m_loopId != 0)
        m_loop->remove(m_loopId); // from here on no connection is added
    close(m_listenFd);
    for (const int fd : m_fillers)
        close(fd);
    {
        std::lock_guard lock(m_mutex);
        // Wakes every blocked read and write; the connection's own thread closes the socket.
        for (const auto& connection : m_connections) {
            if (connection->fd >= 0)
                shutdown(connection->fd, SHUT_RDWR);
        }
        m_changed.notify_all();
    }
    // Joined without m_mutex, which each serve() needs to finish. The list can be read unlocked
    // because nothing adds to it any more.
    for (const auto& connection : m_connections)
        connection->thread.join();
}

ServerFarm::ServerFarm(const std::vector<Behaviour>& behaviours, const ServerOptions& options)
{
    (void)RaiseOpenFileLimit(); // a large farm needs more than the usual 1024
    m_servers.reserve(behaviours.size());
    for (const Behaviour& behaviour : behaviours)
        m_servers.push_back(std::make_unique<ScriptedServer>(behaviour, options));
}

// Gives each server its own copy of the one behaviour, so their counters and recorded requests
// stay separate.
ServerFarm::ServerFarm(std::size_t count, const Behaviour& behaviour, const ServerOptions& options)
    : ServerFarm(std::vector<Behaviour>(count, behaviour), options)
{
}

std::vector<std::string> ServerFarm::addresses() const
{
    std::vector<std::string> result;
    result.reserve(m_servers.size());
    for (const auto& server : m_servers)
        result.push_back(server->address());
    return result;
}

} // namespace testbed
