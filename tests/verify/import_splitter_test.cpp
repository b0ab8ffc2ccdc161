/*
 * Feeds raw file bytes to the import splitter and compares the pieces with the expected lines. The
 * cases fix three rules that interact: a line feed ends a line and takes one carriage return
 * before it along, the first zero byte ends the text, and a byte that is the second half of a code
 * page 936 character is never a line end.
 */
#include "verify/import_splitter.h"

#include "tests/support/case_name.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct SplitCase {
    const char* name;
    // A std::string, because some cases hold zero bytes; their literals need the s suffix, as a
    // plain literal would be cut at the first zero.
    std::string bytes;
    // A final line end opens no further line: "a\r\nb\r\n" gives two lines, "\r\n" one empty line
    // and "" none.
    std::vector<std::string> lines;
};

// Prints the name instead of the bytes, which may be zeros or invalid UTF-8.
void PrintTo(const SplitCase& c, std::ostream* os)
{
    *os << c.name;
}

class SplitImportTextTest : public testing::TestWithParam<SplitCase> {};

TEST_P(SplitImportTextTest, GivesTheLinesOfTheFile)
{
    const SplitCase& c = GetParam();
    // For x E4 BD A0 CR LF y, the pairs are E4 BD and A0 CR; the LF then stands alone and ends the
    // line, so the CR stays in it.
    const std::vector<std::string_view> lines = SplitImportText(c.bytes);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end()), c.lines);
}

// "\xE4\xBD\xA0" is a three-byte UTF-8 character: read as code page 936, its last byte starts a
// character, which takes the byte behind it (a CR or an LF) with it.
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
        SplitCase{"ByteOrderMarkKept",
                  "\xEF\xBB\xBF"
                  "a\r\nb",
                  {"\xEF\xBB\xBF"
                   "a",
                   "b"}},
        SplitCase{"LeadByteTakesTheCrOfALineEnd",
                  "x\xE4\xBD\xA0\r\ny\r\nz",
                  {"x\xE4\xBD\xA0\r", "y", "z"}},
        SplitCase{"LeadByteSwallowsALineFeed", "x\xE4\xBD\xA0\ny\nz", {"x\xE4\xBD\xA0\ny", "z"}},
        SplitCase{
            "DoubleByteCharacterBeforeLineEnd", "\xB4\xFA\xC0\xED\r\nb", {"\xB4\xFA\xC0\xED", "b"}},
        SplitCase{"LeadByteAtTheEnd", "a\r\nb\x81", {"a", "b\x81"}},
        SplitCase{"LeadByteTakesALineFeed", "\x81\n\r\nb", {"\x81\n", "b"}}),
    testbed::CaseName());

} // namespace
