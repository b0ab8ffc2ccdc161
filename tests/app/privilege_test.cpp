// The Windows version classes that gate the privilege step, and the step on this system.
#include "app/program/privilege.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>

#include <unistd.h>

namespace {

// The 9x cases need an exact match with this value: 0x00530001 and 0x00520000 in NineXNoMarker
// come close and still give class 0.
constexpr uint32_t MARKER = 0x00530000;

struct VersionCase {
    const char* name;
    WindowsVersionFacts facts;
    int32_t expectedClass;
};

// Sets only the two version numbers. The family flag and the thread block words keep their
// defaults, so classes 4 to 9 below also depend on facts not being 9x by default.
WindowsVersionFacts nt(uint32_t major, uint32_t minor)
{
    WindowsVersionFacts facts;
    facts.majorVersion = major;
    facts.minorVersion = minor;
    return facts;
}

WindowsVersionFacts nineX(uint32_t word58, uint32_t word54, uint32_t word7C)
{
    WindowsVersionFacts facts;
    facts.nineXFamily = true;
    facts.threadBlockWord58 = word58;
    facts.threadBlockWord54 = word54;
    facts.threadBlockWord7C = word7C;
    // The NT words mean nothing in the 9x family.
    facts.majorVersion = 6;
    // As NT facts, 6.1 would give class 9. A 9x case that answers 9 therefore shows that the
    // family flag was not looked at first.
    facts.minorVersion = 1;
    return facts;
}

// GoogleTest finds this by the namespace of its argument, so it must stay beside VersionCase.
// Without it a failure would print the struct's raw bytes.
void PrintTo(const VersionCase& versionCase, std::ostream* out)
{
    *out << versionCase.name;
}

class WindowsVersionClassTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(WindowsVersionClassTest, ClassifiesTheFacts)
{
    EXPECT_EQ(ClassifyWindowsVersion(GetParam().facts), GetParam().expectedClass);
}

// NineXAt58 has the marker in all three words and expects 1, and NineXAt54 has it in two and
// expects 2, which fixes the order of the checks: 58, 54, 7C. HugeMajor guards the unsigned
// comparison: read as signed, 0xFFFFFFFF is -1, which would fall in with the majors below 5 and
// give 4.
INSTANTIATE_TEST_SUITE_P(
    Versions, WindowsVersionClassTest,
    ::testing::Values(VersionCase{"Nt3_51", nt(3, 51), 4}, VersionCase{"Nt4_0", nt(4, 0), 4},
                      VersionCase{"Nt0_9", nt(0, 9), 4}, VersionCase{"Windows2000", nt(5, 0), 5},
                      VersionCase{"Xp", nt(5, 1), 6}, VersionCase{"Server2003", nt(5, 2), 7},
                      VersionCase{"Nt5_3", nt(5, 3), 0}, VersionCase{"Vista", nt(6, 0), 8},
                      VersionCase{"Windows7", nt(6, 1), 9}, VersionCase{"Windows8", nt(6, 2), 0},
                      VersionCase{"Windows10", nt(10, 0), 0},
                      VersionCase{"HugeMajor", nt(0xFFFFFFFF, 0), 0},
                      VersionCase{"NineXAt58", nineX(MARKER, MARKER, MARKER), 1},
                      VersionCase{"NineXAt54", nineX(0, MARKER, MARKER), 2},
                      VersionCase{"NineXAt7C", nineX(0, 0, MARKER), 3},
                      VersionCase{"NineXNoMarker", nineX(0x00530001, 0, 0x00520000), 0}),
    testbed::CaseName());

// Holds only where no Windows version can be read, so these expectations are tied to the platform
// the tests run on.
TEST(PrivilegeStepTest, IsSkippedOnASystemWithoutWindowsVersion)
{
    EXPECT_FALSE(ReadWindowsVersionFacts().has_value());
    EXPECT_EQ(WindowsVersionClass(), 0);
    EXPECT_FALSE(EnablePrivilege());
    // The process id is a real one, this test's own, so the refusal cannot be put down to a
    // process that does not exist.
    EXPECT_FALSE(EnablePrivilege(getpid(), std::string(DEFAULT_PRIVILEGE_NAME)));
}

} // namespace
