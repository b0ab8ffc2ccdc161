/*
 * Walks the input once and builds a text in json-c's own grammar: unquoted names gain quotes, and
 * each date or byte string is decoded at once and replaced by a numbered placeholder string.
 * JSON_Parse later swaps the placeholders for the decoded values. Rewriter keeps a position, a
 * stack of open brackets and a flag for where a member name is due; each step consumes input and
 * appends to the result. Only a bad or unclosed date or byte string fails here, while other syntax
 * errors are copied through for json-c to judge.
 */
#include "web/json_prepass.h"

#include "web/internet_date.h"

#include <array>
#include <cstdint>

namespace {

constexpr char DATE_OPEN = '#';
constexpr char DATE_CLOSE = '#';
constexpr char BYTES_OPEN = '<';
constexpr char BYTES_CLOSE = '>';
// Six characters of JSON source, not a zero byte; json-c turns them into one when it parses the
// string.
constexpr std::string_view ZERO_CHARACTER_ESCAPE = "\\u0000";

// The white space json-c skips between tokens.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// 0-63 for the base64 alphabet, 64 for "=", -1 for anything else.
int base64Value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    if (c == '=')
        return 64;
    return -1;
}

// A name as a double-quoted JSON string.
void appendQuoted(std::string& out, std::string_view name)
{
    constexpr std::string_view HEX = "0123456789abcdef";
    out += '"';
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            out += "\\u00";
            out += HEX[byte >> 4];
            out += HEX[byte & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

// Good for one run, since run() moves the result out.
class Rewriter {
  public:
    explicit Rewriter(std::string_view input) : m_in(input) { m_result.text.reserve(input.size()); }

    std::optional<JsonPrepass> run()
    {
        while (m_pos < m_in.size()) {
            if (!step())
                return std::nullopt;
        }
        return std::move(m_result);
    }

  private:
    // Handles the token at m_pos; false when the input cannot be valid.
    bool step()
    {
        const char c = m_in[m_pos];
        // White space and comments are handled before names and leave m_expectName as it is, so a
        // name may follow either.
        if (isSpace(c)) {
            copy(1);
            return true;
        }
        if (c == '/' && m_pos + 1 < m_in.size() &&
            (m_in[m_pos + 1] == '*' || m_in[m_pos + 1] == '/')) {
            copyComment();
            return true;
        }
        // A "}" here closes an empty object or follows a trailing comma, so it goes on to value()
        // instead of being read as a name.
        if (m_expectName && c != '}') {
            m_expectName = false;
            if (c == '"' || c == '\'') {
                copyString(false);
                return true;
            }
            // A colon with no name before it is passed on unchanged; rewriting it would invent an
            // empty name.
            if (c != ':') {
                rewriteUnquotedName();
                return true;
            }
        }
        return value(c);
    }

    bool value(char c)
    {
        switch (c) {
        case '"':
        case '\'':
            copyString(true);
            valueEnded();
            return true;
        case DATE_OPEN:
            return special(DATE_CLOSE, [](std::string_view t) -> std::optional<JsonSpecial> {
                if (auto date = parseInternetDate(t))
                    return *date;
                return std::nullopt;
            });
        case BYTES_OPEN:
            return special(BYTES_CLOSE, [](std::string_view t) -> std::optional<JsonSpecial> {
                if (auto bytes = decodeLenientBase64(t))
                    return JsonBytes{std::move(*bytes)};
                return std::nullopt;
            });
        case '{':
        case '[':
            m_nesting.push_back(c);
            m_expectName = c == '{';
            copy(1);
            return true;
        case '}':
        case ']':
            // A closer with nothing open falls through to the top-level case below and is copied
            // with the rest.
            if (m_nesting.empty())
                break;
            m_nesting.pop_back();
            m_expectName = false;
            copy(1);
            valueEnded();
            return true;
        case ',':
            // After a comma a name is due only if the innermost bracket is "{"; in [1,2] the 2 is
            // a plain value.
            m_expectName = !m_nesting.empty() && m_nesting.back() == '{';
            copy(1);
            return true;
        default:
            break;
        }
        if (m_nesting.empty()) {
            // A number or literal at the top level: json-c reads it, and nothing after it counts.
            copyRest();
            return true;
        }
        copy(1);
        return true;
    }

    // After a complete value at the top level json-c stops reading; so does the rewriting.
    void valueEnded()
    {
        // In `{"a":1} #x` the unclosed "#" would otherwise make the whole text fail.
        if (m_nesting.empty())
            copyRest();
    }

    template <typename Parse> bool special(char close, Parse parse)
    {
        // The search starts after the opening character because a date opens and closes with the
        // same one. The first closing character ends the value; there is no escape for it.
        const size_t end = m_in.find(close, m_pos + 1);
        if (end == std::string_view::npos)
            return false;
        std::optional<JsonSpecial> special = parse(m_in.substr(m_pos + 1, end - m_pos - 1));
        if (!special)
            return false;
        m_result.text += "\"";
        m_result.text += ZERO_CHARACTER_ESCAPE;
        m_result.text += PLACEHOLDER_MARK;
        // The number is the index the value is about to get, so this must come before the
        // push_back. In [#...#,<QUJD>] the date is 0 and the bytes are 1.
        m_result.text += std::to_string(m_result.specials.size());
        m_result.text += "\"";
        m_result.specials.push_back(std::move(*special));
        m_pos = end + 1;
        valueEnded();
        return true;
    }

    // A quoted string, copied through its closing quote; an unclosed one is left for json-c to
    // reject.
    void copyString(bool isValue)
    {
        const char quote = m_in[m_pos];
        copy(1);
        // A real string that starts like a placeholder gets a zero character and ESCAPED_MARK in
        // front, and restoredString in json.cpp removes those two again. Names are left out
        // because only values are restored.
        if (isValue && m_in.substr(m_pos).starts_with(ZERO_CHARACTER_ESCAPE)) {
            m_result.text += ZERO_CHARACTER_ESCAPE;
            m_result.text += ESCAPED_MARK;
            m_result.escapedStrings = true;
        }
        while (m_pos < m_in.size()) {
            const char c = m_in[m_pos];
            if (c == '\\') {
                // Taking the backslash with the character after it keeps an escaped quote from
                // ending the string.
                copy(2);
                continue;
            }
            copy(1);
            if (c == quote)
                return;
        }
    }

    void copyComment()
    {
        // Comments are copied whole so that a quote, "#" or "<" inside one is not taken for the
        // start of a value.
        const bool block = m_in[m_pos + 1] == '*';
        const size_t end = block ? m_in.find("*/", m_pos + 2) : m_in.find('\n', m_pos + 2);
        if (end == std::string_view::npos)
            copyRest();
        else
            copy(end + (block ? 2 : 1) - m_pos);
    }

    void rewriteUnquotedName()
    {
        size_t end = m_pos;
        // Everything up to white space or a colon belongs to the name, so {id:7} becomes {"id":7}.
        // step() has ruled out both as the first character, so at least one is consumed.
        while (end < m_in.size() && !isSpace(m_in[end]) && m_in[end] != ':')
            ++end;
        appendQuoted(m_result.text, m_in.substr(m_pos, end - m_pos));
        m_pos = end;
    }

    void copy(size_t count)
    {
        // substr shortens a count that runs past the end, as with a lone backslash there, so m_pos
        // cannot exceed the input size.
        const std::string_view part = m_in.substr(m_pos, count);
        m_result.text += part;
        m_pos += part.size();
    }

    void copyRest() { copy(m_in.size() - m_pos); }

    std::string_view m_in;
    size_t m_pos = 0;
    std::string m_nesting;     // the open "{" and "[", innermost last
    bool m_expectName = false; // right after "{" or after "," inside an object
    JsonPrepass m_result;
};

} // namespace

std::optional<JsonPrepass> rewriteJsonExtensions(std::string_view text)
{
    return Rewriter(text).run();
}

std::optional<std::string> decodeLenientBase64(std::string_view text)
{
    std::string digits;
    // Characters outside the alphabet are dropped, but "=" is kept and counts towards the multiple
    // of four checked below.
    for (char c : text) {
        if (base64Value(c) >= 0)
            digits += c;
    }
    if (digits.empty() || digits.size() % 4 != 0)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(digits.size() / 4 * 3);
    for (size_t group = 0; group < digits.size(); group += 4) {
        uint32_t bits = 0;
        int dataDigits = 0;
        for (size_t i = 0; i < 4; ++i) {
            const int v = base64Value(digits[group + i]);
            // Padding ends only its own group, so "QQ==QQ==" decodes to "AA".
            if (v == 64)
                break;
            // The first digit takes the top six of 24 bits: "QUJD" is 16, 20, 9, 3 and gives
            // 0x414243, "ABC". "QQ==" gives 0x410000, of which only the first byte, "A", is kept.
            bits |= static_cast<uint32_t>(v) << (18 - 6 * i);
            ++dataDigits;
        }
        // Two digits make one byte, three two, four three.
        for (int b = 0; b < dataDigits - 1; ++b)
            bytes += static_cast<char>((bits >> (16 - 8 * b)) & 0xFF);
    }
    return bytes;
}
