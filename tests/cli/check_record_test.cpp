#include "cli/check_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "tests/cli/json_member.h"
#include "verify/check/check_reason.h"
#include "verify/text/text_encoding.h"

namespace {

// 2024-06-01T12:34:56.789Z
const RecordStamp STAMP{
    "node-7", "1.2.3",
    std::chrono::system_clock::time_point(std::chrono::milliseconds(int64_t{1'717'245'296'789}))};

CheckReport failedReport(std::string proxy)
{
    CheckReport report;
    report.row = 3;
    report.proxy = std::move(proxy);
    report.sent = true;
    report.outcome = {HttpOutcomeKind::Replied, 404, "b.example"};
    report.milliseconds = 12;
    report.reason = DescribeCheck(report.outcome, ReplyVerdict::NoMarker, report.milliseconds);
    return report;
}

TEST(JsonRecord, HoldsEveryFieldOnOneLine)
{
    const std::string text =
        FormatCheckRecord(failedReport("socks5h://u:p@127.0.0.1:9"), ResultFormat::Jsonl, STAMP);
    ASSERT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    const JsonPointer record = ParsedJson(text);
    ASSERT_NE(record, nullptr) << text;
    EXPECT_EQ(JsonMember(record.get(), "line"), "socks5h://u:p@127.0.0.1:9");
    EXPECT_EQ(JsonMember(record.get(), "line_b64"), "(absent)");
    EXPECT_EQ(JsonMember(record.get(), "form"), "socks5h");
    EXPECT_EQ(JsonMember(record.get(), "works"), "false");
    EXPECT_EQ(JsonMember(record.get(), "reason"), "no_marker");
    EXPECT_EQ(JsonMember(record.get(), "reason_text"),
              "回复中没有标记文字（HTTP 404，重定向到 b.example），耗时 12 毫秒");
    EXPECT_EQ(JsonMember(record.get(), "status"), "404");
    EXPECT_EQ(JsonMember(record.get(), "redirect_host"), "b.example");
    EXPECT_EQ(JsonMember(record.get(), "ms"), "12");
    // The row is the line's index.
    EXPECT_EQ(JsonMember(record.get(), "line_number"), "4");
    EXPECT_EQ(JsonMember(record.get(), "host"), "node-7");
    EXPECT_EQ(JsonMember(record.get(), "time"), "2024-06-01T12:34:56.789Z");
    EXPECT_EQ(JsonMember(record.get(), "version"), "1.2.3");
}

// Milliseconds are always three digits, and times before 1970 keep counting down correctly.
TEST(RecordTime, IsRfc3339InUtcWithMilliseconds)
{
    using std::chrono::milliseconds;
    using std::chrono::system_clock;
    EXPECT_EQ(Rfc3339Utc(system_clock::time_point(milliseconds(0))), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(Rfc3339Utc(system_clock::time_point(milliseconds(5))), "1970-01-01T00:00:00.005Z");
    EXPECT_EQ(Rfc3339Utc(system_clock::time_point(milliseconds(-1))), "1969-12-31T23:59:59.999Z");
}

TEST(JsonRecord, NullsWhatACheckThatSentNothingLacks)
{
    CheckReport report;
    report.proxy = "not a proxy";
    report.outcome.kind = HttpOutcomeKind::ProxyAddressInvalid;
    const JsonPointer record = ParsedJson(FormatCheckRecord(report, ResultFormat::Jsonl, STAMP));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(JsonMember(record.get(), "form"), "null");
    EXPECT_EQ(JsonMember(record.get(), "status"), "null");
    EXPECT_EQ(JsonMember(record.get(), "redirect_host"), "null");
    EXPECT_EQ(JsonMember(record.get(), "reason"), "bad_line");
}

// The line exactly as imported, whatever its bytes.
struct LineCase {
    std::string bytes;
    std::string text;   // "line", UTF-8
    std::string base64; // "line_b64", or "(absent)"
};

class RecordLine : public testing::TestWithParam<LineCase> {};

TEST_P(RecordLine, KeepsTheBytes)
{
    const LineCase& c = GetParam();
    const std::string json = FormatCheckRecord(failedReport(c.bytes), ResultFormat::Jsonl, STAMP);
    const JsonPointer record = ParsedJson(json);
    ASSERT_NE(record, nullptr) << json;
    EXPECT_EQ(JsonMember(record.get(), "line"), c.text);
    EXPECT_EQ(JsonMember(record.get(), "line_b64"), c.base64);
}

// In code page 936, 0x81 and 0xFE open a two-byte character, and neither the end of the line nor
// 0x7F can complete it. So 0x81 becomes U+0081, in UTF-8 C2 81, and 0xFE becomes C3 BE.
INSTANTIATE_TEST_SUITE_P(
    Lines, RecordLine,
    testing::Values(
        // Code page 936 text is decoded.
        LineCase{Utf8ToAnsi("代理 1.2.3.4:80"), "代理 1.2.3.4:80", "(absent)"},
        // Quotes, backslashes and control characters are escaped by the JSON writer.
        LineCase{"a\"b\\c\td\x01", "a\"b\\c\td\x01", "(absent)"},
        // Bytes that are no code page 936 stand as the characters of their values, with the
        // bytes beside in base64.
        LineCase{"1.2.3.4:80\x81", "1.2.3.4:80\xC2\x81", "MS4yLjMuNDo4MIE="},
        LineCase{"\x81", "\xC2\x81", "gQ=="},
        LineCase{"ab\xFE\x7F\xFE", "ab\xC3\xBE\x7F\xC3\xBE", "YWL+f/4="}));

TEST(CsvRecord, QuotesWhatWouldSplitAFieldAndEndsInCrLf)
{
    const std::string row = FormatCheckRecord(failedReport("a,\"b\""), ResultFormat::Csv, STAMP);
    EXPECT_EQ(row, "\"a,\"\"b\"\"\",,,"
                   "false,no_marker,"
                   "回复中没有标记文字（HTTP 404，重定向到 b.example），耗时 12 "
                   "毫秒,404,b.example,12,1,,,,,,4,node-7,"
                   "2024-06-01T12:34:56.789Z,1.2.3\r\n");
    EXPECT_EQ(CsvHeader(), "line,line_b64,form,works,reason,reason_text,status,redirect_host,ms,"
                           "tries,exit_address,anonymity,country,asn,organisation,line_number,"
                           "host,time,version\r\n");
}

TEST(TxtRecord, IsTheLineAsImportedWithCrLf)
{
    EXPECT_EQ(FormatCheckRecord(failedReport("h:1\xFF"), ResultFormat::Txt, STAMP), "h:1\xFF\r\n");
}

} // namespace
