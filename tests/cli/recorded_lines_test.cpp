#include "cli/recorded_lines.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"

namespace {

struct RecordsCase {
    const char* name;
    std::string content;
    std::vector<int64_t> lines;     // recorded, when the file is taken
    std::optional<std::string> why; // the start of the refusal, when it is not
};

void PrintTo(const RecordsCase& c, std::ostream* out)
{
    *out << c.name;
}

class RecordedLinesTest : public ::testing::TestWithParam<RecordsCase> {};

TEST_P(RecordedLinesTest, TakesRecordsOfTheProgramAndRefusesAnythingElse)
{
    const RecordsCase& c = GetParam();
    testbed::ScratchDirectory scratch;
    RecordedLines lines;
    lines.add(100); // from an earlier file: kept whatever this one holds
    const std::optional<std::string> failure =
        ReadRecordedLines(scratch.write("records", c.content), lines);
    ASSERT_EQ(failure.has_value(), c.why.has_value()) << failure.value_or("");
    if (failure) {
        EXPECT_EQ(failure->rfind(*c.why, 0), 0U) << *failure;
        EXPECT_EQ(lines.count(), 1) << "a refused file adds nothing";
        return;
    }
    for (const int64_t line : c.lines)
        EXPECT_TRUE(lines.contains(line)) << line;
    EXPECT_TRUE(lines.contains(100));
    EXPECT_FALSE(lines.contains(2));
    EXPECT_EQ(lines.count(), static_cast<int64_t>(c.lines.size()) + 1);
}

const std::string CSV_HEADER = "line,line_b64,form,works,reason,reason_text,status,redirect_host,"
                               "ms,line_number,host,time,version\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, RecordedLinesTest,
    ::testing::Values(
        RecordsCase{"Empty", "", {}, std::nullopt},
        RecordsCase{"Jsonl",
                    "{\"line\":\"a:1\",\"line_number\":3}\n{\"line_number\":7}\n"
                    "{\"line_number\":3}\n",
                    {3, 7},
                    std::nullopt},
        RecordsCase{"Csv",
                    CSV_HEADER + "a:1,,http,false,refused,\"x, \"\"y\"\"\",,,5,1,h,t,v\r\n" +
                        "\"b\r\n:2\",,,false,bad_line,z,,,0,4,h,t,v\r\n",
                    {1, 4},
                    std::nullopt},
        RecordsCase{"TornLastJsonl", "{\"line_number\":1}\n{\"line_num", {}, "line 2 "},
        RecordsCase{"JsonlWithTrailingBytes", "{\"line_number\":1} x\n", {}, "line 1 "},
        RecordsCase{"NumberAsText", "{\"line_number\":\"1\"}\n", {}, "line 1 "},
        RecordsCase{"NumberZero", "{\"line_number\":0}\n", {}, "line 1 "},
        RecordsCase{"TxtResults", "1.2.3.4:80\r\n", {}, "line 1 "},
        RecordsCase{"OlderCsvHeader",
                    "line,line_b64,form,works,reason,reason_text,status,redirect_host,ms\r\n",
                    {},
                    "line 1 "},
        RecordsCase{"CsvRowShort", CSV_HEADER + "a:1,,http,false\r\n", {}, "line 2 "},
        RecordsCase{"CsvQuoteLeftOpen", CSV_HEADER + "\"a:1,,,,,,,,,1,h,t,v\r\n", {}, "line 2 "}),
    [](const ::testing::TestParamInfo<RecordsCase>& param) { return param.param.name; });

TEST(RecordedLines, AFileNotThereYetHoldsNone)
{
    RecordedLines lines;
    EXPECT_EQ(ReadRecordedLines("/nonexistent/records.jsonl", lines), std::nullopt);
    EXPECT_EQ(lines.count(), 0);
}

} // namespace
