// Which guide the home page opens when the build names no address: the installed copy, else the
// one beside the program (the build folder), found from the program's directory.
#include "app/program/home_page.h"

#include "tests/support/case_name.h"
#include "tests/support/scratch_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct GuideCase {
    const char* name;
    bool installedCopy; // where the install puts the documents (share/doc/proxyverify)
    bool besideCopy;    // in the bin directory itself
    bool expectBeside;
};

void PrintTo(const GuideCase& guideCase, std::ostream* out)
{
    *out << guideCase.name;
}

class GuideFileTest : public ::testing::TestWithParam<GuideCase> {};

TEST_P(GuideFileTest, PrefersTheInstalledCopy)
{
    const GuideCase& guideCase = GetParam();
    testbed::ScratchDirectory scratch;
    const fs::path bin = scratch.path() / "usr/bin";
    const fs::path installed =
        (bin / PV_INSTALLED_DOCUMENTS / "guide/index.html").lexically_normal();
    fs::create_directories(bin);
    fs::create_directories(installed.parent_path());
    if (guideCase.installedCopy) {
        std::ofstream(installed) << "installed";
    }
    if (guideCase.besideCopy) {
        fs::create_directories(bin / "guide");
        std::ofstream(bin / "guide/index.html") << "beside";
    }
    const fs::path expected = guideCase.expectBeside ? bin / "guide/index.html" : installed;
    EXPECT_EQ(GuideFile(bin.string() + "/"), expected.string());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, GuideFileTest,
    ::testing::Values(GuideCase{"Installed", true, false, false},
                      GuideCase{"BuildFolder", false, true, true},
                      GuideCase{"Both", true, true, false},
                      // Nothing to open: the address names where the installed copy belongs.
                      GuideCase{"Neither", false, false, false}),
    testbed::CaseName());

TEST(GuideFileTest, TheBuiltProgramFindsTheGuideBesideItself)
{
    const fs::path program(PV_PROGRAM_FILE);
    const std::string guide = GuideFile(program.parent_path().string() + "/");
    EXPECT_EQ(fs::path(guide), program.parent_path() / "guide/index.html");
    EXPECT_TRUE(fs::is_regular_file(guide));
}

} // namespace
