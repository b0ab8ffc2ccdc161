/*
 * Splits CSV text in one pass, with `quoted` deciding whether commas and line ends separate or
 * belong to the field.
 */
#include "tests/support/csv_reader.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace testbed {

std::vector<std::vector<std::string>> ReadCsv(const std::string& text)
{
    // There is always an open row: "a\r\n" leaves {"a"} and one blank row, which is dropped at the
    // end, so empty text gives no rows.
    std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        std::string& field = rows.back().back();
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += text[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().emplace_back();
        } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            ++i;
            rows.emplace_back(1);
        } else {
            // A lone CR or LF lands here as ordinary text.
            field += c;
        }
    }
    EXPECT_FALSE(quoted) << "a quote left open";
    EXPECT_EQ(rows.back(), std::vector<std::string>(1)) << "the last row has no CR LF";
    rows.pop_back();
    return rows;
}

} // namespace testbed
