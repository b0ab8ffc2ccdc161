/*
 * Runs the loopback servers that tests talk to: a judge page that echoes requests and a proxy that
 * forwards them or plays a TLS interceptor. The shared base accepts on one thread, lists each
 * descriptor in m_fds, counts it in m_live and gives it to a detached thread that runs serve() and
 * then release(). Derived constructors call start() last and derived destructors call stop()
 * first, since serve() is virtual and uses derived members. The parsing helpers work on plain
 * strings: readHead() collects the text, splitHead() cuts it up, and echo() or relay() builds the
 * next message from the parts.
 */
#include "tests/support/judge_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "tests/support/loopback.h"
#include "tests/support/server_stream.h"

namespace testbed {

namespace {

// Tested before each read, so the last read may carry the head past this size by less than one
// buffer.
constexpr std::size_t MAX_HEAD_BYTES = std::size_t{64} * 1024;
constexpr std::string_view HEAD_END = "\r\n\r\n";

// Returns what arrived, even a partial head when the peer closes early or a read fails. Bytes
// behind the blank line may be included; splitHead() stops before them. Empty means nothing came,
// and both serve() methods then give up.
std::string readHead(int fd)
{
    std::string head;
    char buffer[4096];
    // The whole head is searched each time, so a blank line split between two reads is still
    // found.
    while (head.find(HEAD_END) == std::string::npos && head.size() < MAX_HEAD_BYTES) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    return head;
}

// One send may take only part of the bytes, so the rest is sent again until none is left.
// MSG_NOSIGNAL turns a vanished peer into a false result instead of a SIGPIPE that could end the
// test process.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads until the peer closes, so it suits only a peer that ends the connection after its reply;
// relay() asks for that with "Connection: close". A read error also ends it, with the bytes so
// far.
std::string readToEnd(int fd)
{
    std::string bytes;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, static_cast<std::size_t>(got));
    return bytes;
}

std::string peerAddress(int fd)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    // Zeroed, so a failed lookup gives an empty string.
    char text[INET_ADDRSTRLEN] = {};
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
        (void)::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
    return text;
}

struct HeaderLine {
    std::string name;
    std::string value;
};

// The request line, and the header lines behind it.
std::pair<std::string, std::vector<HeaderLine>> splitHead(const std::string& head)
{
    std::vector<HeaderLine> headers;
    // For "GET / HTTP/1.1\r\nHost: a\r\n\r\n" start is 14, the first header line spans 16 to 23,
    // and the next line, at 25, is empty and ends the loop. Without any line break the whole text
    // is the request line and there are no headers.
    std::size_t start = head.find("\r\n");
    const std::string requestLine = head.substr(0, start);
    while (start != std::string::npos) {
        start += 2;
        const std::size_t end = head.find("\r\n", start);
        // If no line break follows, end is npos: substr then takes the rest, and start = end
        // finishes the loop.
        const std::string line = head.substr(start, end - start);
        if (line.empty())
            break;
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            // Spaces after the colon are dropped. A header with nothing else behind the colon is
            // kept with an empty value, while a line without a colon is left out.
            const std::size_t value = line.find_first_not_of(' ', colon + 1);
            headers.push_back(
                {line.substr(0, colon), value == std::string::npos ? "" : line.substr(value)});
        }
        start = end;
    }
    return {requestLine, headers};
}

// "X-Forwarded-For" as a CGI variable: "HTTP_X_FORWARDED_FOR".
std::string cgiName(const std::string& header)
{
    std::string name = "HTTP_";
    // Only ASCII lower-case letters and dashes change, whatever the locale.
    for (const char c : header)
        name += c == '-' ? '_' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name;
}

std::string jsonText(const std::string& text)
{
    std::string quoted = "\"";
    for (const char c : text) {
        // The backslash needs escaping as well as the quote, or it would swallow the character
        // behind it: a"b becomes "a\"b".
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

// Headers keep their order and spelling, and one sent twice appears twice. Fixed has no branch
// here, because EchoJudge::serve() answers it before calling this.
std::string echo(JudgeForm form, const std::string& client, const std::vector<HeaderLine>& headers)
{
    std::string body;
    if (form == JudgeForm::Json) {
        body = "{\"ip\": " + jsonText(client) + ", \"headers\": {";
        for (std::size_t i = 0; i < headers.size(); ++i)
            body += (i == 0 ? "" : ", ") + jsonText(headers[i].name) + ": " +
                    jsonText(headers[i].value);
        return body + "}}";
    }
    if (form == JudgeForm::CgiLines)
        body = "REMOTE_ADDR = " + client + "\n";
    for (const HeaderLine& header : headers) {
        body += form == JudgeForm::CgiLines ? cgiName(header.name) + " = " + header.value
                                            : header.name + ": " + header.value;
        body += "\n";
    }
    return body;
}

// The length counts bytes, not characters, as Content-Length requires for UTF-8 bodies.
std::string okReply(const std::string& body)
{
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// "GET http://127.0.0.1:8080/path HTTP/1.1": the origin's host and port, and the origin-form line.
struct Target {
    std::string host;
    uint16_t port = 80;
    std::string requestLine;
};

std::optional<Target> targetOf(const std::string& requestLine)
{
    const std::size_t space = requestLine.find(' ');
    const std::string scheme = "http://";
    if (space == std::string::npos || requestLine.compare(space + 1, scheme.size(), scheme) != 0)
        return std::nullopt;
    const std::size_t authority = space + 1 + scheme.size();
    const std::size_t path = requestLine.find('/', authority);
    // For an address without a path, the slash found is the one in "HTTP/1.1"; no space follows
    // it, so the line is refused below.
    const std::size_t pathEnd = requestLine.find(' ', path);
    if (path == std::string::npos || pathEnd == std::string::npos)
        return std::nullopt;
    const std::string hostPort = requestLine.substr(authority, path - authority);
    const std::size_t colon = hostPort.find(':');
    Target target;
    target.host = hostPort.substr(0, colon);
    if (colon != std::string::npos)
        target.port = static_cast<uint16_t>(std::stoi(hostPort.substr(colon + 1)));
    target.requestLine = requestLine.substr(0, space + 1) + requestLine.substr(path);
    return target;
}

} // namespace

LoopbackService::LoopbackService(std::string host) : m_host(std::move(host))
{
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0)
        throw std::runtime_error("socket failed");
    m_port = BindFreePort(m_listenFd, m_host);
    // Listening starts before start(), so a client that connects early waits in the queue.
    if (::listen(m_listenFd, SOMAXCONN) != 0)
        throw std::runtime_error("listen failed");
}

LoopbackService::~LoopbackService()
{
    // By now stop() has joined the acceptor, so no accept can still be using this descriptor
    // number.
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

std::string LoopbackService::address() const
{
    return m_host + ":" + std::to_string(m_port);
}

void LoopbackService::start()
{
    m_acceptor = std::thread([this] { acceptLoop(); });
}

void LoopbackService::acceptLoop()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        // Taken after the blocking accept, which would otherwise keep stop() out. Under this lock,
        // either stop() finds the new descriptor in m_fds or this thread sees m_stopping.
        std::lock_guard lock(m_mutex);
        if (m_stopping.load()) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        if (fd < 0)
            continue; // out of descriptors for a moment: the client waits in the queue
        m_fds.push_back(fd);
        // Counted before the thread exists, so stop() cannot see zero while one is about to start.
        ++m_live;
        std::thread([this, fd] {
            serve(fd);
            release(fd);
            // Locked only after release(), which takes the same mutex. Notifying under the lock
            // keeps stop() from returning, and the object from being destroyed, before the
            // notification is done.
            std::lock_guard ended(m_mutex);
            --m_live;
            m_allEnded.notify_all();
        }).detach();
    }
}

void LoopbackService::release(int fd)
{
    std::lock_guard lock(m_mutex);
    const auto found = std::find(m_fds.begin(), m_fds.end(), fd);
    // A descriptor that is not listed, such as -1, is ignored.
    if (found == m_fds.end())
        return;
    // Erased and closed under one lock, so stop() cannot shut down a number that the system has
    // already given to something else.
    m_fds.erase(found);
    ::close(fd);
}

void LoopbackService::stop()
{
    {
        std::lock_guard lock(m_mutex);
        // Set before the shutdown, so the woken acceptor finds it. Connections are shut down but
        // not closed, as their serving threads still own the descriptors.
        m_stopping.store(true);
        // Wakes the blocked accept (EINVAL) and every connection's blocked read.
        ::shutdown(m_listenFd, SHUT_RDWR);
        for (const int fd : m_fds)
            ::shutdown(fd, SHUT_RDWR);
    }
    // Joined without the lock, which the acceptor needs to finish. After the join no new
    // connection can raise m_live, so the wait below is final.
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::unique_lock lock(m_mutex);
    m_allEnded.wait(lock, [this] { return m_live == 0; });
}

int LoopbackService::connectFrom(const std::string& outgoing, const std::string& host,
                                 uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping.load()) {
            ::close(fd);
            return -1;
        }
        // Listed before connecting, so stop() can reach it from here on.
        m_fds.push_back(fd);
    }
    // Port 0 leaves the source port to the system; only the address is fixed.
    const sockaddr_in from = LoopbackAddress(0, outgoing);
    const sockaddr_in to = LoopbackAddress(port, host);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        release(fd);
        return -1;
    }
    return fd;
}

EchoJudge::EchoJudge(JudgeForm form, std::string fixedBody)
    : m_form(form), m_fixedBody(std::move(fixedBody))
{
    start();
}

EchoJudge::~EchoJudge()
{
    stop();
}

void EchoJudge::serve(int fd)
{
    const std::string head = readHead(fd);
    if (head.empty())
        return;
    // Counted before the reply is sent, so a client that has its page finds it included in
    // requests().
    ++m_requests;
    const std::vector<HeaderLine> headers = splitHead(head).second;
    const std::string body =
        m_form == JudgeForm::Fixed ? m_fixedBody : echo(m_form, peerAddress(fd), headers);
    (void)writeAll(fd, okReply(body));
    ::shutdown(fd, SHUT_WR);
}

// The certificate is kept as a pointer, so it must outlive the proxy.
RelayProxy::RelayProxy(RelayStyle style, std::string outgoing, const TlsIdentity* ownCertificate)
    : m_style(style), m_outgoing(std::move(outgoing)), m_ownCertificate(ownCertificate)
{
    start();
}

RelayProxy::~RelayProxy()
{
    stop();
}

std::chrono::microseconds RelayProxy::longestRelayTo(const std::string& origin) const
{
    std::lock_guard lock(m_timesMutex);
    const auto found = m_longest.find(origin);
    return found == m_longest.end() ? std::chrono::microseconds(0) : found->second;
}

void RelayProxy::serve(int fd)
{
    // Taken before the head is read, so the time includes waiting for the client's request.
    const Clock::time_point taken = Clock::now();
    const std::string head = readHead(fd);
    if (head.empty())
        return;
    if (m_style == RelayStyle::Intercepting)
        intercept(fd);
    else
        relay(fd, head, taken);
    ::shutdown(fd, SHUT_WR);
}

void RelayProxy::relay(int client, const std::string& head, Clock::time_point taken)
{
    const auto [requestLine, headers] = splitHead(head);
    const std::optional<Target> target = targetOf(requestLine);
    // The client gets no reply, just the end of the connection.
    if (!target)
        return;
    std::string request = target->requestLine + "\r\n";
    for (const HeaderLine& header : headers) {
        // These belong to the client's own connection to the proxy. The proxy sends its own
        // Connection line below, which makes the origin close and so lets readToEnd() finish.
        if (header.name != "Proxy-Connection" && header.name != "Connection")
            request += header.name + ": " + header.value + "\r\n";
    }
    if (m_style == RelayStyle::Transparent)
        request += "X-Forwarded-For: " + peerAddress(client) + "\r\n";
    if (m_style == RelayStyle::Anonymous)
        request += "Via: 1.1 relay\r\n";
    request += "Connection: close\r\n\r\n";
    const int origin = connectFrom(m_outgoing, target->host, target->port);
    if (origin < 0 || !writeAll(origin, request)) {
        // After a failed connect origin is -1 and this does nothing; after a failed write it
        // closes the connection.
        release(origin);
        return;
    }
    std::string reply = readToEnd(origin);
    release(origin);
    if (m_style == RelayStyle::Rewriting) {
        // The page keeps its length header honest: the advert replaces as many bytes of padding
        // as it has, so the client reads the whole page.
        const std::size_t body = reply.find(HEAD_END);
        if (body != std::string::npos) {
            const std::string advert = REWRITTEN_TEXT;
            // The advert is 18 bytes in UTF-8, so a 100-byte body stays at 100; the length holds
            // for bodies of at least 18 bytes.
            reply.replace(body + HEAD_END.size(),
                          std::min(advert.size(), reply.size() - body - HEAD_END.size()), advert);
        }
    }
    (void)writeAll(client, reply);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - taken);
    std::lock_guard lock(m_timesMutex);
    // A new origin starts at zero. The key has the form of address(), with ":80" when the request
    // named no port.
    std::chrono::microseconds& longest =
        m_longest[target->host + ":" + std::to_string(target->port)];
    longest = std::max(longest, took);
}

void RelayProxy::intercept(int client)
{
    // Sent in clear text first, because the client starts its handshake only after this answer.
    if (!writeAll(client, "HTTP/1.1 200 Connection established\r\n\r\n"))
        return;
    // The client's handshake fails on the certificate; the stream is never used.
    (void)OpenServerStream(client, m_ownCertificate);
}

} // namespace testbed
