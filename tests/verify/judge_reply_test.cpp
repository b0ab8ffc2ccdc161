/*
 * Checks how the echo page of a judge is read and turned into an anonymity grade. ReadJudgeReply
 * parses a body into headers and a client address or names a problem, and GradeAnonymity compares
 * the headers with the user's own address. JudgeFetched puts the outcome of the fetch in front of
 * these steps, so a failed or capped request is refused whatever its body says. The last test
 * covers the address parsing and matching that the grading relies on.
 */
#include "verify/check/anonymity_grade.h"
#include "verify/check/ip_address.h"
#include "verify/check/judge_reply.h"
#include "verify/check/judge_verdict.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

#include "tests/support/case_name.h"

namespace {

const std::string UA = "Mozilla/5.0 test";
const IpAddress OWN = *ParseIpAddress("198.51.100.7");

// A reply of each form, and the grade and exit address it must give against OWN; a reply that
// must not be graded gives its problem instead.
struct ReplyCase {
    const char* name;
    std::string body;
    JudgeReplyProblem problem;
    // Refused replies leave this and the exit address at their defaults, as the test returns
    // before it looks at them.
    Anonymity anonymity = Anonymity::Unknown;
    // Header-line replies leave this null, since they echo only what was sent and not where it
    // came from.
    const char* exitAddress = nullptr; // none: the reply names no client address
};

void PrintTo(const ReplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class JudgeReplyTest : public testing::TestWithParam<ReplyCase> {};

TEST_P(JudgeReplyTest, GradesWhatTheJudgeSawOrRefusesIt)
{
    const ReplyCase& c = GetParam();
    const JudgeReading reading = ReadJudgeReply(c.body);
    ASSERT_EQ(reading.problem, c.problem);
    // A refused reply has nothing to grade, so only its problem is compared.
    if (c.problem != JudgeReplyProblem::None)
        return;
    EXPECT_EQ(GradeAnonymity(reading.reply, OWN), c.anonymity);
    // With no address named in the case, this is nullopt, and the check below then demands that
    // the reader found none either, not merely that it is ignored.
    const std::optional<IpAddress> expected =
        c.exitAddress != nullptr ? ParseIpAddress(c.exitAddress) : std::nullopt;
    EXPECT_EQ(reading.reply.clientAddress, expected);
}

// Builds a CGI-style echo with a client address and only headers that say nothing of a proxy. It
// grades Elite by itself, so any other result comes from extra. Each line in extra needs its own
// line end.
std::string cgi(const std::string& extra)
{
    return "REMOTE_ADDR = 203.0.113.9\nHTTP_HOST = judge.example\nHTTP_USER_AGENT = " + UA + "\n" +
           extra;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JudgeReplyTest,
    testing::Values(
        ReplyCase{"CgiElite", cgi(""), JudgeReplyProblem::None, Anonymity::Elite, "203.0.113.9"},
        ReplyCase{"CgiTransparent", cgi("HTTP_X_FORWARDED_FOR = 198.51.100.7\n"),
                  JudgeReplyProblem::None, Anonymity::Transparent, "203.0.113.9"},
        ReplyCase{"CgiForwardedWithPort",
                  cgi("HTTP_FORWARDED = for=\"198.51.100.7:4711\";proto=http\n"),
                  JudgeReplyProblem::None, Anonymity::Transparent, "203.0.113.9"},
        ReplyCase{"CgiViaOnly", cgi("HTTP_VIA = 1.1 squid\n"), JudgeReplyProblem::None,
                  Anonymity::Anonymous, "203.0.113.9"},
        // nginx prints every variable it is told to, also those of headers that were not sent.
        ReplyCase{"CgiEmptyValuesAreAbsent",
                  cgi("HTTP_VIA = \nHTTP_X_FORWARDED_FOR =\nHTTP_X_REAL_IP = \n"),
                  JudgeReplyProblem::None, Anonymity::Elite, "203.0.113.9"},
        // One address inside another is no match: 198.51.100.70 is someone else.
        ReplyCase{"CgiOtherClientOnly", cgi("HTTP_X_FORWARDED_FOR = 198.51.100.70\n"),
                  JudgeReplyProblem::None, Anonymity::Anonymous, "203.0.113.9"},
        ReplyCase{"CgiInsidePre",
                  "<html><body><pre>\nREMOTE_ADDR = 203.0.113.9\nHTTP_USER_AGENT = " + UA +
                      "\nHTTP_PROXY_CONNECTION = keep-alive</pre></body></html>",
                  JudgeReplyProblem::None, Anonymity::Anonymous, "203.0.113.9"},
        // A proxy that sends "REMOTE_ADDR: ..." as a header only adds HTTP_REMOTE_ADDR: the client
        // address stays the one the judge saw.
        ReplyCase{"ForgedRemoteAddrHeader", cgi("HTTP_REMOTE_ADDR = 192.0.2.1\n"),
                  JudgeReplyProblem::None, Anonymity::Elite, "203.0.113.9"},
        ReplyCase{"ForgedHeaderNamingTheUser", cgi("HTTP_REMOTE_ADDR = 198.51.100.7\n"),
                  JudgeReplyProblem::None, Anonymity::Transparent, "203.0.113.9"},
        ReplyCase{"TwoClientAddresses", cgi("REMOTE_ADDR = 192.0.2.1\n"),
                  JudgeReplyProblem::ConflictingAddress},
        ReplyCase{"ClientAddressNoAddress", "REMOTE_ADDR = unknown\nHTTP_USER_AGENT = " + UA + "\n",
                  JudgeReplyProblem::AddressUnreadable},
        ReplyCase{"JsonElite",
                  R"({"ip": "203.0.113.9", "headers": {"Host": "j", "User-Agent": "a"}})",
                  JudgeReplyProblem::None, Anonymity::Elite, "203.0.113.9"},
        ReplyCase{"JsonOriginListNamesTheClientLast",
                  R"({"origin": "198.51.100.7, 203.0.113.9", "headers": {"User-Agent": "a",
                      "X-Forwarded-For": ["198.51.100.7", "10.0.0.1"]}})",
                  JudgeReplyProblem::None, Anonymity::Transparent, "203.0.113.9"},
        ReplyCase{
            "JsonForgedAddressInsideHeaders",
            R"({"ip": "203.0.113.9", "headers": {"User-Agent": "a", "REMOTE_ADDR": "1.2.3.4"}})",
            JudgeReplyProblem::None, Anonymity::Elite, "203.0.113.9"},
        ReplyCase{"JsonIpv6Client",
                  R"({"remote_addr": "2001:db8::5", "headers": {"user-agent": "a", "via": "x"}})",
                  JudgeReplyProblem::None, Anonymity::Anonymous, "2001:db8::5"},
        ReplyCase{"JsonBroken", R"({"ip": "203.0.113.9", "headers": {"User-Agent": "a")",
                  JudgeReplyProblem::NotAnEcho},
        ReplyCase{"JsonWithoutHeaders", R"({"ip": "203.0.113.9"})", JudgeReplyProblem::NotAnEcho},
        ReplyCase{"JsonTooDeep", std::string(100, '[') + std::string(100, ']'),
                  JudgeReplyProblem::NotAnEcho},
        ReplyCase{"JsonTrailingGarbage",
                  R"({"ip": "203.0.113.9", "headers": {"User-Agent": "a"}} {"ip": "1.1.1.1"})",
                  JudgeReplyProblem::NotAnEcho},
        ReplyCase{"HeaderLines",
                  "Host: judge\r\nUser-Agent: " + UA + "\r\nX-Real-IP: 198.51.100.7\r\n",
                  JudgeReplyProblem::None, Anonymity::Transparent},
        ReplyCase{"HeaderLinesElite", "Host: judge\nUser-Agent: " + UA + "\n",
                  JudgeReplyProblem::None, Anonymity::Elite},
        // The user's address in a header the check itself sent is not the proxy's doing.
        ReplyCase{"OwnAddressInHost", "Host: 198.51.100.7:8080\nUser-Agent: " + UA + "\n",
                  JudgeReplyProblem::None, Anonymity::Elite},
        // A page that only happens to hold "word: text" lines is no echo of the request.
        ReplyCase{"SomeOtherPage", "<html>Note: this is a login page</html>\nPrice: 3\n",
                  JudgeReplyProblem::NotAnEcho},
        ReplyCase{"Empty", "", JudgeReplyProblem::NotAnEcho},
        ReplyCase{"TooLarge", cgi(std::string(MAX_JUDGE_REPLY_BYTES, 'x')),
                  JudgeReplyProblem::TooLarge},
        ReplyCase{"TooManyHeaders",
                  [] {
                      // The lambda is called on the spot, as the body needs a loop. It should stay
                      // under MAX_JUDGE_REPLY_BYTES: too many bytes give the same TooLarge, and
                      // the header count would then go untested.
                      std::string body = cgi("");
                      // The bound is inclusive, so this adds MAX_JUDGE_HEADERS + 1 headers and
                      // passes the limit even without those from cgi.
                      for (std::size_t i = 0; i <= MAX_JUDGE_HEADERS; ++i)
                          body += "HTTP_X_" + std::to_string(i) + " = v\n";
                      return body;
                  }(),
                  JudgeReplyProblem::TooLarge}),
    testbed::CaseName());

TEST(JudgeVerdict, AFetchThatFailedOrWasCutShortGradesNothing)
{
    // The same complete echo goes into each call, so the verdicts differ only through the outcome
    // or the own address.
    const std::string echo = cgi("");
    const JudgeVerdict timedOut =
        JudgeFetched({HttpOutcomeKind::ReceiveTimedOut, 200, ""}, echo, OWN);
    // Neither the status 200 nor a readable body rescues a fetch that timed out.
    EXPECT_EQ(timedOut.failure, JudgeFailure::RequestFailed);
    EXPECT_EQ(timedOut.anonymity, Anonymity::Unknown);
    // A 2 MiB reply stops at the client's cap: what was read is no whole echo.
    const JudgeVerdict capped = JudgeFetched({HttpOutcomeKind::SizeCapReached, 200, ""}, echo, OWN);
    // The body here is small and whole; the outcome kind alone makes it too large.
    EXPECT_EQ(capped.failure, JudgeFailure::ReplyTooLarge);
    EXPECT_EQ(capped.anonymity, Anonymity::Unknown);

    // The empty last argument means the own address is not known. Without it a Transparent proxy
    // cannot be told from the others, so no grade is given.
    const JudgeVerdict noOwn = JudgeFetched({HttpOutcomeKind::Replied, 200, ""}, echo, {});
    EXPECT_EQ(noOwn.failure, JudgeFailure::OwnAddressUnknown);
    EXPECT_EQ(noOwn.anonymity, Anonymity::Unknown);
    EXPECT_EQ(noOwn.exitAddress, ParseIpAddress("203.0.113.9")); // still seen

    // The counterpart to the refusals above: the same echo with a completed fetch and a known
    // address does get its grade.
    const JudgeVerdict graded = JudgeFetched({HttpOutcomeKind::Replied, 200, ""}, echo, OWN);
    EXPECT_EQ(graded.failure, JudgeFailure::None);
    EXPECT_EQ(graded.anonymity, Anonymity::Elite);
}

TEST(IpAddress, ReadsLiteralsAndFindsThemAsWordsOfAHeader)
{
    // An IPv4 address written in its IPv6-mapped form must equal the plain one, or the user's
    // address could go unrecognised in a header.
    EXPECT_EQ(ParseIpAddress("::ffff:10.0.0.1"), ParseIpAddress("10.0.0.1"));
    // Formatting gives the short form, with leading zeros dropped and the run of zero groups
    // folded into "::".
    EXPECT_EQ(FormatIpAddress(*ParseIpAddress("2001:0db8:0:0::1")), "2001:db8::1");
    // The whole text must be the literal: a trailing dot or space, a missing part or brackets are
    // all refused.
    for (const char* text : {"", "10.0.0", "10.0.0.1.", "host", "10.0.0.1 ", "[::1]"})
        EXPECT_FALSE(ParseIpAddress(text)) << text;

    const IpAddress v6 = *ParseIpAddress("2001:db8::1");
    // Brackets and a port, which ParseIpAddress refuses, are accepted around an address inside a
    // header.
    EXPECT_TRUE(TextNamesAddress("for=\"[2001:db8::1]:4711\"", v6));
    EXPECT_TRUE(TextNamesAddress("10.0.0.2, 2001:db8::1", v6));
    // The text begins with the characters of 2001:db8::1, but the further 0 makes it another
    // address.
    EXPECT_FALSE(TextNamesAddress("2001:db8::10", v6));
    const IpAddress v4 = *ParseIpAddress("10.0.0.1");
    EXPECT_TRUE(TextNamesAddress("unknown, 10.0.0.1:80", v4));
    EXPECT_FALSE(TextNamesAddress("10.0.0.10;110.0.0.1", v4));
}

} // namespace
