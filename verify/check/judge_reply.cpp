#include "verify/check/judge_reply.h"

#include <json-c/json.h>

#include <algorithm>
#include <array>
#include <memory>

#include "web/ascii_case.h"

namespace {

// A judge's JSON is flat; deeper nesting is no judge reply and must not cost a deep parse.
constexpr int MAX_JSON_DEPTH = 8;
constexpr std::string_view CGI_HEADER_PREFIX = "HTTP_";
constexpr std::string_view CGI_CLIENT_ADDRESS = "REMOTE_ADDR";
constexpr std::string_view USER_AGENT = "user-agent";
constexpr std::string_view SPACE = " \t\r\n";

// The members that name the client address in the JSON judges answer with.
constexpr std::array<std::string_view, 7> JSON_ADDRESS_MEMBERS{
    "remote_addr", "ip", "origin", "client_ip", "clientip", "client_address", "remote_address"};

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(SPACE) - first + 1);
}

// HTML tags around a line, as a judge's <pre> block has them.
std::string_view withoutTags(std::string_view line)
{
    line = trimmed(line);
    while (line.starts_with('<') && line.find('>') != std::string_view::npos)
        line = trimmed(line.substr(line.find('>') + 1));
    while (line.ends_with('>') && line.rfind('<') != std::string_view::npos && line.rfind('<') > 0)
        line = trimmed(line.substr(0, line.rfind('<')));
    return line;
}

bool isTokenCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isCgiName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
}

bool isHeaderName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), isTokenCharacter);
}

// "X_Forwarded_For" and "X-Forwarded-For" both become "x-forwarded-for".
std::string headerName(std::string_view name)
{
    std::string normal(name);
    for (char& c : normal)
        c = c == '_' ? '-' : FoldAsciiCase(c);
    return normal;
}

// Reads one reply, counting what it takes against the caps.
class Reader {
  public:
    JudgeReading finish()
    {
        if (m_reading.problem != JudgeReplyProblem::None)
            return std::move(m_reading);
        const auto& headers = m_reading.reply.headers;
        const bool echoed = std::any_of(headers.begin(), headers.end(),
                                        [](const JudgeHeader& h) { return h.name == USER_AGENT; });
        if (!echoed)
            m_reading.problem = JudgeReplyProblem::NotAnEcho;
        return std::move(m_reading);
    }

    void readJson(std::string_view body);
    void readLines(std::string_view body);

  private:
    bool failed() const { return m_reading.problem != JudgeReplyProblem::None; }
    void fail(JudgeReplyProblem problem)
    {
        if (!failed())
            m_reading.problem = problem;
    }

    void addHeader(std::string_view name, std::string_view value)
    {
        value = trimmed(value);
        if (value.empty() || failed())
            return;
        if (m_reading.reply.headers.size() == MAX_JUDGE_HEADERS) {
            fail(JudgeReplyProblem::TooLarge);
            return;
        }
        m_reading.reply.headers.push_back({headerName(name), std::string(value)});
    }

    // A list of addresses ("a, b", as some judges behind a front end give) names the client last.
    void addClientAddress(std::string_view text)
    {
        text = trimmed(text);
        const std::size_t comma = text.rfind(',');
        if (comma != std::string_view::npos)
            text = trimmed(text.substr(comma + 1));
        const std::optional<IpAddress> address = ParseIpAddress(text);
        std::optional<IpAddress>& client = m_reading.reply.clientAddress;
        if (!address)
            fail(JudgeReplyProblem::AddressUnreadable);
        else if (client && *client != *address)
            fail(JudgeReplyProblem::ConflictingAddress);
        else
            client = address;
    }

    void readLine(std::string_view line);
    void readJsonHeaders(json_object* headers);

    JudgeReading m_reading{JudgeReplyProblem::None, {}};
};

void Reader::readLine(std::string_view line)
{
    line = withoutTags(line);
    const std::size_t equals = line.find('=');
    if (equals != std::string_view::npos) {
        const std::string_view name = trimmed(line.substr(0, equals));
        if (isCgiName(name)) {
            const std::string_view value = line.substr(equals + 1);
            if (name == CGI_CLIENT_ADDRESS)
                addClientAddress(value);
            else if (name.starts_with(CGI_HEADER_PREFIX))
                addHeader(name.substr(CGI_HEADER_PREFIX.size()), value);
            return;
        }
    }
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && isHeaderName(line.substr(0, colon)))
        addHeader(line.substr(0, colon), line.substr(colon + 1));
}

void Reader::readLines(std::string_view body)
{
    std::size_t start = 0;
    while (start <= body.size() && !failed()) {
        const std::size_t end = std::min(body.find('\n', start), body.size());
        readLine(body.substr(start, end - start));
        start = end + 1;
    }
}

// A header's value: a text, or a list of texts joined as repeated header lines are.
std::string jsonHeaderValue(json_object* value)
{
    if (json_object_is_type(value, json_type_string))
        return json_object_get_string(value);
    std::string joined;
    if (!json_object_is_type(value, json_type_array))
        return joined;
    const std::size_t count = json_object_array_length(value);
    for (std::size_t i = 0; i < count; ++i) {
        json_object* item = json_object_array_get_idx(value, i);
        if (!json_object_is_type(item, json_type_string))
            continue;
        joined += (joined.empty() ? "" : ", ") + std::string(json_object_get_string(item));
    }
    return joined;
}

void Reader::readJsonHeaders(json_object* headers)
{
    json_object_object_foreach(headers, key, value)
    {
        std::string_view name = key;
        // Some judges keep the CGI names inside the object too.
        if (StartsWithIgnoringAsciiCase(name, CGI_HEADER_PREFIX))
            name.remove_prefix(CGI_HEADER_PREFIX.size());
        if (isHeaderName(name))
            addHeader(name, jsonHeaderValue(value));
    }
}

void Reader::readJson(std::string_view body)
{
    const std::unique_ptr<json_tokener, decltype(&json_tokener_free)> tokener(
        json_tokener_new_ex(MAX_JSON_DEPTH), json_tokener_free);
    json_tokener_set_flags(tokener.get(), JSON_TOKENER_STRICT);
    json_object* root =
        json_tokener_parse_ex(tokener.get(), body.data(), static_cast<int>(body.size()));
    const std::unique_ptr<json_object, decltype(&json_object_put)> owned(root, json_object_put);
    const bool whole = json_tokener_get_error(tokener.get()) == json_tokener_success &&
                       trimmed(body.substr(json_tokener_get_parse_end(tokener.get()))).empty();
    json_object* headers = nullptr;
    if (!whole || !json_object_is_type(root, json_type_object) ||
        !json_object_object_get_ex(root, "headers", &headers) ||
        !json_object_is_type(headers, json_type_object)) {
        fail(JudgeReplyProblem::NotAnEcho);
        return;
    }
    json_object_object_foreach(root, key, value)
    {
        const bool isAddress = std::any_of(
            JSON_ADDRESS_MEMBERS.begin(), JSON_ADDRESS_MEMBERS.end(),
            [&](std::string_view member) { return EqualsIgnoringAsciiCase(key, member); });
        if (isAddress && json_object_is_type(value, json_type_string))
            addClientAddress(json_object_get_string(value));
    }
    readJsonHeaders(headers);
}

} // namespace

JudgeReading ReadJudgeReply(std::string_view body)
{
    if (body.size() > MAX_JUDGE_REPLY_BYTES)
        return {JudgeReplyProblem::TooLarge, {}};
    Reader reader;
    if (trimmed(body).starts_with('{'))
        reader.readJson(body);
    else
        reader.readLines(body);
    return reader.finish();
}
