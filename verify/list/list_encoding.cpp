#include "verify/list/list_encoding.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "verify/text/text_encoding.h"

namespace {

// Converting piece by piece keeps the conversion's buffers small whatever the list's size.
constexpr std::size_t CONVERSION_PIECE_BYTES = std::size_t{1} << 20;

// Where a piece that starts at `start` ends: after the last line end within
// CONVERSION_PIECE_BYTES, so that no line (and so no character) is split between two pieces; a
// line longer than a piece is taken whole.
std::size_t pieceEnd(std::string_view text, std::size_t start)
{
    const std::size_t limit = std::min(text.size(), start + CONVERSION_PIECE_BYTES);
    if (limit == text.size())
        return limit;
    const std::size_t lastLineEnd = text.rfind('\n', limit - 1);
    if (lastLineEnd != std::string_view::npos && lastLineEnd >= start)
        return lastLineEnd + 1;
    const std::size_t nextLineEnd = text.find('\n', limit);
    return nextLineEnd == std::string_view::npos ? text.size() : nextLineEnd + 1;
}

enum class LineKind { Ascii, Utf8, CodePage936 };

// Valid UTF-8 by the Unicode rules: no overlong forms, no surrogates, nothing above U+10FFFF.
LineKind kindOf(std::string_view line)
{
    LineKind kind = LineKind::Ascii;
    const auto* bytes = reinterpret_cast<const uint8_t*>(line.data());
    const auto length = static_cast<int64_t>(line.size());
    for (int64_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        kind = LineKind::Utf8;
        UChar32 character = 0;
        U8_NEXT(bytes, i, length, character);
        if (character < 0)
            return LineKind::CodePage936;
    }
    return kind;
}

bool startsWithByteOrderMark(std::string_view text)
{
    return text.substr(0, UTF8_BYTE_ORDER_MARK.size()) == UTF8_BYTE_ORDER_MARK;
}

// The line that starts at `start`, its LF included.
std::string_view lineAt(std::string_view text, std::size_t start)
{
    const std::size_t end = text.find('\n', start);
    return text.substr(start,
                       end == std::string_view::npos ? text.size() - start : end + 1 - start);
}

bool isAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char byte) { return static_cast<unsigned char>(byte) < 0x80; });
}

} // namespace

bool IsUtf8Line(std::string_view line)
{
    return kindOf(line) == LineKind::Utf8;
}

bool StartsWithByteOrderMark(std::string_view bytes)
{
    return startsWithByteOrderMark(bytes);
}

std::string ListLineInAnsi(std::string_view line, bool byteOrderMark)
{
    std::string cell;
    AppendLinesInAnsi(cell, line, byteOrderMark ? ListEncoding::Utf8 : ListEncoding::PerLine);
    return cell;
}

// Runs of lines are converted or copied together: an ASCII line reads the same either way, so it
// joins the run it stands in, and a UTF-8 list's conversion is one call per piece.
void AppendLinesInAnsi(std::string& out, std::string_view lines, ListEncoding encoding)
{
    if (encoding == ListEncoding::Utf8) {
        out += Utf8ToAnsi(lines);
        return;
    }
    std::size_t runStart = 0;
    bool runIsUtf8 = false;
    auto endRun = [&](std::size_t runEnd) {
        const std::string_view run = lines.substr(runStart, runEnd - runStart);
        if (runIsUtf8)
            out += Utf8ToAnsi(run);
        else
            out.append(run);
        runStart = runEnd;
    };
    for (std::size_t start = 0; start < lines.size();) {
        const std::string_view line = lineAt(lines, start);
        const LineKind kind = kindOf(line);
        if (kind != LineKind::Ascii && (kind == LineKind::Utf8) != runIsUtf8) {
            endRun(start);
            runIsUtf8 = kind == LineKind::Utf8;
        }
        start += line.size();
    }
    endRun(lines.size());
}

ListTextConversion::ListTextConversion(std::string bytes) : m_bytes(std::move(bytes))
{
    m_bytes.resize(std::min(m_bytes.size(), m_bytes.find('\0')));
    m_lines = m_bytes;
    if (startsWithByteOrderMark(m_lines)) {
        m_lines.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
        m_encoding = ListEncoding::Utf8;
    } else if (isAscii(m_lines)) {
        m_text = std::move(m_bytes);
        m_bytes.clear();
        m_lines = {};
        return;
    }
    m_text.reserve(m_lines.size()); // no character is longer in code page 936 than in UTF-8
}

void ListTextConversion::convertPiece()
{
    if (done())
        return;
    const std::size_t end = pieceEnd(m_lines, m_converted);
    AppendLinesInAnsi(m_text, m_lines.substr(m_converted, end - m_converted), m_encoding);
    m_converted = end;
}

std::string ListTextConversion::take()
{
    while (!done())
        convertPiece();
    m_bytes.clear();
    m_lines = {};
    m_converted = 0;
    return std::move(m_text);
}

std::string ListTextInAnsi(std::string bytes)
{
    return ListTextConversion(std::move(bytes)).take();
}
