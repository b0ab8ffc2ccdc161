#include "verify/list/list_tidy.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/case_name.h"
#include "tests/support/tidy_cases.h"
#include "verify/text/text_encoding.h"

namespace {

using testbed::TidyCase;

constexpr const char* PORT = "8882";

class TidyLineTest : public testing::TestWithParam<TidyCase> {};

// The list's cells are code page 936, so the rule reads the lines as the list holds them.
TEST_P(TidyLineTest, TakesTheProxyOutOfTheLine)
{
    const TidyCase& c = GetParam();
    const std::string line = Utf8ToAnsi(testbed::WithPort(c.line, PORT));
    const TidiedLine tidied = TidyLine(line);
    if (!c.tidied) {
        EXPECT_EQ(tidied.action, TidyAction::Drop);
        return;
    }
    const std::string expected = Utf8ToAnsi(testbed::WithPort(*c.tidied, PORT));
    const std::string kept = tidied.action == TidyAction::Rewrite ? tidied.proxy : line;
    EXPECT_NE(tidied.action, TidyAction::Drop);
    EXPECT_EQ(kept, expected);
    // A line that already is its proxy is not rewritten into itself.
    EXPECT_EQ(tidied.action == TidyAction::Keep, expected == line);
}

INSTANTIATE_TEST_SUITE_P(Cases, TidyLineTest, testing::ValuesIn(testbed::TidyCases()),
                         testbed::CaseName());

TEST(TidyLinesTest, KeepsTheOrderAndCountsWhatItDidToTheLines)
{
    const std::vector<std::string_view> lines = {"# list",      "127.0.0.1:1",     "",
                                                 "127.0.0.1 2", "127.0.0.1:3 # x", "odd line"};
    const TidiedList tidied = TidyLines(lines);
    EXPECT_EQ(tidied.lines,
              (std::vector<std::string>{"127.0.0.1:1", "127.0.0.1:2", "127.0.0.1:3", "odd line"}));
    EXPECT_EQ(tidied.dropped, 2);
    EXPECT_EQ(tidied.rewritten, 2);
}

// Bytes that are no text of any code page are read as they are; nothing in them decides.
TEST(TidyLinesTest, LineOfStrayBytesStaysAsItWas)
{
    const std::string line = "\xFF\xFE\x81 \x80";
    const TidiedLine tidied = TidyLine(line);
    EXPECT_EQ(tidied.action, TidyAction::Keep);
}

} // namespace
