#pragma once
// A judge page and proxies that really carry requests, for the checks that grade anonymity.
//
// `EchoJudge` answers every request with what it received: the peer's address and the request's
// headers, in one of the forms judges use, or with a fixed hostile body. `RelayProxy` carries a
// plain-HTTP request to the origin it names, from an outgoing address of its own (127.0.0.2,
// 127.0.0.3: so the judge sees another client address than the test's own, 127.0.0.1), adding
// the headers its style asks for, or rewriting the page it relays; `Intercepting` answers CONNECT
// and then shows a certificate of its own, as a proxy that intercepts TLS does.
//
// Each serves one request per connection, on a thread of its own; destruction stops accepting,
// ends every connection and waits until their threads are done.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testbed {

class TlsIdentity;

// Accepts on a loopback port and hands every connection to `serve`, on its own thread.
class LoopbackService {
  public:
    explicit LoopbackService(std::string host = "127.0.0.1");
    virtual ~LoopbackService();
    LoopbackService(const LoopbackService&) = delete;
    LoopbackService& operator=(const LoopbackService&) = delete;

    [[nodiscard]] uint16_t port() const { return m_port; }
    [[nodiscard]] std::string address() const; // "127.0.0.1:port"

  protected:
    // Starts accepting; the derived class calls it once it is whole.
    void start();
    // Stops accepting and joins every connection's thread; the derived destructor calls it.
    void stop();
    virtual void serve(int fd) = 0;
    // A connection to `host`:`port` from `outgoing`, ended by stop() like the accepted ones;
    // -1 when it fails or the service stops. The serving thread releases it when done.
    int connectFrom(const std::string& outgoing, const std::string& host, uint16_t port);
    // Closes a descriptor of this service's (one accepted or connected); at most once.
    void release(int fd);

  private:
    void acceptLoop();

    std::string m_host;
    int m_listenFd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex; // guards the two below
    std::condition_variable m_allEnded;
    int m_live = 0;         // connections still served, each on a detached thread
    std::vector<int> m_fds; // open descriptors of those connections
};

enum class JudgeForm {
    CgiLines,    // "REMOTE_ADDR = a" and "HTTP_X_FORWARDED_FOR = b" lines
    Json,        // {"ip": a, "headers": {"X-Forwarded-For": b}}
    HeaderLines, // "X-Forwarded-For: b" lines; no client address
    Fixed,       // the body given, whatever came
};

class EchoJudge final : public LoopbackService {
  public:
    explicit EchoJudge(JudgeForm form, std::string fixedBody = {});
    ~EchoJudge() override;
    EchoJudge(const EchoJudge&) = delete;
    EchoJudge& operator=(const EchoJudge&) = delete;

    [[nodiscard]] std::string url() const { return "http://" + address() + "/judge"; }
    [[nodiscard]] int requests() const { return m_requests.load(); }

  private:
    void serve(int fd) override;

    const JudgeForm m_form;
    const std::string m_fixedBody;
    std::atomic<int> m_requests{0};
};

enum class RelayStyle {
    Transparent,  // adds X-Forwarded-For with the client's address
    Anonymous,    // adds Via only
    Elite,        // adds nothing
    Rewriting,    // adds nothing, but puts REWRITTEN_TEXT into every page it relays
    Intercepting, // answers CONNECT, then speaks TLS with a certificate of its own
};

// What a rewriting proxy puts into the pages it carries (UTF-8).
inline constexpr const char* REWRITTEN_TEXT = "限时优惠广告";

class RelayProxy final : public LoopbackService {
  public:
    // `outgoing`: the address the proxy's own connections leave from. `ownCertificate` for
    // Intercepting: an identity the client does not trust.
    RelayProxy(RelayStyle style, std::string outgoing, const TlsIdentity* ownCertificate = nullptr);
    ~RelayProxy() override;
    RelayProxy(const RelayProxy&) = delete;
    RelayProxy& operator=(const RelayProxy&) = delete;

    // The longest exchange relayed to `origin` ("127.0.0.1:port"), from the client's connection
    // taken to the origin's reply passed on: a fetch through this proxy, but for the client's
    // connect and its last read. 0 while none was.
    [[nodiscard]] std::chrono::microseconds longestRelayTo(const std::string& origin) const;

  private:
    using Clock = std::chrono::steady_clock;
    void serve(int fd) override;
    void relay(int client, const std::string& head, Clock::time_point taken);
    void intercept(int client);

    const RelayStyle m_style;
    const std::string m_outgoing;
    const TlsIdentity* m_ownCertificate;
    mutable std::mutex m_timesMutex;                            // guards the one below
    std::map<std::string, std::chrono::microseconds> m_longest; // by origin
};

} // namespace testbed
