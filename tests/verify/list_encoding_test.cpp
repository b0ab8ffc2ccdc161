// Which encoding a proxy list's lines are read in, and the lines its cells get: lists written on
// Linux are UTF-8, those of the program's own world code page 936, and a list may hold both.
#include "verify/list/list_encoding.h"

#include "tests/support/case_name.h"
#include "verify/list/import_splitter.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct ListCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines; // code page 936, as the cells hold them
};

void PrintTo(const ListCase& c, std::ostream* os)
{
    *os << c.name;
}

std::vector<std::string> cellLines(const std::string& bytes)
{
    const std::string text = ListTextInAnsi(bytes);
    const std::vector<std::string_view> lines = SplitImportText(text);
    return {lines.begin(), lines.end()};
}

class ListLinesTest : public testing::TestWithParam<ListCase> {};

TEST_P(ListLinesTest, GivesTheLinesInCodePage936)
{
    EXPECT_EQ(cellLines(GetParam().bytes), GetParam().lines);
}

// "我的代理" is E6 88 91 E7 9A 84 E4 BB A3 E7 90 86 in UTF-8 and CE D2 B5 C4 B4 FA C0 ED in code
// page 936; "é" is C3 A9 in UTF-8 and A8 A6 in code page 936.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListLinesTest,
    testing::Values(
        ListCase{"AsciiOnlyAsItIs", "1.2.3.4:80\r\n5.6.7.8:1\n", {"1.2.3.4:80", "5.6.7.8:1"}},
        ListCase{"ByteOrderMarkDropped",
                 "\xEF\xBB\xBF"
                 "a:1\r\nb:2",
                 {"a:1", "b:2"}},
        ListCase{"ByteOrderMarkAlone", "\xEF\xBB\xBF", {}},
        ListCase{"Utf8ChineseWithByteOrderMark",
                 "\xEF\xBB\xBF# \xE6\x88\x91\xE7\x9A\x84\xE4\xBB\xA3\xE7\x90\x86\r\n1.2.3.4:80\r\n",
                 {"# \xCE\xD2\xB5\xC4\xB4\xFA\xC0\xED", "1.2.3.4:80"}},
        ListCase{"Utf8ChineseWithoutByteOrderMark",
                 "# \xE6\x88\x91\xE7\x9A\x84\xE4\xBB\xA3\xE7\x90\x86\n1.2.3.4:80\n",
                 {"# \xCE\xD2\xB5\xC4\xB4\xFA\xC0\xED", "1.2.3.4:80"}},
        ListCase{"Utf8LineBeforeLoneLineFeed",
                 "caf\xC3\xA9\n127.0.0.1:30000\n",
                 {"caf\xA8\xA6", "127.0.0.1:30000"}},
        ListCase{"Utf8CharacterCodePage936LacksBecomesQuestionMark",
                 "\xF0\x9F\x98\x80 a:1\n\xE2\x82\xAC",
                 {"? a:1", "\x80"}},
        ListCase{"CodePage936ChineseAsItIs",
                 "# \xCE\xD2\xB5\xC4\xB4\xFA\xC0\xED\r\n1.2.3.4:80\r\n",
                 {"# \xCE\xD2\xB5\xC4\xB4\xFA\xC0\xED", "1.2.3.4:80"}},
        ListCase{"LoneHighByteBeforeLineFeedGivesTwoRows",
                 "caf\xE9\n127.0.0.1:30000\n",
                 {"caf\xE9", "127.0.0.1:30000"}},
        ListCase{"TruncatedUtf8IsCodePage936", "a\xE6\x88\nb", {"a\xE6\x88", "b"}},
        ListCase{"OverlongFormIsCodePage936", "\xC0\xAF:1", {"\xC0\xAF:1"}},
        ListCase{"SurrogateIsCodePage936", "\xED\xA0\x80:1", {"\xED\xA0\x80:1"}},
        ListCase{"InvalidSequenceBehindByteOrderMarkBecomesQuestionMark",
                 "\xEF\xBB\xBF"
                 "a\xFF"
                 "b\r\nc",
                 {"a?b", "c"}},
        // Each line by itself: one line that is no UTF-8 leaves every other line as it is.
        ListCase{"MostlyUtf8WithOneCodePage936Line",
                 "\xE6\x88\x91:1\r\n\xCE\xD2\xB5\xC4:2\r\n\xE4\xBB\xA3:3\n",
                 {"\xCE\xD2:1", "\xCE\xD2\xB5\xC4:2", "\xB4\xFA:3"}},
        ListCase{"OneInvalidByteNearTheEnd",
                 "\xE6\x88\x91:1\nb:2\n\xE4\xBB\xA3:3\nbad\xFF:4\nc:5",
                 {"\xCE\xD2:1", "b:2", "\xB4\xFA:3", "bad\xFF:4", "c:5"}},
        ListCase{"CodePage936LineBetweenUtf8Lines",
                 "caf\xC3\xA9\ncaf\xE9\ncaf\xC3\xA9",
                 {"caf\xA8\xA6", "caf\xE9", "caf\xA8\xA6"}},
        // A line of code page 936 text that happens to be valid UTF-8 is read as UTF-8: the rule
        // looks at the line alone ("臺" is E8 87 BA in UTF-8, C5 5F in code page 936).
        ListCase{"ValidUtf8LineIsUtf8", "\xE8\x87\xBA:1\n", {"\xC5\x5F:1"}},
        ListCase{"ZeroByteEndsTheUtf8Text", "\xE4\xBB\xA3:1\n\0\xFF\xFE"s, {"\xB4\xFA:1"}},
        ListCase{"ZeroByteEndsTheText", "a\r\nb\0\xE4\xBB\xA3"s, {"a", "b"}}),
    testbed::CaseName());

// A long list is converted in pieces; a character that straddles two pieces comes out whole,
// whichever of its bytes the piece's end falls on.
TEST(ListTextInAnsiTest, LongUtf8ListKeepsEveryCharacterWhole)
{
    const std::size_t piece = std::size_t{1} << 20;
    for (std::size_t before : {piece - 1, piece - 2, piece - 3}) {
        const std::string padding(before, 'a');
        EXPECT_EQ(ListTextInAnsi(padding + "\xE4\xBB\xA3\n"), padding + "\xB4\xFA\n") << before;
    }
}

// The window converts a long list in pieces of whole lines: wherever a piece ends, every line
// comes out as ListTextInAnsi reads it alone.
TEST(ListTextInAnsiTest, PiecesOfAMixedListReadEachLineByItself)
{
    const std::size_t piece = std::size_t{1} << 20;
    const std::string lines[] = {"\xE4\xBB\xA3:1\n", "\xB4\xFA:2\n", "a:3\n"};
    const std::string cells[] = {"\xB4\xFA:1\n", "\xB4\xFA:2\n", "a:3\n"};
    for (std::size_t before : {piece - 1, piece - 2, piece - 5, piece + 1}) {
        std::string bytes = std::string(before, 'a') + "\n";
        std::string expected = bytes;
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (std::size_t line = 0; line < 3; ++line) {
                bytes += lines[line];
                expected += cells[line];
            }
        }
        ListTextConversion conversion(bytes);
        int pieces = 0;
        while (!conversion.done() && pieces < 10) {
            conversion.convertPiece();
            ++pieces;
        }
        EXPECT_EQ(conversion.take(), expected) << before;
        EXPECT_GE(pieces, 2) << before;
    }
}

} // namespace
