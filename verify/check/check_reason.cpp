/*
 * Turns the end of a check into a fixed code and into Chinese words, both taken from the same
 * Reason row so that they agree. The verdict on the reply is looked at first; when it names
 * nothing, the outcome's kind picks the row from KIND_REASONS, which also says whether another try
 * is worthwhile. Sentences are put together in UTF-8 and converted to code page 936 once, at the
 * end, while codes are returned as they stand. Nothing here changes after start-up, so the
 * functions can be called in any order.
 */
#include "verify/check/check_reason.h"

#include <array>

#include "verify/text/text_encoding.h"

namespace {

// One row per way a check can end: its stable code for scripts and its words for the tips (UTF-8;
// the second text, when there is one, for a reply that had begun).
struct Reason {
    const char* code;
    const char* text;
    // Null means that one wording serves both cases; wording() then falls back to `text`.
    const char* textWhenReplied = nullptr;
};

// These rows are chosen by the verdict, the status or the lack of a proxy, not by an outcome kind,
// so they stand outside KIND_REASONS.
const Reason WORKS{"ok", "代理可用"};
const Reason EMPTY_PROXY{"empty", "代理为空"};
const Reason NO_MARKER{"no_marker", "回复中没有标记文字"};
const Reason PATTERN_MISSING{"no_pattern", "回复与标记表达式不符"};
// The proxy (or a portal behind it) put its own words into the page.
const Reason FORBIDDEN_FOUND{"forbidden_text", "回复中含有禁止出现的文字，页面被改动过"};
const Reason PROXY_WANTS_CREDENTIALS{"proxy_auth", "代理要求身份验证"};
const Reason OTHER_FAILURE{"failed", "请求失败"};

// A send that ended before any reply came may end otherwise the next time.
enum class Retry : bool { No, BeforeReply };

struct KindReason {
    HttpOutcomeKind kind;
    Reason reason;
    // A row that leaves this out is final: the same send is not tried again.
    Retry retry = Retry::No;
};

// Each kind has one row, so the order is free. Replied has none, because its reason depends on the
// status; a kind without a row gets OTHER_FAILURE and no retry.
const std::array KIND_REASONS{
    KindReason{HttpOutcomeKind::NotSent, {"not_sent", "探测地址无法使用"}},
    KindReason{HttpOutcomeKind::ProxyAddressInvalid, {"bad_line", "代理地址无法识别"}},
    KindReason{HttpOutcomeKind::ProxyNotResolved,
               {"dns_failed", "无法解析代理的主机名"},
               Retry::BeforeReply},
    KindReason{HttpOutcomeKind::HostNotResolved,
               {"host_dns_failed", "无法解析目标主机名"},
               Retry::BeforeReply},
    KindReason{HttpOutcomeKind::ConnectRefused, {"refused", "连接被拒绝"}, Retry::BeforeReply},
    KindReason{
        HttpOutcomeKind::ConnectFailed, {"connect_failed", "无法建立连接"}, Retry::BeforeReply},
    KindReason{
        HttpOutcomeKind::ConnectTimedOut, {"connect_timeout", "连接超时"}, Retry::BeforeReply},
    KindReason{HttpOutcomeKind::TlsTimedOut, {"tls_timeout", "TLS 握手超时"}, Retry::BeforeReply},
    KindReason{HttpOutcomeKind::TlsFailed, {"tls_failed", "TLS 握手或证书验证失败"}},
    KindReason{HttpOutcomeKind::TunnelCertificateRejected,
               {"tls_intercepted",
                "网站的证书验证失败：代理截获了加密连接，能看到并改动经过它的 HTTPS 内容"}},
    KindReason{HttpOutcomeKind::ProxyHandshakeFailed, {"socks_failed", "SOCKS 代理拒绝了请求"}},
    KindReason{HttpOutcomeKind::ProxyCredentialsRejected,
               {"credentials_rejected", "代理拒绝了用户名或密码"}},
    KindReason{HttpOutcomeKind::ProxyMethodsRefused,
               {"socks_no_method", "SOCKS5 代理不接受所提供的任何认证方式"}},
    KindReason{HttpOutcomeKind::SendTimedOut, {"send_timeout", "发送请求超时"}, Retry::BeforeReply},
    KindReason{HttpOutcomeKind::ReceiveTimedOut,
               {"receive_timeout", "在接收超时内没有回复", "接收回复时超时"},
               Retry::BeforeReply},
    KindReason{HttpOutcomeKind::ConnectionClosed,
               {"closed", "连接被关闭，没有回复", "回复未收完，连接已中断"},
               Retry::BeforeReply},
    KindReason{HttpOutcomeKind::BadReply, {"bad_reply", "回复不是有效的 HTTP"}},
    KindReason{HttpOutcomeKind::SizeCapReached, {"reply_cap", "回复超过大小上限"}},
    KindReason{HttpOutcomeKind::TotalCapReached, {"total_cap", "超过总时限，已放弃"}},
    KindReason{HttpOutcomeKind::TooManyRedirects, {"too_many_redirects", "重定向次数过多"}},
    KindReason{HttpOutcomeKind::HeadTooLarge, {"head_too_large", "回复头超过大小上限"}},
    KindReason{HttpOutcomeKind::Cancelled, {"cancelled", "验证被停止"}},
};

constexpr int32_t PROXY_AUTHENTICATION_REQUIRED = 407;

// What stopped a request that did not bring the marker.
const Reason& failureReason(const HttpOutcome& outcome)
{
    // The request itself went well, so the status decides: 407 gives "proxy_auth", while 200 or
    // 404 gives "no_marker".
    if (outcome.kind == HttpOutcomeKind::Replied)
        return outcome.status == PROXY_AUTHENTICATION_REQUIRED ? PROXY_WANTS_CREDENTIALS
                                                               : NO_MARKER;
    // The loop variable has to be a reference: the function returns a reference into the entry,
    // and a copy would be gone by then.
    for (const KindReason& entry : KIND_REASONS) {
        if (entry.kind == outcome.kind)
            return entry.reason;
    }
    return OTHER_FAILURE;
}

// `status` is 0 when no reply began.
const char* wording(const Reason& reason, int32_t status)
{
    // For ReceiveTimedOut, status 0 gives "在接收超时内没有回复" and status 200 gives "接收回复时超时".
    return status != 0 && reason.textWhenReplied != nullptr ? reason.textWhenReplied : reason.text;
}

const Reason& reasonOf(const HttpOutcome& outcome, ReplyVerdict verdict)
{
    switch (verdict) {
    case ReplyVerdict::Works:
        return WORKS;
    case ReplyVerdict::ForbiddenFound:
        return FORBIDDEN_FOUND;
    case ReplyVerdict::PatternMissing:
        return PATTERN_MISSING;
    // NoMarker is also the verdict a report starts with, so it may mean that no whole reply came.
    // Only the outcome can tell the two apart.
    case ReplyVerdict::NoMarker:
        break;
    }
    return failureReason(outcome);
}

struct JudgeFailureText {
    JudgeFailure failure;
    const char* text;
};

// RequestFailed is not listed, since its words depend on how the judge's request ended;
// judgeFailureText handles it before searching here.
const std::array JUDGE_FAILURE_TEXTS{
    JudgeFailureText{JudgeFailure::OwnAddressUnknown, "本机地址未知"},
    JudgeFailureText{JudgeFailure::ReplyTooLarge, "裁判页的回复过大"},
    JudgeFailureText{JudgeFailure::NotAnEcho, "裁判页的回复不是对请求的回显"},
    JudgeFailureText{JudgeFailure::AddressUnreadable, "裁判页给出的客户端地址无法识别"},
    JudgeFailureText{JudgeFailure::ConflictingAddress, "裁判页给出了两个不同的客户端地址"},
};

// Why the judge told nothing, in UTF-8.
std::string judgeFailureText(const JudgeVerdict& verdict)
{
    // The reason follows "裁判页" directly, giving for example "裁判页连接超时", so the texts in
    // KIND_REASONS must read well after a subject.
    if (verdict.failure == JudgeFailure::RequestFailed)
        return std::string("裁判页") +
               wording(failureReason(verdict.request), verdict.request.status);
    for (const JudgeFailureText& entry : JUDGE_FAILURE_TEXTS) {
        if (entry.failure == verdict.failure)
            return entry.text;
    }
    return "裁判页请求失败";
}

// Every check that sent nothing ends in the same words, and has no time to tell.
std::string sentNothing(const char* why)
{
    // `why` must still be UTF-8, and the result is already converted: converting either twice
    // would garble it.
    return Utf8ToAnsi(std::string(why) + "，未发送请求");
}

// "（HTTP 404，重定向到 host）", or nothing when there is neither.
std::string details(const HttpOutcome& outcome)
{
    std::string text;
    if (outcome.status != 0)
        text = "HTTP " + std::to_string(outcome.status);
    // The comma only joins two parts: a redirect host without a status gives "（重定向到 host）".
    if (!outcome.redirectHost.empty())
        text += (text.empty() ? "" : "，") + std::string("重定向到 ") + outcome.redirectHost;
    return text.empty() ? text : "（" + text + "）";
}

} // namespace

bool SentNothing(const HttpOutcome& outcome)
{
    return outcome.kind == HttpOutcomeKind::NotSent ||
           outcome.kind == HttpOutcomeKind::ProxyAddressInvalid;
}

std::string DescribeCheck(const HttpOutcome& outcome, ReplyVerdict verdict, int64_t milliseconds)
{
    // This comes before the verdict is looked at, so an unusable address or line is worded by its
    // kind whatever `verdict` says.
    if (SentNothing(outcome))
        return sentNothing(failureReason(outcome).text);
    // A whole 404 reply without the marker after 120 ms becomes "回复中没有标记文字（HTTP 404），耗时 120 毫秒".
    const std::string reason = wording(reasonOf(outcome, verdict), outcome.status);
    // The host comes from a reply; taken as UTF-8 like the rest, whatever its bytes.
    return Utf8ToAnsi(reason + details(outcome) + "，耗时 " + std::to_string(milliseconds) +
                      " 毫秒");
}

std::string DescribeJudge(const JudgeVerdict& verdict)
{
    // Both results open with "；" because they are appended to a sentence. On failure the grade and
    // exit address are not read.
    if (verdict.failure != JudgeFailure::None)
        return Utf8ToAnsi("；匿名度未知：" + judgeFailureText(verdict));
    std::string text = std::string("；匿名度：") + AnonymityTextUtf8(verdict.anonymity);
    if (verdict.exitAddress)
        text += "，出口地址：" + FormatIpAddress(*verdict.exitAddress);
    return Utf8ToAnsi(text);
}

std::string DescribeOwnAddressUnknown(const HttpOutcome& outcome)
{
    // Replied is caught here because failureReason would speak of a missing marker, which is not
    // what this fetch was looking for.
    const std::string why =
        outcome.kind == HttpOutcomeKind::Replied
            ? std::string("裁判页的回复中没有客户端地址")
            : "不经代理访问裁判页时" + std::string(wording(failureReason(outcome), outcome.status));
    return Utf8ToAnsi("无法得知本机地址（" + why + "），匿名度均为“未知”");
}

bool WorthAnotherTry(const HttpOutcome& outcome)
{
    // A status means that a reply had begun, which overrules the table: ConnectionClosed is
    // retried with status 0 but not with 200.
    if (outcome.status != 0)
        return false;
    for (const KindReason& entry : KIND_REASONS) {
        if (entry.kind == outcome.kind)
            return entry.retry == Retry::BeforeReply;
    }
    return false;
}

std::string DescribeTries(int32_t tries)
{
    // One try, or a count below one, adds nothing to the tip.
    return tries > 1 ? Utf8ToAnsi("，共尝试 " + std::to_string(tries) + " 次") : std::string();
}

std::string DescribeEmptyProxy()
{
    return sentNothing(EMPTY_PROXY.text);
}

const char* ReasonCode(const CheckReport& report)
{
    // An empty line never reaches the client, so its outcome is the client's NotSent.
    if (report.proxy.empty() && !report.sent)
        return EMPTY_PROXY.code;
    // `works` outranks the stored verdict, so a working proxy reads "ok" even if `verdict` was
    // left at its default. A line that is not empty but was not sent gets its code from the
    // outcome, such as "bad_line".
    return reasonOf(report.outcome, report.works ? ReplyVerdict::Works : report.verdict).code;
}

const char* OutcomeCode(const HttpOutcome& outcome)
{
    // There is no verdict here, so a whole reply gives "no_marker", or "proxy_auth" for status
    // 407.
    return failureReason(outcome).code;
}
