#pragma once
// One field of the CSV files the program writes for people and spreadsheets: the window's
// exports and the console program's csv records. Pure; any thread.

#include <string>
#include <string_view>

// `text` (UTF-8) as a CSV field. A field that begins with =, +, -, @, a tab or a CR would be taken
// by a spreadsheet as a formula (a hostile list line such as =HYPERLINK(...) would run when the
// file is opened), so it gets a leading apostrophe, as spreadsheet makers advise; the text after
// it is kept. Then RFC 4180: a field with a comma, a quote or a line end goes in quotes, its
// quotes doubled.
[[nodiscard]] std::string CsvField(std::string_view text);
