#pragma once
// How a messy proxy list becomes one proxy a line: one rule for every front end (the console
// program's --tidy among them). Lists gathered from the web carry headings and comments
// ("# 我的代理", "// …", "; …"), notes after the address ("127.0.0.1:8882  # 香港 高匿"), and
// the port in a column of its own ("host 8080", "host<TAB>8080"); each of those lines would be a
// row that fails.
//
// A line is read in code page 936 (or UTF-8: only ASCII bytes decide anything). Blank and
// comment lines go. Otherwise the first word (words are split at spaces and tabs) that names a
// proxy, with its scheme and credentials (web/proxy_address.h), is the proxy; failing that, a
// word followed by a word of digits is the host and its port ("[::1]:8080" for a bare IPv6
// host). A line in which neither can be found stays as it was: tidying never loses a line that
// might be a proxy it cannot read. Pure; any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TidyAction : uint8_t {
    Keep,    // the line already is one proxy, or nothing in it could be read as one
    Rewrite, // the proxy was taken out of the line: `proxy` holds it
    Drop,    // a blank or comment line
};

struct TidiedLine {
    TidyAction action = TidyAction::Keep;
    std::string proxy; // Rewrite only
};

[[nodiscard]] TidiedLine TidyLine(std::string_view line);

// The lines that a tidied list keeps, in order.
struct TidiedList {
    std::vector<std::string> lines;
    int64_t dropped = 0;   // blank and comment lines
    int64_t rewritten = 0; // lines whose proxy was taken out of them
};

[[nodiscard]] TidiedList TidyLines(const std::vector<std::string_view>& lines);
