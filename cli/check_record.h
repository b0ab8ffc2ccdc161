#pragma once
// One finished check as a record of the console program's results: a txt line, a JSON object on
// one line (jsonl) or a CSV row. Pure; any thread.
//
// A record holds the proxy's line exactly: as text when it is valid code page 936 (decoded to
// UTF-8), otherwise each byte as the character of its value (U+0000 to U+00FF) with the bytes in
// base64 beside ("line_b64"), so no byte is lost or made up.

#include <chrono>
#include <string>

#include "cli/cli_options.h"
#include "verify/check/check_report.h"

// What a record says besides the check, so that records of many machines and runs merge: the
// machine's name, the program's version and the time the check ended.
struct RecordStamp {
    std::string host;    // UTF-8
    std::string version; // the build's version
    std::chrono::system_clock::time_point ended;
};

// The machine's name and the build's version, with the time now.
[[nodiscard]] RecordStamp StampNow();

// "2024-06-01T12:34:56.789Z": RFC 3339, UTC, milliseconds. Pure.
[[nodiscard]] std::string Rfc3339Utc(std::chrono::system_clock::time_point time);

// The record with its line end: CR LF for txt and csv (as the result file and RFC 4180 have it),
// LF for jsonl. For txt, the proxy's bytes as imported.
// A jsonl or csv record also holds the list line's number (report.row + 1: the row is the line's
// index) and the stamp.
[[nodiscard]] std::string FormatCheckRecord(const CheckReport& report, ResultFormat format,
                                            const RecordStamp& stamp);

// The member (jsonl) and column (csv) that gives the list line's number.
inline constexpr const char* LINE_NUMBER_FIELD = "line_number";
// The field that says whether the check found the proxy working: true or false in both forms.
inline constexpr const char* WORKS_FIELD = "works";

// The row of column names that starts a CSV output, with its line end.
[[nodiscard]] std::string CsvHeader();
