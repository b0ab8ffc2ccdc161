// Which encoding a proxy list is read in, and the lines its cells get: lists written on Linux
// are UTF-8, those of the program's own world code page 936.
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

} // namespace
