// Where the user's data directory is, from the environment as the XDG base directory rules read it.
#include "app/program/program_directory.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct DataDirectoryCase {
    const char* name;
    const char* xdgDataHome; // nullptr: unset
    const char* home;        // nullptr: unset
    // Ends in a slash, so a file name can be appended directly, or is empty when neither variable
    // gives a usable directory.
    const char* expected;
};

void PrintTo(const DataDirectoryCase& dataCase, std::ostream* out)
{
    *out << dataCase.name;
}

class UserDataDirectoryTest : public ::testing::TestWithParam<DataDirectoryCase> {};

TEST_P(UserDataDirectoryTest, FollowsTheBaseDirectoryRules)
{
    const DataDirectoryCase& dataCase = GetParam();
    // The null pointers are passed on as they are, so unset and empty reach the function as two
    // different inputs, though both must lead to the same fallback.
    EXPECT_EQ(UserDataDirectory(dataCase.xdgDataHome, dataCase.home), dataCase.expected);
}

// Only an absolute XDG_DATA_HOME counts: "data" is passed over and the path is built from the home
// directory. A slash already at the end is not doubled, so "/home/u/" gives
// "/home/u/.local/share/proxyverify/" and "/" gives "/.local/share/proxyverify/". A relative home
// gives an empty result instead of a path that would depend on the working directory.
INSTANTIATE_TEST_SUITE_P(
    Environments, UserDataDirectoryTest,
    ::testing::Values(
        DataDirectoryCase{"XdgDataHome", "/data/u", "/home/u", "/data/u/proxyverify/"},
        DataDirectoryCase{"XdgDataHomeWithSlash", "/data/u/", "/home/u", "/data/u/proxyverify/"},
        DataDirectoryCase{"UnsetXdgDataHome", nullptr, "/home/u",
                          "/home/u/.local/share/proxyverify/"},
        DataDirectoryCase{"EmptyXdgDataHome", "", "/home/u/", "/home/u/.local/share/proxyverify/"},
        DataDirectoryCase{"RelativeXdgDataHome", "data", "/home/u",
                          "/home/u/.local/share/proxyverify/"},
        DataDirectoryCase{"RootHome", nullptr, "/", "/.local/share/proxyverify/"},
        DataDirectoryCase{"NoHome", nullptr, nullptr, ""},
        DataDirectoryCase{"RelativeHome", "", "home/u", ""}),
    testbed::CaseName());

// An installed program's directory belongs to the package system: never written, even by root.
TEST(InstalledDirectoryTest, UsrAndOptAreInstalledPlaces)
{
    EXPECT_TRUE(IsInstalledDirectory("/usr/bin/"));
    EXPECT_TRUE(IsInstalledDirectory("/usr/local/bin/"));
    EXPECT_TRUE(IsInstalledDirectory("/opt/proxyverify/"));
    EXPECT_FALSE(IsInstalledDirectory("/home/u/proxyverify/build/"));
    EXPECT_FALSE(IsInstalledDirectory("/tmp/"));
    EXPECT_FALSE(IsInstalledDirectory("/usrlocal/"));
    EXPECT_FALSE(IsInstalledDirectory("/optional/"));
}

} // namespace
