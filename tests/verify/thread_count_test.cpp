#include "verify/thread_count.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

struct CountCase {
    const char* name;
    std::string text;  // code page 936
    int32_t count;
};

void PrintTo(const CountCase& testCase, std::ostream* out)
{
    *out << testCase.name;
}

class ParseThreadCountTest : public ::testing::TestWithParam<CountCase> {};

TEST_P(ParseThreadCountTest, ReadsTheLeadingNumber)
{
    EXPECT_EQ(ParseThreadCount(GetParam().text), GetParam().count);
}

// Full-width forms in code page 936: ０ A3B0, ９ A3B9, ＋ A3AB, － A3AD, the ideographic blank A1A1.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseThreadCountTest,
    ::testing::Values(
        CountCase{"Plain", "500", 500}, CountCase{"Zero", "0", 0}, CountCase{"Empty", "", 0},
        CountCase{"NoDigits", "abc", 0}, CountCase{"TrailingText", "12ab3", 12},
        CountCase{"LeadingBlanks", " \t 42", 42}, CountCase{"Negative", "-5", -5},
        CountCase{"Plus", "+7", 7}, CountCase{"SignAlone", "-", 0},
        CountCase{"BlankAfterSign", "- 5", 0},
        CountCase{"FullWidthDigits", "\xA3\xB1\xA3\xB0\xA3\xB0\xA3\xB0", 1000},
        CountCase{"FullWidthMinus", "\xA3\xAD\xA3\xB9", -9},
        CountCase{"FullWidthPlusThenAscii", "\xA3\xAB" "12", 12},
        CountCase{"IdeographicBlanks", "\xA1\xA1\xA1\xA1" "8", 8},
        CountCase{"MixedWidthDigits", "1\xA3\xB2" "3", 123},
        CountCase{"OtherChineseFirst", "\xD2\xBB" "5", 0},
        CountCase{"LoneLeadByte", "\xA3", 0},
        CountCase{"HighestValue", "2147483647", 2147483647},
        CountCase{"SaturatesHigh", "99999999999999999999", 2147483647},
        CountCase{"LowestValue", "-2147483648", -2147483647 - 1},
        CountCase{"SaturatesLow", "-99999999999", -2147483647 - 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
