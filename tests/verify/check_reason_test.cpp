// The words of the info tips, read back as UTF-8.
#include "verify/check/check_reason.h"

#include "verify/text/text_encoding.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// One row of the table: what the request came to, whether the marker was seen, the elapsed time,
// and the full UTF-8 text expected for them.
struct ReasonCase {
    HttpOutcome outcome;
    bool markerFound;
    int64_t milliseconds;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// `ReasonCase`. A failing row then shows its expected text instead of raw bytes.
void PrintTo(const ReasonCase& c, std::ostream* out)
{
    *out << c.expected;
}

using K = HttpOutcomeKind;

class CheckReason : public testing::TestWithParam<ReasonCase> {};

TEST_P(CheckReason, SaysWhyAndHowLong)
{
    const ReasonCase& c = GetParam();
    EXPECT_EQ(AnsiToUtf8(DescribeCheck(c.outcome,
                                       c.markerFound ? ReplyVerdict::Works : ReplyVerdict::NoMarker,
                                       c.milliseconds)),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, CheckReason,
    testing::Values(
        ReasonCase{{K::Replied, 200, ""}, true, 123, "代理可用（HTTP 200），耗时 123 毫秒"},
        // The marker decides, also in a page cut short or an error page.
        ReasonCase{{K::SizeCapReached, 502, ""}, true, 9, "代理可用（HTTP 502），耗时 9 毫秒"},
        ReasonCase{{K::Replied, 200, "b.example"},
                   true,
                   40,
                   "代理可用（HTTP 200，重定向到 b.example），耗时 40 毫秒"},
        ReasonCase{{K::Replied, 404, ""}, false, 7, "回复中没有标记文字（HTTP 404），耗时 7 毫秒"},
        ReasonCase{{K::Replied, 407, ""}, false, 7, "代理要求身份验证（HTTP 407），耗时 7 毫秒"},
        ReasonCase{{K::ConnectRefused, 0, ""}, false, 0, "连接被拒绝，耗时 0 毫秒"},
        ReasonCase{{K::ConnectTimedOut, 0, ""}, false, 5001, "连接超时，耗时 5001 毫秒"},
        ReasonCase{{K::TlsTimedOut, 0, ""}, false, 5001, "TLS 握手超时，耗时 5001 毫秒"},
        ReasonCase{
            {K::ReceiveTimedOut, 0, ""}, false, 5002, "在接收超时内没有回复，耗时 5002 毫秒"},
        ReasonCase{{K::ReceiveTimedOut, 200, ""},
                   false,
                   5003,
                   "接收回复时超时（HTTP 200），耗时 5003 毫秒"},
        ReasonCase{
            {K::SizeCapReached, 200, ""}, false, 80, "回复超过大小上限（HTTP 200），耗时 80 毫秒"},
        ReasonCase{{K::TotalCapReached, 200, ""},
                   false,
                   60000,
                   "超过总时限，已放弃（HTTP 200），耗时 60000 毫秒"},
        ReasonCase{{K::TooManyRedirects, 302, "loop.test"},
                   false,
                   40,
                   "重定向次数过多（HTTP 302，重定向到 loop.test），耗时 40 毫秒"},
        ReasonCase{
            {K::HeadTooLarge, 200, ""}, false, 9, "回复头超过大小上限（HTTP 200），耗时 9 毫秒"},
        ReasonCase{{K::ConnectRefused, 0, "127.0.0.2"},
                   false,
                   3,
                   "连接被拒绝（重定向到 127.0.0.2），耗时 3 毫秒"},
        // Nothing went out: the same words, and no time.
        ReasonCase{{K::ProxyAddressInvalid, 0, ""}, false, 3, "代理地址无法识别，未发送请求"},
        ReasonCase{{K::NotSent, 0, ""}, false, 3, "探测地址无法使用，未发送请求"},
        ReasonCase{
            {K::ProxyCredentialsRejected, 0, ""}, false, 2, "代理拒绝了用户名或密码，耗时 2 毫秒"},
        // A host from a reply that is no UTF-8 cannot break the text.
        ReasonCase{{K::Replied, 200,
                    "a\xFF"
                    "b"},
                   false,
                   1,
                   "回复中没有标记文字（HTTP 200，重定向到 a?b），耗时 1 毫秒"}));

TEST(CheckReason, AnEmptyProxySendsNothing)
{
    EXPECT_EQ(AnsiToUtf8(DescribeEmptyProxy()), "代理为空，未发送请求");
}

// Every kind: a check that sent nothing says so in the same words without a time; every other
// ends with its time, whatever else it says.
TEST(CheckReason, EveryKindEndsWithItsTimeOrSaysNothingWasSent)
{
    const std::string notSent = "，未发送请求";
    const std::string time = "，耗时 77 毫秒";
    for (int kind = 0; kind <= static_cast<int>(K::Failed); ++kind) {
        for (const int32_t status : {0, 200}) {
            for (const bool found : {false, true}) {
                const HttpOutcome outcome{static_cast<K>(kind), status, "h"};
                const std::string text = AnsiToUtf8(DescribeCheck(
                    outcome, found ? ReplyVerdict::Works : ReplyVerdict::NoMarker, 77));
                const std::string& ending = SentNothing(outcome) ? notSent : time;
                EXPECT_TRUE(text.size() > ending.size() &&
                            text.compare(text.size() - ending.size(), ending.size(), ending) == 0)
                    << kind << ": " << text;
                EXPECT_EQ(text.find("毫秒") == std::string::npos, SentNothing(outcome)) << text;
            }
        }
    }
}

// `sent` and `works` are given separately from the outcome, so a row can combine them freely, such
// as a capped reply that still works.
CheckReport reportOf(std::string proxy, bool sent, HttpOutcome outcome, bool works = false)
{
    CheckReport report;
    report.proxy = std::move(proxy);
    report.sent = sent;
    report.outcome = std::move(outcome);
    report.works = works;
    return report;
}

struct CodeCase {
    CheckReport report;
    const char* code;
};

void PrintTo(const CodeCase& c, std::ostream* out)
{
    *out << c.code;
}

class ReasonCodeOf : public testing::TestWithParam<CodeCase> {};

// Scripts match these words: they must not change.
TEST_P(ReasonCodeOf, IsTheStableWord)
{
    // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
    EXPECT_STREQ(ReasonCode(GetParam().report), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
    Reports, ReasonCodeOf,
    testing::Values(
        CodeCase{reportOf("127.0.0.1:1", true, {K::Replied, 200, ""}, true), "ok"},
        // The marker decides over what stopped the request.
        CodeCase{reportOf("127.0.0.1:1", true, {K::SizeCapReached, 200, ""}, true), "ok"},
        CodeCase{reportOf("", false, {}), "empty"},
        CodeCase{reportOf("   ", false, {K::ProxyAddressInvalid, 0, ""}), "bad_line"},
        CodeCase{reportOf("h:1", true, {K::Replied, 404, ""}), "no_marker"},
        CodeCase{reportOf("h:1", true, {K::Replied, 407, ""}), "proxy_auth"},
        CodeCase{reportOf("h:1", true, {K::ConnectRefused, 0, ""}), "refused"},
        CodeCase{reportOf("h:1", true, {K::ConnectTimedOut, 0, ""}), "connect_timeout"},
        CodeCase{reportOf("h:1", true, {K::ReceiveTimedOut, 0, ""}), "receive_timeout"},
        CodeCase{reportOf("h:1", true, {K::ReceiveTimedOut, 200, ""}), "receive_timeout"},
        CodeCase{reportOf("h:1", true, {K::TlsFailed, 0, ""}), "tls_failed"},
        CodeCase{reportOf("h:1", true, {K::TlsTimedOut, 0, ""}), "tls_timeout"},
        CodeCase{reportOf("h:1", true, {K::ProxyNotResolved, 0, ""}), "dns_failed"},
        CodeCase{reportOf("h:1", true, {K::ProxyHandshakeFailed, 0, ""}), "socks_failed"},
        CodeCase{reportOf("h:1", true, {K::ProxyMethodsRefused, 0, ""}), "socks_no_method"},
        CodeCase{reportOf("h:1", true, {K::BadReply, 0, ""}), "bad_reply"},
        CodeCase{reportOf("h:1", true, {K::SizeCapReached, 200, ""}), "reply_cap"},
        CodeCase{reportOf("h:1", true, {K::TotalCapReached, 200, ""}), "total_cap"},
        CodeCase{reportOf("h:1", true, {K::TooManyRedirects, 302, ""}), "too_many_redirects"},
        CodeCase{reportOf("h:1", true, {K::HeadTooLarge, 200, ""}), "head_too_large"}));

// Every way a request can fail has a word of its own, so a script can tell them apart.
TEST(ReasonCode, TellsEveryOutcomeKindApart)
{
    // The set starts with the code of an empty proxy, so no outcome kind may reuse that word
    // either. `insert` reports false in `second` for a word already present, which is how a shared
    // code shows up.
    std::set<std::string> codes{ReasonCode(reportOf("", false, {}))};
    for (int kind = 0; kind <= static_cast<int>(K::Failed); ++kind) {
        const HttpOutcome outcome{static_cast<K>(kind), 0, ""};
        EXPECT_TRUE(codes.insert(ReasonCode(reportOf("h:1", true, outcome))).second)
            << "kind " << kind << " shares its code";
    }
    // `Replied` alone leads to several codes. The loop tried it with status 0 and no marker, so
    // the 407 answer and the working proxy are added here and must differ from everything before
    // them.
    EXPECT_TRUE(codes.insert(ReasonCode(reportOf("h:1", true, {K::Replied, 407, ""}))).second);
    EXPECT_TRUE(
        codes.insert(ReasonCode(reportOf("h:1", true, {K::Replied, 200, ""}, true))).second);
}

} // namespace
