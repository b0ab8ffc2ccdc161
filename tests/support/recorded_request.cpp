/*
 * Splits a raw HTTP request into its parts and looks headers up by name. ParseRequest keeps header
 * lines whole and in order, so duplicates and original spelling survive; the lookups split each
 * line at its first colon only when asked.
 */
#include "tests/support/recorded_request.h"

#include "web/ascii_case.h"

namespace testbed {
namespace {

std::string_view nameOf(std::string_view line)
{
    return line.substr(0, line.find(':'));
}

// Only leading blanks go; trailing ones stay. A line without a colon gives an empty value, so
// header() tells it from an absent header, which is nullopt.
std::string valueOf(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return {};
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    return std::string(value);
}

} // namespace

std::optional<std::string> RecordedRequest::header(std::string_view name) const
{
    for (const std::string& line : headers) {
        if (EqualsIgnoringAsciiCase(nameOf(line), name))
            return valueOf(line);
    }
    return std::nullopt;
}

std::vector<std::string> RecordedRequest::headersNamed(std::string_view name) const
{
    std::vector<std::string> found;
    for (const std::string& line : headers) {
        if (EqualsIgnoringAsciiCase(nameOf(line), name))
            found.push_back(line);
    }
    return found;
}

std::vector<std::string> RecordedRequest::headerNames() const
{
    std::vector<std::string> names;
    for (const std::string& line : headers)
        names.emplace_back(nameOf(line));
    return names;
}

RecordedRequest ParseRequest(std::string_view raw)
{
    RecordedRequest request;
    const std::size_t headEnd = raw.find("\r\n\r\n");
    request.headComplete = headEnd != std::string_view::npos;
    // The two extra characters keep the last header's line end. For "GET / HTTP/1.1\r\nA:
    // b\r\n\r\nxy" the blank line is found at 20, so the head is 22 characters and the body, from
    // 24, is "xy". Without a blank line everything is head and the body stays empty.
    const std::string_view head = raw.substr(0, request.headComplete ? headEnd + 2 : raw.size());
    if (request.headComplete)
        request.body = std::string(raw.substr(headEnd + 4));
    std::size_t start = 0;
    bool first = true;
    while (start < head.size()) {
        std::size_t end = head.find("\r\n", start);
        // A request cut off in mid-line still yields its last, partial line.
        if (end == std::string_view::npos)
            end = head.size();
        const std::string_view line = head.substr(start, end - start);
        if (first)
            request.requestLine = std::string(line);
        else if (!line.empty())
            request.headers.emplace_back(line);
        first = false;
        start = end + 2;
    }
    return request;
}

} // namespace testbed
