/*
 * Checks which settings ProbeSettingsProblem turns down and which ProbeProblem it gives as the
 * reason. Each table case takes default settings, changes at most one field through its function
 * and compares the answer; a separate test pins the bytes of the default marker.
 */
#include "verify/probe_settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

#include "verify/text_encoding.h"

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

// BuiltIn guards the baseline the failing cases rest on. Port 70000 is above the 16-bit maximum of
// 65535, and a timeout of 0 is refused just as -1 is.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProbeSettingsProblemTest,
    testing::Values(ProbeCase{"BuiltIn", [](ProbeSettings&) {}, ProbeProblem::None},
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
                    ProbeCase{"NegativeReceiveTimeout",
                              [](ProbeSettings& p) { p.receiveTimeout = -1; },
                              ProbeProblem::TimeoutNotPositive}),
    testbed::CaseName());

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
