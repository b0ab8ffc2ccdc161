#include "verify/run/proxy_inquiry.h"

#include "verify/check/check_reason.h"
#include "verify/check/judge_reply.h"
#include "verify/port/run_view.h"
#include "verify/run/probe_fetch.h"
#include "verify/text/text_encoding.h"
#include "web/proxy_address.h"
#include "web/transfer_loop.h"

namespace {

// The address in a proxy line, when it is written as one ("192.0.2.1:8080", "[2001:db8::1]:80").
std::optional<IpAddress> lineAddress(const std::string& proxy)
{
    const std::optional<ProxyAddress> address = ParseProxyAddress(proxy);
    if (!address)
        return std::nullopt;
    std::string_view host = address->host;
    if (host.starts_with('[') && host.ends_with(']'))
        host = host.substr(1, host.size() - 2);
    return ParseIpAddress(host);
}

} // namespace

void ProxyInquiry::prepare(const ProbeSettings& probe, RunView& view)
{
    m_tests = ReplyTests(probe);
    for (const std::string& failure : m_geo.open(probe.geoDatabases))
        view.setPaneText(MESSAGE_PANE, Utf8ToAnsi("无法打开地址数据库 " + failure));
    std::lock_guard lock(m_ownMutex);
    m_own = probe.ownAddress.empty() ? std::nullopt : ParseIpAddress(probe.ownAddress);
    m_ownSettled = m_own.has_value();
    m_ownFailure.reset();
    m_ownLearning = false;
    m_ownWaiting.clear();
}

std::optional<HttpOutcome> ProxyInquiry::ownAddressFailure() const
{
    std::lock_guard lock(m_ownMutex);
    return m_ownFailure;
}

// The first check that needs it fetches the judge directly, while the others wait for it: so the
// run asks only once, and every grade of the run is made against the same address.
std::optional<IpAddress> ProxyInquiry::ownAddress(HttpClient& client, const ProbeSettings& probe,
                                                  TransferCancel* cancel, RunView& view)
{
    std::lock_guard lock(m_ownMutex);
    if (m_ownSettled)
        return m_own;
    return settleOwnAddress(FetchOnClient(client, PageFetch(probe, probe.judgeUrl, {}, cancel)),
                            view);
}

void ProxyInquiry::whenOwnAddressKnown(TransferLoop& loop, const ProbeSettings& probe,
                                       TransferCancel* cancel, RunView& view, OwnAddressWait wait)
{
    std::unique_lock lock(m_ownMutex);
    if (m_ownSettled) {
        const std::optional<IpAddress> own = m_own;
        lock.unlock();
        wait(own);
        return;
    }
    m_ownWaiting.push_back(std::move(wait));
    if (m_ownLearning)
        return;
    m_ownLearning = true;
    lock.unlock();
    loop.fetch(PageFetch(probe, probe.judgeUrl, {}, cancel),
               [this, &view](const LoopFetched& fetched) {
                   std::vector<OwnAddressWait> waiting;
                   std::optional<IpAddress> own;
                   {
                       std::lock_guard settling(m_ownMutex);
                       own = settleOwnAddress(fetched, view);
                       m_ownLearning = false;
                       waiting.swap(m_ownWaiting);
                   }
                   for (const OwnAddressWait& waiter : waiting)
                       waiter(own);
               });
}

// With m_ownMutex held. A stop that cut the fetch off settles nothing: it learned nothing, and no
// check after it needs the address.
std::optional<IpAddress> ProxyInquiry::settleOwnAddress(const LoopFetched& fetched, RunView& view)
{
    if (fetched.outcome.kind == HttpOutcomeKind::Cancelled)
        return std::nullopt;
    m_ownSettled = true;
    const JudgeReading reading = fetched.outcome.kind == HttpOutcomeKind::Replied
                                     ? ReadJudgeReply(fetched.body)
                                     : JudgeReading{};
    if (reading.problem == JudgeReplyProblem::None && reading.reply.clientAddress) {
        m_own = reading.reply.clientAddress;
        return m_own;
    }
    m_ownFailure = fetched.outcome;
    // Said once, as the run learns it: every grade of the run is "未知" from here on.
    view.setPaneText(MESSAGE_PANE, DescribeOwnAddressUnknown(fetched.outcome));
    return std::nullopt;
}

void ProxyInquiry::lookUp(const JudgeVerdict& verdict, const std::string& proxy,
                          ProxyFindings& findings) const
{
    if (m_geo.empty())
        return;
    const std::optional<IpAddress> address =
        verdict.exitAddress ? verdict.exitAddress : lineAddress(proxy);
    if (address)
        m_geo.lookUp(*address, findings);
}

ProxyFindings ProxyInquiry::judged(const LoopFetched& fetched, const std::optional<IpAddress>& own,
                                   const std::string& proxy, std::string& tip) const
{
    ProxyFindings findings;
    const JudgeVerdict verdict = JudgeFetched(fetched.outcome, fetched.body, own);
    tip += DescribeJudge(verdict);
    findings.anonymity = verdict.anonymity;
    if (verdict.exitAddress)
        findings.exitAddress = FormatIpAddress(*verdict.exitAddress);
    lookUp(verdict, proxy, findings);
    return findings;
}

ProxyFindings ProxyInquiry::inquire(HttpClient& client, const ProbeSettings& probe,
                                    const std::string& proxy, TransferCancel* cancel, RunView& view,
                                    std::string& tip)
{
    if (probe.judgeUrl.empty()) {
        ProxyFindings findings;
        lookUp(JudgeVerdict{}, proxy, findings);
        return findings;
    }
    const std::optional<IpAddress> own = ownAddress(client, probe, cancel, view);
    return judged(FetchOnClient(client, PageFetch(probe, probe.judgeUrl, proxy, cancel)), own,
                  proxy, tip);
}

void ProxyInquiry::inquire(TransferLoop& loop, const ProbeSettings& probe, const std::string& proxy,
                           TransferCancel* cancel, RunView& view, InquiryDone done)
{
    if (probe.judgeUrl.empty()) {
        ProxyFindings findings;
        lookUp(JudgeVerdict{}, proxy, findings);
        done(std::move(findings), {});
        return;
    }
    auto judge = [this, &loop, &probe, proxy, cancel,
                  done = std::move(done)](std::optional<IpAddress> own) mutable {
        loop.fetch(PageFetch(probe, probe.judgeUrl, proxy, cancel),
                   [this, proxy, own, done = std::move(done)](const LoopFetched& fetched) {
                       std::string tip;
                       ProxyFindings findings = judged(fetched, own, proxy, tip);
                       done(std::move(findings), std::move(tip));
                   });
    };
    whenOwnAddressKnown(loop, probe, cancel, view, std::move(judge));
}
