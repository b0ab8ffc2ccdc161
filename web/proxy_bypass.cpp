/*
 * Decides whether a host matches an entry of a bypass list. `BypassesProxy` cuts the list into
 * entries in place, without copying, and hands each to the glob matcher until one fits. A list
 * without entries matches no host.
 */
#include "web/proxy_bypass.h"

#include "web/ascii_case.h"

#include <cctype>

namespace {

bool isSeparator(char c)
{
    return c == ';' || c == ',' || std::isspace(static_cast<unsigned char>(c));
}

// Glob match with "*" for any run of bytes; iterative, so a hostile pattern costs O(n*m) at most.
bool matches(std::string_view pattern, std::string_view text)
{
    std::size_t p = 0;
    std::size_t t = 0;
    std::size_t starAt = std::string_view::npos;
    std::size_t resumeAt = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            // A star first stands for an empty run; where it is and where the text stood are kept
            // for a later retry.
            starAt = p++;
            resumeAt = t;
        } else if (p < pattern.size() && FoldAsciiCase(pattern[p]) == FoldAsciiCase(text[t])) {
            ++p;
            ++t;
        } else if (starAt != std::string_view::npos) {
            // On a mismatch the latest star takes one more byte and matching resumes behind it.
            // With "*ab" on "aab", the "b" fails at index 1, so the star swallows the first "a"
            // and "ab" then fits.
            p = starAt + 1;
            t = ++resumeAt;
        } else {
            return false;
        }
    }
    // Stars left over match an empty run, so "10.*" also fits "10.".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

} // namespace

bool BypassesProxy(std::string_view bypassList, std::string_view host)
{
    std::size_t position = 0;
    while (position < bypassList.size()) {
        while (position < bypassList.size() && isSeparator(bypassList[position]))
            ++position;
        std::size_t end = position;
        while (end < bypassList.size() && !isSeparator(bypassList[end]))
            ++end;
        const std::string_view entry = bypassList.substr(position, end - position);
        position = end;
        // Separators at the end of the list leave an empty entry, which is no pattern.
        if (entry.empty())
            continue;
        // "<local>" is compared exactly, letter case included; any other entry is a host pattern.
        if (entry == "<local>" ? host.find('.') == std::string_view::npos : matches(entry, host))
            return true;
    }
    return false;
}
