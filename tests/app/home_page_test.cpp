// Which README the home page opens when the build names no address: the installed copy, else the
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

struct ReadmeCase {
    const char* name;
    bool installedCopy; // where the install puts the documents (share/doc/proxyverify)
    bool besideCopy;    // in the bin directory itself
    bool expectBeside;
};

void PrintTo(const ReadmeCase& readmeCase, std::ostream* out)
{
    *out << readmeCase.name;
}

class ReadmeFileTest : public ::testing::TestWithParam<ReadmeCase> {};

TEST_P(ReadmeFileTest, PrefersTheInstalledCopy)
{
    const ReadmeCase& readmeCase = GetParam();
    testbed::ScratchDirectory scratch;
    const fs::path bin = scratch.path() / "usr/bin";
    const fs::path installed = (bin / PV_INSTALLED_DOCUMENTS / "README.md").lexically_normal();
    fs::create_directories(bin);
    fs::create_directories(installed.parent_path());
    if (readmeCase.installedCopy) {
        std::ofstream(installed) << "installed";
    }
    if (readmeCase.besideCopy) {
        std::ofstream(bin / "README.md") << "beside";
    }
    const fs::path expected = readmeCase.expectBeside ? bin / "README.md" : installed;
    EXPECT_EQ(ReadmeFile(bin.string() + "/"), expected.string());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ReadmeFileTest,
    ::testing::Values(ReadmeCase{"Installed", true, false, false},
                      ReadmeCase{"BuildFolder", false, true, true},
                      ReadmeCase{"Both", true, true, false},
                      // Nothing to open: the address names where the installed copy belongs.
                      ReadmeCase{"Neither", false, false, false}),
    testbed::CaseName());

TEST(ReadmeFileTest, TheBuiltProgramFindsTheReadmeBesideItself)
{
    const fs::path program(PV_PROGRAM_FILE);
    const std::string readme = ReadmeFile(program.parent_path().string() + "/");
    EXPECT_EQ(fs::path(readme), program.parent_path() / "README.md");
    EXPECT_TRUE(fs::is_regular_file(readme));
}

} // namespace
