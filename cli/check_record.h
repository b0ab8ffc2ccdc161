#pragma once
// One finished check as a record of the console program's results: a txt line, a JSON object on
// one line (jsonl) or a CSV row. Pure; any thread.
//
// A record holds the proxy's line exactly: as text when it is valid code page 936 (decoded to
// UTF-8), otherwise each byte as the character of its value (U+0000 to U+00FF) with the bytes in
// base64 beside ("line_b64"), so no byte is lost or made up.

#include <string>

#include "cli/cli_options.h"
#include "verify/check/check_report.h"

// The record with its line end: CR LF for txt and csv (as the result file and RFC 4180 have it),
// LF for jsonl. For txt, the proxy's bytes as imported.
[[nodiscard]] std::string FormatCheckRecord(const CheckReport& report, ResultFormat format);

// The row of column names that starts a CSV output, with its line end.
[[nodiscard]] std::string CsvHeader();
