#pragma once
// What a judge page echoes of the request it received: the client address it saw and the request
// headers, read from the three forms judges answer in:
//   - "NAME = value" lines of CGI variables: REMOTE_ADDR for the client, HTTP_X_FORWARDED_FOR and
//     the like for the headers (a line may sit inside HTML tags, as in a <pre> block);
//   - a JSON object with the client's address ("REMOTE_ADDR", "ip", "origin", ...) and a
//     "headers" object;
//   - plain "Header: value" lines, which name no client address.
// A judge reply comes from whatever the proxy chose to send back, so it is read as hostile: its
// size and its number of headers are capped, and a reply that does not echo the request (no
// User-Agent), names two client addresses or is no judge reply at all is refused rather than
// read into a grade. Pure; any thread.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "verify/check/ip_address.h"

// Far above any judge's echo of one request; a larger reply is no judge reply.
inline constexpr std::size_t MAX_JUDGE_REPLY_BYTES = std::size_t{64} * 1024;
inline constexpr std::size_t MAX_JUDGE_HEADERS = 256;

struct JudgeHeader {
    std::string name; // lower case, words joined by '-': "x-forwarded-for"
    std::string value;
};

struct JudgeReply {
    std::optional<IpAddress> clientAddress; // none when the form names none
    std::vector<JudgeHeader> headers;       // a header with an empty value is left out
};

enum class JudgeReplyProblem {
    None,
    TooLarge,           // over MAX_JUDGE_REPLY_BYTES or MAX_JUDGE_HEADERS
    NotAnEcho,          // no form of a judge, or no User-Agent echoed: some other page
    AddressUnreadable,  // the client address is there but is no IP address
    ConflictingAddress, // two different client addresses
};

struct JudgeReading {
    JudgeReplyProblem problem = JudgeReplyProblem::NotAnEcho;
    JudgeReply reply; // meaningful when problem is None
};

[[nodiscard]] JudgeReading ReadJudgeReply(std::string_view body);
