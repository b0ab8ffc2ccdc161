#pragma once
// Connects to many proxies at once on one thread, to learn before their checks which checks would
// end at their connect: a connect that is refused, that the connect timeout ends, or whose network
// cannot be reached ends the check so, whatever the proxy's kind (an HTTP, HTTPS or SOCKS proxy
// is first a TCP connection to its host and port). Such a proxy is given the outcome its check
// would have (ConnectRefused, ConnectTimedOut, ConnectFailed); every other one, also one whose
// connect the pass cannot judge, is left to its check. Each connect is one nonblocking socket
// on one epoll set, closed as soon as it has told its end.
//
// A proxy named by a host name is looked up on look-up threads (NameLookUps), as libcurl looks it
// up; "localhost" and names under ".localhost" are the loopback addresses 127.0.0.1 and ::1
// without a look-up, as libcurl takes them. A name is connected at all its addresses at once, and
// judged only when every address ended the same way; a name that is not found, or whose look-up
// took half the connect timeout or more, is left to its check, which looks it up again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "web/http_outcome.h"

struct ConnectPassSettings {
    int32_t connectTimeoutMilliseconds = 5000; // the check's own connect timeout
    std::size_t maxSockets = 1000;             // connects open at once, at least 1
    std::size_t lookUpThreads = 8;
};

// One proxy to connect to: a proxy line as the HTTP client reads it (proxy_address.h).
struct ConnectTarget {
    uint64_t id = 0;
    std::string proxy;
};

// What the connect of one target says of its check.
struct ConnectFinding {
    uint64_t id = 0;
    // Set: the check would end so at its connect, so it needs no request. Empty: the check needs
    // its request (the proxy accepted, the line names no proxy, or the pass cannot tell).
    std::optional<HttpOutcomeKind> failure;
    int64_t milliseconds = 0; // from the target's start, its look-up included, to its finding
};

class ConnectPassState;

class ConnectPass {
  public:
    enum class Supply {
        Target, // the source filled in the next target
        Later,  // none now: ask again after wake()
        End,    // there are no more
    };
    using Source = std::function<Supply(ConnectTarget& target)>;
    using Sink = std::function<void(const ConnectFinding& finding)>;

    explicit ConnectPass(const ConnectPassSettings& settings);
    ~ConnectPass();
    ConnectPass(const ConnectPass&) = delete;
    ConnectPass& operator=(const ConnectPass&) = delete;

    // False when the pass has no epoll set or wake-up descriptor: run() then returns at once.
    [[nodiscard]] bool valid() const;

    // Blocks the calling thread: asks `source` for targets while fewer than maxSockets connects
    // are open and tells each target's finding to `sink` (both on this thread), until the source
    // has ended and every target has its finding, or until stop(): targets without a finding
    // then get none. Once only.
    void run(const Source& source, const Sink& sink);

    // Any thread: the source may have targets again after it said Later.
    void wake();
    // Any thread: run() returns within milliseconds, having closed every socket.
    void stop();

  private:
    std::unique_ptr<ConnectPassState> m_state;
};
