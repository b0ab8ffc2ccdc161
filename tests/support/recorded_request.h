#pragma once
// Reading back what a scripted server recorded: the request line, the head lines in order and the
// body of one request.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testbed {

struct RecordedRequest {
    std::string requestLine;          // "GET http://host/ HTTP/1.1"
    std::vector<std::string> headers; // "Name: value", in the order they came
    std::string body;                 // whatever followed the head
    bool headComplete = false;

    // The value of the first line named `name` (ignoring case), without leading blanks.
    std::optional<std::string> header(std::string_view name) const;
    // Every line named `name` (ignoring case), in order.
    std::vector<std::string> headersNamed(std::string_view name) const;
    // The header names in order, as written.
    std::vector<std::string> headerNames() const;
};

RecordedRequest ParseRequest(std::string_view raw);

} // namespace testbed
