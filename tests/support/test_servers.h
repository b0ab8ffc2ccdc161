#pragma once
// Scripted HTTP servers on free loopback ports: origins, and proxies that answer whatever they get.
//
// A `ScriptedServer` listens on 127.0.0.1 (or another loopback address) and acts out a
// `Behaviour` on every connection: answer a page, stay silent, trickle, stream without end, send
// garbage, refuse connections, or hang connects behind a full accept queue. Per-target routes let
// one server play several pages (a redirect chain, a cookie setter). Every connection's received
// bytes are recorded exactly, one entry per connection.
//
// All servers of a process share one epoll thread that accepts; each accepted connection is
// served on its own thread, at most `MAX_LIVE_CONNECTIONS` at once (further clients wait in the
// accept queue). So thousands of idle servers cost one file descriptor each, and a farm of them
// (`ServerFarm`) stands in for a proxy list. A server stops, and its threads end, on destruction.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace testbed {

class AcceptLoop;
class ServerStream;
class TlsIdentity;

// The marker the system looks for in a probe reply, inside a small page.
inline constexpr std::string_view WORKING_PROXY_PAGE =
    "<html><head><title>\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B</title></head>"
    "<body>\xE7\x99\xBE\xE5\xBA\xA6\xE4\xB8\x80\xE4\xB8\x8B</body></html>"; // 百度一下

inline constexpr std::size_t MAX_LIVE_CONNECTIONS = 2048;

enum class Mode {
    Page,        // reads one request, answers status, headers and body, closes
    Refuse,      // the port is bound but not listening: every connect is refused
    Silent,      // accepts and records, never answers; holds the connection until the client leaves
    Trickle,     // answers the head at once, then one body byte every `interval`
    TrickleHead, // answers one head byte every `interval`, then the body at once
    Endless,     // answers a head without length, then body bytes until the client leaves
    Garbage,     // reads the request, answers bytes that are not HTTP, closes
    Backlogged,  // listens with a full accept queue: connects hang (until `openAfter`, if set)
};

struct Behaviour {
    Mode mode = Mode::Page;
    int status = 200;
    std::vector<std::string> headers; // extra head lines without line end, e.g. "Set-Cookie: a=1"
    std::string body;
    std::chrono::milliseconds interval{10}; // Trickle(Head): pause before each byte
    std::chrono::milliseconds delay{0};     // pause between the request and the answer
    // Pause between the request head and reading its body. A server whose default behaviour has
    // one keeps its receive buffer small, so a large body stalls in the client meanwhile.
    std::chrono::milliseconds readPause{0};
    // Backlogged: after this long the queue is emptied and the server answers like Page;
    // 0 keeps it full for ever. Connects then complete with the kernel's next SYN retry (~1 s).
    std::chrono::milliseconds openAfter{0};
    // The first this many requests of the server are closed unanswered (a proxy that drops a
    // connection now and then); the later ones get the behaviour.
    int closeFirstRequests = 0;

    static Behaviour of(Mode mode);
    static Behaviour page(std::string body, int status = 200);
    static Behaviour workingProxy() { return page(std::string(WORKING_PROXY_PAGE)); }
    static Behaviour redirect(const std::string& location, int status = 302);
    static Behaviour refuse() { return of(Mode::Refuse); }
    static Behaviour silent() { return of(Mode::Silent); }
    static Behaviour trickle(std::string body, std::chrono::milliseconds interval);
    static Behaviour trickleHead(std::string body, std::chrono::milliseconds interval);
    static Behaviour endless() { return of(Mode::Endless); }
    static Behaviour garbage() { return of(Mode::Garbage); }
    static Behaviour backlogged(std::chrono::milliseconds openAfter = {});

    Behaviour withHeader(std::string line) const;
    Behaviour delayed(std::chrono::milliseconds pause) const;
    Behaviour pausingBeforeBody(std::chrono::milliseconds pause) const;
    Behaviour closingFirst(int requests) const;
};

struct ServerOptions {
    std::string bindAddress = "127.0.0.1"; // any 127.x.y.z works on Linux's loopback
    const TlsIdentity* tls = nullptr;      // set: every connection speaks TLS first (https)
};

class ScriptedServer {
  public:
    explicit ScriptedServer(Behaviour behaviour, ServerOptions options = {});
    ~ScriptedServer(); // stops accepting, releases every connection, joins its threads
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    uint16_t port() const { return m_port; }
    const std::string& host() const { return m_options.bindAddress; }
    std::string address() const;                    // "127.0.0.1:port", a proxy text
    std::string url(std::string_view target) const; // "http(s)://127.0.0.1:port" + target

    // Requests whose path (query included, scheme and authority of an absolute-form target
    // removed) equals `path` get `behaviour` instead of the default one. Set before use.
    void route(std::string path, Behaviour behaviour);

    // The exact bytes received, one entry per connection that sent any, in the order of their
    // first bytes.
    std::vector<std::string> requests() const;
    // Waits until at least `count` connections have delivered a complete request head.
    [[nodiscard]] bool
    waitForRequests(std::size_t count,
                    std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
    // Waits until at least `count` connections have been accepted, whether they sent or not.
    [[nodiscard]] bool
    waitForConnections(std::size_t count,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) const;

  private:
    struct Connection;
    void openListener();
    void fillAcceptQueue();
    void openAcceptQueue();
    void acceptReady();
    void serve(Connection& connection);
    void converse(Connection& connection, ServerStream& stream);
    void answer(const Behaviour& behaviour, ServerStream& stream);
    Behaviour behaviourFor(std::string_view head);
    bool pause(std::chrono::milliseconds interval); // false when the server stops meanwhile
    bool stopping() const;
    void record(Connection& connection, std::string_view bytes, bool headComplete);
    void stop();

    const Behaviour m_default;
    const ServerOptions m_options;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::vector<int> m_fillers; // Backlogged: the connections that fill the accept queue
    std::thread m_opener;       // Backlogged with openAfter: empties the queue in time
    std::shared_ptr<AcceptLoop> m_loop;
    uint64_t m_loopId = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_stopping = false;
    std::vector<std::pair<std::string, Behaviour>> m_routes; // guarded by m_mutex
    std::vector<std::string> m_received;                     // guarded by m_mutex
    std::size_t m_completeHeads = 0;                         // guarded by m_mutex
    std::size_t m_accepted = 0;                              // guarded by m_mutex
    int m_requestsClosed = 0;                                // guarded by m_mutex
    std::vector<std::unique_ptr<Connection>> m_connections;  // guarded by m_mutex
};

// Many servers at once, for instance a proxy list of working, refusing and silent proxies.
class ServerFarm {
  public:
    explicit ServerFarm(const std::vector<Behaviour>& behaviours,
                        const ServerOptions& options = {});
    ServerFarm(std::size_t count, const Behaviour& behaviour, const ServerOptions& options = {});

    std::size_t size() const { return m_servers.size(); }
    ScriptedServer& operator[](std::size_t index) { return *m_servers[index]; }
    std::vector<std::string> addresses() const; // proxy texts, in the order of the behaviours

  private:
    std::vector<std::unique_ptr<ScriptedServer>> m_servers;
};

} // namespace testbed
