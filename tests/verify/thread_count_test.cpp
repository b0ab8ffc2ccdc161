#include "verify/run/thread_count.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

constexpr int32_t INT32_HIGHEST = std::numeric_limits<int32_t>::max();
constexpr int32_t INT32_LOWEST = std::numeric_limits<int32_t>::min();

// Full-width forms in code page 936.
const std::string FW_ONE = "\xA3\xB1";
const std::string FW_TWO = "\xA3\xB2";
const std::string FW_ZERO = "\xA3\xB0";
const std::string FW_PLUS = "\xA3\xAB";
const std::string FW_MINUS = "\xA3\xAD";
// The other full-width forms are A3 followed by the ASCII code plus 0x80, so '+' (2B) is A3 AB.
// The blank does not follow that pattern and needs handling of its own.
const std::string FW_BLANK = "\xA1\xA1";

struct CountCase {
    const char* name;
    std::string text;
    int32_t value;
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class ParseThreadCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(ParseThreadCountTest, ReadsTheLeadingNumber)
{
    EXPECT_EQ(ParseThreadCount(GetParam().text), GetParam().value);
}

// No input is an error: a text without a leading number gives 0. In FullWidthSigns the bar ends
// the number after -1, so the +2 behind it is not read. The literal in
// OtherDoubleByteCharacterEndsIt is split so that the 8 does not become part of the hex escape
// before it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseThreadCountTest,
    testing::Values(
        CountCase{"Plain", "500", 500}, CountCase{"Empty", "", 0}, CountCase{"NoDigits", "abc", 0},
        CountCase{"SignAlone", "-", 0}, CountCase{"BlanksAlone", " \t ", 0},
        CountCase{"Negative", "-20", -20}, CountCase{"ExplicitPlus", "+7", 7},
        CountCase{"LeadingBlanksSkipped", " \t\r\n42", 42},
        CountCase{"StopsAtTheFirstNonDigit", "12ab34", 12}, CountCase{"StopsAtAFullStop", "3.9", 3},
        CountCase{"BlankAfterTheSignEndsIt", "- 5", 0}, CountCase{"LeadingZeros", "0001000", 1000},
        CountCase{"FullWidthDigits", FW_ONE + FW_TWO + FW_ZERO, 120},
        CountCase{"MixedWidthDigits", "1" + FW_TWO + "3", 123},
        CountCase{"FullWidthSigns", FW_MINUS + FW_ONE + "|" + FW_PLUS + FW_TWO, -1},
        CountCase{"FullWidthPlus", FW_PLUS + "9", 9},
        CountCase{"FullWidthBlankSkipped", FW_BLANK + " " + FW_BLANK + "8", 8},
        CountCase{"OtherDoubleByteCharacterEndsIt",
                  "7\xB4\xFA"
                  "8",
                  7},
        CountCase{"LoneLeadByteAtTheEnd", "9\xA3", 9},
        CountCase{"Largest", "2147483647", INT32_HIGHEST},
        CountCase{"SaturatesAbove", "2147483648", INT32_HIGHEST},
        CountCase{"SaturatesFarAbove", "99999999999999999999999", INT32_HIGHEST},
        CountCase{"Lowest", "-2147483648", INT32_LOWEST},
        CountCase{"SaturatesBelow", "-2147483649", INT32_LOWEST},
        CountCase{"SaturatedThenStops", "99999999999x5", INT32_HIGHEST}),
    testbed::CaseName());

} // namespace
