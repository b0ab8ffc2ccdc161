#include "verify/list/list_encoding.h"

#include <unicode/utf8.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "verify/text/text_encoding.h"

namespace {

// Converting piece by piece keeps the conversion's buffers small whatever the list's size.
constexpr std::size_t CONVERSION_PIECE_BYTES = std::size_t{1} << 20;

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// Where a piece that starts at `start` ends: at most CONVERSION_PIECE_BYTES on, moved back to
// the start of a character, so that no character is split between two pieces (at most three
// bytes back; further only in an invalid sequence, which becomes "?" either way).
std::size_t pieceEnd(std::string_view text, std::size_t start)
{
    std::size_t end = std::min(text.size(), start + CONVERSION_PIECE_BYTES);
    for (int back = 0;
         back < 3 && end < text.size() && end > start + 1 && isContinuationByte(text[end]); ++back)
        --end;
    return end;
}

// Valid UTF-8 by the Unicode rules: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8WithHighBytes(std::string_view text)
{
    bool high = false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    for (int64_t i = 0; i < length;) {
        if (bytes[i] < 0x80) {
            ++i;
            continue;
        }
        high = true;
        UChar32 character = 0;
        U8_NEXT(bytes, i, length, character);
        if (character < 0)
            return false;
    }
    return high;
}

bool startsWithByteOrderMark(std::string_view text)
{
    return text.substr(0, UTF8_BYTE_ORDER_MARK.size()) == UTF8_BYTE_ORDER_MARK;
}

} // namespace

bool StartsWithByteOrderMark(std::string_view bytes)
{
    return startsWithByteOrderMark(bytes);
}

std::string ListLineInAnsi(std::string_view line, bool byteOrderMark)
{
    if (byteOrderMark || isValidUtf8WithHighBytes(line))
        return Utf8ToAnsi(line);
    return std::string(line);
}

bool IsUtf8List(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    return startsWithByteOrderMark(text) || isValidUtf8WithHighBytes(text);
}

ListTextConversion::ListTextConversion(std::string bytes) : m_bytes(std::move(bytes))
{
    m_bytes.resize(std::min(m_bytes.size(), m_bytes.find('\0')));
    if (!IsUtf8List(m_bytes)) {
        m_text = std::move(m_bytes);
        m_bytes.clear();
        return;
    }
    m_utf8 = m_bytes;
    if (startsWithByteOrderMark(m_utf8))
        m_utf8.remove_prefix(UTF8_BYTE_ORDER_MARK.size());
    m_text.reserve(m_utf8.size()); // no character is longer in code page 936 than in UTF-8
}

void ListTextConversion::convertPiece()
{
    if (done())
        return;
    const std::size_t end = pieceEnd(m_utf8, m_converted);
    m_text += Utf8ToAnsi(m_utf8.substr(m_converted, end - m_converted));
    m_converted = end;
}

std::string ListTextConversion::take()
{
    while (!done())
        convertPiece();
    m_bytes.clear();
    m_utf8 = {};
    m_converted = 0;
    return std::move(m_text);
}

std::string ListTextInAnsi(std::string bytes)
{
    return ListTextConversion(std::move(bytes)).take();
}
