#pragma once
// Proxies that keep a check under way far longer than a stop may take, each on its own loopback
// server, for the tests of a stop: a trickle (a 200 head, then one byte every 2 s), one silent
// after the connect, a body that never ends (a byte every millisecond), a TLS handshake to an
// https:// proxy that never answers, a SOCKS5 handshake that never answers, and a working proxy
// that answers only after 20 s. None of them ends by a timeout of the probe's defaults before a
// test is done with it.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace testbed {

class ScriptedServer;

enum class Stall {
    Trickle,
    SilentAfterConnect,
    EndlessBody,
    TlsHandshake,
    Socks5Handshake,
    SlowButWorking
};

struct StallCase {
    const char* name;
    Stall stall;
};

// The list of a stop test: working proxies first, checked whole before the stop, then stalled
// ones, under way when the stop comes.
inline constexpr std::size_t WORKING_ROWS = 2;
inline constexpr std::size_t STALLED_ROWS = 4;
// A stop must end within a second; this bound only keeps a loaded machine from failing it.
inline constexpr double STOP_SECONDS_ALLOWED = 3.0;

// Every behaviour once, for a table of cases.
[[nodiscard]] std::vector<StallCase> EveryStall();

// One case of a table of behaviours x ways to stop; `Way` has a `name`.
template <typename Way> struct StallAndStop {
    StallCase stall;
    Way way;
};

// Every behaviour with every way.
template <typename Way>
[[nodiscard]] std::vector<StallAndStop<Way>> EveryStallWith(const std::vector<Way>& ways)
{
    std::vector<StallAndStop<Way>> cases;
    for (const StallCase& stall : EveryStall()) {
        for (const Way& way : ways)
            cases.push_back({stall, way});
    }
    return cases;
}

// Names a case "Trickle_Sigterm".
struct StallAndStopName {
    template <typename Info> std::string operator()(const Info& info) const
    {
        return std::string(info.param.stall.name) + "_" + info.param.way.name;
    }
};

class StallingProxies {
  public:
    StallingProxies(Stall stall, std::size_t count);
    ~StallingProxies();
    StallingProxies(const StallingProxies&) = delete;
    StallingProxies& operator=(const StallingProxies&) = delete;

    // The proxy texts of the list, scheme included where the behaviour needs one.
    [[nodiscard]] std::vector<std::string> proxies() const;
    // Whether every proxy has had bytes from a check: the check is stalled in it, past its
    // connect.
    [[nodiscard]] bool everyCheckArrived() const;
    // Waits for everyCheckArrived(), up to `limit`.
    [[nodiscard]] bool
    waitUntilEveryCheckArrived(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;

  private:
    std::string m_scheme;
    std::vector<std::unique_ptr<ScriptedServer>> m_servers;
};

} // namespace testbed
