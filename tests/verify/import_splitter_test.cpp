/*
 * Checks how the bytes of an imported file are cut into lines. A line feed ends a line and takes
 * one carriage return right before it along; a carriage return alone is ordinary text, and the
 * first zero byte ends the whole input. A final line end adds no empty line, but empty lines at
 * the start or in the middle are kept.
 */
#include "verify/list/import_splitter.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// The input is a std::string so that it can hold zero bytes. Cases with one need the s suffix:
// "a\r\nb\0c\r\nd"s keeps all 9 bytes, while the plain literal would stop after the first 4.
struct SplitCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

// Prints the name alone, since the raw bytes may hold zeros and halves of double-byte characters.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitImportTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitImportTextTest, GivesTheLinesOfTheFile)
{
    const SplitCase& c = GetParam();
    // The lines are string_views, so the bytes must outlive them; the parameter behind c lasts for
    // the whole test.
    const std::vector<std::string_view> lines = SplitImportText(c.bytes);
    // Copied into strings to compare with the expected vector. Sizes count too: "a\r\r\nb" must
    // give "a\r" and "b", with just one carriage return dropped.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines);
}

// In code page 936 a trail byte is 0x40 to 0xFE, never 0x7F: a lead byte before a CR, an LF or
// another byte that cannot be a trail stands alone and is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitImportTextTest,
    testing::Values(
        SplitCase{"Empty", "", {}}, SplitCase{"TwoLinesWithFinalLineEnd", "a\r\nb\r\n", {"a", "b"}},
        SplitCase{"LastPieceWithoutLineEnd",
                  "1.2.3.4:80\r\n5.6.7.8:3128",
                  {"1.2.3.4:80", "5.6.7.8:3128"}},
        SplitCase{"EmptyMiddleLine", "a\r\n\r\nb", {"a", "", "b"}},
        SplitCase{"LeadingLineEnd", "\r\na", {"", "a"}}, SplitCase{"OnlyALineEnd", "\r\n", {""}},
        SplitCase{"LineFeedsAloneSplit", "a\nb\nc\n", {"a", "b", "c"}},
        SplitCase{"MixedLineEnds", "a\r\nb\nc\r\nd", {"a", "b", "c", "d"}},
        SplitCase{"EmptyLinesBetweenLineFeeds", "a\n\nb", {"a", "", "b"}},
        SplitCase{"LeadingLineFeed", "\na", {"", "a"}},
        SplitCase{"LineFeedThenCarriageReturn", "a\n\rb", {"a", "\rb"}},
        SplitCase{"CarriageReturnInsideALineFeedLine", "a\rb\nc", {"a\rb", "c"}},
        SplitCase{"CarriageReturnsAloneDoNotSplit", "a\rb\r", {"a\rb\r"}},
        SplitCase{"CrCrLf", "a\r\r\nb", {"a\r", "b"}},
        SplitCase{"SpacesAndTabsKept",
                  " 1.2.3.4:80 \r\n\t5.6.7.8:1\t",
                  {" 1.2.3.4:80 ", "\t5.6.7.8:1\t"}},
        SplitCase{"ZeroByteEndsTheText", "a\r\nb\0c\r\nd"s, {"a", "b"}},
        SplitCase{"LeadingZeroByte", "\0a\r\nb"s, {}},
        SplitCase{"Utf16EndsAtItsFirstZero",
                  "\xFF\xFE"
                  "a\0b\0"s,
                  {"\xFF\xFE"
                   "a"}},
        SplitCase{"LeadByteBeforeCrLfStandsAlone", "x\xE4\r\ny\r\nz", {"x\xE4", "y", "z"}},
        SplitCase{"LeadByteBeforeLineFeedStandsAlone",
                  "caf\xE9\n127.0.0.1:30000\n",
                  {"caf\xE9", "127.0.0.1:30000"}},
        SplitCase{"LeadByteBefore0x7FStandsAlone", "\x81\x7F\nb", {"\x81\x7F", "b"}},
        SplitCase{
            "DoubleByteCharacterBeforeLineEnd", "\xB4\xFA\xC0\xED\r\nb", {"\xB4\xFA\xC0\xED", "b"}},
        SplitCase{"TrailByteThatLooksLikeALeadByte", "\x81\x81\r\nb", {"\x81\x81", "b"}},
        SplitCase{"LeadByteAtTheEnd", "a\r\nb\x81", {"a", "b\x81"}}),
    testbed::CaseName());

} // namespace
