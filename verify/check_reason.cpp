#include "verify/check_reason.h"

#include "verify/text_encoding.h"

namespace {

// What stopped a request that did not bring the marker, in UTF-8; `status` is 0 when no reply
// began.
const char* failureReason(HttpOutcomeKind kind, int32_t status)
{
    const bool replied = status != 0;
    switch (kind) {
    case HttpOutcomeKind::NotSent:
        return "探测地址无法使用";
    case HttpOutcomeKind::ProxyAddressInvalid:
        return "代理地址无法识别";
    case HttpOutcomeKind::Replied:
        return status == 407 ? "代理要求身份验证" : "回复中没有标记文字";
    case HttpOutcomeKind::ProxyNotResolved:
        return "无法解析代理的主机名";
    case HttpOutcomeKind::HostNotResolved:
        return "无法解析目标主机名";
    case HttpOutcomeKind::ConnectRefused:
        return "连接被拒绝";
    case HttpOutcomeKind::ConnectFailed:
        return "无法建立连接";
    case HttpOutcomeKind::ConnectTimedOut:
        return "连接超时";
    case HttpOutcomeKind::TlsTimedOut:
        return "TLS 握手超时";
    case HttpOutcomeKind::TlsFailed:
        return "TLS 握手或证书验证失败";
    case HttpOutcomeKind::ProxyHandshakeFailed:
        return "SOCKS 代理拒绝了请求";
    case HttpOutcomeKind::ProxyCredentialsRejected:
        return "代理拒绝了用户名或密码";
    case HttpOutcomeKind::SendTimedOut:
        return "发送请求超时";
    case HttpOutcomeKind::ReceiveTimedOut:
        return replied ? "接收回复时超时" : "在接收超时内没有回复";
    case HttpOutcomeKind::ConnectionClosed:
        return replied ? "回复未收完，连接已中断" : "连接被关闭，没有回复";
    case HttpOutcomeKind::BadReply:
        return "回复不是有效的 HTTP";
    case HttpOutcomeKind::SizeCapReached:
        return "回复超过大小上限";
    case HttpOutcomeKind::TotalCapReached:
        return "超过总时限，已放弃";
    case HttpOutcomeKind::Failed:
        break;
    }
    return "请求失败";
}

// Every check that sent nothing ends in the same words, and has no time to tell.
std::string sentNothing(const char* why)
{
    return Utf8ToAnsi(std::string(why) + "，未发送请求");
}

// "（HTTP 404，重定向到 host）", or nothing when there is neither.
std::string details(const HttpOutcome& outcome)
{
    std::string text;
    if (outcome.status != 0)
        text = "HTTP " + std::to_string(outcome.status);
    if (!outcome.redirectHost.empty())
        text += (text.empty() ? "" : "，") + std::string("重定向到 ") + outcome.redirectHost;
    return text.empty() ? text : "（" + text + "）";
}

}  // namespace

bool SentNothing(const HttpOutcome& outcome)
{
    return outcome.kind == HttpOutcomeKind::NotSent ||
           outcome.kind == HttpOutcomeKind::ProxyAddressInvalid;
}

std::string DescribeCheck(const HttpOutcome& outcome, bool markerFound, int64_t milliseconds)
{
    if (SentNothing(outcome))
        return sentNothing(failureReason(outcome.kind, outcome.status));
    const std::string reason =
        markerFound ? "代理可用" : failureReason(outcome.kind, outcome.status);
    // The host comes from a reply; taken as UTF-8 like the rest, whatever its bytes.
    return Utf8ToAnsi(reason + details(outcome) + "，耗时 " + std::to_string(milliseconds) +
                      " 毫秒");
}

std::string DescribeEmptyProxy()
{
    return sentNothing("代理为空");
}
