#pragma once
// A proxy list that mixes every behaviour of the test bed, with the local servers behind it, for
// soak runs: working proxies, real forwarding proxies (tinyproxy, with and without a password,
// microsocks for SOCKS5, the test bed's SOCKS4), refusing, silent, trickling, endless, garbage,
// redirecting, 404 pages with the marker, slow answers in time and too late, oversized pages on
// both sides of the reply cap, a full accept queue, and odd lines (empty, spaces, bytes that are
// not ASCII, lines of 10,000 bytes, every proxy form).
//
// Every line knows what its check must give. The origin that the probe names serves the marker
// page itself, so a check that went to it directly instead of through the proxy would pass: the
// lines that name no usable proxy must fail, which shows that no check ever bypasses its proxy.
// Odd lines never hold a host name, so no check of them can start a name lookup off this machine.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "verify/run/run_context.h"

namespace testbed {

class MicroSocks;
class ScriptedServer;
class Socks4Server;
class TinyProxy;

enum class Expect {
    Works, // the row must end "代理可用"
    Fails, // the row must end "代理失效"
};

struct HostileLine {
    std::string bytes; // the line as imported, without its CR LF
    std::string kind;  // which behaviour or odd form, for messages
    Expect expect = Expect::Works;
};

class HostileFarm {
  public:
    // Starts the servers for a list of about `rows` lines (at least the odd lines), shuffled with
    // `seed`. `probe` gives the timeouts and caps the checks will run with: the slow behaviours
    // are timed against them, with wide margins either side.
    HostileFarm(std::size_t rows, const ProbeSettings& probe, uint32_t seed = 20240601);
    ~HostileFarm();
    HostileFarm(const HostileFarm&) = delete;
    HostileFarm& operator=(const HostileFarm&) = delete;

    // The probe's page on the local origin; set it as ProbeSettings::url.
    std::string probeUrl() const;
    const std::vector<HostileLine>& lines() const { return m_lines; }
    // The list file: every line followed by CR LF.
    std::string listFile() const;
    // Rows whose reply fills the reply cap: the endless and the oversized pages.
    std::size_t rowsReachingTheReplyCap() const;
    // The longest a single check can take under `probe`: the send cap, the loop's poll slack
    // and the window calls around it.
    static int64_t CheckBoundMilliseconds(const ProbeSettings& probe);

  private:
    void addKind(const std::string& kind, Expect expect, std::size_t count, std::size_t servers);
    void addRealProxies(std::size_t rows);
    void addLines(const std::string& kind, Expect expect, std::size_t count,
                  const std::vector<std::string>& texts);
    std::string workingAddress(std::size_t index) const;

    ProbeSettings m_probe;
    std::unique_ptr<ScriptedServer> m_origin;
    std::unique_ptr<TinyProxy> m_httpProxy;
    std::unique_ptr<TinyProxy> m_passwordProxy;
    std::unique_ptr<MicroSocks> m_socks5Proxy;
    std::unique_ptr<MicroSocks> m_socks5PasswordProxy;
    std::unique_ptr<Socks4Server> m_socks4Proxy;
    std::vector<std::unique_ptr<ScriptedServer>> m_servers;
    std::vector<std::string> m_workingAddresses;
    std::vector<HostileLine> m_lines;
};

// The lines of a result file, and whether it ended with a whole line (or was empty).
struct ResultFileLines {
    std::vector<std::string> lines;
    bool whole = true;
};
[[nodiscard]] ResultFileLines ReadResultFileLines(const std::string& path);

// The rows whose status contradicts their line's expectation, one message per kind with its
// count and every wrong row with the reason its row gives (its info text, code page 936), so a
// failure that comes once under load says why; empty when all agree. `statuses` are the rows'
// statuses, `infos` their info texts (may be shorter: a missing one counts as empty). Every
// row must have a final status, except that rows a stopped run never reached may still be waiting.
[[nodiscard]] std::vector<std::string> WrongOutcomes(const std::vector<HostileLine>& lines,
                                                     const std::vector<RowStatus>& statuses,
                                                     const std::vector<std::string>& infos,
                                                     bool waitingAllowed);

// Lines of `lines` at the rows whose status is "代理可用", sorted: what a run must have recorded.
[[nodiscard]] std::vector<std::string> WorkingLines(const std::vector<HostileLine>& lines,
                                                    const std::vector<RowStatus>& statuses);

} // namespace testbed
