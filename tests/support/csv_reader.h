#pragma once
// Reads CSV back as a spreadsheet would (RFC 4180), for tests of what the programs export.

#include <string>
#include <vector>

namespace testbed {

// The rows of `text`: fields split at commas, quoted fields holding commas, doubled quotes and
// line ends; every row ends in CR LF. A quote left open or a last row without its CR LF fails the
// calling test (a GoogleTest failure) and gives the rows read so far.
std::vector<std::vector<std::string>> ReadCsv(const std::string& text);

} // namespace testbed
