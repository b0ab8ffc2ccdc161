#include "verify/list/list_tidy.h"

#include <algorithm>
#include <array>
#include <optional>

#include "web/proxy_address.h"

namespace {

constexpr std::string_view BLANKS = " \t\r\v\f";
constexpr std::array<std::string_view, 3> COMMENT_STARTS = {"#", "//", ";"};

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(BLANKS);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(BLANKS) - first + 1);
}

bool isComment(std::string_view text)
{
    return std::any_of(COMMENT_STARTS.begin(), COMMENT_STARTS.end(),
                       [text](std::string_view start) { return text.starts_with(start); });
}

// The words of `text`, at most `limit` of them: enough to find an address near the line's start
// without splitting a long note.
std::vector<std::string_view> wordsOf(std::string_view text, std::size_t limit)
{
    std::vector<std::string_view> words;
    while (words.size() < limit) {
        const std::size_t first = text.find_first_not_of(BLANKS);
        if (first == std::string_view::npos)
            break;
        text.remove_prefix(first);
        const std::size_t end = std::min(text.find_first_of(BLANKS), text.size());
        words.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return words;
}

bool isPort(std::string_view word)
{
    return !word.empty() && word.size() <= 5 &&
           std::all_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool namesProxy(std::string_view word)
{
    return word.find(':') != std::string_view::npos && ParseProxyAddress(word).has_value();
}

// The word, or the word up to a note written right after it ("1.2.3.4:80#香港").
std::optional<std::string_view> proxyWord(std::string_view word)
{
    if (namesProxy(word))
        return word;
    const std::size_t note = word.find('#');
    if (note != std::string_view::npos && namesProxy(word.substr(0, note)))
        return word.substr(0, note);
    return std::nullopt;
}

// "host" and "port" as one address; a bare IPv6 host gets its brackets.
std::optional<std::string> joinedAddress(std::string_view host, std::string_view port)
{
    if (!isPort(port) || host.empty())
        return std::nullopt;
    const bool bareIpv6 = host.find(':') != std::string_view::npos && !host.starts_with('[') &&
                          host.find("://") == std::string_view::npos;
    std::string address = bareIpv6 ? "[" + std::string(host) + "]" : std::string(host);
    address += ':';
    address += port;
    if (!ParseProxyAddress(address))
        return std::nullopt;
    return address;
}

// A line that is more than its proxy: its first word that names one, else a host and its port.
std::optional<std::string> proxyIn(std::string_view text)
{
    // Headings and notes are short; an address deep inside a paragraph is no list's line.
    constexpr std::size_t WORDS_LOOKED_AT = 8;
    const std::vector<std::string_view> words = wordsOf(text, WORDS_LOOKED_AT);
    for (const std::string_view word : words) {
        if (const std::optional<std::string_view> proxy = proxyWord(word))
            return std::string(*proxy);
    }
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        if (std::optional<std::string> joined = joinedAddress(words[i], words[i + 1]))
            return joined;
    }
    return std::nullopt;
}

} // namespace

TidiedLine TidyLine(std::string_view line)
{
    const std::string_view text = trimmed(line);
    if (text.empty() || isComment(text))
        return {TidyAction::Drop, {}};
    // Most lines of a list are one proxy and nothing else.
    if (text.size() == line.size() && text.find_first_of(BLANKS) == std::string_view::npos &&
        namesProxy(text))
        return {TidyAction::Keep, {}};
    std::optional<std::string> proxy = proxyIn(text);
    if (!proxy || *proxy == line)
        return {TidyAction::Keep, {}};
    return {TidyAction::Rewrite, std::move(*proxy)};
}

TidiedList TidyLines(const std::vector<std::string_view>& lines)
{
    TidiedList tidied;
    tidied.lines.reserve(lines.size());
    for (const std::string_view line : lines) {
        TidiedLine result = TidyLine(line);
        switch (result.action) {
        case TidyAction::Drop:
            ++tidied.dropped;
            break;
        case TidyAction::Rewrite:
            ++tidied.rewritten;
            tidied.lines.push_back(std::move(result.proxy));
            break;
        case TidyAction::Keep:
            tidied.lines.emplace_back(line);
            break;
        }
    }
    return tidied;
}
