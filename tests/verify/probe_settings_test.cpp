#include "verify/check/probe_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "verify/text/text_encoding.h"

#include "tests/support/case_name.h"

namespace {

struct ProbeCase {
    const char* name;
    // Edits a default-built object, so a case sets just the field it is about and relies on the
    // other defaults being usable.
    std::function<void(ProbeSettings&)> change;
    ProbeProblem problem;
};

// Has to stay in ProbeCase's namespace: GoogleTest finds it by argument-dependent lookup and would
// otherwise dump the struct's raw bytes.
void PrintTo(const ProbeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProbeSettingsProblemTest : public testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeSettingsProblemTest, NamesWhatCannotBeUsed)
{
    ProbeSettings probe;
    GetParam().change(probe);
    EXPECT_EQ(ProbeSettingsProblem(probe), GetParam().problem);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeSettingsProblemTest,
    testing::Values(
        ProbeCase{"BuiltIn", [](ProbeSettings&) {}, ProbeProblem::None},
        ProbeCase{"HttpsWithPortAndPath",
                  [](ProbeSettings& p) { p.url = "https://127.0.0.1:8443/judge?x=1"; },
                  ProbeProblem::None},
        ProbeCase{"NoScheme", [](ProbeSettings& p) { p.url = "127.0.0.1/"; },
                  ProbeProblem::UrlUnusable},
        ProbeCase{"FtpScheme", [](ProbeSettings& p) { p.url = "ftp://127.0.0.1/"; },
                  ProbeProblem::UrlUnusable},
        ProbeCase{"PortOutOfRange", [](ProbeSettings& p) { p.url = "http://h:70000/"; },
                  ProbeProblem::UrlUnusable},
        ProbeCase{"EmptyMarker", [](ProbeSettings& p) { p.marker.clear(); },
                  ProbeProblem::MarkerEmpty},
        ProbeCase{"ZeroConnectTimeout", [](ProbeSettings& p) { p.connectTimeout = 0; },
                  ProbeProblem::TimeoutNotPositive},
        ProbeCase{"NegativeReceiveTimeout", [](ProbeSettings& p) { p.receiveTimeout = -1; },
                  ProbeProblem::TimeoutNotPositive},
        ProbeCase{"MostRetries", [](ProbeSettings& p) { p.retries = 5; }, ProbeProblem::None},
        ProbeCase{"TooManyRetries", [](ProbeSettings& p) { p.retries = 6; },
                  ProbeProblem::RetriesOutOfRange},
        ProbeCase{"NegativeRetries", [](ProbeSettings& p) { p.retries = -1; },
                  ProbeProblem::RetriesOutOfRange},
        ProbeCase{"LongestCap", [](ProbeSettings& p) { SetCheckCapSeconds(p, 600); },
                  ProbeProblem::None},
        ProbeCase{"ShortestCap", [](ProbeSettings& p) { SetCheckCapSeconds(p, 1); },
                  ProbeProblem::None},
        ProbeCase{"CapTooLong", [](ProbeSettings& p) { SetCheckCapSeconds(p, 601); },
                  ProbeProblem::CapOutOfRange},
        ProbeCase{"CapInPartsOfASecond",
                  [](ProbeSettings& p) { p.limits.maxSendMilliseconds = 1500; },
                  ProbeProblem::CapOutOfRange}),
    testbed::CaseName());

// Only a text that comes back whole from code page 936 is a marker: "?" for a character it lacks
// would match any "?" of a reply.
TEST(ProbeSettingsTest, MarkerIsTakenOnlyWhenCodePage936HoldsIt)
{
    struct Case {
        const char* utf8;
        ProbeProblem problem;
    };
    const Case cases[] = {
        {"百度一下", ProbeProblem::None},
        {"judge OK", ProbeProblem::None},
        {"€", ProbeProblem::None}, // 0x80 in code page 936
        {"", ProbeProblem::MarkerEmpty},
        {"marker 😀", ProbeProblem::MarkerOutsideCodePage},
        {"한국어", ProbeProblem::MarkerOutsideCodePage},
        {"?", ProbeProblem::None}, // a "?" typed as such is what it says
        {"bad \xFF utf-8", ProbeProblem::MarkerOutsideCodePage},
    };
    for (const Case& c : cases) {
        std::string marker;
        EXPECT_EQ(MarkerFromUtf8(c.utf8, marker), c.problem) << c.utf8;
        EXPECT_EQ(marker, Utf8ToAnsi(c.utf8)) << c.utf8;
    }
}

TEST(ProbeSettingsTest, DefaultMarkerIsTheBuiltInOneInCodePage936)
{
    // Written as byte escapes, so the expected value does not depend on the encoding of this
    // source.
    EXPECT_EQ(ProbeSettings().marker, "\xB0\xD9\xB6\xC8\xD2\xBB\xCF\xC2");
    // Ties the code page 936 bytes to the UTF-8 constant, so changing one without the other fails
    // here.
    EXPECT_EQ(AnsiToUtf8(DefaultMarker()), MARKER_TEXT_UTF8);
}

} // namespace
