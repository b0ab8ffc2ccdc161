#pragma once
// What a run asks of its proxies beyond the probe's verdict, and what it needs for it once per
// run: the reply's tests (compiled once), the country and network databases (opened once), and
// the user's own address (given, or learned once by fetching the judge without a proxy), against
// which a judge's echo is graded.
//
// prepare() runs on the thread that starts the run, before any check; the rest on the workers,
// any number at once.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "verify/check/geo_database.h"
#include "verify/check/ip_address.h"
#include "verify/check/judge_verdict.h"
#include "verify/check/probe_settings.h"
#include "verify/check/reply_tests.h"
#include "verify/list/proxy_findings.h"
#include "verify/run/probe_fetch.h"
#include "web/http_outcome.h"

class HttpClient;
class RunView;
class TransferCancel;
class TransferLoop;

class ProxyInquiry {
  public:
    // Compiles the probe's tests, opens its databases and forgets the own address the last run
    // learned. Pane 1 names a database that could not be opened; the run goes on without it.
    void prepare(const ProbeSettings& probe, RunView& view);

    [[nodiscard]] const ReplyTests& replyTests() const { return m_tests; }

    // Whether a working proxy is asked more: the probe has a judge or a database is open.
    [[nodiscard]] bool asksMore(const ProbeSettings& probe) const
    {
        return !probe.judgeUrl.empty() || !m_geo.empty();
    }

    // For a proxy that passed the probe: the judge fetched through it with `client` (its limits,
    // timeouts and cancel are the probe's), then the country and network of its exit address,
    // or of the address in its line when the judge named none. `tip` gets what the judge told,
    // for the row's tip. A stop that cuts the judge's fetch off leaves the anonymity unknown: the
    // probe's reply was whole, so the proxy still counts as working.
    [[nodiscard]] ProxyFindings inquire(HttpClient& client, const ProbeSettings& probe,
                                        const std::string& proxy, TransferCancel* cancel,
                                        RunView& view, std::string& tip);

    // The same on `loop`, waiting for no fetch: `done` gets the findings and what to add to the
    // tip, on a loop's thread. While the run learns the own address, the checks that need it
    // wait for it without holding a thread, and go on when it is known.
    using InquiryDone = std::function<void(ProxyFindings findings, std::string tip)>;
    void inquire(TransferLoop& loop, const ProbeSettings& probe, const std::string& proxy,
                 TransferCancel* cancel, RunView& view, InquiryDone done);

    // Once the run has tried to learn the own address and could not: how the judge's fetch
    // without a proxy ended. None while it is known, given, or not yet tried.
    [[nodiscard]] std::optional<HttpOutcome> ownAddressFailure() const;

  private:
    using OwnAddressWait = std::function<void(std::optional<IpAddress>)>;

    std::optional<IpAddress> ownAddress(HttpClient& client, const ProbeSettings& probe,
                                        TransferCancel* cancel, RunView& view);
    void whenOwnAddressKnown(TransferLoop& loop, const ProbeSettings& probe, TransferCancel* cancel,
                             RunView& view, OwnAddressWait wait);
    std::optional<IpAddress> settleOwnAddress(const LoopFetched& fetched, RunView& view);
    ProxyFindings judged(const LoopFetched& fetched, const std::optional<IpAddress>& own,
                         const std::string& proxy, std::string& tip) const;
    void lookUp(const JudgeVerdict& verdict, const std::string& proxy,
                ProxyFindings& findings) const;

    ReplyTests m_tests;
    GeoDatabases m_geo;
    // Guards the five below; a worker holds it while it learns the address, a loop does not.
    mutable std::mutex m_ownMutex;
    bool m_ownSettled = false;
    std::optional<IpAddress> m_own;
    std::optional<HttpOutcome> m_ownFailure;
    bool m_ownLearning = false;               // a loop's fetch of it is under way
    std::vector<OwnAddressWait> m_ownWaiting; // the checks that wait for that fetch
};
