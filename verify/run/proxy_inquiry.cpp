#include "verify/run/proxy_inquiry.h"

#include "verify/check/check_reason.h"
#include "verify/check/judge_reply.h"
#include "verify/port/run_view.h"
#include "verify/run/probe_fetch.h"
#include "verify/text/text_encoding.h"
#include "web/proxy_address.h"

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
    const Fetched fetched = FetchPage(client, probe, probe.judgeUrl, {}, cancel);
    // A stop cut it off: it learned nothing, and no check after it needs the address.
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

ProxyFindings ProxyInquiry::inquire(HttpClient& client, const ProbeSettings& probe,
                                    const std::string& proxy, TransferCancel* cancel, RunView& view,
                                    std::string& tip)
{
    ProxyFindings findings;
    JudgeVerdict verdict;
    if (!probe.judgeUrl.empty()) {
        const std::optional<IpAddress> own = ownAddress(client, probe, cancel, view);
        const Fetched fetched = FetchPage(client, probe, probe.judgeUrl, proxy, cancel);
        verdict = JudgeFetched(fetched.outcome, fetched.body, own);
        tip += DescribeJudge(verdict);
        findings.anonymity = verdict.anonymity;
        if (verdict.exitAddress)
            findings.exitAddress = FormatIpAddress(*verdict.exitAddress);
    }
    lookUp(verdict, proxy, findings);
    return findings;
}
