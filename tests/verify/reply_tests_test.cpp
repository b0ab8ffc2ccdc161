#include "verify/check/reply_tests.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/case_name.h"
#include "tests/support/test_servers.h"

namespace {

const std::string PAGE(testbed::WORKING_PROXY_PAGE);

struct VerdictCase {
    const char* name;
    std::string pattern;
    std::string forbidden;
    std::string body;
    ReplyVerdict verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* os)
{
    *os << c.name;
}

class ReplyTestsTest : public testing::TestWithParam<VerdictCase> {};

TEST_P(ReplyTestsTest, MarkerExpressionAndForbiddenTextDecideTogether)
{
    const VerdictCase& c = GetParam();
    ProbeSettings probe;
    probe.markerPattern = c.pattern;
    probe.forbiddenText = c.forbidden;
    EXPECT_EQ(ReplyTests(probe).test(c.body), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReplyTestsTest,
    testing::Values(
        VerdictCase{"MarkerAlone", "", "", PAGE, ReplyVerdict::Works},
        VerdictCase{"NoMarker", "", "", "<html>hello</html>", ReplyVerdict::NoMarker},
        VerdictCase{"PatternMatches", "<title>[^<]+</title>", "", PAGE, ReplyVerdict::Works},
        VerdictCase{"PatternMissing", "<form id=\"kw\">", "", PAGE, ReplyVerdict::PatternMissing},
        // The forbidden text is a text, not an expression: its dot is a dot.
        VerdictCase{"ForbiddenIsLiteral", "", "a.c", PAGE + "abc", ReplyVerdict::Works},
        VerdictCase{"ForbiddenFound", "", "限时优惠", PAGE + "<div>限时优惠广告</div>",
                    ReplyVerdict::ForbiddenFound},
        // A portal's page fails for its words, also without the marker.
        VerdictCase{"ForbiddenWithoutMarker", "", "登录", "<html>请登录</html>",
                    ReplyVerdict::ForbiddenFound},
        // Linear time: a pattern that backtracking engines take for ever on this body.
        VerdictCase{"HostileBodyStaysLinear", "(a+)+$", "", PAGE + std::string(200000, 'a') + "!",
                    ReplyVerdict::PatternMissing}),
    testbed::CaseName());

TEST(ReplyTests, AnInvalidExpressionIsRefusedAsAProbe)
{
    ProbeSettings probe;
    probe.markerPattern = "(unclosed";
    EXPECT_EQ(ProbeSettingsProblem(probe), ProbeProblem::PatternInvalid);
}

} // namespace
