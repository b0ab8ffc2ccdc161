#include "verify/text/csv_field.h"

#include <gtest/gtest.h>

namespace {

// A field a spreadsheet would run as a formula gets an apostrophe; the rest of the text stays,
// quoted where RFC 4180 wants it.
TEST(CsvFieldTest, FormulaStartsGetAnApostropheAndQuotingStillHolds)
{
    struct Case {
        const char* text;
        const char* field;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", "127.0.0.1:8080"},
        {"", ""},
        {"=HYPERLINK(\"http://x/\",\"y\")", "\"'=HYPERLINK(\"\"http://x/\"\",\"\"y\"\")\""},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"-2+3", "'-2+3"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a=b", "a=b"},
        {"a,b", "\"a,b\""},
        {"'=kept", "'=kept"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CsvField(c.text), c.field) << ::testing::PrintToString(c.text);
}

} // namespace
